#include "host/os2api/doscalls.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/paths/dirnames.h"
#include "host/runtime/runtime.h"
#include "host/runtime/faultinjection.h"
#include "tests/paths/localmoment.h"
#include "tests/paths/renamecases.h"
#include "tests/paths/tempdrive.h"

namespace {

void setModified(const std::string& hostPath, std::time_t moment, long nanoseconds = 0) {
    struct timespec times[2] = {{moment, nanoseconds}, {moment, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

struct stat statOf(const std::string& hostPath) {
    struct stat info{};
    ::stat(hostPath.c_str(), &info);
    return info;
}

// The names that a search returns, record by record.
std::vector<std::string> search(const std::string& spec, ULONG mask, APIRET* result = nullptr) {
    std::vector<std::string> names;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    APIRET rc = DosFindFirst(spec.c_str(), &handle, mask, &entry, sizeof entry, &count, FIL_STANDARD);
    if (result != nullptr) *result = rc;
    if (rc != NO_ERROR) {
        EXPECT_EQ(handle, HDIR_CREATE) << "a failed search keeps the handle as it was";
        return names;
    }
    while (rc == NO_ERROR) {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(entry.cchName, std::strlen(entry.achName));
        names.push_back(entry.achName);
        count = 1;
        rc = DosFindNext(handle, &entry, sizeof entry, &count);
    }
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return names;
}

class DosCalls : public ::testing::Test {
protected:
    TempDrive d{'D'};
};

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
    for (const Case& c : cases) EXPECT_EQ(search(c.spec, c.mask), c.names) << c.spec << " mask " << c.mask;
}

TEST_F(DosCalls, SearchResults) {
    d.makeDir("Files");
    d.write("Files/ONE.ZIP", "12345");
    d.write("Files/Ro.Txt", "x");
    d.setMode("Files/Ro.Txt", 0444);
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
    EXPECT_EQ(DosFindNext(handle, &entry, sizeof entry, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFindNext(handle, &entry, sizeof entry, &count), ERROR_INVALID_HANDLE);

    // Several records in one call, chained by their offsets.
    alignas(4) unsigned char big[4096];
    handle = HDIR_CREATE;
    count = 10;
    ASSERT_EQ(DosFindFirst("D:\\Files\\*", &handle, 0x21, big, sizeof big, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(count, 2u);
    auto* first = reinterpret_cast<FILEFINDBUF3*>(big);
    ASSERT_NE(first->oNextEntryOffset, 0u);
    auto* second = reinterpret_cast<FILEFINDBUF3*>(big + first->oNextEntryOffset);
    EXPECT_STREQ(first->achName, "ONE.ZIP");
    EXPECT_STREQ(second->achName, "Ro.Txt");
    EXPECT_EQ(second->oNextEntryOffset, 0u);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);

    struct Failure { const char* spec; ULONG size; ULONG level; APIRET rc; } failures[] = {
        {"D:\\FILES\\*.DBF", sizeof entry, FIL_STANDARD, ERROR_NO_MORE_FILES},
        {"D:\\NOWHERE\\*.*", sizeof entry, FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"D:\\FILES\\ONE.ZIP\\*.*", sizeof entry, FIL_STANDARD, ERROR_PATH_NOT_FOUND},
        {"Q:\\*.*", sizeof entry, FIL_STANDARD, ERROR_INVALID_DRIVE},
        {"D:\\FILES\\*.*", 10, FIL_STANDARD, ERROR_BUFFER_OVERFLOW},
        {"D:\\FILES\\*.*", sizeof entry, 2, ERROR_INVALID_LEVEL},
    };
    for (const Failure& f : failures) {
        handle = HDIR_CREATE;
        count = 1;
        EXPECT_EQ(DosFindFirst(f.spec, &handle, 0x21, &entry, f.size, &count, f.level), f.rc) << f.spec;
        EXPECT_EQ(handle, HDIR_CREATE) << f.spec;
    }
    handle = 12345;
    EXPECT_EQ(DosFindFirst("D:\\*.*", &handle, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), ERROR_INVALID_HANDLE);
}

TEST_F(DosCalls, SearchesRelativeToTheCurrentDirectory) {
    d.makeDir("Area");
    d.write("Area/x.arj", "x");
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
    EXPECT_EQ(DosFindNext(one, &entry, sizeof entry, &count), ERROR_NO_MORE_FILES);
    HDIR again = one;
    count = 1;
    ASSERT_EQ(DosFindFirst("*.*", &again, 0x21, &entry, sizeof entry, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_EQ(again, one);
    EXPECT_STREQ(entry.achName, "x.arj");
    EXPECT_EQ(DosFindClose(one), NO_ERROR);
    EXPECT_EQ(DosFindClose(two), NO_ERROR);
}

TEST_F(DosCalls, Delete) {
    d.makeDir("Dir");
    d.write("Dir/Gone.Txt", "x");
    d.write("Dir/Kept.Txt", "x");
    d.setMode("Dir/Kept.Txt", 0444);
    EXPECT_EQ(DosDelete("D:\\DIR\\GONE.TXT"), NO_ERROR);
    EXPECT_FALSE(d.exists("Dir/Gone.Txt"));
    errno = 0;
    EXPECT_EQ(DosDelete("D:\\DIR\\KEPT.TXT"), ERROR_ACCESS_DENIED);  // read-only, as on OS/2
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(d.exists("Dir/Kept.Txt"));
    errno = 0;
    EXPECT_EQ(DosDelete("D:\\DIR\\GONE.TXT"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(DosDelete("D:\\NODIR\\X.TXT"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosDelete("D:\\DIR"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosDelete("Q:\\X.TXT"), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosDelete(""), ERROR_INVALID_PARAMETER);
}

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

TEST_F(DosCalls, Directories) {
    EXPECT_EQ(DosCreateDir("D:\\NewDir", nullptr), NO_ERROR);
    EXPECT_TRUE(d.exists("NewDir"));
    EXPECT_EQ(DosCreateDir("D:\\NEWDIR", nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosCreateDir("D:\\NONE\\SUB", nullptr), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosCreateDir("Q:\\SUB", nullptr), ERROR_INVALID_DRIVE);
    d.write("NewDir/f", "x");
    EXPECT_EQ(DosDeleteDir("D:\\NEWDIR"), ERROR_ACCESS_DENIED);
    std::filesystem::remove(d.host("NewDir/f"));
    EXPECT_EQ(DosDeleteDir("D:\\NEWDIR"), NO_ERROR);
    EXPECT_FALSE(d.exists("NewDir"));
}

TEST_F(DosCalls, DrivesAndCurrentDirectories) {
    d.makeDir("Files/New");
    ULONG drive = 0, map = 0;
    ASSERT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    ASSERT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 4u);
    EXPECT_EQ(map & 0x0C, 0x0Cu);  // C: and D:
    EXPECT_EQ(map & 0x10, 0u);     // no E:
    EXPECT_EQ(DosSetDefaultDisk(5), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetDefaultDisk(0), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetDefaultDisk(27), ERROR_INVALID_DRIVE);
    ASSERT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 4u);

    char buffer[260];
    ULONG length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "\\");
    EXPECT_EQ(length, 1u);

    EXPECT_EQ(DosSetCurrentDir("d:\\files\\new"), NO_ERROR);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "\\Files\\New");  // as spelled on disk
    EXPECT_EQ(length, 10u);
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
    EXPECT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir(saved.c_str()), NO_ERROR);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_EQ(saved, buffer);

    EXPECT_EQ(DosSetCurrentDir("D:\\FILES\\NONE"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosSetCurrentDir("Q:\\"), ERROR_INVALID_DRIVE);
    EXPECT_EQ(DosSetCurrentDir(""), ERROR_PATH_NOT_FOUND);
    length = sizeof buffer;
    ASSERT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_EQ(saved, buffer);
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
