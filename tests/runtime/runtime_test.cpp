/*
 * Calls the run-time through DOS paths on a temporary tree that serves as drive D, and checks each
 * effect twice: by the call's own answer and by looking at the host files under their exact
 * spelling. The current drive, errno, the drive variables and an armed fault belong to the process
 * and not to the fixture, so the tests set them just before use. The last two tests leave DOS
 * paths aside and call the sysio layer on host directories of their own. There the count of
 * operations shows when a directory is flushed, and an armed fault shows what a failure leaves
 * behind.
 */
#include "host/runtime/runtime.h"
#include "host/runtime/faultinjection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/runtime/faultinjection.h"
#include "host/runtime/sysio.h"
#include <cstdio>
#include <sys/stat.h>
#include "tests/paths/tempdrive.h"

namespace {

class RunTime : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for every test, so no test starts with the drive
    // object of another.
    TempDrive d{'D'};
};

// The files are made in mixed case and asked for in capitals, so these checks also hold the rule
// that a DOS name matches whatever its letter case.
TEST_F(RunTime, RemoveRenameExists) {
    d.makeDir("Ctl");
    d.write("Ctl/Old.Dbf", "old");
    d.write("Ctl/Work.$$$", "work");
    d.write("Ctl/Ro.Dbf", "ro");
    // Mode 0444 plays the DOS read-only attribute. POSIX would let such a file be unlinked, since
    // only the directory's permissions count there, so the EACCES expected below has to come from
    // a check of the file itself.
    d.setMode("Ctl/Ro.Dbf", 0444);

    EXPECT_TRUE(runtime::exists("D:\\CTL\\OLD.DBF"));
    EXPECT_TRUE(runtime::exists("D:\\ctl"));
    EXPECT_FALSE(runtime::exists("D:\\CTL\\NONE.DBF"));
    EXPECT_FALSE(runtime::exists("Q:\\CTL\\OLD.DBF"));
    EXPECT_FALSE(runtime::exists(""));
    EXPECT_TRUE(runtime::isRegularFile("D:\\CTL\\OLD.DBF"));
    EXPECT_FALSE(runtime::isRegularFile("D:\\CTL"));
    EXPECT_FALSE(runtime::isRegularFile("D:\\CTL\\NONE.DBF"));

    // The working copy takes the table's name in one step.
    EXPECT_EQ(runtime::rename("D:\\CTL\\WORK.$$$", "D:\\CTL\\OLD.DBF"), 0);
    // A replaced target keeps its spelling on disk, Old.Dbf, although the rename named it in
    // capitals.
    EXPECT_EQ(d.read("Ctl/Old.Dbf"), "work");
    EXPECT_FALSE(d.exists("Ctl/Work.$$$"));
    // The target name is free here, so it is made on disk exactly as written in the call.
    EXPECT_EQ(runtime::rename("D:\\CTL\\OLD.DBF", "D:\\CTL\\New.Dbf"), 0);
    EXPECT_EQ(d.read("Ctl/New.Dbf"), "work");
    // Both arguments lead to the one entry New.Dbf. The rename must neither treat the file as a
    // target to clear away nor skip the work as done: the entry ends up spelled NEW.DBF.
    EXPECT_EQ(runtime::rename("D:\\CTL\\NEW.DBF", "D:\\CTL\\NEW.DBF"), 0);  // letter case only
    EXPECT_TRUE(d.exists("Ctl/NEW.DBF"));
    EXPECT_FALSE(d.exists("Ctl/New.Dbf"));

    // Cleared first, so that the ENOENT read below can only come from the failed removal.
    errno = 0;
    EXPECT_EQ(runtime::remove("Q:\\X.DBF"), -1);
    EXPECT_EQ(runtime::lastError(), ENOENT);
    EXPECT_STREQ(runtime::lastErrorText(), std::strerror(ENOENT));
    EXPECT_EQ(runtime::remove("D:\\CTL\\RO.DBF"), -1);
    EXPECT_EQ(runtime::lastError(), EACCES);
    EXPECT_TRUE(d.exists("Ctl/Ro.Dbf"));
    EXPECT_STREQ(runtime::errorText(EACCES), std::strerror(EACCES));
    // The last error is errno itself and not a copy, as the next check shows.
    runtime::setLastError(0);
    EXPECT_EQ(errno, 0);

    EXPECT_EQ(runtime::remove("D:\\ctl\\new.dbf"), 0);
    EXPECT_FALSE(d.exists("Ctl/NEW.DBF"));
}

