// FileArea's commit: the working copy put in place, and the purge of deleted entries with their
// lines and files.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "sorter/filearea.h"
#include "tests/sorter/fileareatest.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

// The working copy has to take the table's place both when it replaces an old table and when that
// name is free.
TEST_F(FileAreaTest, CommitPutsTheCopyInPlaceWithOrWithoutAListingTable) {
    for (bool listingPresent : {true, false}) {
        SCOPED_TRACE(listingPresent ? "listing present" : "listing missing");
        Library lib = makeLibrary(listingPresent ? "commit_present" : "commit_missing", library(twoEntries));
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        // Removed only after load(), which still needs the table to make the working copy from.
        if (!listingPresent) fs::remove(lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF"));
        // Records count from 1 and the dump's lines from 0, so record 4 is expected[3] below.
        EXPECT_EQ(d4go(area.table.handle, 4), 0);
        // The new text is only in the open table's record here; commit() has to write it out
        // before the copy takes over the name.
        area.table.field("DESCRIPTIO").setText("changed");
        area.commit();
        // The handle is null after the commit, so the area must be loaded again before its records
        // are used.
        EXPECT_EQ(area.table.handle, nullptr);
        EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
        std::vector<std::string> expected = twoEntriesDump;
        expected[3] = " 1|B.ZIP|2|19960203|changed|4";
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), expected);
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF", false)[2], "size ok");
    }
}

// A deleted entry goes together with the type 2 lines after it, up to the next record of another
// type, while a line deleted by itself leaves its entry alone. The entry D.ZIP of type 4 is not
// marked, yet it and its line are dropped too, but its file stays; the marked E.ZIP loses its file
// as well.
TEST_F(FileAreaTest, PurgeTakesFilesAndLinesOfDeletedEntriesOnly) {
    Library lib = makeLibrary("purge", library(R"([
        [0, "", 0, "", "Header", 0],
        [2, "", 0, "", "orphan line below the header", 0],
        [1, "A.ZIP", 1, "1995-01-02", "deleted, file present", 0, "*"],
        [2, "", 0, "", "a line", 0],
        [2, "", 0, "", "a line", 0],
        [1, "B.ZIP", 1, "1995-01-02", "deleted, file gone", 0, "*"],
        [2, "", 0, "", "b line", 0],
        [1, "C.ZIP", 1, "1995-01-02", "kept", 0],
        [2, "", 0, "", "c line kept", 0],
        [2, "", 0, "", "c line deleted alone", 0, "*"],
        [4, "D.ZIP", 1, "1995-01-02", "", 0],
        [2, "", 0, "", "d line", 0],
        [4, "E.ZIP", 1, "1995-01-02", "", 0, "*"],
        [1, "..\\OUT.TXT", 1, "1995-01-02", "a path, not a name", 0, "*"],
        [1, "SUB/X.ZIP", 1, "1995-01-02", "a path, not a name", 0, "*"],
        [1, "C:KEEP.ZIP", 1, "1995-01-02", "a drive, not a name", 0, "*"],
        [1, "F.ZIP", 1, "1995-01-02", "deleted, file read-only", 0, "*"],
        [2, "", 0, "", "f line", 0],
        [0, "", 0, "", "header line further down", 0]])",
                                                  R"([["A.ZIP", 10, "1995-01-02"], ["C.ZIP", 10, "1995-01-02"],
                                                     ["D.ZIP", 10, "1995-01-02"], ["E.ZIP", 10, "1995-01-02"],
                                                     ["F.ZIP", 10, "1995-01-02"], ["KEEP.ZIP", 10, "1995-01-02"],
                                                     ["SUB/X.ZIP", 10, "1995-01-02"]])"));
    // Files the bad names point at, outside the area's directory or in its subdirectory.
    { std::ofstream(lib.host("\\FILES\\OUT.TXT")) << "keep"; }
    // Makes the one removal that must fail. The entry and its line still leave the table, so a
    // file that can't be deleted does not hold up the commit.
    fs::permissions(lib.host("\\FILES\\DEFAULT\\F.ZIP"), fs::perms::owner_read | fs::perms::group_read);

    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    CapturedOutput out;
    area.commit();
    // One message and no more: neither B.ZIP, whose file is already gone, nor the names that are
    // paths are reported.
    EXPECT_EQ(out.lines(), std::vector<std::string>{"Unable to delete file: C:\\FILES\\DEFAULT\\F.ZIP"});
    // The line below the first header stays because it belongs to no deleted entry.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 2||0||orphan line below the header|0",
                                        " 1|C.ZIP|1|19950102|kept|0", " 2||0||c line kept|0",
                                        " 0||0||header line further down|0"}));
    // KEEP.ZIP is still there although "C:KEEP.ZIP" was marked: a name with a drive or a directory
    // is not cut down to its last part to find a file.
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"),
              (std::vector<std::string>{"C.ZIP", "D.ZIP", "F.ZIP", "KEEP.ZIP", "SUB"}));
    EXPECT_TRUE(lib.exists("\\FILES\\OUT.TXT"));
    EXPECT_TRUE(lib.exists("\\FILES\\DEFAULT\\SUB\\X.ZIP"));
}

// A file may be deleted only if no remaining entry names it, and the names are compared as DOS
// does: "A.ZIP" equals "a.zip", and "README." equals "readme".
TEST_F(FileAreaTest, PurgeKeepsAFileThatALiveEntryStillLists) {
    // The BBS marked an old entry deleted and listed the same file again: the entry goes,
    // the file stays, whatever the letter case or the final dot of the names.
    Library lib = makeLibrary("purge_relisted", library(R"([
        [1, "A.ZIP", 1, "1995-01-02", "old entry", 0, "*"],
        [2, "", 0, "", "old line", 0],
        [1, "README.", 1, "1995-01-02", "old readme", 0, "*"],
        [1, "a.zip", 1, "1995-01-02", "new entry", 0],
        [1, "readme", 1, "1995-01-02", "new readme", 0],
        [1, "B.ZIP", 1, "1995-01-02", "deleted, listed nowhere else", 0, "*"]])",
                                                          R"([["A.ZIP", 10, "1995-01-02"], ["README", 10, "1995-01-02"],
                                                             ["B.ZIP", 10, "1995-01-02"]])"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    area.commit();
    // The remaining entries keep their own spelling, and the old entry's line is gone with it
    // rather than passing to the new entry.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 1|a.zip|1|19950102|new entry|0", " 1|readme|1|19950102|new readme|0"}));
    // B.ZIP is missing, which shows that the purge did delete files here and spared the other two
    // because they are still listed.
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"), (std::vector<std::string>{"A.ZIP", "README"}));
}

// With no records there is nothing to go through, but the commit must still leave a table with all
// its fields and a file size that fits.
TEST_F(FileAreaTest, PurgeOfAnEmptyCopyLeavesAnEmptyTable) {
    Library lib = makeLibrary("purge_empty", library("[]"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    area.commit();
    // The false asks for the table's record count, fields and size check in place of its rows, of
    // which there are none.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF", false),
              (std::vector<std::string>{
                  "records 0",
                  "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,SIZE:N:4:0,DATE:D:8:0,DESCRIPTIO:C:76:0,DLCOUNT:N:3:0",
                  "size ok"}));
}

}  // namespace
