// The DOS program's control-program calls on the machine's DOS services: drives and
// directories, delete, the times of an open file, and the entries it does not support.
#include "host/os2api/os2.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/unsupported.h"
#include "tests/dos/dosfixture.h"
#include "tests/paths/localmoment.h"

using namespace dostest;

namespace {

// The steps build on each other: SetUp makes C:\FILES\NEW and D:\WORK and selects drive 3 (A is 1,
// so C), and each block starts from the current drive and directories that the block before left.
// Moving a block changes what the later ones must expect.
TEST_F(DosProgramCalls, DrivesAndDirectories) {
    ULONG drive = 0;
    ULONG map = 0xABCD;
    EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    EXPECT_EQ(map, 0xABCDu) << "the logical-drive map is not written";

    // A drive that does not exist: 15, and the current drive stays.
    for (ULONG missing : {ULONG(5), ULONG(0), ULONG(27), ULONG(300)}) {
        // Drive 5 (E:) is a valid letter with no drive behind it, 0 and 27 lie just outside A to
        // Z, and 300 does not fit in a byte, so a number cut down to 8 bits would be looked up as
        // 44.
        EXPECT_EQ(DosSetDefaultDisk(missing), ERROR_INVALID_DRIVE) << missing;
        EXPECT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
        EXPECT_EQ(drive, 3u) << missing;
    }

    EXPECT_EQ(DosSetCurrentDir("C:\\FILES\\NEW"), NO_ERROR);
    char buffer[145];
    // The fill shows which bytes a call writes: the string comparison below passes only if the
    // call itself put the terminating null after the text.
    std::memset(buffer, 'x', sizeof buffer);
    ULONG length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");
    // The length comes back as the count of characters without the null: 2 for "C:", 6 for
    // "\FILES" and 4 for "\NEW". The call overwrites the 144 given as buffer size, so it is set
    // again before each query.
    EXPECT_EQ(length, 12u);
    // The drive argument is not consulted: the answer is for the current drive.
    length = 144;
    // Drive 4 is D:, whose directory is not C:\FILES\NEW, so an answer that followed the argument
    // would differ.
    EXPECT_EQ(DosQueryCurrentDir(4, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");
    // A buffer too small for the text: 111, nothing written past it.
    length = 12;
    std::memset(buffer, 'x', sizeof buffer);
    // The text has 12 characters and needs 13 bytes with its null, so a size of 12 is one short.
    // Index 12 is the first byte beyond that size, where a stray null would land.
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer[12], 'x');

    // A drive letter sets that drive's directory without selecting the drive; the saved
    // answer takes the program back to where it was.
    EXPECT_EQ(DosSetCurrentDir("D:\\WORK"), NO_ERROR);
    EXPECT_EQ(DosQueryCurrentDisk(&drive, nullptr), NO_ERROR);
    EXPECT_EQ(drive, 3u);
    // Selecting D: now shows that the directory set while C: was current has been kept for that
    // drive.
    EXPECT_EQ(DosSetDefaultDisk(4), NO_ERROR);
    length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "D:\\WORK");
    EXPECT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("D:\\WORK"), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir("C:\\FILES\\NEW"), NO_ERROR);
    // A missing directory and a missing drive give the same code, and the query after them shows
    // that neither attempt moved the current directory.
    EXPECT_EQ(DosSetCurrentDir("C:\\NOWHERE"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosSetCurrentDir("Q:\\"), ERROR_INVALID_PARAMETER);
    length = 144;
    EXPECT_EQ(DosQueryCurrentDir(0, buffer, &length), NO_ERROR);
    EXPECT_STREQ(buffer, "C:\\FILES\\NEW");

    // Directory creation and removal pass on the run-time's -1.
    EXPECT_EQ(DosCreateDir("C:\\FILES\\OLD", nullptr), NO_ERROR);
    EXPECT_TRUE(c.exists("FILES/OLD"));
    // The return type is unsigned, so the -1 has to be cast before it can be compared.
    EXPECT_EQ(DosCreateDir("C:\\FILES\\OLD", nullptr), static_cast<APIRET>(-1));
    EXPECT_EQ(DosCreateDir("C:\\MISSING\\OLD", nullptr), static_cast<APIRET>(-1));
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\OLD"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/OLD"));
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\OLD"), static_cast<APIRET>(-1));
    // NEW is empty, so only its being the current directory, set above, makes the removal fail.
    EXPECT_EQ(DosDeleteDir("C:\\FILES\\NEW"), static_cast<APIRET>(-1)) << "the current directory stays";
}

