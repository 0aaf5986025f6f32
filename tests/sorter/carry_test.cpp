// What the BBS writes into a listing while the pass works on its copy: carried over when the
// copy (or the sorted listing) takes the listing's place; a listing kept open elsewhere is
// not replaced; the purge deletes only the file that a deleted entry listed.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/terminal/headless.h"
#include "host/xbase/xbase.h"
#include "sorter/filearea.h"
#include "tests/sorter/areatest.h"
#include "textui/keyboard.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

std::string library(const std::string& listing, const std::string& files = "[]") {
    return R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 5,
      "disks": [{"name": "C-DRIVE", "drive": "C", "online": "Y", "cdrom": "N", "number": 1}],
      "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
                 "listing": )" + listing + R"(, "files": )" + files + R"(}]})";
}

const char* listingPath = "C:\\BBS\\DIRFILES\\1\\KW000001.DBF";

// The BBS: one change to the listing under its whole-file lock, through a handle of its own.
void bbsWrite(const std::function<void(DATA4*)>& change) {
    Database bbs(listingPath, getDatabaseEnvironment());
    bbs.open();
    ASSERT_EQ(d4lockAll(bbs.handle), 0);
    change(bbs.handle);
    ASSERT_EQ(d4unlock(bbs.handle), 0);
    bbs.close();
}

void setField(DATA4* d, long record, const char* field, const std::string& text) {
    ASSERT_EQ(d4go(d, record), 0);
    Field4 f(d, field);
    f.assignBytes(text.data(), static_cast<unsigned>(text.size()));
}

void appendRecord(DATA4* d, int type, const std::string& name, const std::string& description) {
    ASSERT_EQ(d4appendStart(d, 0), 0);
    d4blank(d);
    Field4(d, "ENTRYTYPE").assignLong(type);
    Field4(d, "DOSNAME").assignBytes(name.data(), static_cast<unsigned>(name.size()));
    Field4(d, "DESCRIPTIO").assignBytes(description.data(), static_cast<unsigned>(description.size()));
    Field4(d, "DLCOUNT").assignLong(0);
    ASSERT_EQ(d4append(d), 0);
}

class CarryTest : public ::testing::Test {
protected:
    void SetUp() override { terminal::headless::enable(); }
};

TEST_F(CarryTest, CommitAndSortKeepWhatTheBbsWroteMeanwhile) {
    for (bool sort : {false, true}) {
        SCOPED_TRACE(sort ? "sort" : "commit");
        Library lib = makeLibrary(sort ? "carry_sort" : "carry_commit", library(R"([
            [0, "", 0, "", "Header", 0],
            [1, "C.ZIP", 1, "1995-01-02", "c", 5],
            [1, "A.ZIP", 1, "1995-01-02", "a", 3],
            [2, "", 0, "", "more a", 0],
            [1, "B.ZIP", 2, "1996-02-03", "b", 4]])"));
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        // The pass: a size corrected, an entry dropped.
        setField(area.table.handle, 3, "SIZE", "   9");
        area.markEntryDeleted(2);

        bbsWrite([](DATA4* d) {
            setField(d, 3, "DESCRIPTIO", "a by the BBS");  // the pass changed SIZE: both stay
            setField(d, 5, "DLCOUNT", " 40");               // untouched by the pass
            setField(d, 2, "DESCRIPTIO", "c by the BBS");  // dropped by the pass: stays dropped
            ASSERT_EQ(d4go(d, 4), 0);
            d4delete(d);                                    // a deletion mark
            appendRecord(d, 1, "D.ZIP", "new arrival");
            appendRecord(d, 2, "", "more d");
        });
        // And another node, after the first has let go.
        bbsWrite([](DATA4* d) { appendRecord(d, 1, "E.ZIP", "second arrival"); });

        if (sort)
            ASSERT_TRUE(area.sortBy("DOSNAME"));
        else
            area.commit();
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
                  (std::vector<std::string>{" 0||0||Header|0", " 1|A.ZIP|9|19950102|a by the BBS|3",
                                            "*2||0||more a|0", " 1|B.ZIP|2|19960203|b|40",
                                            " 1|D.ZIP|||new arrival|0", " 2||||more d|0",
                                            " 1|E.ZIP|||second arrival|0"}));
        EXPECT_EQ(lib.files("\\BBS\\DIRFILES\\1"), (std::vector<std::string>{"KW000001.DBF"}));
    }
}