TEST_F(RunTime, FileIdentityAndSameFile) {
    d.makeDir("Files/Default");
    d.makeDir("Files/Other");
    d.write("Files/Default/A.ZIP", "a");
    d.write("Files/Default/B.ZIP", "b");
    // The link gives one directory two different paths on the same drive, so equality can't be
    // decided from the text of the paths.
    std::filesystem::create_directory_symlink(d.host("Files/Default"), d.host("Files/Link"));
    ::setenv("VARREL_DRIVE_E", d.root().c_str(), 1);  // a second letter on the same tree
    hostpaths::reset();

    EXPECT_TRUE(runtime::sameFile("D:\\FILES\\DEFAULT", "E:\\files\\default"));
    EXPECT_TRUE(runtime::sameFile("D:\\FILES\\DEFAULT\\", "D:\\FILES\\LINK\\"));
    EXPECT_TRUE(runtime::sameFile("D:\\FILES\\DEFAULT\\A.ZIP", "E:\\FILES\\LINK\\A.ZIP"));
    EXPECT_FALSE(runtime::sameFile("D:\\FILES\\DEFAULT", "D:\\FILES\\OTHER"));
    EXPECT_FALSE(runtime::sameFile("D:\\FILES\\DEFAULT\\A.ZIP", "D:\\FILES\\DEFAULT\\B.ZIP"));
    EXPECT_FALSE(runtime::sameFile("D:\\FILES\\DEFAULT", "D:\\FILES\\MISSING"));
    // A missing file is not even the same as itself: the answer rests on what is found on disk,
    // and here there is nothing to compare.
    EXPECT_FALSE(runtime::sameFile("D:\\FILES\\MISSING", "D:\\FILES\\MISSING"));

    // A file that takes over a name has an identity of its own.
    runtime::FileIdentity before, after;
    ASSERT_EQ(runtime::fileIdentity("D:\\FILES\\DEFAULT\\A.ZIP", before), 0);
    // The name A.ZIP now leads to what was B.ZIP. The identity goes with the file and not with its
    // name, so a caller can tell that a file was replaced under an unchanged name.
    ASSERT_EQ(runtime::rename("D:\\FILES\\DEFAULT\\B.ZIP", "D:\\FILES\\DEFAULT\\A.ZIP"), 0);
    ASSERT_EQ(runtime::fileIdentity("D:\\FILES\\DEFAULT\\A.ZIP", after), 0);
    EXPECT_NE(before, after);
    errno = 0;
    EXPECT_EQ(runtime::fileIdentity("D:\\FILES\\DEFAULT\\B.ZIP", after), -1);
    EXPECT_EQ(errno, ENOENT);
    ::unsetenv("VARREL_DRIVE_E");
    hostpaths::reset();
}

TEST_F(RunTime, DirectoriesComparedByTheirDosPath) {
    d.makeDir("Bbs/Ctl");
    d.makeDir("Files/Default");
    std::filesystem::create_directory_symlink(d.host("Files/Default"), d.host("Files/Link"));
    // Relative paths below start from D:\BBS\CTL. For example, "..\..\Files\Tag" climbs over CTL
    // and BBS to the root and gives D:\FILES\TAG\.
    ASSERT_EQ(runtime::changeDrive('D'), 0);
    ASSERT_EQ(runtime::changeDirectory("\\BBS\\CTL"), 0);
    // The canonical form is in capitals, with single backslashes and one at the end. It is worked
    // out from the text, so a directory need not exist: neither Files\Tag nor drive Q does here.
    struct Case { const char* path; const char* canonical; } cases[] = {
        {"D:\\Files\\Default", "D:\\FILES\\DEFAULT\\"},
        {"d:/files//default/", "D:\\FILES\\DEFAULT\\"},
        {"\\FILES\\.\\NEW\\..\\DEFAULT", "D:\\FILES\\DEFAULT\\"},  // the current drive
        {"..\\..\\Files\\Tag", "D:\\FILES\\TAG\\"},                // from its current directory
        {"D:Sub", "D:\\BBS\\CTL\\SUB\\"},
        {"D:\\..\\..\\", "D:\\"},  // ".." stops at the root
        {"Q:New", "Q:\\NEW\\"},    // a drive without a current directory: its root
    };
    for (const Case& c : cases) EXPECT_EQ(runtime::canonicalDirectory(c.path), c.canonical) << c.path;

    EXPECT_TRUE(runtime::sameDirectory("D:\\FILES\\MISSING\\", "\\files\\missing"));  // by the text alone
    // The two canonical texts differ, so the equality can only be found by asking the disk.
    EXPECT_TRUE(runtime::sameDirectory("D:\\FILES\\LINK\\", "D:\\FILES\\DEFAULT\\"));  // one on disk
    // One path is the beginning of the other apart from the closing backslash, which must not
    // count as a match.
    EXPECT_FALSE(runtime::sameDirectory("D:\\FILES\\DEFAULT\\", "D:\\FILES\\DEFAULTS\\"));
    EXPECT_FALSE(runtime::sameDirectory("D:\\FILES\\MISSING\\", "E:\\FILES\\MISSING\\"));
    hostpaths::reset();
}

