// The DOS program's copy and move: onto an existing target, from a missing source, within a
// drive and to another, a move failed at each of its file operations, and renames onto a
// directory refused.
#include "host/os2api/os2.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/pc/dosrt.h"
#include "host/runtime/faultinjection.h"
#include "tests/dos/dosfixture.h"
#include "tests/paths/localmoment.h"
#include "tests/paths/renamecases.h"
#include "tests/paths/tempdrive.h"

using namespace dostest;

namespace {

TEST_F(DosProgramCalls, CopyOntoAnExistingTarget) {
    c.write("FILES/SRC.ZIP", "source");
    c.write("FILES/DST.ZIP", "target");
    const std::time_t moment = localMoment(2001, 3, 15, 13, 26, 58);
    setModified(c.host("FILES/SRC.ZIP"), moment);

    EXPECT_EQ(DosCopy("C:\\FILES\\SRC.ZIP", "C:\\FILES\\DST.ZIP", 0), ERROR_ACCESS_DENIED);
    EXPECT_EQ(c.read("FILES/DST.ZIP"), "target");
    EXPECT_EQ(c.read("FILES/SRC.ZIP"), "source");

    EXPECT_EQ(DosCopy("C:\\FILES\\SRC.ZIP", "C:\\FILES\\DST.ZIP", DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(c.read("FILES/DST.ZIP"), "source");
    EXPECT_EQ(modified(c.host("FILES/DST.ZIP")), moment) << "the last-write time is kept";

    // A copy onto the source itself (the same directory under a second drive letter) is
    // refused: the callers delete the source after a copy.
    ::setenv("VARREL_DRIVE_E", c.root().c_str(), 1);
    hostpaths::reset();
    ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_NE(DosCopy("C:\\FILES\\SRC.ZIP", "E:\\FILES\\SRC.ZIP", DCPY_EXISTING), NO_ERROR);
    EXPECT_EQ(c.read("FILES/SRC.ZIP"), "source");
    ::unsetenv("VARREL_DRIVE_E");
    hostpaths::reset();
    EXPECT_EQ(entries(c.host("FILES")), (std::vector<std::string>{"DST.ZIP", "NEW", "SRC.ZIP"}));
}

TEST_F(DosProgramCalls, CopyFromAMissingSourceCreatesNoTarget) {
    EXPECT_NE(DosCopy("C:\\FILES\\NONE.ZIP", "C:\\FILES\\DST.ZIP", 0), NO_ERROR);
    EXPECT_NE(DosCopy("C:\\FILES\\NONE.ZIP", "C:\\FILES\\DST.ZIP", DCPY_EXISTING), NO_ERROR);
    EXPECT_NE(DosCopy("C:\\FILES\\NEW", "C:\\FILES\\DST.ZIP", 0), NO_ERROR) << "a directory is no source";
    c.write("FILES/SRC.ZIP", "source");
    EXPECT_NE(DosCopy("C:\\FILES\\SRC.ZIP", "C:\\NOWHERE\\DST.ZIP", 0), NO_ERROR);
    EXPECT_EQ(entries(c.host("FILES")), (std::vector<std::string>{"NEW", "SRC.ZIP"}));
}

TEST_F(DosProgramCalls, MoveOntoAnExistingTargetKeepsBoth) {
    c.write("FILES/SRC.ZIP", "source");
    c.write("FILES/NEW/SRC.ZIP", "target");
    d.write("WORK/SRC.ZIP", "other");
    EXPECT_EQ(DosMove("C:\\FILES\\SRC.ZIP", "C:\\FILES\\NEW\\SRC.ZIP"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosMove("C:\\FILES\\SRC.ZIP", "D:\\WORK\\SRC.ZIP"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(c.read("FILES/SRC.ZIP"), "source");
    EXPECT_EQ(c.read("FILES/NEW/SRC.ZIP"), "target");
    EXPECT_EQ(d.read("WORK/SRC.ZIP"), "other");
    EXPECT_NE(DosMove("C:\\FILES\\NONE.ZIP", "C:\\FILES\\NEW\\NONE.ZIP"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/NEW/NONE.ZIP"));
}

TEST_F(DosProgramCalls, MoveWithinADriveAndToAnotherDrive) {
    c.write("FILES/ONE.ZIP", "one");
    EXPECT_EQ(DosMove("C:\\FILES\\ONE.ZIP", "C:\\FILES\\NEW\\ONE.ZIP"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/ONE.ZIP"));
    EXPECT_EQ(c.read("FILES/NEW/ONE.ZIP"), "one");
    // A change of letter case only.
    EXPECT_EQ(DosMove("C:\\FILES\\NEW\\ONE.ZIP", "C:\\FILES\\NEW\\one.zip"), NO_ERROR);
    EXPECT_EQ(entries(c.host("FILES/NEW")), (std::vector<std::string>{"one.zip"}));

    // Across drives the rename fails and the move becomes copy, then delete.
    c.write("FILES/TWO.ZIP", "two");
    const std::time_t moment = localMoment(2020, 7, 1, 8, 0, 0);
    setModified(c.host("FILES/TWO.ZIP"), moment);
    EXPECT_EQ(DosMove("C:\\FILES\\TWO.ZIP", "D:\\WORK\\TWO.ZIP"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/TWO.ZIP"));
    EXPECT_EQ(d.read("WORK/TWO.ZIP"), "two");
    EXPECT_EQ(modified(d.host("WORK/TWO.ZIP")), moment);
    EXPECT_EQ(entries(d.host("WORK")), (std::vector<std::string>{"TWO.ZIP"}));
}

// A move failed at each of its file operations in turn, to another drive (copy, then delete)
// and within the drive (rename): the file is always at one place at least, complete, and a
// result of 0 means it is at the new place only.
TEST_F(DosProgramCalls, AMoveNeverLosesTheFile) {
    struct Case {
        const char* target;
        bool otherDrive;
    } cases[] = {{"D:\\WORK\\MOVE.ZIP", true}, {"C:\\FILES\\NEW\\MOVE.ZIP", false}};
    for (const Case& k : cases) {
        const std::string target = k.otherDrive ? d.host("WORK/MOVE.ZIP") : c.host("FILES/NEW/MOVE.ZIP");
        const std::string targetDir = hostpaths::hostParent(target);
        bool bothKept = false;
        bool reachedTheEnd = false;
        for (long n = 1; n < 40 && !reachedTheEnd; ++n) {
            std::filesystem::remove(c.host("FILES/MOVE.ZIP"));
            std::filesystem::remove(target);
            c.write("FILES/MOVE.ZIP", "contents");
            const long before = sysio::operationCount();
            sysio::armFault(n);
            const APIRET rc = DosMove("C:\\FILES\\MOVE.ZIP", k.target);
            sysio::disarmFault();
            reachedTheEnd = sysio::operationCount() - before < n;
            const bool atSource = c.exists("FILES/MOVE.ZIP");
            const bool atTarget = std::filesystem::exists(target);
            if (atSource) {
                EXPECT_EQ(c.read("FILES/MOVE.ZIP"), "contents") << k.target << " " << n;
            }
            if (atTarget) {
                EXPECT_EQ(readFile(target), "contents") << k.target << " " << n;
            }
            EXPECT_TRUE(atSource || atTarget) << k.target << ", fault at " << n;
            EXPECT_EQ(entries(targetDir).size(), atTarget ? 1u : 0u)
                << "no partial or temporary file: " << k.target << ", fault at " << n;
            if (rc == NO_ERROR) {
                EXPECT_FALSE(atSource) << k.target << " " << n;
                EXPECT_TRUE(atTarget) << k.target << " " << n;
                continue;
            }
            // Across drives the source goes only after a complete copy; within a drive a
            // rename whose flush failed has moved the file and says so.
            if (k.otherDrive) {
                EXPECT_TRUE(atSource) << "a failed move keeps the source, fault at " << n;
            }
            if (atSource && atTarget) bothKept = true;  // the copy succeeded, the delete failed
        }
        EXPECT_TRUE(reachedTheEnd) << k.target;
        if (k.otherDrive) {
            EXPECT_TRUE(bothKept) << "a failed delete of the source was among the faults";
        }
    }
}

}  // namespace

// int 21h function 56h onto a name that is a directory, ends in "\" or resolves to the old
// name's parent (also for a name at a drive's root, whose parent is outside the drive) is
// refused with error 5 before any rename is tried, and nothing is renamed, neither on the
// drive nor above it.
TEST(DosRename, ANewNameThatIsADirectoryIsRefused) {
    TempDrive outer{'E'};
    TempDrive f{'F', outer.root().c_str()};
    makeRenameFixture(f);
    for (const auto& c : renamesOntoADirectory) {
        errno = 0;
        // Refused before any rename is tried.
        const long before = sysio::operationCount();
        EXPECT_EQ(dosrt::renameFile(c[0], c[1]), -1) << c[0] << " -> " << c[1];
        EXPECT_EQ(sysio::operationCount(), before) << c[0] << " -> " << c[1];
        EXPECT_EQ(errno, EACCES) << c[0] << " -> " << c[1];
        EXPECT_NE(DosMove(c[0], c[1]), NO_ERROR) << c[0] << " -> " << c[1];
    }
    EXPECT_EQ(entries(outer.root()), (std::vector<std::string>{std::filesystem::path(f.root()).filename()}));
    EXPECT_EQ(entries(f.root()), (std::vector<std::string>{"A.ZIP", "FILES"}));
    EXPECT_EQ(entries(f.host("FILES")), (std::vector<std::string>{"A.ZIP", "SUB"}));
    EXPECT_EQ(f.read("FILES/A.ZIP"), "a");
    EXPECT_EQ(f.read("A.ZIP"), "root");
    // A change of letter case is still a rename.
    EXPECT_EQ(dosrt::renameFile("F:\\FILES\\A.ZIP", "F:\\FILES\\a.zip"), 0);
    EXPECT_EQ(entries(f.host("FILES")), (std::vector<std::string>{"SUB", "a.zip"}));
}
