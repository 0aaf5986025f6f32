// The commit's retry box: its text, Esc to give up and a key to retry, a given-up commit's
// discard, and a move into a read-only listing refused before the box is ever needed.
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "host/terminal/headless.h"
#include "sorter/areasorter.h"
#include "sorter/filearea.h"
#include "tests/sorter/fileareatest.h"
#include "textui/keyboard.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

// A keyboard for the retry box: it notes the box's rows each time a key is read, runs the
// test's action and hands out the scripted keys (Esc when none are left).
class ScriptedKeyboard : public Keyboard {
public:
    int getKey(std::uint16_t) override {
        std::vector<std::string> rows;
        for (int row = 8; row <= 15; ++row) rows.push_back(terminal::headless::text(9, row, 62));
        screens.push_back(rows);
        attributes.push_back(terminal::headless::attribute(10, 10));
        if (action) action();
        if (keys.empty()) return 27;
        int key = keys.front();
        keys.erase(keys.begin());
        return key;
    }
    int peekKey() override { return 0; }
    void flush() override {}

    std::vector<int> keys;
    std::function<void()> action;
    std::vector<std::vector<std::string>> screens;
    std::vector<std::uint8_t> attributes;
};

class RetryBoxTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        previous = setKeyboard(&keys);
    }
    void TearDown() override { setKeyboard(previous); }
    ScriptedKeyboard keys;
    Keyboard* previous = nullptr;
};

std::string padded(const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); }

TEST_F(RetryBoxTest, FailedRenameShowsTheBoxAndEscGivesUpWithTheListingInPlace) {
    Library lib = makeLibrary("retry_esc", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);  // a read-only target is refused
    EXPECT_EQ(d4go(area.table.handle, 2), 0);
    area.table.field("DESCRIPTIO").setText("changed");
    std::string before = terminal::headless::rowText(10);
    keys.keys = {'x', 27};
    area.commit();

    ASSERT_EQ(keys.screens.size(), 2u) << "one box per failed attempt";
    const std::vector<std::string>& box = keys.screens[0];
    EXPECT_EQ(box[0], "\xC9" + std::string(60, '\xCD') + "\xBB");
    EXPECT_EQ(box[1], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[2], "\xBA" + padded(" Unable to close C:\\BBS\\DIRFILES\\1\\KW000001.DBF", 60) + "\xBA");
    EXPECT_EQ(box[3], "\xBA" + padded(" Permission denied", 60) + "\xBA");
    EXPECT_EQ(box[4], "\xBA" + padded(" Press any key to retry.  <ESC> to abort.", 60) + "\xBA");
    EXPECT_EQ(box[5], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[6], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[7], "\xC8" + std::string(60, '\xCD') + "\xBC");
    EXPECT_EQ(keys.screens[1], box) << "the retry shows the same box again";
    EXPECT_EQ(keys.attributes[0], 0x4F);
    EXPECT_EQ(terminal::headless::rowText(10), before) << "the box restores the screen";

    EXPECT_EQ(area.table.handle, nullptr);
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);
    ASSERT_TRUE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
    EXPECT_FALSE(lockedElsewhere(lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$")));

    // The next load replaces the leftover copy.
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    area.load(tags.at("DEFAULT"));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), twoEntriesDump);
    area.discard();
}

TEST_F(RetryBoxTest, AKeyRetriesAndTheCommitCompletes) {
    Library lib = makeLibrary("retry_ok", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(d4go(area.table.handle, 2), 0);
    area.table.field("DESCRIPTIO").setText("changed");
    keys.keys = {'r'};
    keys.action = [&] { fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write); };
    area.commit();
    EXPECT_EQ(keys.screens.size(), 1u);
    std::vector<std::string> expected = twoEntriesDump;
    expected[1] = " 1|A.ZIP|1|19950102|changed|3";
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), expected);
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
}

// Puts a file of another pass in place of the working copy under its name, as the load of
// another process does once the copy is no longer locked.
void replaceByOtherPass(const std::string& copy) {
    std::ofstream(copy + ".tmp", std::ios::binary) << "other pass";
    fs::rename(copy + ".tmp", copy);
}

TEST_F(RetryBoxTest, AGivenUpCommitIsReportedAndItsDiscardSparesACopyThatIsNoLongerOurs) {
    Library lib = makeLibrary("retry_other", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
    TagTable tags;
    FileArea area;

    // Given up: the discard that follows removes the area's own copy.
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    keys.keys = {27};
    area.commit();
    EXPECT_TRUE(area.commitGivenUp());
    area.discard();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);

    // Given up while another pass has taken over the copy's name: its copy stays.
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    keys.keys = {27};
    keys.action = [&] { replaceByOtherPass(copy); };
    area.commit();
    EXPECT_TRUE(area.commitGivenUp());
    area.discard();
    EXPECT_EQ(contents(copy), "other pass");
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);

    // A commit that completes is not given up.
    fs::remove(copy);
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    keys.action = nullptr;
    area.load(tags.at("DEFAULT"));
    area.commit();
    EXPECT_FALSE(area.commitGivenUp());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(keys.screens.size(), 2u);
}

// A read-only target listing could never be replaced by its commit: the move is refused
// before anything changes, with a clear text, and no copy is left.
TEST_F(RetryBoxTest, AMoveIntoAReadOnlyListingIsRefusedBeforeAnythingChanges) {
    Library lib = makeLibrary("retry_move", R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
         "listing": [[1, "ONE.ZIP", 1, "2026-01-05",
                      "One                                          Undefined Tick Area: TOOLS", 0]],
         "files": [["ONE.ZIP", 10, "2026-01-05"]]},
        {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2,
         "listing": [[1, "OLD.ZIP", 1, "2026-01-05", "Old", 0]], "files": [["OLD.ZIP", 10, "2026-01-05"]]}]})");
    std::string listing = lib.host("\\BBS\\DIRFILES\\2\\KW000002.DBF");
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    CapturedOutput out;
    {
        AreaSorter sorter;
        sorter.run();
    }
    EXPECT_NE(out.str().find("ERROR: C:\\BBS\\DIRFILES\\2\\KW000002.DBF is read-only: its area cannot be changed."),
              std::string::npos) << out.str();
    EXPECT_TRUE(keys.screens.empty());
    EXPECT_EQ(lib.files("\\BBS\\DIRFILES\\2"), std::vector<std::string>{"KW000002.DBF"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\2\\KW000002.DBF"), std::vector<std::string>{" 1|OLD.ZIP|1|20260105|Old|0"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              std::vector<std::string>{" 1|ONE.ZIP|1|20260105|One                                          Undefined Tick Area: TOOLS|0"});
    EXPECT_TRUE(lib.exists("\\FILES\\DEFAULT\\ONE.ZIP"));
    EXPECT_FALSE(lib.exists("\\FILES\\TOOLS\\ONE.ZIP"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
