// The OS/2 program's directory search: patterns and attribute masks, the records returned and
// the failures, searches relative to the current directory and several searches at once.
#include "host/os2api/doscalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/os2/os2fixture.h"
#include "tests/paths/localmoment.h"
#include "tests/paths/tempdrive.h"

using namespace os2test;

namespace {

TEST_F(DosCalls, SearchPatternsAndAttributeMasks) {
    d.write("A.TXT", "aaa");
    d.write("b.zip", "bb");
    d.write("README", "r");
    d.write("Two.Dots.Gz", "t");
    d.write(".hidden", "h");
    d.makeDir("Sub");
    using Names = std::vector<std::string>;
    struct Case { const char* spec; ULONG mask; Names names; } cases[] = {
        {"D:\\*.*", 0x21, {"A.TXT", "README", "Two.Dots.Gz", "b.zip"}},  // "*.*" takes dotless names too
        {"D:\\*", 0x21, {"A.TXT", "README", "Two.Dots.Gz", "b.zip"}},
        {"D:\\*.*", 0x37, {".hidden", "A.TXT", "README", "Sub", "Two.Dots.Gz", "b.zip"}},
        {"D:\\*.*", 0x31, {"A.TXT", "README", "Sub", "Two.Dots.Gz", "b.zip"}},
        {"D:\\*.*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY, {"Sub"}},
        {"D:\\*.ZIP", 0x21, {"b.zip"}},
        {"d:\\?.txt", 0x21, {"A.TXT"}},
        {"D:\\??.TXT", 0x21, {}},
        {"D:\\README.*", 0x21, {"README"}},
        {"D:\\readme.", 0x21, {"README"}},
        {"D:\\*.", 0x21, {"README"}},
        {"D:\\*.gz", 0x21, {"Two.Dots.Gz"}},
        {"D:\\T*S*", 0x21, {"Two.Dots.Gz"}},
        {"D:\\B.ZIP", 0x21, {"b.zip"}},
    };
    // For the empty list DosFindFirst itself fails, and search() then returns no names after
    // checking that the handle was left alone.
    for (const Case& c : cases) EXPECT_EQ(search(c.spec, c.mask), c.names) << c.spec << " mask " << c.mask;
}

TEST_F(DosCalls, SearchResults) {
    d.makeDir("Files");
    d.write("Files/ONE.ZIP", "12345");
    d.write("Files/Ro.Txt", "x");
    d.setMode("Files/Ro.Txt", 0444);
    // As DOS words this is (21 << 9) | (3 << 5) | 15 = 0x2A6F for the date, with years counted
    // from 1980, and (13 << 11) | (26 << 5) | 29 = 0x6B5D for the time, with seconds halved.
    setModified(d.host("Files/ONE.ZIP"), localMoment(2001, 3, 15, 13, 26, 58));

    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("D:\\FILES\\*.*", &handle, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_NE(handle, HDIR_CREATE);
    EXPECT_STREQ(entry.achName, "ONE.ZIP");
    EXPECT_EQ(entry.cbFile, 5u);
    EXPECT_EQ(entry.attrFile, FILE_ARCHIVED);
    EXPECT_EQ(entry.fdateLastWrite, 0x2A6F);
    EXPECT_EQ(entry.ftimeLastWrite, 0x6B5D);
    ASSERT_EQ(DosFindNext(handle, &entry, sizeof entry, &count), NO_ERROR);
    EXPECT_STREQ(entry.achName, "Ro.Txt");
    EXPECT_EQ(entry.attrFile, FILE_ARCHIVED | FILE_READONLY);
    // Reaching the end sets the count to 0 but does not close the search; the handle stays valid
    // until DosFindClose.
    EXPECT_EQ(DosFindNext(handle, &entry, sizeof entry, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindNext(handle, &entry, sizeof entry, &count), ERROR_INVALID_HANDLE);

    // Several records in one call, chained by their offsets.
    alignas(4) unsigned char big[4096];
    handle = HDIR_CREATE;
    // The count goes in as the most records wanted and comes back as the number stored, here 2 of
    // 10.
    count = 10;
    ASSERT_EQ(DosFindFirst("D:\\Files\\*", &handle, 0x21, big, sizeof big, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(count, 2u);
    // The records are read in place. The offset is in bytes from the start of the record that
    // holds it, and 0 marks the last one.
    auto* first = reinterpret_cast<FILEFINDBUF3*>(big);
    ASSERT_NE(first->oNextEntryOffset, 0u);
    auto* second = reinterpret_cast<FILEFINDBUF3*>(big + first->oNextEntryOffset);
    EXPECT_STREQ(first->achName, "ONE.ZIP");
    EXPECT_STREQ(second->achName, "Ro.Txt");
    EXPECT_EQ(second->oNextEntryOffset, 0u);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);

    // An existing directory without a match gives ERROR_NO_MORE_FILES already on the first call,
    // whereas a missing directory, or a file used as one, gives ERROR_PATH_NOT_FOUND. Ten bytes
    // cannot hold a record.
    struct Failure { const char* spec; ULONG size; ULONG level; APIRET rc; } failures[] = {
        {"D:\\FILES\\*.DBF", sizeof entry, FIL_STANDARD, ERROR_NO_MORE_FILES},
        {"D:\\NOWHERE\\*.*", sizeof entry, FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"D:\\FILES\\ONE.ZIP\\*.*", sizeof entry, FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"Q:\\*.*", sizeof entry, FIL_STANDARD, ERROR_INVALID_DRIVE},
        {"D:\\FILES\\*.*", 10, FIL_STANDARD, ERROR_BUFFER_OVERFLOW},
        {"D:\\FILES\\*.*", sizeof entry, 2, ERROR_INVALID_LEVEL},
    };
    for (const Failure& f : failures) {
        // Set again for each case, since the check below is that a failed search leaves this value
        // in place.
        handle = HDIR_CREATE;
        count = 1;
        EXPECT_EQ(DosFindFirst(f.spec, &handle, 0x21, &entry, f.size, &count, f.level), f.rc) << f.spec;
        EXPECT_EQ(handle, HDIR_CREATE) << f.spec;
    }
    // A value other than HDIR_CREATE asks to reuse an open search, so a number that belongs to
    // none is refused and no new search is made.
    handle = 12345;
    EXPECT_EQ(DosFindFirst("D:\\*.*", &handle, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), ERROR_INVALID_HANDLE);
}

TEST_F(DosCalls, SearchesRelativeToTheCurrentDirectory) {
    d.makeDir("Area");
    d.write("Area/x.arj", "x");
    // The disk comes first, because "\AREA" carries no drive letter and is taken on the current
    // drive.
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosSetCurrentDir("\\AREA"), NO_ERROR);
    EXPECT_EQ(search("*.*", 0x21), std::vector<std::string>{"x.arj"});
    EXPECT_EQ(search("D:*.*", 0x21), std::vector<std::string>{"x.arj"});
    // Two searches at once keep their own places; a reused handle starts over.
    HDIR one = HDIR_CREATE, two = HDIR_CREATE;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("*.*", &one, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    ASSERT_EQ(DosFindFirst("*.*", &two, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_NE(one, two);
    // The directory holds one file, so the first search is at its end after one record. Starting
    // the second must not have set it back.
    EXPECT_EQ(DosFindNext(one, &entry, sizeof entry, &count), ERROR_NO_MORE_FILES);
    HDIR again = one;
    // The call that met the end left 0 here, and DosFindFirst reads this as the number of records
    // wanted.
    count = 1;
    ASSERT_EQ(DosFindFirst("*.*", &again, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(again, one);
    EXPECT_STREQ(entry.achName, "x.arj");
    // The reused handle is this same one, so two closes are enough for the three searches.
    EXPECT_EQ(DosFindClose(one), NO_ERROR);
    EXPECT_EQ(DosFindClose(two), NO_ERROR);
}

}  // namespace
