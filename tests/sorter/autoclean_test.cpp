// Auto-cleaning: the exact progress lines, size and date corrections, missing files, files
// without entries, and the names that must be matched so that no existing file is purged.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/rwkit/rwtime.h"
#include "host/terminal/headless.h"
#include "sorter/filearea.h"
#include "tests/sorter/areatest.h"

using namespace bbstest;

namespace {

// Each test runs without a real terminal, in UTC and at one fixed second, so the heading line and
// the file dates can be compared as exact text. The calls that follow depend on each other:
// makeLibrary maps drive C: first, TagTable then opens the tag table on that drive, FileArea loads
// the area from the tag's row, autoClean checks a working copy, and commit carries the result into
// KW000001.DBF.
class AutoCleanTest : public ::testing::Test {
protected:
    void SetUp() override {
        terminal::headless::enable();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The zone is set first because this count of seconds has to read as 13:05:09 in the
        // printed heading.
        RWTime::fixNow(1798376709);  // 27 December 2026, 13:05:09 UTC
    }
    // The clock belongs to the whole process, so it must run again before other tests use it.
    void TearDown() override { RWTime::unfixNow(); }
};

// Describes a library with a single area. The listing and files arguments are pasted in as JSON
// text, so each must be a complete array. A listing row holds type, name, size in KB, date,
// description and download count, where type 0 is a header, 1 a file and 2 a further line of the
// entry above; a files row holds name, size in bytes and date. With makeDirectory false the area's
// directory is not created.
std::string library(const std::string& listing, const std::string& files, bool makeDirectory = true) {
    return R"({"setup": "\\BBS\\", "arealist": "MAIN",
      "disks": [{"name": "C-DRIVE", "drive": "C"}],
      "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
                 "mkdir": )" + std::string(makeDirectory ? "true" : "false") + R"(,
                 "listing": )" + listing + R"(, "files": )" + files + "}]}";
}

