// FileArea's working copy and its lock between passes: a load waits for another process's
// copy, never takes over a copy that another pass started, never lets a waiting process lock a
// copy that is about to go, and releases a copy that an earlier failed pass of this process left.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/baseerror.h"
#include "sorter/filearea.h"
#include "tests/sorter/fileareatest.h"

namespace fs = std::filesystem;
using namespace bbstest;

namespace {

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

}  // namespace