TEST_F(RunTime, FailuresCarryTheirOwnErrorNumbers) {
    d.write("Ro.Dbf", "ro");
    d.setMode("Ro.Dbf", 0444);
    d.makeDir("Dir");
    // Case holds a plain function pointer, to which only a lambda without captures converts, so
    // the paths are literals. In the rename onto RO.DBF the source is a directory: the host's
    // rename would answer ENOTDIR, but the read-only target must decide, with EACCES.
    struct Case { const char* what; int (*call)(); int error; } cases[] = {
        {"remove read-only", [] { return runtime::remove("D:\\RO.DBF"); }, EACCES},
        {"remove directory", [] { return runtime::remove("D:\\DIR"); }, EISDIR},
        {"remove missing", [] { return runtime::remove("D:\\NONE"); }, ENOENT},
        {"remove unmapped", [] { return runtime::remove("Q:\\NONE"); }, ENOENT},
        {"rename onto read-only", [] { return runtime::rename("D:\\DIR", "D:\\RO.DBF"); }, EACCES},
        {"rename missing", [] { return runtime::rename("D:\\NONE", "D:\\X"); }, ENOENT},
        {"mkdir existing", [] { return runtime::makeDirectory("D:\\DIR"); }, EEXIST},
        {"mkdir missing parent", [] { return runtime::makeDirectory("D:\\NONE\\SUB"); }, ENOENT},
        {"rmdir missing", [] { return runtime::removeDirectory("D:\\NONE"); }, ENOENT},
        {"chdir missing", [] { return runtime::changeDirectory("D:\\NONE"); }, ENOENT},
        {"drive unmapped", [] { return runtime::changeDrive('Q'); }, ENOENT},
    };
    for (const Case& c : cases) {
        // Without this, a call that fails without setting errno could pass on the number left by
        // the case before it.
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
}

TEST_F(RunTime, DirectoriesAndTheCurrentDirectory) {
    EXPECT_EQ(runtime::makeDirectory("D:\\Bbs"), 0);
    EXPECT_EQ(runtime::makeDirectory("D:\\BBS\\Ctl"), 0);
    EXPECT_TRUE(d.exists("Bbs/Ctl"));
    EXPECT_EQ(runtime::changeDrive('d'), 0);
    EXPECT_EQ(runtime::currentDrive(), 'D');
    // A drive's root ends in a backslash; a deeper directory, as checked below, does not.
    EXPECT_EQ(runtime::currentDirectory(), "D:\\");
    EXPECT_EQ(runtime::changeDirectory("\\bbs\\ctl"), 0);
    // The answer has the spelling found on disk, Bbs\Ctl, and not the lower case given to
    // changeDirectory.
    EXPECT_EQ(runtime::currentDirectory(), "D:\\Bbs\\Ctl");
    EXPECT_EQ(runtime::makeDirectory("Sub"), 0);  // relative to the current directory
    EXPECT_TRUE(d.exists("Bbs/Ctl/Sub"));
    EXPECT_EQ(runtime::removeDirectory("SUB"), 0);
    EXPECT_FALSE(d.exists("Bbs/Ctl/Sub"));
    EXPECT_EQ(runtime::changeDrive('C'), 0);
    // This test sets up nothing on drive C, so only the drive part of its current directory is
    // compared.
    EXPECT_EQ(runtime::currentDirectory().substr(0, 3), "C:\\");
}

TEST_F(RunTime, ProgramPath) {
    char self[PATH_MAX];
    // readlink returns a length and writes no terminating zero, so the string below is built from
    // that length.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    std::string exe(self, static_cast<std::size_t>(length));
    std::string dir = exe.substr(0, exe.rfind('/'));
    std::string name = exe.substr(exe.rfind('/') + 1);
    ::setenv("VARREL_DRIVE_E", dir.c_str(), 1);
    EXPECT_EQ(runtime::programPath(), "E:\\" + name);
    ::unsetenv("VARREL_DRIVE_E");
    // Under no mapped drive: the name in the current directory.
    ::setenv("VARREL_DRIVE_C", d.root().c_str(), 1);
    // Drive C is pointed at the temporary tree so that no path on it leads to the executable. The
    // program path then falls back to the current directory, which is the root of D.
    hostpaths::reset();
    ASSERT_EQ(runtime::changeDrive('D'), 0);
    EXPECT_EQ(runtime::programPath(), "D:\\" + name);
    ::unsetenv("VARREL_DRIVE_C");
}

TEST_F(RunTime, InputFileReadsDosTextLines) {
    d.makeDir("Default");
    // A carriage return lands exactly at the end of the first read.
    std::string longLine(8191, 'x');
    // Only a carriage return right before a line feed is dropped. The one inside "lone\rreturn"
    // stays, and so does the one after "last", where the file ends without a line feed.
    d.write("Default/filebone.na", "AREA ONE 0 ! First\r\n" + longLine + "\r\nlone\rreturn\r\nlast\r");
    runtime::InputFile in("D:\\DEFAULT\\FILEBONE.NA");
    ASSERT_TRUE(in.isOpen());
    ASSERT_TRUE(in);
    std::vector<std::string> lines;
    // std::getline takes off the line feed alone; the carriage return has to be gone from the
    // stream before that.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"AREA ONE 0 ! First", longLine, "lone\rreturn", "last\r"}));

    // With false as second argument the bytes come through unchanged, so the first line keeps its
    // carriage return.
    runtime::InputFile binary("D:\\default\\filebone.na", false);
    std::string first;
    std::getline(binary, first);
    EXPECT_EQ(first, "AREA ONE 0 ! First\r");
    binary.close();
    EXPECT_FALSE(binary.isOpen());

    errno = 0;
    runtime::InputFile missing("D:\\DEFAULT\\FILEBONE.NO");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing);
    EXPECT_EQ(errno, ENOENT);
    runtime::InputFile unmapped("Q:\\FILEBONE.NA");
    EXPECT_FALSE(unmapped);
    // Linux lets a directory be opened for reading and fails only at the read, so a successful
    // open alone does not prove that there is a file to read.
    runtime::InputFile directory("D:\\DEFAULT");
    EXPECT_FALSE(directory);
    // What kept a file from opening stays with the stream; a file read to its end has none.
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(directory.error(), EISDIR);
    EXPECT_EQ(in.error(), 0);
    in.close();
    EXPECT_EQ(in.error(), 0);
}