// Sizes are compared in KB, rounded up: 1024 bytes match a listed 1, 1025 bytes give 2, and the
// 100 bytes of README.TXT still count as 1.
TEST_F(AutoCleanTest, CorrectsSizesAndDatesMarksMissingFilesAndAddsUnlistedOnes) {
    Library lib = makeLibrary("autoclean", library(R"([
        [0, "", 0, "", "Header", 0],
        [1, "SAME.ZIP", 1, "1995-01-02", "same", 5],
        [1, "BIG.ZIP", 1, "1995-01-02", "big", 0],
        [1, "OLD.ZIP", 0, "1995-01-02", "old", 0],
        [1, "readme.txt", 1, "1995-01-02", "lower case", 0],
        [1, "README", 1, "1995-01-02", "no dot", 0],
        [1, ".HIDDEN", 1, "1995-01-02", "hidden file", 0],
        [2, "", 0, "", "hidden line", 0],
        [1, "GONE.ZIP", 1, "1995-01-02", "gone", 0],
        [2, "", 0, "", "gone line", 0],
        [1, "..\\OUT.TXT", 1, "1995-01-02", "a path", 0]])",
                                                     R"([["SAME.ZIP", 1024, "1995-01-02"], ["BIG.ZIP", 1025, "1995-01-02"],
                                                        ["OLD.ZIP", 0, "2001-03-15"], ["README.TXT", 100, "1995-01-02"],
                                                        ["README", 1, "1995-01-02"], [".HIDDEN", 1, "1995-01-02"],
                                                        ["new.zip", 2048, "2000-06-30"]])"));
    { std::ofstream(lib.host("\\FILES\\OUT.TXT")) << "not in the area"; }
    // Declared before the area, so it is destroyed after it and the tag table stays open for the
    // area's whole life.
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    {
        // The capture starts after load, so it holds the output of autoClean alone, and the inner
        // block gives standard output back before the table checks.
        CapturedOutput out;
        area.autoClean();
        // Messages come in listing order. Entries that match stay silent, as do header and
        // description rows, and the file added to the listing (new.zip) is not announced either.
        EXPECT_EQ(out.lines(), (std::vector<std::string>{
                                   "AUTO-CLEANING: 12/27/2026 13:05:09",
                                   "  Directory: MAIN - KW000001.$$$",
                                   "  Disk: C-DRIVE",
                                   "  Scanning directory...",
                                   "    BIG.ZIP:  Listed Size: 1",
                                   "               Actual Size: 2",
                                   "    OLD.ZIP:  Listed Date: 01/02/95",
                                   "               Actual Date: 03/15/01",
                                   "    GONE.ZIP not found.",
                                   "    ..\\OUT.TXT not found.",
                               }));
    }
    EXPECT_EQ(area.fileList, nullptr);
    // The dump is made by another process that reads the table from disk, so records still held in
    // this process's buffers must be written out first.
    EXPECT_EQ(d4flush(area.table.handle), 0);
    // Before the commit the pass only marks: a missing entry gets the deletion mark "*" while its
    // description line stays unmarked. The unlisted file is appended at the end as type 4, with
    // its name in capitals and 2048 bytes as size 2.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$"),
              (std::vector<std::string>{" 0||0||Header|0", " 1|SAME.ZIP|1|19950102|same|5", " 1|BIG.ZIP|2|19950102|big|0",
                                        " 1|OLD.ZIP|0|20010315|old|0", " 1|readme.txt|1|19950102|lower case|0",
                                        " 1|README|1|19950102|no dot|0", " 1|.HIDDEN|1|19950102|hidden file|0",
                                        " 2||0||hidden line|0", "*1|GONE.ZIP|1|19950102|gone|0", " 2||0||gone line|0",
                                        "*1|..\\OUT.TXT|1|19950102|a path|0", " 4|NEW.ZIP|2|20000630||0"}));
    // The raw dump keeps the padding, which shows that the new record's description is filled with
    // 76 blanks and its numbers are right-aligned in their fields.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.$$$", true, true).back(),
              "  4|NEW.ZIP     |   2|20000630|" + std::string(76, ' ') + "|  0");

    // The commit drops the marked entries together with the description lines below them. The type
    // 4 record does not reach the final table, although its file stays in the directory.
    area.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 1|SAME.ZIP|1|19950102|same|5", " 1|BIG.ZIP|2|19950102|big|0",
                                        " 1|OLD.ZIP|0|20010315|old|0", " 1|readme.txt|1|19950102|lower case|0",
                                        " 1|README|1|19950102|no dot|0", " 1|.HIDDEN|1|19950102|hidden file|0",
                                        " 2||0||hidden line|0"}));
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"),
              (std::vector<std::string>{".HIDDEN", "BIG.ZIP", "OLD.ZIP", "README", "README.TXT", "SAME.ZIP", "new.zip"}));
    // The entry "..\OUT.TXT" was purged as missing, but its path leads to a real file one level
    // above the area, which the purge must leave alone.
    EXPECT_TRUE(lib.exists("\\FILES\\OUT.TXT"));
}

TEST_F(AutoCleanTest, ASecondEntryOfAFileThatExistsIsCheckedNotDeleted) {
    // Two entries name one file (the second in other letter case, and without its dot): the
    // file is there, so neither entry is missing, and the purge must not delete the file.
    Library lib = makeLibrary("autoclean_twice", library(R"([
        [1, "DUP.ZIP", 1, "1995-01-02", "first", 0],
        [1, "README", 1, "1995-01-02", "readme", 0],
        [1, "dup.zip", 3, "1995-01-02", "second", 0],
        [2, "", 0, "", "second line", 0],
        [1, "readme.", 1, "1996-01-02", "readme again", 0]])",
                                                         R"([["DUP.ZIP", 1024, "1995-01-02"], ["README", 10, "1995-01-02"]])"));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    CapturedOutput out;
    area.autoClean();
    std::vector<std::string> lines = out.lines();
    // The first four lines are the heading, disk and scanning lines that the first test checks in
    // full.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"    dup.zip:  Listed Size: 3", "               Actual Size: 1",
                                        "    readme.:  Listed Date: 01/02/96", "               Actual Date: 01/02/95"}));
    area.commit();
    // Only size and date are corrected. The names keep the letter case and the trailing dot with
    // which they were listed.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 1|DUP.ZIP|1|19950102|first|0", " 1|README|1|19950102|readme|0",
                                        " 1|dup.zip|1|19950102|second|0", " 2||0||second line|0",
                                        " 1|readme.|1|19950102|readme again|0"}));
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"), (std::vector<std::string>{"DUP.ZIP", "README"}));
}

