// FileArea: load (paths, disk, working copy and its lock), commit, discard, purge and the
// commit's retry box, on small BBS libraries read back with python3-dbfread.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "foundation/baseerror.h"
#include "host/terminal/headless.h"
#include "sorter/areasorter.h"
#include "sorter/filearea.h"
#include "sorter/recordstep.h"
#include "tests/sorter/areatest.h"
#include "textui/keyboard.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

// Three areas: DEFAULT on a disk with drive letter C, NOLETTER on a disk without a letter
// (its disk name stored in other case with blanks around it), LOST on a disk that the disk
// table does not hold.
std::string library(const std::string& defaultListing, const std::string& defaultFiles = "[]") {
    return R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 123,
      "disks": [{"name": "C-DRIVE", "drive": "C", "online": "Y", "cdrom": "N", "number": 7},
                {"name": " c-nodrive ", "drive": " ", "online": "t", "cdrom": "Y", "number": 3}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
         "listing": )" + defaultListing + R"(, "files": )" + defaultFiles + R"(},
        {"tag": "NOLETTER", "disk": "C-NODRIVE", "dir": "\\FILES\\NOLETTER\\", "table": 123,
         "listing": [[0, "", 0, "", "No letter", 0], [1, "X.ZIP", 1, "1999-12-31", "x", 2]]},
        {"tag": "LOST", "disk": "MISSING", "dir": "\\FILES\\LOST\\", "table": 5, "listing": []}]})";
}

const char* twoEntries = R"([[0, "", 0, "", "Header", 0], [1, "A.ZIP", 1, "1995-01-02", "a", 3],
                             [2, "", 0, "", "more a", 0], [1, "B.ZIP", 2, "1996-02-03", "b", 4]])";

const std::vector<std::string> twoEntriesDump = {
    " 0||0||Header|0", " 1|A.ZIP|1|19950102|a|3", " 2||0||more a|0", " 1|B.ZIP|2|19960203|b|4"};

// Whether another process can take a write lock on the host file now.
bool lockedElsewhere(const std::string& hostPath) {
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(hostPath.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        int rc = ::fcntl(fd, F_OFD_SETLK, &lock);
        ::_exit(fd >= 0 && rc != 0 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

std::string contents(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileAreaTest : public ::testing::Test {
protected:
    void SetUp() override { terminal::headless::enable(); }
};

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

TEST_F(FileAreaTest, MissingDiskNameMakesNoWorkingCopy) {
    Library lib = makeLibrary("load_missing_disk", library(twoEntries));
    TagTable tags;
    FileArea area;
    try {
        area.load(tags.at("LOST"));
        FAIL() << "load succeeded";
    } catch (const BaseError& e) {
        EXPECT_STREQ(e.message, "MISSING: diskname not found in _DNAMES.DBF");
    }
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\5\\KW000005.$$$"));
    EXPECT_EQ(code4openedFile(getDatabaseEnvironment(), "C:\\BBS\\CTL\\_DNAMES.DBF"), nullptr)
        << "the disk table is closed";
}

TEST_F(FileAreaTest, MissingListingTableGivesTheCopyError) {
    Library lib = makeLibrary("load_no_listing", library("null"));
    TagTable tags;
    FileArea area;
    try {
        area.load(tags.at("DEFAULT"));
        FAIL() << "load succeeded";
    } catch (const BaseError& e) {
        EXPECT_STREQ(e.message, "Can't create temporary file for:\r\nC:\\BBS\\DIRFILES\\1\\KW000001.DBF");
    }
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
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

TEST_F(FileAreaTest, LoadWaitsWhileAnotherProcessHoldsTheCopy) {
    Library lib = makeLibrary("load_wait", library(twoEntries));
    std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
    fs::copy_file(lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF"), copy);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(copy.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLKW, &lock);
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        ::usleep(1500 * 1000);
        ::_exit(0);  // ending the process releases the lock
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    auto start = std::chrono::steady_clock::now();
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_GE(waited, 1.0);
    EXPECT_TRUE(lockedElsewhere(copy));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), twoEntriesDump);
    area.discard();
}

TEST_F(FileAreaTest, LoadNeverTakesOverACopyThatAnotherPassStartedWhileItWaited) {
    // Another process holds a leftover copy; while this load waits for it, that process
    // starts a pass of its own (a fresh copy under the same name, locked), lets go of the
    // leftover, and commits a while later. The load must wait for that pass too and then
    // copy what it committed, never put its own copy under the other pass's feet.
    Library lib = makeLibrary("load_race", library(twoEntries));
    std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    std::string other = lib.host("\\BBS\\DIRFILES\\3\\KW000123.DBF");
    fs::copy_file(listing, copy);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        auto lockFile = [](const std::string& path) {
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &lock) != 0) ::_exit(3);
            return fd;
        };
        int leftover = lockFile(copy);
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        ::usleep(300 * 1000);  // the load is waiting for the leftover now
        // Its own pass: a fresh copy under the copy's name, locked, then the leftover let go.
        fs::copy_file(other, copy + ".new");
        fs::rename(copy + ".new", copy);
        int own = lockFile(copy);
        struct stat mine {};
        ::fstat(own, &mine);
        ::close(leftover);
        ::usleep(1500 * 1000);
        // Its commit: the copy under the name must still be the one it locked.
        struct stat named {};
        if (::stat(copy.c_str(), &named) != 0 || named.st_ino != mine.st_ino) ::_exit(1);
        fs::rename(copy, listing);
        ::_exit(0);  // ending the process releases the lock
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other pass's copy was replaced under it";
    std::vector<std::string> committed = {" 0||0||No letter|0", " 1|X.ZIP|1|19991231|x|2"};
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), committed);
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), committed) << "the load copies what the other pass committed";
    EXPECT_TRUE(lockedElsewhere(copy));
    area.discard();
}

