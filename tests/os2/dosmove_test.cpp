// The OS/2 program's move and copy: never onto a taken name, without reading the directories
// again, across drives and file systems, between two names of one file, the copy's times and
// replace option, a copy failed at each of its file operations, and renames onto a directory
// refused.
#include "host/os2api/doscalls.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/paths/dirnames.h"
#include "host/runtime/runtime.h"
#include "host/runtime/faultinjection.h"
#include "tests/os2/os2fixture.h"
#include "tests/paths/localmoment.h"
#include "tests/paths/renamecases.h"
#include "tests/paths/tempdrive.h"

using namespace os2test;

namespace {

TEST_F(DosCalls, MoveNeverReplaces) {
    d.write("Old.Txt", "old");
    d.write("Taken.Txt", "taken");
    EXPECT_EQ(DosMove("D:\\OLD.TXT", "D:\\TAKEN.TXT"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(d.read("Old.Txt"), "old");
    EXPECT_EQ(d.read("Taken.Txt"), "taken");

    d.makeDir("Area");
    EXPECT_EQ(DosMove("D:\\old.txt", "D:\\AREA\\New.Txt"), NO_ERROR);
    EXPECT_FALSE(d.exists("Old.Txt"));
    EXPECT_EQ(d.read("Area/New.Txt"), "old");
    EXPECT_EQ(DosMove("D:\\AREA\\NEW.TXT", "D:\\AREA\\NEW.TXT"), NO_ERROR);  // a change of case only
    EXPECT_EQ(d.read("Area/NEW.TXT"), "old");
    EXPECT_FALSE(d.exists("Area/New.Txt"));
    EXPECT_EQ(DosMove("D:\\AREA", "D:\\Renamed"), NO_ERROR);  // directories move too
    EXPECT_TRUE(d.exists("Renamed/NEW.TXT"));

    // A name taken by a link that leads nowhere is taken all the same.
    std::filesystem::create_symlink(d.host("Nowhere.Txt"), d.host("Link.Txt"));
    EXPECT_EQ(DosMove("D:\\TAKEN.TXT", "D:\\LINK.TXT"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCopy("D:\\TAKEN.TXT", "D:\\LINK.TXT", 0), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_symlink(d.host("Link.Txt")));
    EXPECT_FALSE(d.exists("Nowhere.Txt"));
    EXPECT_EQ(d.read("Taken.Txt"), "taken");

    EXPECT_EQ(DosMove("D:\\MISSING.TXT", "D:\\X.TXT"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosMove("D:\\TAKEN.TXT", "D:\\NODIR\\X.TXT"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosMove("Q:\\TAKEN.TXT", "D:\\X.TXT"), ERROR_INVALID_DRIVE);
    EXPECT_TRUE(d.exists("Taken.Txt"));
}

// The steps of a move from a large incoming directory (the tests of source and destination,
// the move, the test that the source has gone) read no directory once both have been read,
// so that a move costs as much with 4,000 files beside it as with 100.
TEST_F(DosCalls, MovesDoNotReadTheirDirectoriesAgain) {
    struct statfs info;
    ASSERT_EQ(::statfs(d.root().c_str(), &info), 0);
    if (info.f_type != EXT4_SUPER_MAGIC && info.f_type != TMPFS_MAGIC && info.f_type != XFS_SUPER_MAGIC &&
        info.f_type != BTRFS_SUPER_MAGIC && info.f_type != OVERLAYFS_SUPER_MAGIC)
        GTEST_SKIP() << "no change notices on this file system";
    for (int files : {100, 4000}) {
        const std::string incoming = "In" + std::to_string(files), target = "Out" + std::to_string(files);
        d.makeDir(incoming);
        d.makeDir(target);
        for (int i = 0; i < files; ++i) d.write(incoming + "/F" + std::to_string(i) + ".ZIP", "x");
        long before = 0;
        for (int i = 0; i < 50; ++i) {
            if (i == 1) before = hostpaths::directoryScans();  // the first move reads both
            const std::string name = "F" + std::to_string(i) + ".ZIP";
            const std::string source = d.dos(incoming + "/" + name), destination = d.dos(target + "/" + name);
            EXPECT_TRUE(runtime::exists(source.c_str()));
            EXPECT_FALSE(runtime::exists(destination.c_str()));
            EXPECT_EQ(DosMove(source.c_str(), destination.c_str()), NO_ERROR);
            EXPECT_FALSE(runtime::exists(source.c_str()));
            EXPECT_TRUE(d.exists(target + "/" + name));
        }
        EXPECT_EQ(hostpaths::directoryScans() - before, 0) << files << " files";
    }
}

// A change of letter case in a path with a drive but no directory ("D:NAME", the drive's
// current directory) renames the file itself, never to a name with the drive in it.
TEST_F(DosCalls, CaseChangeOnADrivesCurrentDirectory) {
    d.makeDir("Area");
    d.write("Area/Case.Txt", "text");
    ASSERT_TRUE(hostpaths::setCurrentDirectory("D:\\AREA"));
    EXPECT_EQ(DosMove("D:case.txt", "D:CASE.TXT"), NO_ERROR);
    EXPECT_EQ(search("D:\\AREA\\*", FILE_NORMAL), std::vector<std::string>{"CASE.TXT"});
    EXPECT_EQ(d.read("Area/CASE.TXT"), "text");
}

TEST_F(DosCalls, MoveAcrossDrivesAndFileSystemsFailsSoTheCallerCopies) {
    TempDrive e('E');
    d.write("File.Zip", "payload");
    EXPECT_EQ(DosMove("D:\\FILE.ZIP", "E:\\FILE.ZIP"), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(d.exists("File.Zip"));
    EXPECT_FALSE(e.exists("FILE.ZIP"));

    // A directory of D: that lies on another file system.
    if (statOf("/dev/shm").st_dev == statOf(d.root()).st_dev) GTEST_SKIP() << "no second file system";
    TempDrive shm('F', "/dev/shm");
    std::filesystem::create_directory_symlink(shm.root(), d.host("Ram"));
    errno = 0;
    EXPECT_EQ(DosMove("D:\\FILE.ZIP", "D:\\RAM\\FILE.ZIP"), ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(d.exists("File.Zip"));
    EXPECT_FALSE(shm.exists("FILE.ZIP"));
    // The callers' fallback: copy, then delete the source.
    EXPECT_EQ(DosCopy("D:\\FILE.ZIP", "D:\\RAM\\FILE.ZIP", DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(DosDelete("D:\\FILE.ZIP"), NO_ERROR);
    EXPECT_EQ(shm.read("FILE.ZIP"), "payload");
    EXPECT_FALSE(d.exists("File.Zip"));
}

// Two drive letters mapped to one directory: the move fails as across drives, and the
// callers' fallback (copy with replace, then delete the source) must not lose the file.
TEST_F(DosCalls, MoveFallbackBetweenTwoNamesOfOneFileKeepsIt) {
    d.makeDir("Area");
    d.write("Area/File.Zip", "payload");
    ::setenv("VARREL_DRIVE_E", d.root().c_str(), 1);
    EXPECT_EQ(DosMove("D:\\AREA\\FILE.ZIP", "E:\\AREA\\FILE.ZIP"), ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(DosCopy("D:\\AREA\\FILE.ZIP", "E:\\AREA\\FILE.ZIP", DCPY_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(DosCopy("D:\\AREA\\FILE.ZIP", "E:\\area\\file.zip", 0), ERROR_ACCESS_DENIED);
    // Through a linked directory of the same drive as well.
    std::filesystem::create_directory_symlink(d.host("Area"), d.host("Alias"));
    EXPECT_EQ(DosMove("D:\\AREA\\FILE.ZIP", "D:\\ALIAS\\FILE.ZIP"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCopy("D:\\AREA\\FILE.ZIP", "D:\\ALIAS\\FILE.ZIP", DCPY_EXISTING), ERROR_SHARING_VIOLATION);
    ::unsetenv("VARREL_DRIVE_E");
    EXPECT_EQ(d.read("Area/File.Zip"), "payload");
}

TEST_F(DosCalls, CopyKeepsTheLastWriteTimeAndReplacesOnlyWithOption) {
    d.write("Src.Dbf", std::string(200000, 'x') + "end");
    std::time_t moment = localMoment(1999, 1, 1, 9, 5, 30);
    setModified(d.host("Src.Dbf"), moment, 500000000);
    d.write("Target.Dbf", "previous");
    d.makeDir("Out");

    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\OUT\\Copy.Dbf", 0), NO_ERROR);
    EXPECT_EQ(d.read("Out/Copy.Dbf"), d.read("Src.Dbf"));
    struct stat copied = statOf(d.host("Out/Copy.Dbf"));
    EXPECT_EQ(copied.st_mtim.tv_sec, moment);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 500000000);

    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\TARGET.DBF", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(d.read("Target.Dbf"), "previous");
    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\target.dbf", DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(d.read("Target.Dbf"), d.read("Src.Dbf"));
    EXPECT_FALSE(d.exists("target.dbf"));  // the existing name was written, not a second file
    // A file is never copied onto itself: callers that copy and then delete the source
    // would lose it.
    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\SRC.DBF", DCPY_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(d.read("Src.Dbf").size(), 200003u);

    d.write("Locked.Dbf", "locked");
    d.setMode("Locked.Dbf", 0444);
    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\LOCKED.DBF", DCPY_EXISTING), ERROR_ACCESS_DENIED);
    EXPECT_EQ(d.read("Locked.Dbf"), "locked");

    EXPECT_EQ(DosCopy("D:\\NONE.DBF", "D:\\OUT\\NONE.DBF", DCPY_EXISTING), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(d.exists("Out/NONE.DBF"));
    EXPECT_EQ(DosCopy("D:\\OUT", "D:\\OUT2", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "D:\\NODIR\\X.DBF", 0), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosCopy("D:\\SRC.DBF", "Q:\\X.DBF", 0), ERROR_INVALID_DRIVE);

    std::vector<std::string> leftovers;
    for (const auto& item : std::filesystem::recursive_directory_iterator(d.root()))
        if (item.path().filename().string().rfind(".~", 0) == 0) leftovers.push_back(item.path());
    EXPECT_TRUE(leftovers.empty());
}

TEST_F(DosCalls, FailedCopyLeavesTheTargetAsItWas) {
    d.write("Src.Dbf", "new contents");
    d.write("Target.Dbf", "old contents");
    // Fail each counted file operation of a replacing copy in turn.
    for (long n = 1;; ++n) {
        long before = sysio::operationCount();
        sysio::armFault(n);
        APIRET rc = DosCopy("D:\\SRC.DBF", "D:\\TARGET.DBF", DCPY_EXISTING);
        sysio::disarmFault();
        long used = sysio::operationCount() - before;
        if (used < n) {  // the fault was never reached: the copy ran through
            EXPECT_EQ(rc, NO_ERROR);
            EXPECT_EQ(d.read("Target.Dbf"), "new contents");
            break;
        }
        EXPECT_NE(rc, NO_ERROR) << "fault at operation " << n;
        if (d.read("Target.Dbf") == "new contents") {
            // Only the final directory flush failed: reported, and the copy has the name.
            EXPECT_EQ(n, used);
            d.write("Target.Dbf", "old contents");
        } else {
            EXPECT_EQ(d.read("Target.Dbf"), "old contents") << "fault at operation " << n;
        }
        std::size_t files = 0;
        for (const auto& item : std::filesystem::directory_iterator(d.root())) (void)item, ++files;
        EXPECT_EQ(files, 2u) << "fault at operation " << n;
        ASSERT_LT(n, 20);
    }
}

}  // namespace

// DosMove onto a name that is a directory, ends in "\" or resolves to the old name's parent
// (also for a name at a drive's root, whose parent is outside the drive) is refused before
// any rename is tried, and nothing is renamed, neither on the drive nor above it.
TEST(DosRename, ANewNameThatIsADirectoryIsRefused) {
    TempDrive outer{'E'};
    TempDrive f{'F', outer.root().c_str()};
    makeRenameFixture(f);
    for (const auto& c : renamesOntoADirectory) {
        // Refused before any rename is tried.
        const long before = sysio::operationCount();
        EXPECT_EQ(DosMove(c[0], c[1]), ERROR_ACCESS_DENIED) << c[0] << " -> " << c[1];
        EXPECT_EQ(sysio::operationCount(), before) << c[0] << " -> " << c[1];
    }
    std::vector<std::string> above;
    for (const auto& item : std::filesystem::directory_iterator(outer.root())) above.push_back(item.path().filename());
    EXPECT_EQ(above, (std::vector<std::string>{std::filesystem::path(f.root()).filename()}));
    EXPECT_EQ(f.read("FILES/A.ZIP"), "a");
    EXPECT_EQ(f.read("A.ZIP"), "root");
    EXPECT_TRUE(std::filesystem::is_directory(f.host("FILES/SUB")));
    EXPECT_EQ(DosMove("F:\\FILES\\A.ZIP", "F:\\FILES\\a.zip"), NO_ERROR);  // a change of case
    EXPECT_EQ(f.read("FILES/a.zip"), "a");
}