TEST_F(RunTime, OutputFileAppendsAndReportsLostWrites) {
    d.makeDir("Logs");
    {
        runtime::OutputFile log("D:\\LOGS\\Sort.Log", runtime::OutputFile::append);
        ASSERT_TRUE(log);
        log << "first line\n";
        EXPECT_TRUE(log.close());
    }
    {
        // Another letter case must find the existing log and add to it, not start a second file
        // beside it.
        runtime::OutputFile log("D:\\logs\\sort.log", runtime::OutputFile::append);
        log << "second " << 2 << "\n";
    }  // closed by its destructor
    EXPECT_EQ(d.read("Logs/Sort.Log"), "first line\nsecond 2\n");
    {
        // Without the append mode the old text is dropped: the two log lines are gone from the
        // result.
        runtime::OutputFile fresh("D:\\LOGS\\SORT.LOG");
        fresh << std::string(20000, 'z');
        EXPECT_TRUE(fresh.close());
    }
    EXPECT_EQ(d.read("Logs/Sort.Log"), std::string(20000, 'z'));

    runtime::OutputFile nowhere("D:\\NODIR\\X.LOG");
    EXPECT_FALSE(nowhere);
    // A file that never opened also fails at close(), so a caller that checks close() alone still
    // learns that nothing was written.
    EXPECT_FALSE(nowhere.close());

    runtime::OutputFile failing("D:\\LOGS\\FAIL.LOG");
    ASSERT_TRUE(failing);
    failing << "lost";
    // Armed after the text was inserted, so the fault meets the first operation that close()
    // makes. The failure must reach the caller through the result, errno and the stream's state.
    sysio::armFault(1);
    errno = 0;
    EXPECT_FALSE(failing.close());
    sysio::disarmFault();
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(failing.bad());
}

}  // namespace