TEST_F(FileAreaTest, AWaitingLoadNeverGetsTheLockOfACopyThatIsAboutToBeDeleted) {
    // Another process waits for the working copy's lock. When it gets it, the copy must
    // already be gone from its name: were it still there, that process would copy the
    // listing over it and work on a copy that the deletion then takes away.
    for (const char* end : {"sort", "discard"}) {
        SCOPED_TRACE(end);
        Library lib = makeLibrary(std::string("unlock_") + end, library(twoEntries));
        std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t child = ::fork();  // before this process opens any table, so it shares no lock
        if (child == 0) {
            char c;
            if (::read(go[0], &c, 1) != 1) ::_exit(3);
            int fd = ::open(copy.c_str(), O_RDWR);
            struct stat locked {};
            if (fd < 0 || ::fstat(fd, &locked) != 0) ::_exit(3);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) ::_exit(3);
            struct stat named {};
            ::_exit(::stat(copy.c_str(), &named) == 0 && named.st_ino == locked.st_ino ? 1 : 0);
        }
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        char c = 'x';
        ASSERT_EQ(::write(go[1], &c, 1), 1);
        ::usleep(300 * 1000);  // the other process waits for the lock now
        if (std::string(end) == "sort") area.sortBy("DOSNAME");
        else area.discard();
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(go[0]);
        ::close(go[1]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the lock was granted while the copy still had its name";
        EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
    }
}

TEST_F(FileAreaTest, CopyLeftOpenByAnEarlierFailedPassIsReleasedNotWaitedOn) {
    Library lib = makeLibrary("load_own_stale", library(twoEntries));
    TagTable tags;
    {
        // A pass that ends by an exception between load and commit leaves its copy open and
        // locked in this process.
        FileArea earlier;
        earlier.load(tags.at("DEFAULT"));
        d4delete(earlier.table.handle);
    }
    auto start = std::chrono::steady_clock::now();
    FileArea area;
    area.load(tags.at("DEFAULT"));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 0.9);
    EXPECT_TRUE(lockedElsewhere(lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$")));
    area.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);

    // A copy that a live area of this pass holds is not taken away from it.
    FileArea first, second;
    first.load(tags.at("DEFAULT"));
    EXPECT_THROW(second.load(tags.at("DEFAULT")), BaseError);
    EXPECT_NE(first.table.handle, nullptr);
    first.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);
}

