// The OS/2 program's delete, directories, drives and current directories.
#include "host/os2api/doscalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/os2/os2fixture.h"
#include "tests/paths/tempdrive.h"

using namespace os2test;

namespace {

TEST_F(DosCalls, Delete) {
    d.makeDir("Dir");
    d.write("Dir/Gone.Txt", "x");
    d.write("Dir/Kept.Txt", "x");
    // On Linux, unlink looks at the directory's permissions and not at the file's mode, so a plain
    // unlink would remove this file. The refusal has to come from a check of the mode.
    d.setMode("Dir/Kept.Txt", 0444);
    EXPECT_EQ(DosDelete("D:\\DIR\\GONE.TXT"), NO_ERROR);
    EXPECT_FALSE(d.exists("Dir/Gone.Txt"));
    // Cleared first, so that the value tested afterwards can only come from this call.
    errno = 0;
    EXPECT_EQ(DosDelete("D:\\DIR\\KEPT.TXT"), ERROR_ACCESS_DENIED);  // read-only, as on OS/2
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(d.exists("Dir/Kept.Txt"));
    errno = 0;
    // A missing last name gives ERROR_FILE_NOT_FOUND, a missing directory above it
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(DosDelete("D:\\DIR\\GONE.TXT"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(DosDelete("D:\\NODIR\\X.TXT"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosDelete("D:\\DIR"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("Q:\\X.TXT"), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosDelete(""), ERROR_INVALID_PARAMETER);
}

TEST_F(DosCalls, Directories) {
    EXPECT_EQ(DosCreateDir("D:\\NewDir", nullptr), NO_ERROR);
    EXPECT_TRUE(d.exists("NewDir"));
    // The host could hold NewDir and NEWDIR side by side; here they count as one name, which is
    // taken.
    EXPECT_EQ(DosCreateDir("D:\\NEWDIR", nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCreateDir("D:\\NONE\\SUB", nullptr), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosCreateDir("Q:\\SUB", nullptr), ERROR_INVALID_DRIVE);
    // A directory with a file in it is not removed. Once the file is gone, the same call succeeds.
    d.write("NewDir/f", "x");
    EXPECT_EQ(DosDeleteDir("D:\\NEWDIR"), ERROR_ACCESS_DENIED);
    std::filesystem::remove(d.host("NewDir/f"));
    EXPECT_EQ(DosDeleteDir("D:\\NEWDIR"), NO_ERROR);
    EXPECT_FALSE(d.exists("NewDir"));
}

TEST_F(DosCalls, DrivesAndCurrentDirectories) {
    d.makeDir("Files/New");
    ULONG drive = 0, map = 0;
    // Drives are numbered from 1 for A:, so 4 is D:. In the map A: is bit 0, which puts C: and D:
    // at bits 2 and 3 (0x0C) and E: at bit 4 (0x10).
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 4u);
    EXPECT_EQ(map & 0x0C, 0x0Cu);  // C: and D:
    EXPECT_EQ(map & 0x10, 0u);     // no E:
    // 5 is a valid number without a drive behind it, while 0 and 27 lie outside A: to Z:. The
    // query below shows that the refused calls left D: current.
    EXPECT_EQ(DosSetDefaultDisk(5), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetDefaultDisk(0), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetDefaultDisk(27), ERROR_INVALID_DRIVE);
    ASSERT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 4u);

    char buffer[260];
    // The length goes in as the size of the buffer and comes back as the length of the text, so it
    // must be set again before each query. Drive 0 means the current drive.
    ULONG length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "\\");
    EXPECT_EQ(length, 1u);

    EXPECT_EQ(DosSetCurrentDir("d:\\files\\new"), NO_ERROR);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "\\Files\\New");  // as spelled on disk
    EXPECT_EQ(length, 10u);
    // "\Files\New" has 10 characters. Success reports 10, without the closing null, but an
    // overflow reports the 11 bytes that the buffer would need.
    length = 5;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(DosQueryCurrentDir(5, buffer, &length), ERROR_INVALID_DRIVE);

    // What the program saves at start it can later return to.
    std::string saved = "\\Files\\New";
    EXPECT_EQ(DosSetCurrentDir("\\"), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir(".."), NO_ERROR);  // stays at the root
    EXPECT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("D:FILES"), NO_ERROR);  // D:'s directory, C: stays current
    ASSERT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(4, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "\\Files");
    // The saved path has no drive letter, so D: must be current again before it is set; with C:
    // current it would be looked up there.
    EXPECT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir(saved.c_str()), NO_ERROR);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_EQ(saved, buffer);

    // None of these failures may move the current directory, which the last query confirms.
    EXPECT_EQ(DosSetCurrentDir("D:\\FILES\\NONE"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosSetCurrentDir("Q:\\"), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetCurrentDir(""), ERROR_PATH_NOT_FOUND);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_EQ(saved, buffer);
}

}  // namespace