// Without a directory no file can be found, so each file entry is reported and purged with its
// description line. The header row belongs to no file and remains as the only record.
TEST_F(AutoCleanTest, MissingDirectoryReportsEveryEntryNotFound) {
    Library lib = makeLibrary("autoclean_nodir", library(R"([
        [0, "", 0, "", "Header", 0],
        [1, "A.ZIP", 1, "1995-01-02", "a", 0],
        [2, "", 0, "", "a line", 0],
        [1, "B.ZIP", 1, "1995-01-02", "b", 0]])",
                                                           "[]", false));
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    CapturedOutput out;
    area.autoClean();
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"AUTO-CLEANING: 12/27/2026 13:05:09", "  Directory: MAIN - KW000001.$$$",
                                                     "  Disk: C-DRIVE", "  Scanning directory...", "    A.ZIP not found.",
                                                     "    B.ZIP not found."}));
    area.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"), std::vector<std::string>{" 0||0||Header|0"});
}

TEST_F(AutoCleanTest, AnUnreadableDirectoryLosesNoEntryAndNoFile) {
    // The directory can be entered and written but not read (mode wx): its listing comes back
    // empty although the files are there. An entry whose file exists must not be taken for
    // missing, or the purge would delete the file. Root reads every directory, so the pass
    // runs in a child process as the unprivileged user "nobody".
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the pass as another user";
    Library lib = makeLibrary("autoclean_unreadable", library(R"([
        [0, "", 0, "", "Header", 0],
        [1, "ONE.ZIP", 1, "1995-01-02", "one", 0],
        [2, "", 0, "", "one line", 0],
        [1, "TWO.ZIP", 7, "1996-03-04", "wrong size and date", 0],
        [1, "GONE.ZIP", 1, "1995-01-02", "gone", 0],
        [2, "", 0, "", "gone line", 0],
        [1, "SUB", 0, "1995-01-02", "a directory", 0]])",
                                                                R"([["ONE.ZIP", 1024, "1995-01-02"],
                                                                    ["TWO.ZIP", 2048, "2000-06-30"]])"));
    namespace fs = std::filesystem;
    const std::string areaDir = lib.host("\\FILES\\DEFAULT");
    fs::create_directory(areaDir + "/SUB");
    // The unprivileged child must be able to rewrite the tables, so everything is opened up first.
    // The iterator does not visit the root itself, and the area's directory is restricted last
    // because this loop would otherwise undo its mode.
    for (const auto& entry : fs::recursive_directory_iterator(lib.root()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    ::chmod(lib.root().c_str(), 0777);
    ::chmod(areaDir.c_str(), 0333);
    const std::string logPath = lib.root() + "/pass.txt";

    // An exit code apart from 0, 2 and 3, so the parent can tell "could not change user" from a
    // failed pass and skip the test.
    const int cannotDrop = 77;
    // Giving up root cannot be reversed, so it happens in a child and the test process keeps its
    // rights.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 0;
        {
            // The child ends with _exit, which flushes no streams. The log is therefore closed by
            // the end of this block, or its last lines could be lost.
            std::ofstream log(logPath);
            // Groups and group id go before the user id, because after setuid the process may no
            // longer change them. The access call then checks that the new user can reach the
            // library at all, since a directory above it may be closed to that user.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
                ::access(lib.root().c_str(), R_OK | W_OK | X_OK) != 0)
                ::_exit(cannotDrop);
            std::streambuf* previous = std::cout.rdbuf(log.rdbuf());
            // No exception may leave the child, or the test framework would go on running in a
            // second process.
            try {
                TagTable tags;
                FileArea area;
                area.load(tags.at("DEFAULT"));
                area.autoClean();
                area.commit();
            } catch (const std::exception& error) {
                std::cout << "error: " << error.what() << std::endl;
                rc = 2;
            } catch (...) {
                rc = 3;
            }
            // Standard output must let go of the log's buffer before the log is destroyed at the
            // end of the block.
            std::cout.rdbuf(previous);
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(areaDir.c_str(), 0755);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannotDrop) GTEST_SKIP() << "cannot run the pass as the user nobody";
    std::ifstream logFile(logPath);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(WEXITSTATUS(status), 0) << log;

    // The missing file and the directory are still reported (the purge cannot delete a
    // directory); the files that are there keep their entries as listed, with the size and
    // date that the listing could not check.
    std::vector<std::string> out = lines(log);
    // Guards the begin() + 4 below, which would be out of range for a shorter log.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(out.begin() + 4, out.end()),
              (std::vector<std::string>{"    GONE.ZIP not found.", "    SUB not found.",
                                        "Unable to delete file: C:\\FILES\\DEFAULT\\SUB"}));
    // TWO.ZIP has 2048 bytes, yet it keeps its listed 7 and the 1996 date: with an empty directory
    // listing there was nothing to correct them from.
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 0||0||Header|0", " 1|ONE.ZIP|1|19950102|one|0", " 2||0||one line|0",
                                        " 1|TWO.ZIP|7|19960304|wrong size and date|0"}));
    EXPECT_EQ(lib.files("\\FILES\\DEFAULT"), (std::vector<std::string>{"ONE.ZIP", "SUB", "TWO.ZIP"}));
}