TEST_F(FileAreaTest, CommitPutsTheCopyInPlaceWithOrWithoutAListingTable) {
    for (bool listingPresent : {true, false}) {
        SCOPED_TRACE(listingPresent ? "listing present" : "listing missing");
        Library lib = makeLibrary(listingPresent ? "commit_present" : "commit_missing", library(twoEntries));
        TagTable tags;
        FileArea area;
        area.load(tags.at("DEFAULT"));
        if (!listingPresent) fs::remove(lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF"));
        EXPECT_EQ(d4go(area.table.handle, 4), 0);
        area.table.field("DESCRIPTIO").setText("changed");
        area.commit();
        EXPECT_EQ(area.table.handle, nullptr);
        EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
        std::vector<std::string> expected = twoEntriesDump;
        expected[3] = " 1|B.ZIP|2|19960203|changed|4";
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), expected);
        EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF", false)[2], "size ok");
    }
}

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
    fs::permissions(lib.host("\\FILES\\DEFAULT\\F.ZIP"), fs::perms::owner_read | fs::perms::group_read);

    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    CapturedOutput out;
    area.commit();
    EXPECT_EQ(out.lines(), std::vector<std::string>{"Unable to delete file: C:\\FILES\\DEFAULT\\F.ZIP"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 2||0||orphan line below the header|0",
                                        " 1|C.ZIP|1|19950102|kept|0", " 2||0||c line kept|0",
                                        " 0||0||header line further down|0"}));
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"),
              (std::vector<std::string>{"C.ZIP", "D.ZIP", "F.ZIP", "KEEP.ZIP", "SUB"}));
    EXPECT_TRUE(lib.exists("\\FILES\\OUT.TXT"));
    EXPECT_TRUE(lib.exists("\\FILES\\DEFAULT\\SUB\\X.ZIP"));
}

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
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 1|a.zip|1|19950102|new entry|0", " 1|readme|1|19950102|new readme|0"}));
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"), (std::vector<std::string>{"A.ZIP", "README"}));
}

TEST_F(FileAreaTest, PurgeOfAnEmptyCopyLeavesAnEmptyTable) {
    Library lib = makeLibrary("purge_empty", library("[]"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    area.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF", false),
              (std::vector<std::string>{
                  "records 0",
                  "fields ENTRYTYPE:N:2:0,DOSNAME:C:12:0,SIZE:N:4:0,DATE:D:8:0,DESCRIPTIO:C:76:0,DLCOUNT:N:3:0",
                  "size ok"}));
}

TEST_F(FileAreaTest, FindEntryFollowsTheEntriesThatTakeEntryWrites) {
    // Entries taken over others (one with more lines, whose insertions move the records
    // below it) and appended: each later search finds the live entry of its name from the top.
    Library lib = makeLibrary("find_entry", R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1, "listing": [
          [1, "A.ZIP", 1, "2026-01-05", "new a", 0], [2, "", 0, "", "new a 2", 0], [2, "", 0, "", "new a 3", 0],
          [1, "N.ZIP", 1, "2026-01-05", "new n", 0],
          [1, "B.ZIP", 1, "2026-01-05", "new b", 0]]},
        {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": [
          [0, "", 0, "", "Header", 0], [1, "A.ZIP", 1, "1999-12-31", "old a deleted", 0, "*"],
          [1, "X.ZIP", 1, "1999-12-31", "x", 0], [1, "A.ZIP", 1, "1999-12-31", "old a", 0],
          [1, "B.ZIP", 1, "1999-12-31", "old b", 0], [2, "", 0, "", "old b 2", 0],
          [1, "a.zip", 1, "1999-12-31", "other case", 0]]}]})");
    TagTable tags;
    FileArea source, target;
    source.load(tags.at("DEFAULT"));
    target.load(tags.at("TOOLS"));
    auto take = [&](long record, const char* name) {
        recordstep::go(source.table.handle, record);
        bool found = target.findEntry(name);
        std::vector<RWCString> lines;
        target.takeEntry(source, found, lines);
        return found;
    };
    auto foundAt = [&](const char* name) -> std::string {
        if (!target.findEntry(name)) return "-";
        return std::to_string(d4recNo(target.table.handle)) + " " + FileArea::textOf(target.table, "DESCRIPTIO").data();
    };
    EXPECT_EQ(foundAt("A.ZIP"), "4 old a");
    EXPECT_EQ(foundAt("N.ZIP"), "-");
    EXPECT_TRUE(take(1, "A.ZIP"));     // three lines over one: two records inserted below it
    EXPECT_EQ(foundAt("B.ZIP"), "7 old b");
    EXPECT_EQ(foundAt("a.zip"), "9 other case");
    EXPECT_FALSE(take(4, "N.ZIP"));    // appended
    EXPECT_EQ(foundAt("N.ZIP"), "10 new n");
    EXPECT_TRUE(take(5, "B.ZIP"));     // one line over two: the second is marked deleted
    EXPECT_EQ(foundAt("B.ZIP"), "7 new b");
    EXPECT_EQ(foundAt("A.ZIP"), "4 new a");
    target.commit();
    source.discard();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\2\\KW000002.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 1|X.ZIP|1|19991231|x|0", " 1|A.ZIP|1|20260105|new a|0",
                                        " 2||0||new a 2|0", " 2||0||new a 3|0", " 1|B.ZIP|1|20260105|new b|0",
                                        " 1|a.zip|1|19991231|other case|0", " 1|N.ZIP|1|20260105|new n|0"}));
}

