// The sorter's text rules (the tag in a description, filebone lines, safe tags) and a pass
// that ends by an exception followed by another pass in the same process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/mainapp.h"
#include "database/numberfield.h"
#include "foundation/baseerror.h"
#include "host/paths/dospath.h"
#include "host/xbase/xbase.h"
#include "sorter/areasorter.h"

namespace fs = std::filesystem;

namespace {

std::string padded(const std::string& text, size_t width) {
    std::string s = text;
    s.resize(std::max(width, s.size()), ' ');
    return s;
}

TEST(ExtractAreaTag, Cases) {
    const std::string marker = "Undefined Tick Area: ";
    struct Case {
        std::string description;
        bool skip;
        std::string tag;
    } cases[] = {
        {padded("Tool", 45) + marker + "TOOLS", false, "TOOLS"},
        {padded("Tool", 45) + "undefined tick AREA: tools", false, "tools"},  // any case
        {padded("Tool", 50) + marker + "LATE", false, "LATE"},                // after column 45
        {padded("Tool", 44) + marker + "EARLY", true, ""},                    // column 44
        {marker + "TOOLS", true, ""},
        {padded("Tool", 45) + marker.substr(0, 20), true, ""},  // marker at the end, blank stripped
        {padded("Tool", 45) + marker + "FILEBONE", true, ""},
        {padded("Tool", 45) + marker + "filebone", false, "filebone"},
        {padded("Tool", 45) + marker + "TWO WORDS", false, "TWO WORDS"},
        {"Just a file", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        RWCString text(c.description.c_str());
        EXPECT_EQ(AreaSorter::extractAreaTag(text), c.skip) << c.description;
        if (!c.skip) {
            EXPECT_EQ(std::string(text.data()), c.tag) << c.description;
        }
    }
}

TEST(IsSafeTag, Cases) {
    for (const char* tag : {"TOOLS", "new-tools", "A.B", "...", "TWO WORDS", "tools_2"})
        EXPECT_TRUE(AreaSorter::isSafeTag(tag)) << tag;
    for (const char* tag : {"", ".", "..", "..\\X", "A\\B", "A/B", "C:", "X\tY", "X\x01Y", "X\x7FY",
                            "A*B", "A?B", "A\"B", "A<B", "A>B", "A|B", "*"})
        EXPECT_FALSE(AreaSorter::isSafeTag(tag)) << tag;
}

TEST(ScanFilebone, Cases) {
    struct Case {
        std::string text;
        bool found;
        std::string description;
    } cases[] = {
        {"area newtools x y  Tools for programmers  \n", true, "Tools for programmers"},
        {"AREA NEWTOOLS\n", true, ""},
        {"AREA NEWTOOLS 0 X\n", true, ""},
        {"AREA NEWTOOLS 0 X\tTabbed \n", true, "\tTabbed"},
        {"AREA NEWTOOLS 0 X Windows line\r\n", true, "Windows line"},
        {"\n\n   AREA   NEWTOOLS  0  X  Leading blanks\n", true, "Leading blanks"},
        {"AREA OTHER 0 X No\nAREA NEWTOOLS 0 X Second\n", true, "Second"},
        {"AREAS NEWTOOLS 0 X No\n", false, ""},
        {"; AREA NEWTOOLS 0 X Comment\n", false, ""},
        {"AREA NEWTOOLS2 0 X Longer\n", false, ""},
        // the last line without a line end is read like any other
        {"AREA NEWTOOLS 0 X no line end", true, "no line end"},
        {"AREA OTHER 0 X First\r\nAREA NEWTOOLS", true, ""},
        {"AREA OTHER 0 X no line end", false, ""},
        // a DOS end-of-file mark ends the list, also on a last line without a line end
        {"AREA NEWTOOLS 0 X Marked\x1a", true, "Marked"},
        {"AREA OTHER 0 X First\r\n\x1a\r\nAREA NEWTOOLS 0 X After the mark\r\n", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        RWCString description("unchanged");
        EXPECT_EQ(AreaSorter::scanFilebone(in, "NEWTOOLS", description), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(std::string(description.data()), c.description) << c.text;
        }
    }
    // The tag is compared as given: a lower-case tag never matches an upper-cased word.
    std::istringstream in("AREA newtools 0 X Lower\n");
    RWCString description;
    EXPECT_TRUE(AreaSorter::scanFilebone(in, "newtools", description) == false);
}

// ---------------------------------------------------------------------------------------

class SorterRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::string(VARREL_BINARY_DIR) + "/tests/sorter/work/areasorter-" + info->name();
        fs::remove_all(root);
        fs::create_directories(root);
        ::setenv("VARREL_DRIVE_C", root.c_str(), 1);
        fs::current_path(root);
        hostpaths::reset();
        application.setupPath = "\\BBS\\";
        application.ticArea = "MAIN";
    }
    void TearDown() override {
        fs::current_path(VARREL_BINARY_DIR);
        fs::remove_all(root);
        ::unsetenv("VARREL_DRIVE_C");
        hostpaths::reset();
    }

    // Builds a library with tests/fixtures/bbslib.py from a JSON description.
    void build(const std::string& json) {
        std::string file = root + "/library.json";
        std::ofstream(file) << json;
        std::string command = std::string(VARREL_PYTHON) + " " + VARREL_SOURCE_DIR +
                              "/tests/fixtures/bbslib.py build '" + root + "' '" + file + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs one pass with its output captured; the text of the error that ended it, or "".
    std::string pass() {
        std::ostringstream out;
        std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
        std::string failure;
        try {
            AreaSorter sorter;
            sorter.run();
        } catch (BaseError& error) {
            failure = error.message;
        }
        std::cout.rdbuf(saved);
        output = out.str();
        return failure;
    }

    static int openTables() {
        int n = 0;
        for (DATA4* d = code4firstData(getDatabaseEnvironment()); d; d = code4nextData(getDatabaseEnvironment(), d)) ++n;
        return n;
    }

    std::string root;
    std::string output;
};

const char* library = R"({
  "setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
  "disks": [{"name": "C-DRIVE", "drive": "C"}],
  "areas": [
    {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
     "listing": [[1, "NEW.ZIP", 1, "2026-01-05",
                  "New file                                     Undefined Tick Area: NEWAREA", 0]],
     "files": [["NEW.ZIP", 10, "2026-01-05"]]}
  ]
})";

