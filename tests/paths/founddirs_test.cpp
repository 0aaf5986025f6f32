// Paths into directories found before: whatever changes on the way to them (a directory
// renamed, removed, replaced or joined by a spelling of its name in another letter case) is
// found at the next lookup, as by a walk that knows nothing yet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/paths/dirnames.h"
#include "host/paths/dospath.h"

namespace {

namespace fs = std::filesystem;

// These tests look up paths, change the directories on the way to them, and look the same paths up
// again. The fixture maps D: to a fresh directory and starts the path state over before and after
// each test. Its resolved() also holds whatever the walk reports about the found file against a
// stat made right afterwards, so a lookup can fail a test even when its path is right. The main
// test compares the answers with fixed paths and then with those given after forgetDirectories().
class FoundDirectories : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/varrel-found-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(pattern, real), nullptr);
        root = real;
        ::setenv("VARREL_DRIVE_D", root.c_str(), 1);
        hostpaths::reset();
    }
    void TearDown() override {
        fs::remove_all(root);
        // Some tests put a second tree beside the root under this name; where there is none,
        // remove_all does nothing.
        fs::remove_all(root + "-old");
        ::unsetenv("VARREL_DRIVE_D");
        hostpaths::reset();
    }
    // Tells whether the file system under the root reports every change, judged on an open
    // descriptor of the root; a root that cannot be opened counts as no.
    bool notified() {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool notices = fd >= 0 && hostpaths::notifiesEveryChange(fd);
        if (fd >= 0) ::close(fd);
        return notices;
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the next lookup.
    void file(const std::string& relative) { std::ofstream(root + "/" + relative) << "x"; }
    // The host path; what the walk says it knows of it must be so.
    std::string resolved(const std::string& dos) {
        std::string host;
        hostpaths::PathStat state;
        if (!hostpaths::resolve(dos, host, state)) return "<false>";
        struct stat info;
        bool there = ::stat(host.c_str(), &info) == 0;
        // The walk may leave the state unknown, which is no error; only what it claims to know is
        // checked.
        if (state.known) {
            EXPECT_EQ(state.exists, there) << dos;
        }
        if (state.known && there) {
            // The path alone would not show that the state came from a file since replaced under
            // the same name; the inode number does.
            EXPECT_EQ(state.info.st_ino, info.st_ino) << dos;
        }
        return host;
    }
};