TEST(FileAreaNames, PlainFileNamesAndNamesByPosition) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"A.ZIP", true},      {"README", true},     {".HIDDEN", true},  {"", false},
                 {".", false},         {"..", false},        {"..\\X", false},   {"SUB\\X", false},
                 {"SUB/X", false},     {"C:X", false},       {"*.*", false},     {"A?.ZIP", false},
                 {"A\tB", false},      {"..X", true}};
    for (const Case& c : cases) EXPECT_EQ(FileArea::isPlainFileName(c.name), c.plain) << c.name;
    EXPECT_EQ(FileArea::withExtension("KW000123.DBF", "$$$"), "KW000123.$$$");
    EXPECT_EQ(FileArea::withExtension("KW000123.$$$", "DBF"), "KW000123.DBF");
    EXPECT_EQ(FileArea::withExtension("KW000123.$$$", "SRT"), "KW000123.SRT");
}

// A keyboard for the retry box: it notes the box's rows each time a key is read, runs the
// test's action and hands out the scripted keys (Esc when none are left).
class ScriptedKeyboard : public Keyboard {
public:
    int getKey(std::uint16_t) override {
        std::vector<std::string> rows;
        for (int row = 8; row <= 15; ++row) rows.push_back(terminal::headless::text(9, row, 62));
        screens.push_back(rows);
        attributes.push_back(terminal::headless::attribute(10, 10));
        if (action) action();
        if (keys.empty()) return 27;
        int key = keys.front();
        keys.erase(keys.begin());
        return key;
    }
    int peekKey() override { return 0; }
    void flush() override {}

    std::vector<int> keys;
    std::function<void()> action;
    std::vector<std::vector<std::string>> screens;
    std::vector<std::uint8_t> attributes;
};

class RetryBoxTest : public FileAreaTest {
protected:
    void SetUp() override {
        FileAreaTest::SetUp();
        previous = setKeyboard(&keys);
    }
    void TearDown() override { setKeyboard(previous); }
    ScriptedKeyboard keys;
    Keyboard* previous = nullptr;
};

std::string padded(const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); }

TEST_F(RetryBoxTest, FailedRenameShowsTheBoxAndEscGivesUpWithTheListingInPlace) {
    Library lib = makeLibrary("retry_esc", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);  // a read-only target is refused
    EXPECT_EQ(d4go(area.table.handle, 2), 0);
    area.table.field("DESCRIPTIO").setText("changed");
    std::string before = terminal::headless::rowText(10);
    keys.keys = {'x', 27};
    area.commit();

    ASSERT_EQ(keys.screens.size(), 2u) << "one box per failed attempt";
    const std::vector<std::string>& box = keys.screens[0];
    EXPECT_EQ(box[0], "\xC9" + std::string(60, '\xCD') + "\xBB");
    EXPECT_EQ(box[1], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[2], "\xBA" + padded(" Unable to close C:\\BBS\\DIRFILES\\1\\KW000001.DBF", 60) + "\xBA");
    EXPECT_EQ(box[3], "\xBA" + padded(" Permission denied", 60) + "\xBA");
    EXPECT_EQ(box[4], "\xBA" + padded(" Press any key to retry.  <ESC> to abort.", 60) + "\xBA");
    EXPECT_EQ(box[5], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[6], "\xBA" + std::string(60, ' ') + "\xBA");
    EXPECT_EQ(box[7], "\xC8" + std::string(60, '\xCD') + "\xBC");
    EXPECT_EQ(keys.screens[1], box) << "the retry shows the same box again";
    EXPECT_EQ(keys.attributes[0], 0x4F);
    EXPECT_EQ(terminal::headless::rowText(10), before) << "the box restores the screen";

    EXPECT_EQ(area.table.handle, nullptr);
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);
    ASSERT_TRUE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
    EXPECT_FALSE(lockedElsewhere(lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$")));

    // The next load replaces the leftover copy.
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    area.load(tags.at("DEFAULT"));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"), twoEntriesDump);
    area.discard();
}

TEST_F(RetryBoxTest, AKeyRetriesAndTheCommitCompletes) {
    Library lib = makeLibrary("retry_ok", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(d4go(area.table.handle, 2), 0);
    area.table.field("DESCRIPTIO").setText("changed");
    keys.keys = {'r'};
    keys.action = [&] { fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write); };
    area.commit();
    EXPECT_EQ(keys.screens.size(), 1u);
    std::vector<std::string> expected = twoEntriesDump;
    expected[1] = " 1|A.ZIP|1|19950102|changed|3";
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), expected);
    EXPECT_FALSE(lib.exists("\\BBS\\DIRFILES\\1\\KW000001.$$$"));
}