TEST_F(AutoCleanTest, LogicalFieldsFollowTheNumberOrLogicalRule) {
    // Some BBS tables keep numbers in logical fields: they read 1 for Y or T, else 0, and
    // take Y for a number other than 0.
    Library lib = makeLibrary("autoclean_logical", R"json({"setup": "\\BBS\\", "arealist": "MAIN",
      "disks_fields": "DISKNAME C(15); DRIVELETTE C(1); ONLINE L; CDROM L; DISKNUMBER L",
      "disks_raw": [{"DISKNAME": "C-DRIVE", "DRIVELETTE": "C", "ONLINE": true, "CDROM": false, "DISKNUMBER": true}],
      "areas": [{"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
                 "fields": "ENTRYTYPE N(2,0); DOSNAME C(12); SIZE L; DATE D; DESCRIPTIO C(76); DLCOUNT N(3,0)",
                 "listing": [[1, "ONE.ZIP", true, "1995-01-02", "one", 0], [1, "THREE.ZIP", false, "1995-01-02", "three", 0]],
                 "files": [["ONE.ZIP", 1024, "1995-01-02"], ["THREE.ZIP", 3000, "1995-01-02"]]}]})json");
    TagTable tags;
    FileArea area;
    area.load(tags.at("DEFAULT"));
    // The disk number is stored as a logical true and must be read as the number 1.
    EXPECT_EQ(area.diskNumber, 1);
    EXPECT_TRUE(area.online);
    EXPECT_FALSE(area.cdrom);
    CapturedOutput out;
    area.autoClean();
    std::vector<std::string> lines = out.lines();
    // ONE.ZIP is silent because its T reads as 1 and 1024 bytes are 1 KB. THREE.ZIP reads as 0
    // against 3 KB for 3000 bytes, and the corrected 3 is stored as T. The second line's indent
    // grows with the length of the name.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
              (std::vector<std::string>{"    THREE.ZIP:  Listed Size: 0", "                 Actual Size: 3"}));
    area.commit();
    EXPECT_EQ(lib.dump("\\BBS\\DIRFILES\\1\\KW000001.DBF"),
              (std::vector<std::string>{" 1|ONE.ZIP|T|19950102|one|0", " 1|THREE.ZIP|T|19950102|three|0"}));
}

}  // namespace