TEST_F(CarryTest, AListingThatTheBbsRewroteIsNotReplaced) {
    Library lib = makeLibrary("carry_packed", library(R"([[1, "A.ZIP", 1, "1995-01-02", "a", 3],
                                                          [1, "B.ZIP", 1, "1995-01-02", "b", 3]])"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    setField(area.table.handle, 1, "DESCRIPTIO", "by the pass");
    bbsWrite([](DATA4* d) {
        ASSERT_EQ(d4go(d, 1), 0);
        d4delete(d);
        ASSERT_EQ(d4pack(d), 0);
    });
    try {
        area.commit();
        FAIL() << "a packed listing cannot be carried over";
    } catch (const BaseError& e) {
        EXPECT_EQ(std::string(e.message),
                  "C:\\BBS\\DIRFILES\\1\\KW000001.DBF was rewritten by another program during the pass; "
                  "the pass's changes to it are not made.");
    }
    area.discard();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), (std::vector<std::string>{" 1|B.ZIP|1|19950102|b|3"}));
}

// Any key but Esc retries; the action runs while the box waits.
class OneKeyboard : public Keyboard {
public:
    int getKey(std::uint16_t) override {
        box.push_back(terminal::headless::text(10, 11, 60));
        if (action) action();
        return keys.empty() ? 27 : keys[box.size() - 1 < keys.size() ? box.size() - 1 : keys.size() - 1];
    }
    int peekKey() override { return 0; }
    void flush() override {}
    std::vector<int> keys;
    std::function<void()> action;
    std::vector<std::string> box;
};

TEST_F(CarryTest, AListingThatAnotherProgramKeepsOpenIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "the lease on the fixture's files needs their owner or CAP_LEASE";
    Library lib = makeLibrary("carry_open", library(R"([[1, "A.ZIP", 1, "1995-01-02", "a", 3]])"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    setField(area.table.handle, 1, "DESCRIPTIO", "by the pass");

    // Another program opens the listing and keeps it open until told.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = ::open(lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF").c_str(), O_RDWR);
        char byte = fd >= 0 ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    OneKeyboard keys;
    keys.keys = {'r', 'r'};
    keys.action = [&] {
        // The listing is still the old one while the box is up; the other program closes it.
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), (std::vector<std::string>{" 1|A.ZIP|1|19950102|a|3"}));
        if (keys.box.size() == 1) {
            ASSERT_EQ(write(done[1], "x", 1), 1);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
    };
    Keyboard* previous = setKeyboard(&keys);
    area.commit();
    setKeyboard(previous);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

    ASSERT_EQ(keys.box.size(), 1u);
    EXPECT_EQ(keys.box[0].substr(0, 38), " The table is open in another program.");
    EXPECT_FALSE(area.commitGivenUp());
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 1|A.ZIP|1|19950102|by the pass|3"}));
}

TEST_F(CarryTest, ThePurgeDeletesOnlyTheFileThatTheDeletedEntryListed) {
    // A deleted entry's file goes unless another file has come under its name: one that
    // auto-cleaning did not see, or, without auto-cleaning, one of another size or date.
    struct Case {
        const char* what;
        bool autoClean;
        bool replaced;   // a new file of the name after the load (or auto-cleaning)
        int listedSize;  // SIZE of the entry
        bool deleted;    // the file is gone after the purge
    };
    const Case cases[] = {
        {"auto-cleaned, same file", true, false, 1, true},
        {"auto-cleaned, new upload of the same size and day", true, true, 1, false},
        {"size and date of the entry", false, false, 1, true},
        {"another size than listed", false, false, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string listing = R"([[1, "A.ZIP", )" + std::to_string(c.listedSize) +
                              R"(, "1995-01-02", "a", 3, "*"], [1, "B.ZIP", 1, "1995-01-02", "b", 3]])";
        Library lib = makeLibrary("carry_purge", library(listing, R"([["A.ZIP", 1000, "1995-01-02"],
                                                                     ["B.ZIP", 1000, "1995-01-02"]])"));
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        if (c.autoClean) {
            CapturedOutput out;
            area.autoClean();
        }
        std::string file = lib.host("\\FILES\\DEFAULT\\A.ZIP");
        if (c.replaced) {
            auto time = fs::last_write_time(file);
            std::ofstream(file + ".up", std::ios::binary) << std::string(1000, 'n');
            fs::last_write_time(file + ".up", time);
            fs::rename(file + ".up", file);
        }
        area.purge();
        area.discard();
        EXPECT_EQ(!fs::exists(file), c.deleted);
        EXPECT_TRUE(fs::exists(lib.host("\\FILES\\DEFAULT\\B.ZIP")));
    }
}

}  // namespace