TEST_F(FoundDirectories, ChangesOnTheWayAreFound) {
    if (!notified()) GTEST_SKIP() << "no change notices on this file system";
    struct Case {
        const char* change;
        std::function<void(const std::string&)> make;
        // Both are given relative to the root, or as "<false>" where the lookup must fail.
        std::string file, missing;  // D:\FILES\AREA\X.ZIP and D:\FILES\AREA\NEW.ZIP after it
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, "/Files/Area/x.zip", "/Files/Area/NEW.ZIP"},
        {"the exact spelling of a directory above made",
         [](const std::string& r) {
             fs::create_directories(r + "/FILES/AREA");
             std::ofstream(r + "/FILES/AREA/X.ZIP") << "y";
         },
         "/FILES/AREA/X.ZIP", "/FILES/AREA/NEW.ZIP"},
        {"a directory above renamed and another put in its place",
         [](const std::string& r) {
             // The first tree lives on as Old/Area with x.zip in it, so a lookup that held on to
             // the directory found before would answer x.zip instead of X.Zip.
             fs::rename(r + "/Files", r + "/Old");
             fs::create_directories(r + "/Files/Area");
             std::ofstream(r + "/Files/Area/X.Zip") << "y";
         },
         "/Files/Area/X.Zip", "/Files/Area/NEW.ZIP"},
        {"the directory renamed and another put in its place",
         [](const std::string& r) {
             // The new AREA is empty, so X.ZIP is now a missing last name and comes back as given.
             fs::rename(r + "/Files/Area", r + "/Files/Gone");
             fs::create_directory(r + "/Files/AREA");
         },
         "/Files/AREA/X.ZIP", "/Files/AREA/NEW.ZIP"},
        {"a directory above renamed in another letter case",
         [](const std::string& r) { fs::rename(r + "/Files", r + "/files"); }, "/files/Area/x.zip",
         "/files/Area/NEW.ZIP"},
        {"a directory above renamed away and back",
         [](const std::string& r) {
             // The same directory ends up under the same name, so the answers must not change
             // although two renames happened.
             fs::rename(r + "/Files", r + "/Old");
             fs::rename(r + "/Old", r + "/Files");
         },
         "/Files/Area/x.zip", "/Files/Area/NEW.ZIP"},
        {"the drive's root renamed and another put in its place",
         [](const std::string& r) {
             // The drive is mapped by path, so the new directory under the old name is now D:.
             // create_directories makes the root again along with the two below it.
             fs::rename(r, r + "-old");
             fs::create_directories(r + "/FILES/AREA");
             std::ofstream(r + "/FILES/AREA/X.ZIP") << "y";
         },
         "/FILES/AREA/X.ZIP", "/FILES/AREA/NEW.ZIP"},
        {"a directory above removed", [](const std::string& r) { fs::remove_all(r + "/Files"); }, "<false>",
         "<false>"},
        {"the file removed, another spelling of the new name made",
         [](const std::string& r) {
             // The two names swap roles: X.ZIP is now missing and comes back as given, while
             // NEW.ZIP finds new.zip.
             fs::remove(r + "/Files/Area/x.zip");
             std::ofstream(r + "/Files/Area/new.zip") << "y";
         },
         "/Files/Area/X.ZIP", "/Files/Area/new.zip"},
    };
    for (const Case& c : cases) {
        // Each case needs the same start. A FILES left over would win over Files as the exact
        // spelling, and a filled Old or "-old" would make the renames throw.
        fs::remove_all(root + "/Files");
        fs::remove_all(root + "/FILES");
        fs::remove_all(root + "/files");
        fs::remove_all(root + "/Old");
        fs::remove_all(root + "-old");
        fs::create_directories(root + "/Files/Area");
        file("Files/Area/x.zip");
        // Spelled on disk just as it is asked for, so that an exact match is looked up beside the
        // one that differs in letter case.
        file("Files/Area/Y.ZIP");
        // Looked up twice, so that the second time finds the directory as found before.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(resolved("D:\\FILES\\AREA\\X.ZIP"), root + "/Files/Area/x.zip");
            EXPECT_EQ(resolved("D:\\FILES\\AREA\\NEW.ZIP"), root + "/Files/Area/NEW.ZIP");
            EXPECT_EQ(resolved("D:\\FILES\\AREA\\Y.ZIP"), root + "/Files/Area/Y.ZIP");
        }
        c.make(root);
        auto expected = [&](const std::string& text) { return text == "<false>" ? text : root + text; };
        EXPECT_EQ(resolved("D:\\FILES\\AREA\\X.ZIP"), expected(c.file)) << c.change;
        EXPECT_EQ(resolved("D:\\FILES\\AREA\\NEW.ZIP"), expected(c.missing)) << c.change;
        // The same as a walk that has nothing kept.
        const char* paths[] = {"D:\\FILES\\AREA\\X.ZIP", "D:\\FILES\\AREA\\NEW.ZIP", "D:\\FILES\\AREA\\Y.ZIP"};
        std::string found[3];
        // Collected before the directories are forgotten; the tree stays the same in between, so a
        // difference can only come from what was kept.
        for (int i = 0; i < 3; ++i) found[i] = resolved(paths[i]);
        hostpaths::forgetDirectories();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(resolved(paths[i]), found[i]) << c.change << ": " << paths[i];
    }
}

// A path that starts at the root without a drive letter is on the current drive, as found
// before or not, as spelled or not.
TEST_F(FoundDirectories, APathWithoutDriveLetterIsOnTheCurrentDrive) {
    // Named so that TearDown removes it. It holds the same names as D: in another letter case, so
    // the result shows which drive answered.
    const std::string other = root + "-old";
    fs::create_directories(root + "/Files/Area");
    file("Files/Area/x.zip");
    fs::create_directories(other + "/FILES/AREA");
    std::ofstream(other + "/FILES/AREA/X.ZIP") << "y";
    ::setenv("VARREL_DRIVE_E", other.c_str(), 1);
    // Set outright, because the drive that reset() chooses depends on the working directory.
    ASSERT_TRUE(hostpaths::setCurrentDrive('D'));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(resolved("\\FILES\\AREA\\X.ZIP"), root + "/Files/Area/x.zip");
        EXPECT_EQ(resolved("/Files/Area/x.zip"), root + "/Files/Area/x.zip");
        EXPECT_EQ(resolved("\\FILES\\AREA\\NEW.ZIP"), root + "/Files/Area/NEW.ZIP");
    }
    ASSERT_TRUE(hostpaths::setCurrentDrive('E'));
    for (int i = 0; i < 2; ++i) {
        // This is D:'s exact spelling, and D:'s directories were found just before; the answer
        // must still be E:'s FILES/AREA/X.ZIP.
        EXPECT_EQ(resolved("\\Files\\Area\\x.zip"), other + "/FILES/AREA/X.ZIP");
        EXPECT_EQ(resolved("\\FILES\\AREA\\X.ZIP"), other + "/FILES/AREA/X.ZIP");
    }
    ::unsetenv("VARREL_DRIVE_E");
}

}  // namespace