TEST_F(DosProgramCalls, DeleteAnswers87ForEveryFailure) {
    c.write("FILES/A.ZIP", "a");
    // The file was written as A.ZIP and is deleted as a.zip: names match without regard to case.
    EXPECT_EQ(DosDelete("C:\\FILES\\a.zip"), NO_ERROR);
    EXPECT_FALSE(c.exists("FILES/A.ZIP"));

    // Cleared first, so that a value left by an earlier call cannot satisfy the check.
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
    // A POSIX host lets a file be unlinked whatever its own mode, as only the directory's
    // permissions count, so the refusal must come from the call looking at the mode.
    EXPECT_EQ(DosDelete("C:\\FILES\\RO.ZIP"), ERROR_INVALID_PARAMETER) << "a read-only file";
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(c.exists("FILES/RO.ZIP"));
}

TEST_F(DosProgramCalls, FileTimesOfAnOpenFile) {
    c.write("FILES/T.ZIP", "t");
    // DOS times count in steps of two seconds, so an even second survives the conversion
    // unchanged.
    setModified(c.host("FILES/T.ZIP"), localMoment(2001, 3, 15, 13, 26, 58));
    const int fd = ::open(c.host("FILES/T.ZIP").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    FILESTATUS3 status;
    // Every byte becomes 0x55, so a field that the call leaves alone still reads 0x5555 or
    // 0x55555555 below.
    std::memset(&status, 0x55, sizeof status);
    EXPECT_EQ(DosQueryFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), NO_ERROR);
    // The date packs years since 1980, month and day: 21 << 9 is 0x2A00, 3 << 5 is 0x60 and 15 is
    // 0x0F.
    EXPECT_EQ(status.fdateLastWrite, 0x2A6F);
    // Hours, minutes and half seconds: 13 << 11 is 0x6800, 26 << 5 is 0x340 and 58 / 2 is 0x1D.
    EXPECT_EQ(status.ftimeLastWrite, 0x6B5D);
    EXPECT_EQ(status.fdateCreation, 0x5555) << "the rest stays untouched";
    EXPECT_EQ(status.cbFile, 0x55555555u);

    status.fdateLastWrite = static_cast<USHORT>((40 << 9) | (2 << 5) | 29);  // 29 February 2020
    status.ftimeLastWrite = static_cast<USHORT>((23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(DosSetFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(modified(c.host("FILES/T.ZIP")), localMoment(2020, 2, 29, 23, 59, 58));
    ::close(fd);
    // Nothing is opened after the close, so the number cannot have been reused and must be refused
    // as a handle.
    EXPECT_EQ(DosQueryFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosSetFileInfo(static_cast<HFILE>(fd), FIL_STANDARD, &status, sizeof status), ERROR_INVALID_HANDLE);
}

TEST_F(DosProgramCalls, TheOtherEntries) {
    // No search was started here, yet closing either handle succeeds.
    EXPECT_EQ(DosFindClose(0), NO_ERROR);
    EXPECT_EQ(DosFindClose(12345), NO_ERROR);
    EXPECT_EQ(DosSleep(0), NO_ERROR);
    EXPECT_EQ(DosBeep(440, 0), NO_ERROR);
    // 10 Hz is below the lowest tone OS/2 accepts, but no error comes back. The zero duration
    // keeps the test from waiting.
    EXPECT_EQ(DosBeep(10, 0), NO_ERROR);
    DosReserved();
    // The calls all run while the array is filled, before any result is checked. Their null
    // pointers and zero handles require each entry to answer without touching its arguments.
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
    // The array takes its size from the list, so this count must change with it. Entry numbers in
    // a failure start at 0, which is DosOpen, and end at 67, DosDevIOCtl.
    EXPECT_EQ(sizeof unsupported / sizeof unsupported[0], 68u);
    for (std::size_t i = 0; i < sizeof unsupported / sizeof unsupported[0]; ++i)
        EXPECT_EQ(unsupported[i], ERROR_NOT_SUPPORTED_OS2) << "entry " << i;
}

}  // namespace
