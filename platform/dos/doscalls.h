#pragma once
// The control-program calls of the DOS program: drives, directories, file delete, move and
// copy, file times, the search close and the beep, on the DOS services of the machine
// through the run-time library; results are 0 or an OS/2 error number, except the directory
// calls, which pass on the run-time's -1. The layer keeps no state of its own: the current
// drive and directories are DOS's. Drive numbers count from 1 for A:; paths are DOS paths.
//
// File attributes of a directory entry (the find record's attribute byte, widened).
#include "platform/dos/os2types.h"

constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;

// DosCopy options: replace a target that exists.
constexpr ULONG DCPY_EXISTING = 0x0001;

constexpr ULONG CCHMAXPATH = 260;
constexpr ULONG CCHMAXPATHCOMP = 256;

// One directory entry in the OS/2 level-1 find record, which the DOS program's directory
// search fills from the DOS find record (last-write date and time, size, attributes and
// name; the other fields keep what they held). Dates and times are DOS words: date = day
// (bits 0-4), month (5-8), years since 1980 (9-15); time = seconds / 2 (0-4), minutes
// (5-10), hours (11-15).
struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    USHORT fdateCreation;
    USHORT ftimeCreation;
    USHORT fdateLastAccess;
    USHORT ftimeLastAccess;
    USHORT fdateLastWrite;
    USHORT ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
};
using PFILEFINDBUF3 = FILEFINDBUF3*;

// OS/2 level-1 file information; only the last-write date and time (offsets 8 and 10) are
// read or written by the file-information calls.
struct FILESTATUS3 {
    USHORT fdateCreation;
    USHORT ftimeCreation;
    USHORT fdateLastAccess;
    USHORT ftimeLastAccess;
    USHORT fdateLastWrite;
    USHORT ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
using PFILESTATUS3 = FILESTATUS3*;
constexpr ULONG FIL_STANDARD = 1;

// Waits that many milliseconds; 0.
[[nodiscard]] APIRET DosSleep(ULONG msec);
// Selects the current drive (1 = A:); 15 (nothing changed) when the drive is not there.
[[nodiscard]] APIRET DosSetDefaultDisk(ULONG disknum);
// Stores the current drive (1 = A:); the logical-drive map is not written. 0.
[[nodiscard]] APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);
// Makes a directory current on the drive its path names, without selecting that drive;
// 87 on any failure.
[[nodiscard]] APIRET DosSetCurrentDir(PCSZ pszDir);
// The current drive's current directory together with its drive ("C:\FILES\NEW"), whatever
// drive is asked for, in at most *pcbBuf characters; *pcbBuf is set to the text's length.
// 111 when it cannot be had or does not fit.
[[nodiscard]] APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);
[[nodiscard]] inline APIRET DosQueryCurrentDir(ULONG disknum, char* pBuf, PULONG pcbBuf) {
    return DosQueryCurrentDir(disknum, reinterpret_cast<PBYTE>(pBuf), pcbBuf);
}
// The last-write date and time of an open file into offsets 8 and 10 of a FILESTATUS3, and
// back; 6 on failure.
[[nodiscard]] APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
[[nodiscard]] APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
// DOS searches need no closing: does nothing, 0.
[[nodiscard]] APIRET DosFindClose(HDIR hDir);
// Removes a file; 0 exactly when it is gone, 87 on any failure, with the run-time's errno set.
[[nodiscard]] APIRET DosDelete(PCSZ pszFile);
// Renames; where that fails (another drive, an existing target), copies without replacing
// and then deletes the source. 0 exactly when the file is at the new path and no longer at
// the old one; otherwise the failing step's result (5 for an existing target), and the file
// is never lost: a copy whose source cannot be deleted leaves both files.
[[nodiscard]] APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
// Copies with file operations, the last-write time kept. Without DCPY_EXISTING an existing
// target gives 5 and stays as it was. 0 exactly when the target holds the copy; a failed
// copy leaves no partial target and gives a non-zero result.
[[nodiscard]] APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option);
// Creates a directory; -1 on failure. The extended attributes are not used.
[[nodiscard]] APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2);
// Removes an empty directory; -1 on failure.
[[nodiscard]] APIRET DosDeleteDir(PCSZ pszDir);

// A tone: this machine has no speaker, so the beep is silent and lasts its duration. 0.
[[nodiscard]] APIRET DosBeep(ULONG frequency, ULONG duration);
// An entry that does nothing.
void DosReserved();

#include "platform/dos/unsupported.h"