TEST_F(SorterRunTest, LaterPassAfterAFailedOneNeitherWaitsNorFails) {
    build(library);
    std::ofstream(root + "/FILES/DEFAULT/filebone.na") << "AREA NEWAREA 0 X A new area\n";
    // Without its area list the new area cannot be made: the pass ends by the exception
    // while it holds the DEFAULT working copy open and locked.
    fs::remove(root + "/BBS/AREAS/MAIN.DBF");
    EXPECT_EQ(pass(), "\\BBS\\AREAS\\MAIN.DBF cannot be opened.");
    EXPECT_EQ(openTables(), 0);
    EXPECT_FALSE(fs::exists(root + "/BBS/DIRFILES/1/KW000001.$$$"));

    // Give the library its area list again: the next pass in this process does the move.
    // The rebuild puts HIGHDIR back to 10, so the empty table that the failed pass made
    // under the next number goes too (a table of that number would be refused).
    fs::remove(root + "/BBS/DIRFILES/1/KW000011.DBF");
    build(library);
    std::ofstream(root + "/FILES/DEFAULT/filebone.na") << "AREA NEWAREA 0 X A new area\n";
    EXPECT_EQ(pass(), "");
    EXPECT_NE(output.find("  Moving: NEW.ZIP to C:\\FILES\\NEWAREA\\"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(root + "/FILES/NEWAREA/NEW.ZIP"));
    EXPECT_EQ(openTables(), 0);
}

TEST_F(SorterRunTest, CreateAreaTableNeverReplacesAnExistingTable) {
    // Called directly (another process may have made the table since the pass looked):
    // the existing listing stays as it was and HIGHDIR is not increased.
    build(library);
    fs::copy_file(root + "/BBS/DIRFILES/1/KW000001.DBF", root + "/BBS/DIRFILES/1/KW000011.DBF");
    std::ifstream in(root + "/BBS/DIRFILES/1/KW000011.DBF", std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string failure;
    {
        AreaSorter sorter;
        RWCString name;
        try {
            sorter.createAreaTable(name);
        } catch (BaseError& error) {
            failure = error.message;
        }
    }
    EXPECT_EQ(failure, "The new area's listing table \\BBS\\DIRFILES\\1\\KW000011.DBF already exists "
                       "(HIGHDIR in CTL\\_GSET lags behind the tables in use).");
    std::ifstream again(root + "/BBS/DIRFILES/1/KW000011.DBF", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
    Database settings("\\BBS\\CTL\\_GSET", getDatabaseEnvironment());
    settings.open();
    EXPECT_EQ(readNumber(settings.field("HIGHDIR")), 10);
    settings.close();
    EXPECT_EQ(openTables(), 0);
}

TEST_F(SorterRunTest, FailedConstructionLeavesNothingOpen) {
    build(R"({"setup": "\\BBS\\", "arealist": "MAIN", "disks": [{"name": "C-DRIVE", "drive": "C"}],
              "areas": [{"tag": "INCOMING", "disk": "C-DRIVE", "dir": "\\FILES\\IN\\", "table": 1, "listing": []},
                        {"tag": "DEFAULT", "disk": "NO-DISK", "dir": "\\FILES\\DEFAULT\\", "table": 2, "listing": []}]})");
    EXPECT_EQ(pass(), "NO-DISK: diskname not found in _DNAMES.DBF");
    EXPECT_EQ(openTables(), 0);
}

}  // namespace
