// The DOS program's control-program calls on the machine's DOS services, and the run-time's
// DOS directory search with its find record.
#include "host/os2api/os2.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/pc/dosrt.h"
#include "host/pc/registers.h"
#include "host/runtime/faultinjection.h"
#include "platform/dos/unsupported.h"
#include "tests/paths/localmoment.h"
#include "tests/paths/renamecases.h"
#include "tests/paths/tempdrive.h"

namespace {

void setModified(const std::string& hostPath, std::time_t moment) {
    struct timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

std::time_t modified(const std::string& hostPath) {
    struct stat info{};
    ::stat(hostPath.c_str(), &info);
    return info.st_mtime;
}

std::string readFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names of the directory's entries, hidden temporary files included.
std::vector<std::string> entries(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(hostDir)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DosProgramCalls : public ::testing::Test {
protected:
    TempDrive c{'C'};
    TempDrive d{'D'};
    void SetUp() override {
        c.makeDir("FILES/NEW");
        d.makeDir("WORK");
        ASSERT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    }
    void TearDown() override { sysio::disarmFault(); }
};

TEST_F(DosProgramCalls, DrivesAndDirectories) {
    ULONG drive = 0;
    ULONG map = 0xABCD;
    EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    EXPECT_EQ(map, 0xABCDu) << "the logical-drive map is not written";

    // A drive that does not exist: 15, and the current drive stays.
    for (ULONG missing : {ULONG(5), ULONG(0), ULONG(27), ULONG(300)}) {
        EXPECT_EQ(DosSetDefaultDisk(missing), ERROR_INVALID_DRIVE) << missing;
        EXPECT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
        EXPECT_EQ(drive, 3u) << missing;
    }

    EXPECT_EQ(DosSetCurrentDir("C:\\FILES\\NEW"), NO_ERROR);
    char buffer[145];
    std::memset(buffer, 'x', sizeof buffer);
    ULONG length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");
    EXPECT_EQ(length, 12u);
    // The drive argument is not consulted: the answer is for the current drive.
    length = 144;
    EXPECT_EQ(DosQueryCurrentDir(4, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");
    // A buffer too small for the text: 111, nothing written past it.
    length = 12;
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer[12], 'x');

    // A drive letter sets that drive's directory without selecting the drive; the saved
    // answer takes the program back to where it was.
    EXPECT_EQ(DosSetCurrentDir("D:\\WORK"), NO_ERROR);
    EXPECT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    EXPECT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "D:\\WORK");
    EXPECT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("D:\\WORK"), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("C:\\FILES\\NEW"), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("C:\\NOWHERE"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetCurrentDir("Q:\\"), ERROR_INVALID_PARAMETER);
    length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");

    // Directory creation and removal pass on the run-time's -1.
    EXPECT_EQ(DosCreateDir("C:\\FILES\\OLD", nullptr), NO_ERROR);
    EXPECT_TRUE(c.exists("FILES/OLD"));
    EXPECT_EQ(DosCreateDir("C:\\FILES\\OLD", nullptr), static_cast<APIRET>(-1));
    EXPECT_EQ(DosCreateDir("C:\\MISSING\\OLD", nullptr), static_cast<APIRET>(-1));
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\OLD"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/OLD"));
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\OLD"), static_cast<APIRET>(-1));
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\NEW"), static_cast<APIRET>(-1)) << "the current directory stays";
}

TEST_F(DosProgramCalls, DeleteAnswers87ForEveryFailure) {
    c.write("FILES/A.ZIP", "a");
    EXPECT_EQ(DosDelete("C:\\FILES\\a.zip"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/A.ZIP"));

    errno = 0;
    EXPECT_EQ(DosDelete("C:\\FILES\\A.ZIP"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(errno, ENOENT) << "the run-time's error number is set for SystemError";
    EXPECT_EQ(DosDelete("C:\\MISSING\\A.ZIP"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosDelete("Q:\\A.ZIP"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosDelete("C:\\FILES\\NEW"), ERROR_INVALID_PARAMETER) << "a directory";
    EXPECT_TRUE(c.exists("FILES/NEW"));
    c.write("FILES/RO.ZIP", "r");
    c.setMode("FILES/RO.ZIP", 0444);
    errno = 0;
    EXPECT_EQ(DosDelete("C:\\FILES\\RO.ZIP"), ERROR_INVALID_PARAMETER) << "a read-only file";
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(c.exists("FILES/RO.ZIP"));
}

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

TEST_F(DosProgramCalls, FileTimesOfAnOpenFile) {
    c.write("FILES/T.ZIP", "t");
    setModified(c.host("FILES/T.ZIP"), localMoment(2001, 3, 15, 13, 26, 58));
    const int fd = ::open(c.host("FILES/T.ZIP").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    FILESTATUS3 status;
    std::memset(&status, 0x55, sizeof status);
    EXPECT_EQ(DosQueryFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.fdateLastWrite, 0x2A6F);
    EXPECT_EQ(status.ftimeLastWrite, 0x6B5D);
    EXPECT_EQ(status.fdateCreation, 0x5555) << "the rest stays untouched";
    EXPECT_EQ(status.cbFile, 0x55555555u);

    status.fdateLastWrite = static_cast<USHORT>((40 << 9) | (2 << 5) | 29);  // 29 February 2020
    status.ftimeLastWrite = static_cast<USHORT>((23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(DosSetFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(modified(c.host("FILES/T.ZIP")), localMoment(2020, 2, 29, 23, 59, 58));
    ::close(fd);
    EXPECT_EQ(DosQueryFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosSetFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), ERROR_INVALID_HANDLE);
}

TEST_F(DosProgramCalls, TheOtherEntries) {
    EXPECT_EQ(DosFindClose(0), NO_ERROR);
    EXPECT_EQ(DosFindClose(12345), NO_ERROR);
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    EXPECT_EQ(DosBeep(440, 0), NO_ERROR);
    EXPECT_EQ(DosBeep(10, 0), NO_ERROR);
    DosReserved();
    const APIRET unsupported[] = {
        DosOpen(nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr),
        DosClose(0),
        DosRead(0, nullptr, 0, nullptr),
        DosWrite(0, nullptr, 0, nullptr),
        DosSetFilePtr(0, 0, 0, nullptr),
        DosSetFileSize(0, 0),
        DosResetBuffer(0),
        DosDupHandle(0, nullptr),
        DosQueryFHState(0, nullptr),
        DosSetFHState(0, 0),
        DosQueryHType(0, nullptr, nullptr),
        DosQueryPathInfo(nullptr, 0, nullptr, 0),
        DosSetPathInfo(nullptr, 0, nullptr, 0, 0),
        DosQueryFSInfo(0, 0, nullptr, 0),
        DosSetFSInfo(0, 0, nullptr, 0),
        DosQueryVerify(nullptr),
        DosSetVerify(0),
        DosSetMaxFH(0),
        DosSetRelMaxFH(nullptr, nullptr),
        DosEditName(0, nullptr, nullptr, nullptr, 0),
        DosQueryFSAttach(nullptr, 0, 0, nullptr, nullptr),
        DosFSAttach(nullptr, nullptr, nullptr, 0, 0),
        DosFSCtl(nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0),
        DosShutdown(0),
        DosExecPgm(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr),
        DosWaitChild(0, 0, nullptr, nullptr, 0),
        DosKillProcess(0, 0),
        DosQueryAppType(nullptr, nullptr),
        DosScanEnv(nullptr, nullptr),
        DosSearchPath(0, nullptr, nullptr, nullptr, 0),
        DosSetPriority(0, 0, 0, 0),
        DosCreateThread(nullptr, nullptr, 0, 0, 0),
        DosKillThread(0),
        DosSuspendThread(0),
        DosResumeThread(0),
        DosWaitThread(nullptr, 0),
        DosEnterCritSec(),
        DosExitCritSec(),
        DosAllocMem(nullptr, 0, 0),
        DosFreeMem(nullptr),
        DosSetMem(nullptr, 0, 0),
        DosQueryMem(nullptr, nullptr, nullptr),
        DosAllocSharedMem(nullptr, nullptr, 0, 0),
        DosGetSharedMem(nullptr, 0),
        DosGetNamedSharedMem(nullptr, nullptr, 0),
        DosGiveSharedMem(nullptr, 0, 0),
        DosSubAllocMem(nullptr, nullptr, 0),
        DosSubFreeMem(nullptr, nullptr, 0),
        DosSubSetMem(nullptr, 0, 0),
        DosSubUnsetMem(nullptr),
        DosCreateEventSem(nullptr, nullptr, 0, 0),
        DosOpenEventSem(nullptr, nullptr),
        DosCloseEventSem(0),
        DosResetEventSem(0, nullptr),
        DosPostEventSem(0),
        DosWaitEventSem(0, 0),
        DosQueryEventSem(0, nullptr),
        DosCreateMutexSem(nullptr, nullptr, 0, 0),
        DosOpenMutexSem(nullptr, nullptr),
        DosCloseMutexSem(0),
        DosRequestMutexSem(0, 0),
        DosReleaseMutexSem(0),
        DosQueryMutexSem(0, nullptr, nullptr, nullptr),
        DosCreatePipe(nullptr, nullptr, 0),
        DosGetDateTime(nullptr),
        DosSetDateTime(nullptr),
        DosQuerySysInfo(0, 0, nullptr, 0),
        DosDevIOCtl(0, 0, 0, nullptr, 0, nullptr, nullptr, 0, nullptr),
    };
    EXPECT_EQ(sizeof unsupported / sizeof unsupported[0], 68u);
    for (std::size_t i = 0; i < sizeof unsupported / sizeof unsupported[0]; ++i)
        EXPECT_EQ(unsupported[i], ERROR_NOT_SUPPORTED_OS2) << "entry " << i;
}

// ---- The machine's DOS services and the run-time's directory search -------------------

TEST_F(DosProgramCalls, AnInterruptTheMachineDoesNotServe) {
    pc::Registers in, out;
    in.ax.setWord(0x1234);
    pc::callInterrupt(0x33, in, out);
    EXPECT_TRUE(out.carry);
    EXPECT_EQ(out.ax.word(), 0x1234);
    in.ax.setHigh(0x30);  // a DOS function this machine has no service for
    pc::callInterrupt(0x21, in, out);
    EXPECT_TRUE(out.carry);
    EXPECT_EQ(out.ax.word(), 1);
}

TEST_F(DosProgramCalls, RegisterHalvesKeepTheRest) {
    pc::Register r;
    r.setExtended(0x11223344);
    r.setHigh(0xAB);
    EXPECT_EQ(r.extended(), 0x1122AB44u);
    r.setLow(0xCD);
    EXPECT_EQ(r.word(), 0xABCD);
    r.setWord(0x0102);
    EXPECT_EQ(r.extended(), 0x11220102u);
    EXPECT_EQ(r.high(), 1);
    EXPECT_EQ(r.low(), 2);
}

std::vector<std::string> found(const std::string& pattern, unsigned mask = 0x21) {
    std::vector<std::string> names;
    dosrt::FindRecord record;
    for (unsigned rc = dosrt::findFirst(pattern.c_str(), mask, &record); rc == 0; rc = dosrt::findNext(&record))
        names.push_back(record.name);
    return names;
}

TEST_F(DosProgramCalls, TheFindRecord) {
    c.write("FILES/README.TXT", std::string(1234, 'r'));
    c.write("FILES/RO.ZIP", "ro");
    c.setMode("FILES/RO.ZIP", 0444);
    setModified(c.host("FILES/README.TXT"), localMoment(2001, 3, 15, 13, 26, 58));
    dosrt::FindRecord record;
    std::memset(&record, 0x77, sizeof record);
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.*", 0x21, &record), 0u);
    EXPECT_STREQ(record.name, "README.TXT");
    // Copies of the packed record's fields, never references into it.
    EXPECT_EQ(unsigned{record.size}, 1234u);
    EXPECT_EQ(unsigned{record.attribute}, 0x20u);
    EXPECT_EQ(unsigned{record.writeDate}, 0x2A6Fu);
    EXPECT_EQ(unsigned{record.writeTime}, 0x6B5Du);
    EXPECT_EQ(record.name[11], '\0') << "the rest of the name field is cleared";
    ASSERT_EQ(dosrt::findNext(&record), 0u);
    EXPECT_STREQ(record.name, "RO.ZIP");
    EXPECT_EQ(unsigned{record.attribute}, 0x21u);
    EXPECT_EQ(unsigned{record.size}, 2u);
    EXPECT_EQ(dosrt::findNext(&record), dosrt::dosNoMoreFiles);
    EXPECT_EQ(dosrt::findNext(&record), dosrt::dosNoMoreFiles);
}

TEST_F(DosProgramCalls, SearchPatternsAndAttributes) {
    for (const char* name : {"A.ZIP", "B.ARJ", "NOEXT", "lower.zip", "C.ZI"}) c.write(std::string("FILES/") + name, "x");
    c.makeDir("FILES/SUB.DIR");
    c.write("FILES/.hidden", "h");
    ::mkfifo(c.host("FILES/PIPE").c_str(), 0600);
    using Names = std::vector<std::string>;
    EXPECT_EQ(found("C:\\FILES\\*.*"), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NOEXT", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\*.ZIP"), (Names{"A.ZIP", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\?.Z*"), (Names{"A.ZIP", "C.ZI"}));
    EXPECT_EQ(found("C:\\FILES\\*"), (Names{"NOEXT"})) << "a star without a dot names no extension";
    EXPECT_EQ(found("C:\\FILES\\LOWER.ZIP"), (Names{"lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\*.*", 0x31), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NEW", "NOEXT", "SUB.DIR", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\*.*", 0x25), (Names{"A.ZIP", "B.ARJ", "C.ZI", "NOEXT", "PIPE", "lower.zip"}));
    EXPECT_EQ(found("C:\\FILES\\NEW\\*.*"), Names{}) << "only subdirectories there";
    EXPECT_EQ(found("C:\\NOWHERE\\*.*"), Names{});
    EXPECT_EQ(found("Q:\\*.*"), Names{});
    // Relative to the current drive and directory.
    ASSERT_EQ(DosSetCurrentDir("C:\\FILES"), NO_ERROR);
    EXPECT_EQ(found("*.ARJ"), (Names{"B.ARJ"}));
    EXPECT_EQ(found("C:*.ARJ"), (Names{"B.ARJ"}));
    // A pattern that does not fit 8.3 finds nothing rather than being cut to fit.
    EXPECT_EQ(found("C:\\FILES\\ABCDEFGHIJ.ZIP"), Names{});
    c.write("FILES/ABCDEFGH.ZIP", "x");
    EXPECT_EQ(found("C:\\FILES\\ABCDEFGHIJ.ZIP"), Names{});
    EXPECT_EQ(found("C:\\FILES\\A.ZIPX"), Names{});
}

// Names DOS cannot hold are not seen, and never cut to fit.
TEST_F(DosProgramCalls, NamesDosCannotHoldAreNotFound) {
    const char* unseen[] = {"LONGFILENAME.ZIP", "ABCDEFGHI", "A.ZIPX", "TWO.DOTS.ZIP", "SP ACE.ZIP", "PLUS+.ZIP",
                            "SEMI;.ZIP", "BRACKET[.ZIP", "EQUAL=.ZIP", ".ZIP"};
    for (const char* name : unseen) {
        c.write(std::string("FILES/") + name, "x");
        EXPECT_FALSE(dosrt::isDosName(name)) << name;
    }
    c.write("FILES/OK_1-$~!.ZIP", "x");
    c.write("FILES/ABCDEFGH.ZIP", "x");
    c.write("FILES/\x81" "BER.TXT", "x");  // a code page 437 letter
    for (const char* name : {"OK_1-$~!.ZIP", "ABCDEFGH.ZIP", "A", "A.", "A.B", "{X}.(1)"})
        EXPECT_TRUE(dosrt::isDosName(name)) << name;
    EXPECT_EQ(found("C:\\FILES\\*.*"),
              (std::vector<std::string>{"ABCDEFGH.ZIP", "OK_1-$~!.ZIP", "\x81" "BER.TXT"}));
    EXPECT_EQ(found("C:\\FILES\\LONGFI*.*"), std::vector<std::string>{});
}

TEST_F(DosProgramCalls, ManySearchesOpenAtOnce) {
    c.write("FILES/A.ZIP", "a");
    c.write("FILES/B.ZIP", "b");
    dosrt::FindRecord first, second;
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &first), 0u);
    ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &second), 0u);
    EXPECT_EQ(dosrt::findNext(&second), 0u);
    EXPECT_STREQ(second.name, "B.ZIP");
    EXPECT_EQ(dosrt::findNext(&first), 0u);
    EXPECT_STREQ(first.name, "B.ZIP");
    // Searches left unfinished are forgotten only when very many are open.
    for (int i = 0; i < 100; ++i) {
        dosrt::FindRecord dropped;
        ASSERT_EQ(dosrt::findFirst("C:\\FILES\\*.ZIP", 0x21, &dropped), 0u);
    }
    dosrt::FindRecord blank{};
    EXPECT_EQ(dosrt::findNext(&blank), dosrt::dosNoMoreFiles) << "a record no search filled";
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