// Puts a file of another pass in place of the working copy under its name, as the load of
// another process does once the copy is no longer locked.
void replaceByOtherPass(const std::string& copy) {
    std::ofstream(copy + ".tmp", std::ios::binary) << "other pass";
    fs::rename(copy + ".tmp", copy);
}

TEST_F(RetryBoxTest, AGivenUpCommitIsReportedAndItsDiscardSparesACopyThatIsNoLongerOurs) {
    Library lib = makeLibrary("retry_other", library(twoEntries));
    std::string listing = lib.host("\\BBS\\DIRFILES\\1\\KW000001.DBF");
    std::string copy = lib.host("\\BBS\\DIRFILES\\1\\KW000001.$$$");
    TagTable tags;
    FileArea area;

    // Given up: the discard that follows removes the area's own copy.
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    keys.keys = {27};
    area.commit();
    EXPECT_TRUE(area.commitGivenUp());
    area.discard();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);

    // Given up while another pass has taken over the copy's name: its copy stays.
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    area.load(tags.at("DEFAULT"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    keys.keys = {27};
    keys.action = [&] { replaceByOtherPass(copy); };
    area.commit();
    EXPECT_TRUE(area.commitGivenUp());
    area.discard();
    EXPECT_EQ(contents(copy), "other pass");
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), twoEntriesDump);

    // A commit that completes is not given up.
    fs::remove(copy);
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
    keys.action = nullptr;
    area.load(tags.at("DEFAULT"));
    area.commit();
    EXPECT_FALSE(area.commitGivenUp());
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(keys.screens.size(), 2u);
}

// A read-only target listing could never be replaced by its commit: the move is refused
// before anything changes, with a clear text, and no copy is left.
TEST_F(RetryBoxTest, AMoveIntoAReadOnlyListingIsRefusedBeforeAnythingChanges) {
    Library lib = makeLibrary("retry_move", R"({"setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [
        {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
         "listing": [[1, "ONE.ZIP", 1, "2026-01-05",
                      "One                                          Undefined Tick Area: TOOLS", 0]],
         "files": [["ONE.ZIP", 10, "2026-01-05"]]},
        {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2,
         "listing": [[1, "OLD.ZIP", 1, "2026-01-05", "Old", 0]], "files": [["OLD.ZIP", 10, "2026-01-05"]]}]})");
    std::string listing = lib.host("\\BBS\\DIRFILES\\2\\KW000002.DBF");
    fs::permissions(listing, fs::perms::owner_read | fs::perms::group_read);
    CapturedOutput out;
    {
        AreaSorter sorter;
        sorter.run();
    }
    EXPECT_NE(out.str().find("ERROR: C:\\BBS\\DIRFILES\\2\\KW000002.DBF is read-only: its area cannot be changed."),
              std::string::npos) << out.str();
    EXPECT_TRUE(keys.screens.empty());
    EXPECT_EQ(lib.files("\\BBS\\DIRFILES\\2"), std::vector<std::string>{"KW000002.DBF"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\2\\KW000002.DBF"), std::vector<std::string>{" 1|OLD.ZIP|1|20260105|Old|0"});
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              std::vector<std::string>{" 1|ONE.ZIP|1|20260105|One                                          Undefined Tick Area: TOOLS|0"});
    EXPECT_TRUE(lib.exists("\\FILES\\DEFAULT\\ONE.ZIP"));
    EXPECT_FALSE(lib.exists("\\FILES\\TOOLS\\ONE.ZIP"));
    fs::permissions(listing, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
