// FileArea's entries: findEntry after the entries that takeEntry writes, and the names that
// stand for plain files.
#include <gtest/gtest.h>

#include "sorter/filearea.h"
#include "tests/sorter/fileareatest.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

TEST_F(FileAreaTest, FindEntryFollowsTheEntriesThatTakeEntryWrites) {
    // Entries taken over others (one with more lines, whose insertions move the records
    // below it) and appended: each later search finds the live entry of its name from the top.
    Library lib = makeLibrary("find_entry", R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1, "listing": [
          [1, "A.ZIP", 1, "2026-01-05", "new a", 0], [2, "", 0, "", "new a 2", 0], [2, "", 0, "", "new a 3", 0],
          [1, "N.ZIP", 1, "2026-01-05", "new n", 0],
          [1, "B.ZIP", 1, "2026-01-05", "new b", 0]]},
        {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": [
          [0, "", 0, "", "Header", 0], [1, "A.ZIP", 1, "1999-12-31", "old a deleted", 0, "*"],
          [1, "X.ZIP", 1, "1999-12-31", "x", 0], [1, "A.ZIP", 1, "1999-12-31", "old a", 0],
          [1, "B.ZIP", 1, "1999-12-31", "old b", 0], [2, "", 0, "", "old b 2", 0],
          [1, "a.zip", 1, "1999-12-31", "other case", 0]]}]})");
    TagTable tags;
    FileArea source, target;
    source.load(tags.at("DEFAULT"));
    target.load(tags.at("TOOLS"));
    auto take = [&](long record, const char* name) {
        source.table.go(record);
        bool found = target.findEntry(name);
        std::vector<RWCString> lines;
        target.takeEntry(source, found, lines);
        return found;
    };
    auto foundAt = [&](const char* name) -> std::string {
        if (!target.findEntry(name)) return "-";
        return std::to_string(d4recNo(target.table.handle)) + " " + FileArea::textOf(target.table, "DESCRIPTIO").data();
    };
    EXPECT_EQ(foundAt("A.ZIP"), "4 old a");
    EXPECT_EQ(foundAt("N.ZIP"), "-");
    EXPECT_TRUE(take(1, "A.ZIP"));     // three lines over one: two records inserted below it
    EXPECT_EQ(foundAt("B.ZIP"), "7 old b");
    EXPECT_EQ(foundAt("a.zip"), "9 other case");
    EXPECT_FALSE(take(4, "N.ZIP"));    // appended
    EXPECT_EQ(foundAt("N.ZIP"), "10 new n");
    EXPECT_TRUE(take(5, "B.ZIP"));     // one line over two: the second is marked deleted
    EXPECT_EQ(foundAt("B.ZIP"), "7 new b");
    EXPECT_EQ(foundAt("A.ZIP"), "4 new a");
    target.commit();
    source.discard();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\2\\KW000002.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 1|X.ZIP|1|19991231|x|0", " 1|A.ZIP|1|20260105|new a|0",
                                        " 2||0||new a 2|0", " 2||0||new a 3|0", " 1|B.ZIP|1|20260105|new b|0",
                                        " 1|a.zip|1|19991231|other case|0", " 1|N.ZIP|1|20260105|new n|0"}));
}

TEST(FileAreaNames, PlainFileNamesAndNamesByPosition) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"A.ZIP", true},      {"README", true},     {".HIDDEN", true},  {"", false},
                 {".", false},         {"..", false},        {"..\\X", false},   {"SUB\\X", false},
                 {"SUB/X", false},     {"C:X", false},       {"*.*", false},     {"A?.ZIP", false},
                 {"A\tB", false},      {"..X", true}};
    for (const Case& c : cases) EXPECT_EQ(FileArea::isPlainFileName(c.name), c.plain) << c.name;
    EXPECT_EQ(FileArea::withExtension("KW000123.DBF", "$$$"), "KW000123.$$$");
    EXPECT_EQ(FileArea::withExtension("KW000123.$$$", "DBF"), "KW000123.DBF");
    EXPECT_EQ(FileArea::withExtension("KW000123.$$$", "SRT"), "KW000123.SRT");
}

// A stored name reads as its field's text: up to a NUL byte, blanks stripped at both ends,
// every other byte as it is; DOSNAME's 12 bytes as any other width.
TEST(FileAreaNames, StoredNamesReadAsTheFieldsText) {
    struct Case {
        std::string stored, name;
    } cases[] = {{"F0000000.ZIP", "F0000000.ZIP"},
                 {"A.ZIP       ", "A.ZIP"},
                 {"   A.ZIP    ", "A.ZIP"},
                 {"            ", ""},
                 {std::string("A.ZIP\0 B.ZIP", 12), "A.ZIP"},
                 {std::string("  \0AAAAAAAAA", 12), ""},
                 {std::string("\0BCDEFGHIJKL", 12), ""},
                 {std::string("ABCDEFGHIJK\0", 12), "ABCDEFGHIJK"},
                 {"A B C.ZIP   ", "A B C.ZIP"},
                 {"\x80\xFF.\x01ZIP  \x7F  ", "\x80\xFF.\x01ZIP  \x7F"},
                 {"       X    ", "X"},
                 {"X           ", "X"},
                 {"           X", "X"}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.stored.size(), 12u);
        for (size_t width : {size_t(12), size_t(13)}) {
            std::string field = c.stored + std::string(width - 12, ' ');
            const std::string_view got = FileArea::storedNameIn(field.data(), field.size());
            EXPECT_EQ(std::string(got), c.name) << "width " << width << ": " << c.stored;
            // A view of the field's own bytes.
            EXPECT_TRUE(got.empty() || (got.data() >= field.data() && got.data() + got.size() <= field.data() + width));
        }
    }
}

}  // namespace
