// The names of a directory kept between lookups: never hiding a file, cheap in a large
// directory, and following what this process, other processes and replaced directories change.
#include "host/paths/dospath.h"
#include "host/paths/dirnames.h"

#include <gtest/gtest.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <cstdint>

#include "tests/paths/drivepaths.h"

namespace {

TEST_F(DrivePaths, RememberedSpellingsNeverHideAFile) {
    makeDir("Area");
    makeFile("Area/file.txt");
    EXPECT_EQ(resolved("D:\\AREA\\FILE.TXT"), root + "/Area/file.txt");
    std::filesystem::rename(root + "/Area/file.txt", root + "/Area/File.Txt");
    EXPECT_EQ(resolved("D:\\AREA\\FILE.TXT"), root + "/Area/File.Txt");
    std::filesystem::remove(root + "/Area/File.Txt");
    EXPECT_EQ(resolved("D:\\AREA\\FILE.TXT"), root + "/Area/FILE.TXT");
}

TEST_F(DrivePaths, ManyNamesInOneLargeDirectory) {
    makeDir("Big");
    const int total = 10000;
    for (int i = 0; i < total; ++i) makeFile("Big/f" + std::to_string(i) + ".zip");
    // Processor time of this process, not the wall clock: a bound on the work done that other
    // processes loading the machine cannot break.
    std::clock_t start = std::clock();
    for (int i = 0; i < total; ++i) {
        std::string name = "F" + std::to_string(i) + ".ZIP";
        ASSERT_EQ(resolved("D:\\BIG\\" + name), root + "/Big/f" + std::to_string(i) + ".zip");
    }
    double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("10000 names of a 10000-file directory resolved in %.1f ms\n", ms);
    EXPECT_LT(ms, 2000.0);
}

// The names of a directory are kept current by the kernel's change notices on the local file
// systems that send them for every change; elsewhere every such lookup reads the directory.
bool notifiedFileSystem(const std::string& path) {
    struct statfs info;
    if (::statfs(path.c_str(), &info) != 0) return false;
    switch (static_cast<std::uint32_t>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC: return true;
    default: return false;
    }
}

// Names that are missing, or that stand on disk in another letter case, cost one read of their
// directory at first and none afterwards, however many files it holds: a move's tests of its
// source (just renamed away) and of its destination (not there yet) do not grow with the
// directory.
TEST_F(DrivePaths, LookupsDoNotReadTheDirectoryAgain) {
    if (!notifiedFileSystem(root)) GTEST_SKIP() << "no change notices on this file system";
    for (int files : {100, 4000}) {
        std::string dir = "Dir" + std::to_string(files);
        makeDir(dir);
        for (int i = 0; i < files; ++i) makeFile(dir + "/f" + std::to_string(i) + ".zip");
        std::string dos = "D:\\" + dir + "\\";
        EXPECT_EQ(resolved(dos + "MISSING.ZIP"), root + "/" + dir + "/MISSING.ZIP");
        long before = hostpaths::directoryScans();
        for (int i = 0; i < 100; ++i) {
            std::string n = std::to_string(i);
            EXPECT_EQ(resolved(dos + "NEW" + n + ".ZIP"), root + "/" + dir + "/NEW" + n + ".ZIP");
            EXPECT_EQ(resolved(dos + "F" + n + ".ZIP"), root + "/" + dir + "/f" + n + ".zip");
            // A file that leaves under this process's own rename is missing at once.
            std::filesystem::rename(root + "/" + dir + "/f" + n + ".zip", root + "/" + dir + "/g" + n + ".zip");
            EXPECT_EQ(resolved(dos + "F" + n + ".ZIP"), root + "/" + dir + "/F" + n + ".ZIP");
            EXPECT_EQ(resolved(dos + "G" + n + ".ZIP"), root + "/" + dir + "/g" + n + ".zip");
        }
        EXPECT_EQ(hostpaths::directoryScans() - before, 0) << files << " files";
    }
}

// What other processes change in a directory whose names are kept is seen at the next lookup,
// without reading the directory again; a child process that looks up names itself takes none
// of the notices that its parent needs.
TEST_F(DrivePaths, ChangesOfOtherProcessesAreSeen) {
    if (!notifiedFileSystem(root)) GTEST_SKIP() << "no change notices on this file system";
    makeDir("Area");
    for (const char* name : {"a.txt", "b.txt", "readme.txt", "old.zip"}) makeFile(std::string("Area/") + name);
    EXPECT_EQ(resolved("D:\\AREA\\A.TXT"), root + "/Area/a.txt");
    long before = hostpaths::directoryScans();

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string host;
        bool ok = hostpaths::resolve("D:\\AREA\\OLD.ZIP", host) && host == root + "/Area/old.zip";
        ok = ok && std::rename((root + "/Area/a.txt").c_str(), (root + "/Area/A.Txt").c_str()) == 0;
        ok = ok && std::remove((root + "/Area/b.txt").c_str()) == 0;
        ok = ok && std::rename(host.c_str(), (root + "/Area/moved.zip").c_str()) == 0;
        std::ofstream(root + "/Area/new.txt") << "n";
        std::ofstream(root + "/Area/README.txt") << "r";  // before "readme.txt" in byte order
        ok = ok && ::mkdir((root + "/Area/sub").c_str(), 0777) == 0;
        ok = ok && hostpaths::resolve("D:\\AREA\\NEW.TXT", host) && host == root + "/Area/new.txt";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    struct Case { const char* dos; std::string host; } cases[] = {
        {"D:\\AREA\\A.TXT", root + "/Area/A.Txt"},
        {"D:\\AREA\\B.TXT", root + "/Area/B.TXT"},  // gone: as given
        {"D:\\AREA\\OLD.ZIP", root + "/Area/OLD.ZIP"},
        {"D:\\AREA\\MOVED.ZIP", root + "/Area/moved.zip"},
        {"D:\\AREA\\NEW.TXT", root + "/Area/new.txt"},
        {"D:\\AREA\\ReadMe.TXT", root + "/Area/README.txt"},
        {"D:\\AREA\\SUB\\X", root + "/Area/sub/X"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.dos), c.host) << c.dos;
    EXPECT_EQ(hostpaths::directoryScans() - before, 1) << "only the new subdirectory is read";
}

// A directory that another takes the place of is looked up as the new one; the old one, moved
// elsewhere, keeps its names.
TEST_F(DrivePaths, ADirectoryReplacedUnderItsName) {
    makeDir("Area");
    makeFile("Area/old.txt");
    EXPECT_EQ(resolved("D:\\AREA\\OLD.TXT"), root + "/Area/old.txt");
    EXPECT_EQ(resolved("D:\\AREA\\NEW.TXT"), root + "/Area/NEW.TXT");
    std::filesystem::rename(root + "/Area", root + "/Before");
    makeDir("Area");
    makeFile("Area/new.txt");
    EXPECT_EQ(resolved("D:\\AREA\\NEW.TXT"), root + "/Area/new.txt");
    EXPECT_EQ(resolved("D:\\AREA\\OLD.TXT"), root + "/Area/OLD.TXT");
    EXPECT_EQ(resolved("D:\\BEFORE\\OLD.TXT"), root + "/Before/old.txt");
    std::filesystem::remove_all(root + "/Area");
    makeDir("Area");
    EXPECT_EQ(resolved("D:\\AREA\\NEW.TXT"), root + "/Area/NEW.TXT");
}

// A name that was missing when its directory (spelled as on disk) was last looked in is looked
// up in the directory alone the next time; whatever came since, in the directory or in another
// one that took its place, is found, and never said to be missing.
TEST_F(DrivePaths, ANameMissingBeforeIsFoundOnceItIsThere) {
    struct Case { const char* onDisk; bool replaced; } cases[] = {
        {"NEW.ZIP", false}, {"new.zip", false}, {"NEW.ZIP", true}, {"New.Zip", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(root + "/AREA");
        std::filesystem::remove_all(root + "/Other");
        makeDir("AREA");
        makeFile("AREA/old.zip");
        hostpaths::PathStat state;
        std::string host;
        ASSERT_TRUE(hostpaths::resolve("D:\\AREA\\NEW.ZIP", host, state));
        EXPECT_EQ(host, root + "/AREA/NEW.ZIP");
        EXPECT_TRUE(state.known && !state.exists);
        if (c.replaced) {
            std::filesystem::rename(root + "/AREA", root + "/Other");
            makeDir("AREA");
        }
        makeFile(std::string("AREA/") + c.onDisk);
        ASSERT_TRUE(hostpaths::resolve("D:\\AREA\\NEW.ZIP", host, state)) << c.onDisk;
        EXPECT_EQ(host, root + "/AREA/" + c.onDisk) << c.onDisk << (c.replaced ? " replaced" : "");
        EXPECT_FALSE(state.known && !state.exists) << c.onDisk;
        struct stat info;
        if (state.known) {
            EXPECT_EQ(::stat(host.c_str(), &info), 0);
        }
        // The directory moved away keeps its own names.
        if (c.replaced) {
            EXPECT_EQ(resolved("D:\\OTHER\\OLD.ZIP"), root + "/Other/old.zip");
        }
    }
}

// A path whose directories stand on disk in another letter case is walked with the kept names
// of each directory; a spelling that another process adds since (the exact one first, or one
// before the found one in byte order) is found at the next lookup, and the walk's stat is the
// found file's own.
TEST_F(DrivePaths, DirectoriesInAnotherCaseFollowWhatChanges) {
    makeDir("Files");
    makeDir("Files/Area");
    std::ofstream(root + "/Files/Area/f.zip") << "one";
    struct Step { const char* change; std::string host; long size; } steps[] = {
        {"", root + "/Files/Area/f.zip", 3},
        {"mkdir FILES/AREA, F.ZIP", root + "/FILES/AREA/F.ZIP", 5},
        {"rm FILES", root + "/Files/Area/f.zip", 3},
        {"mkdir Files/AREA, F.ZIP", root + "/Files/AREA/F.ZIP", 5},
        {"rm Files/AREA, mv f.zip F.Zip", root + "/Files/Area/F.Zip", 3},
    };
    for (int i = 0; i < 2; ++i) {  // the second time with every directory's names kept
        for (const Step& s : steps) {
            std::string change = s.change;
            if (change == "mkdir FILES/AREA, F.ZIP" || change == "mkdir Files/AREA, F.ZIP") {
                std::string dir = change.substr(6, 10);
                std::filesystem::create_directories(root + "/" + dir);
                std::ofstream(root + "/" + dir + "/F.ZIP") << "other";
            } else if (change == "rm FILES") {
                std::filesystem::remove_all(root + "/FILES");
            } else if (change == "rm Files/AREA, mv f.zip F.Zip") {
                std::filesystem::remove_all(root + "/Files/AREA");
                std::filesystem::rename(root + "/Files/Area/f.zip", root + "/Files/Area/F.Zip");
            }
            hostpaths::PathStat state;
            std::string host;
            ASSERT_TRUE(hostpaths::resolve("D:\\FILES\\AREA\\F.ZIP", host, state)) << change;
            EXPECT_EQ(host, s.host) << change;
            ASSERT_TRUE(!state.known || state.exists) << change;
            if (state.known) {
                EXPECT_EQ(state.info.st_size, s.size) << change;
            }
            EXPECT_EQ(resolved("D:\\FILES\\AREA\\NEW.ZIP"), s.host.substr(0, s.host.rfind('/')) + "/NEW.ZIP") << change;
        }
        std::filesystem::rename(root + "/Files/Area/F.Zip", root + "/Files/Area/f.zip");
    }
}

}  // namespace
