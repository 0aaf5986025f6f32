/*
 * Checks how host file data is turned into DOS terms: a time into date and time words and back, a
 * name and mode into attributes, and a search spec into directory and pattern. No files are
 * needed, as the status records are filled in by hand and the times come from localMoment. The
 * tests share no state and can run in any order.
 */
#include "host/paths/dosentry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/paths/localmoment.h"

namespace {

TEST(DosEntry, DateAndTimeWordsAreClampedToWhatDosCanHold) {
    struct Case {
        std::time_t moment;
        unsigned date, time;
    };
    // The date word is year since 1980, month and day; the time word is hour, minute and half the
    // seconds, so 31 seconds become 15. Seven bits of year end at 127, so 2108 is held at the last
    // moment of 2107, and 1979 is raised to the start of 1980.
    const Case cases[] = {
        {localMoment(1996, 7, 14, 13, 45, 31), (16u << 9) | (7u << 5) | 14u, (13u << 11) | (45u << 5) | 15u},
        {localMoment(1980, 1, 1, 0, 0, 0), (1u << 5) | 1u, 0},
        {localMoment(1979, 12, 31, 23, 59, 59), (1u << 5) | 1u, 0},
        {localMoment(2108, 1, 1, 0, 0, 0), (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},
    };
    for (const Case& c : cases) {
        unsigned date = 0, time = 0;
        hostpaths::toDosDateTime(c.moment, date, time);
        EXPECT_EQ(date, c.date) << c.moment;
        EXPECT_EQ(time, c.time) << c.moment;
    }
    // Words read back give the moment, to the two seconds that a time word can tell.
    const std::time_t moment = localMoment(2024, 2, 29, 23, 59, 58);
    unsigned date = 0, time = 0;
    hostpaths::toDosDateTime(moment, date, time);
    // 58 seconds are stored as 29 and come back whole; an odd 59 would return as 58.
    EXPECT_EQ(hostpaths::fromDosDateTime(date, time), moment);
}

TEST(DosEntry, AttributesOfDirectoriesFilesAndOtherEntries) {
    struct stat info {};
    info.st_mode = S_IFDIR | 0555;
    EXPECT_EQ(hostpaths::dosAttributes("AREA", info), hostpaths::dosDirectory);  // never read-only
    EXPECT_FALSE(hostpaths::isReadOnly(info));
    info.st_mode = S_IFREG | 0644;
    EXPECT_EQ(hostpaths::dosAttributes("FILE.ZIP", info), hostpaths::dosArchive);
    info.st_mode = S_IFREG | 0444;
    EXPECT_TRUE(hostpaths::isReadOnly(info));
    // Hidden comes from the leading dot of the name, read-only from the missing write bits of the
    // mode.
    EXPECT_EQ(hostpaths::dosAttributes(".HIDDEN", info),
              hostpaths::dosArchive | hostpaths::dosReadOnly | hostpaths::dosHidden);
    info.st_mode = S_IFIFO | 0644;
    EXPECT_EQ(hostpaths::dosAttributes("PIPE", info), hostpaths::dosSystem);
}

TEST(DosEntry, PatternSplitsIntoDirectoryAndLastComponent) {
    struct Case {
        const char* spec;
        const char* directory;
        const char* pattern;
    };
    // The directory part keeps its closing separator or colon. "D:" must stay bare, since "D:\"
    // would mean the root and not the drive's current directory. Without a directory part, "."
    // stands for it.
    const Case cases[] = {
        {"D:\\DIR\\*.ZIP", "D:\\DIR\\", "*.ZIP"},
        {"\\*.*", "\\", "*.*"},
        {"DIR/SUB/A?.TXT", "DIR/SUB/", "A?.TXT"},
        {"D:*.ZIP", "D:", "*.ZIP"},
        {"*.ZIP", ".", "*.ZIP"},
        {"D:\\DIR\\", "D:\\DIR\\", ""},
        {"", ".", ""},
    };
    for (const Case& c : cases) {
        std::string directory, pattern;
        hostpaths::splitPattern(c.spec, directory, pattern);
        EXPECT_EQ(directory, c.directory) << c.spec;
        EXPECT_EQ(pattern, c.pattern) << c.spec;
    }
}

}  // namespace
