// The DOS program's directory search: FileBuffer on the run-time's DOS find-first and
// find-next, and what its users do with the names DOS cannot hold.
#include "foundation/filebuf.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "foundation/filehelp.h"
#include "foundation/filelist.h"
#include "tests/paths/tempdrive.h"

namespace {

class DosFileBuffer : public ::testing::Test {
protected:
    TempDrive c{'C'};
    void SetUp() override { c.makeDir("AREA/SUB"); }
};

TEST_F(DosFileBuffer, EntriesComeFromTheFindRecord) {
    c.write("AREA/ONE.ZIP", "12345");
    std::tm t{};
    t.tm_year = 2001 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 13;
    t.tm_min = 26;
    t.tm_sec = 58;
    t.tm_isdst = -1;
    const std::time_t moment = std::mktime(&t);
    struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, c.host("AREA/ONE.ZIP").c_str(), times, 0), 0);

    FileBuffer buffer;
    EXPECT_THROW(buffer.name(), BaseError);
    ASSERT_FALSE(buffer.findFirst("C:\\AREA\\*.*"));
    EXPECT_STREQ(buffer.name(), "ONE.ZIP");
    EXPECT_EQ(buffer.entry.cchName, 7);
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.attribute(), 0x20u);
    EXPECT_FALSE(buffer.isDirectory());
    EXPECT_EQ(buffer.entry.fdateLastWrite, 0x2A6F);
    EXPECT_EQ(buffer.entry.ftimeLastWrite, 0x6B5D);
    EXPECT_EQ(buffer.date(), RWDate(15, 3, 2001));
    EXPECT_EQ(buffer.handle, 0u) << "a DOS search has no handle to close";
    EXPECT_TRUE(buffer.findNext());
    EXPECT_THROW(buffer.size(), BaseError);
    // A second findFirst simply starts over.
    EXPECT_FALSE(buffer.findFirst("C:\\AREA\\ONE.*"));
    EXPECT_STREQ(buffer.name(), "ONE.ZIP");
    EXPECT_TRUE(buffer.findFirst("C:\\AREA\\NONE.*"));
    EXPECT_FALSE(buffer.valid);
}

// A file whose name DOS cannot hold is not listed, so it is treated as any file the program
// cannot see; a delete by pattern never reaches it, and no name is cut to fit.
TEST_F(DosFileBuffer, NamesDosCannotHoldAreNeitherListedNorDeleted) {
    for (const char* name : {"GOOD.ZIP", "LONGFILENAME.ZIP", "TWO.DOTS.ZIP", "LONGFILE.ZIP"})
        c.write(std::string("AREA/") + name, "x");
    FileList listing("C:\\AREA\\", FileList::everyFile);
    std::vector<std::string> names;
    for (bool done = listing.first(); !done; done = listing.next()) names.push_back(listing.currentEntry()->name.data());
    EXPECT_EQ(names, (std::vector<std::string>{"GOOD.ZIP", "LONGFILE.ZIP"}));
    EXPECT_TRUE(listing.find("LONGFILENAME.ZIP"));

    deleteMatchingFiles("C:\\AREA", "*.ZIP");
    EXPECT_FALSE(c.exists("AREA/GOOD.ZIP"));
    EXPECT_FALSE(c.exists("AREA/LONGFILE.ZIP"));
    EXPECT_TRUE(c.exists("AREA/LONGFILENAME.ZIP"));
    EXPECT_TRUE(c.exists("AREA/TWO.DOTS.ZIP"));
}

}  // namespace