// The no-replace rename claims a free name and refuses a taken one, leaving both files.
TEST(SysioRename, NoReplaceRefusesATakenName) {
    char pattern[] = "/tmp/varrel-sysio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // ASSERT_NE leaves only the lambda, not the test, and compiles only because the lambda returns
    // nothing.
    auto write = [](const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    // A file that can't be opened reads as empty text; this is how the check after the second
    // rename shows that "a" is gone.
    auto read = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            // An int, because in a char the EOF value could not be told from a byte of the file.
            int c;
            while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
            std::fclose(f);
        }
        return text;
    };
    write(dir + "/a", "first");
    write(dir + "/b", "second");
    errno = 0;
    // A plain POSIX rename would replace "b" without a word.
    EXPECT_EQ(sysio::renameNoReplace((dir + "/a").c_str(), (dir + "/b").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read(dir + "/a"), "first");
    EXPECT_EQ(read(dir + "/b"), "second");
    EXPECT_EQ(sysio::renameNoReplace((dir + "/a").c_str(), (dir + "/c").c_str()), 0);
    EXPECT_EQ(read(dir + "/c"), "first");
    EXPECT_EQ(read(dir + "/a"), "");
    // rmdir takes only an empty directory, so the files go first; "a" has already become "c".
    std::remove((dir + "/b").c_str());
    std::remove((dir + "/c").c_str());
    rmdir(dir.c_str());
}

TEST(SysioFlushBatch, EachRemovalDirectoryIsFlushedOnceAtTheEndAndNoOtherFlushWaits) {
    char pattern[] = "/tmp/varrel-batch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(::mkdir((dir + "/one").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir + "/two").c_str(), 0700), 0);
    // Directory "one" comes up again after "two", so comparing a directory with the one noted just
    // before would not be enough to flush it once. The files don't exist: only their directories
    // matter.
    const char* const paths[] = {"/one/a", "/one/b", "/two/a", "/one/c"};
    struct Case {
        long faultAt;  // 0: none; else the flush at the batch's end that fails
        int result;
    } cases[] = {{0, 0}, {1, -1}, {2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faultAt);
        long before = sysio::operationCount();
        sysio::beginDirectoryFlushBatch();
        for (const char* p : paths) EXPECT_EQ(sysio::fsyncRemovalDir((dir + p).c_str()), 0);
        // Noted only: nothing was flushed yet.
        EXPECT_EQ(sysio::operationCount(), before);
        // The flush of a new name (a copy's, a rename's) is never deferred by the batch.
        EXPECT_EQ(sysio::fsyncParentDir((dir + "/two/b").c_str()), 0);
        EXPECT_EQ(sysio::operationCount(), before + 1);
        // Leaves the flush made at once out of the later counts, which then speak of the batch
        // alone.
        before += 1;
        // Armed only after the immediate flush, so that 1 and 2 stand for the first and second
        // flush at the batch's end.
        if (c.faultAt) sysio::armFault(c.faultAt);
        errno = 0;
        EXPECT_EQ(sysio::endDirectoryFlushBatch(), c.result);
        if (c.result != 0) {
            // With the fault at 1 the second flush succeeds afterwards, yet the first one's error
            // must still be reported.
            EXPECT_EQ(errno, EIO);
        }
        sysio::disarmFault();
        // Each of the two directories once, the second also after the first failed.
        EXPECT_EQ(sysio::operationCount() - before, 2);
        // After the batch, a removal's flush is done at once again.
        EXPECT_EQ(sysio::fsyncRemovalDir((dir + "/one/a").c_str()), 0);
        // Two flushes at the batch's end and one for the removal just made: the batch no longer
        // holds anything back.
        EXPECT_EQ(sysio::operationCount() - before, 3);
    }
    ::rmdir((dir + "/one").c_str());
    ::rmdir((dir + "/two").c_str());
    ::rmdir(dir.c_str());
}
