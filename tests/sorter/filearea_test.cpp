// FileArea's load: paths and disk of the area, the working copy made afresh in place of a
// leftover, and what a failed load leaves; on small BBS libraries read back with
// python3-dbfread.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "foundation/baseerror.h"
#include "sorter/filearea.h"
#include "tests/sorter/fileareatest.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

// What a load takes from the tag table and the disk table, for the areas of library().
struct Loaded {
    const char* tickArea;
    const char* diskName;
    const char* dirPath;
    const char* dbfDir;
    const char* dirFile;
    char driveLetter;
    bool online;
    bool cdrom;
    short diskNumber;
};
const Loaded defaultLoaded = {"DEFAULT", "C-DRIVE", "C:\\FILES\\DEFAULT\\", "C:\\BBS\\DIRFILES\\1\\", "KW000001.$$$",
                              'C', true, false, 7};
const Loaded noLetterLoaded = {"NOLETTER", "C-NODRIVE", "\\FILES\\NOLETTER\\", "C:\\BBS\\DIRFILES\\3\\",
                               "KW000123.$$$", ' ', true, true, 3};

void expectLoaded(const FileArea& area, const Loaded& expected) {
    EXPECT_EQ(area.tickArea, expected.tickArea);
    EXPECT_EQ(area.diskName, expected.diskName);
    EXPECT_EQ(area.dirPath, expected.dirPath);
    EXPECT_EQ(area.dbfDir, expected.dbfDir);
    EXPECT_EQ(area.dirFile, expected.dirFile);
    EXPECT_EQ(area.driveLetter, expected.driveLetter);
    EXPECT_EQ(area.online, expected.online);
    EXPECT_EQ(area.cdrom, expected.cdrom);
    EXPECT_EQ(area.diskNumber, expected.diskNumber);
}

TEST_F(FileAreaTest, LoadOnDiskWithDriveLetterMakesLockedWorkingCopy) {
    Library lib = makeLibrary("load_letter", library(twoEntries));
    TagTable tags;
    FileArea area;
    EXPECT_EQ(area.areasDir, "C:\\BBS\\AREAS\\");
    EXPECT_EQ(area.ticArea, "MAIN");
    EXPECT_EQ(area.fileList, nullptr);
    area.load(tags.at("DEFAULT"));

    expectLoaded(area, defaultLoaded);
    ASSERT_NE(area.table.handle, nullptr);
    EXPECT_TRUE(lockedElsewhere(lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$")));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), twoEntriesDump);

    // Discard: the copy goes, the listing table stays as it was.
    area.discard();
    EXPECT_EQ(area.table.handle, nullptr);
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);
}

TEST_F(FileAreaTest, LoadWithoutDriveLetterAndReuseForAnotherArea) {
    Library lib = makeLibrary("load_noletter", library(twoEntries));
    TagTable tags;
    FileArea area;
    area.load(tags.at("NOLETTER"));
    expectLoaded(area, noLetterLoaded);
    area.sortBy("DOSNAME");
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\3\\KW000123.$$$"));

    application.ticArea = "OTHER";  // read at construction only
    area.load(tags.at("DEFAULT"));
    application.ticArea = "MAIN";
    expectLoaded(area, defaultLoaded);
    EXPECT_EQ(area.areasDir, "C:\\BBS\\AREAS\\");
    EXPECT_EQ(area.ticArea, "MAIN");
    area.discard();
}

TEST_F(FileAreaTest, AFailedLoadMakesNoWorkingCopy) {
    // A disk name that the disk table lacks, a listing table that is not there: the load
    // fails with the text that names it, and neither a working copy nor an open disk table
    // is left.
    struct Case {
        const char* name;
        const char* listing;
        const char* tag;
        const char* message;
        const char* copy;
    } cases[] = {
        {"load_missing_disk", twoEntries, "LOST", "MISSING: diskname not found in _DNAMES.DBF",
         "\\BBS\\DIRFILES\\5\\KW000005.$$$"},
        {"load_no_listing", "null", "DEFAULT", "Can't create temporary file for:\r\nC:\\BBS\\DIRFILES\\1\\KW000001.DBF",
         "\\BBS\\DIRFILES\\1\\KW000001.$$$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib = makeLibrary(c.name, library(c.listing));
        TagTable tags;
        FileArea area;
        try {
            area.load(tags.at(c.tag));
            ADD_FAILURE() << "load succeeded";
        } catch (const BaseError& e) {
            EXPECT_STREQ(e.message, c.message);
        }
        EXPECT_FALSE(lib.exists(c.copy));
        EXPECT_EQ(code4openedFile(getDatabaseEnvironment(), "C:\\BBS\\CTL\\_DNAMES.DBF"), nullptr)
            << "the disk table is closed";
    }
}

TEST_F(FileAreaTest, LeftoverWorkingCopyIsReplacedByAFreshCopy) {
    Library lib = makeLibrary("load_leftover", library(twoEntries));
    // A copy that a given-up commit left: another table altogether.
    fs::copy_file(lib.host("\\BBS\\DIRFILES\\3\\KW000123.DBF"), lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), twoEntriesDump);
    area.discard();
}

TEST_F(FileAreaTest, DiscardAfterAFailedLoadKeepsACopyThatLoadDidNotMake) {
    // A leftover copy whose listing table is gone may be the area's only listing; one that is
    // not a readable table blocks its area but is the sysop's to look at. Neither is ours.
    struct Case {
        const char* name;
        const char* listing;
        const char* leftover;  // host file copied in as the working copy, or null for garbage
    } cases[] = {{"discard_no_listing", "null", "\\BBS\\DIRFILES\\3\\KW000123.DBF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib = makeLibrary(c.name, library(c.listing));
        std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
        if (c.leftover) fs::copy_file(lib.host(c.leftover), copy);
        else std::ofstream(copy) << "not a table";
        std::string before = contents(copy);
        TagTable tags;
        FileArea area;
        EXPECT_THROW(area.load(tags.at("DEFAULT")), BaseError);
        error4set(getDatabaseEnvironment(), 0);  // the engine's report of the bad table
        area.discard();
        ASSERT_TRUE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
        EXPECT_EQ(contents(copy), before);
    }
}

// A leftover working copy that is no readable table and that no live pass holds is only a
// copy: the load replaces it by a fresh one, says so, and the engine's report on it leaves
// no error behind for the later steps.
TEST_F(FileAreaTest, AnUnreadableLeftoverCopyIsReplacedByAFreshOne) {
    Library lib = makeLibrary("bad_leftover", library(twoEntries));
    std::ofstream(lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$")) << "not a table";
    TagTable tags;
    FileArea area;
    CapturedOutput out;
    area.load(tags.at("DEFAULT"));
    EXPECT_EQ(out.lines(), std::vector<std::string>{
                               "  Replaced the unreadable working copy C:\\BBS\\DIRFILES\\1\\KW000001.$$$ by a fresh copy."});
    EXPECT_EQ(getDatabaseEnvironment()->errorCode, 0);
    area.commit();
    EXPECT_EQ(lib.files("\\BBS\\DIRFILES\\1"), std::vector<std::string>{"KW000001.DBF"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);
}

}  // namespace
