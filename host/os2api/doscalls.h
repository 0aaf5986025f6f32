#pragma once
// The control-program calls: directory search, file delete, move and copy, directories,
// drives and file times. Paths are DOS paths (see host/paths); drive numbers count from 1 for
// A:; results are 0 for success or an OS/2 error number. Where the two programs answer a call
// differently, its comment says so: vrel_os2 (host/os2) answers on POSIX, vrel_dos
// (platform/dos) on the DOS services of the machine through the run-time library, keeping
// no state of its own (the current drive and directories are DOS's). A call that one program
// does not supply is marked; the application makes it only in the other's build.
#include "host/os2api/os2types.h"

// File attributes. vrel_os2 shows FILE_DIRECTORY for a directory; FILE_READONLY for a file
// that its owner may not write; FILE_HIDDEN for a name that begins with "."; FILE_ARCHIVED for
// every ordinary file; FILE_SYSTEM for anything that is neither a file nor a directory
// (devices, pipes, sockets), so that ordinary searches pass over it. vrel_dos shows the
// attribute byte of the DOS find record, widened.
constexpr ULONG FILE_NORMAL = 0x0000;
constexpr ULONG FILE_READONLY = 0x0001;
constexpr ULONG FILE_HIDDEN = 0x0002;
constexpr ULONG FILE_SYSTEM = 0x0004;
constexpr ULONG FILE_DIRECTORY = 0x0010;
constexpr ULONG FILE_ARCHIVED = 0x0020;
// Must-have bits of a search's attribute mask: an entry is returned only when it carries them.
constexpr ULONG MUST_HAVE_READONLY = FILE_READONLY << 8;
constexpr ULONG MUST_HAVE_HIDDEN = FILE_HIDDEN << 8;
constexpr ULONG MUST_HAVE_SYSTEM = FILE_SYSTEM << 8;
constexpr ULONG MUST_HAVE_DIRECTORY = FILE_DIRECTORY << 8;
constexpr ULONG MUST_HAVE_ARCHIVED = FILE_ARCHIVED << 8;

// Information level of DosFindFirst (FILEFINDBUF3 records) and of the file-information
// calls (FILESTATUS3).
constexpr ULONG FIL_STANDARD = 1;
// Search handles: ask for a new one, or the one handle that always exists.
constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;
constexpr HDIR HDIR_SYSTEM = 1;

// DosCopy options: replace a target that exists.
constexpr ULONG DCPY_EXISTING = 0x0001;

constexpr ULONG CCHMAXPATH = 260;
constexpr ULONG CCHMAXPATHCOMP = 256;

// One directory entry of a level-1 search. Dates and times are DOS words: date = day (bits
// 0-4), month (5-8), years since 1980 (9-15); time = seconds / 2 (0-4), minutes (5-10),
// hours (11-15). Several records returned by one call follow each other at oNextEntryOffset
// (0 in the last one). vrel_dos's directory search (the run-time's DOS find-first and
// find-next) fills it from the DOS find record: last-write date and time, size, attributes
// and name; the other fields keep what they held.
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

// Level-1 file information; vrel_dos's file-information calls read and write only the
// last-write date and time (offsets 8 and 10).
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

// Directory search (vrel_os2 only: vrel_dos searches with the run-time's DOS find-first and
// find-next). Starts a search for the entries that match the last component of the file
// pattern ("*" any run of characters, "?" exactly one, letter case ignored, "*.*" also names
// without a dot) in the directory that the rest names. *phdir HDIR_CREATE asks for a new
// handle, which is stored there on success; on failure *phdir is left as it was. Entries
// with hidden, system or directory attributes are returned only when flAttribute allows them.
// *pcFileNames: on entry how many records are wanted, on return how many were stored.
// Results: 0; 18 no (more) entries; 3 missing directory; 15 unmapped drive; 111 buffer
// too small for one record; 124 a level other than FIL_STANDARD; 87 bad argument; 6 unknown
// handle.
[[nodiscard]] APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    PULONG pcFileNames, ULONG ulInfoLevel);
// The next entries of a search; 18 when none are left (vrel_os2 only).
[[nodiscard]] APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
// Ends a search. vrel_os2: 6 for a handle that is not open. vrel_dos: DOS searches need no
// closing, so it does nothing and gives 0.
[[nodiscard]] APIRET DosFindClose(HDIR hDir);

// Removes a file; 0 exactly when it is gone, and a failure leaves errno set. vrel_os2: 2
// missing file, 3 missing path, 5 a read-only file or a directory (the file is kept), 15
// unmapped drive. vrel_dos: 87 on any failure.
[[nodiscard]] APIRET DosDelete(PCSZ pszFile);
// Renames or moves a file. vrel_os2: also a directory, within one file system; never
// replaces: 5 when the new name exists (both kept); 17 across drives or file systems
// (nothing changed), so that the caller can copy instead; 2, 3, 15 as for DosDelete.
// vrel_dos: renames; where that fails (another drive, an existing target), copies without
// replacing and then deletes the source. 0 exactly when the file is at the new path and no
// longer at the old one; otherwise the failing step's result (5 for an existing target), and
// the file is never lost: a copy whose source cannot be deleted leaves both files.
[[nodiscard]] APIRET DosMove(PCSZ pszOld, PCSZ pszNew);
// Copies a file with file operations, keeping its last-write time. Without DCPY_EXISTING an
// existing target gives 5 and stays as it was; with it the target is replaced. 0 exactly when
// the target holds the copy; the target is complete and flushed before it takes its name, so
// a failed copy leaves no partial target and gives a non-zero result. vrel_os2: a read-only
// target still gives 5; 2 missing source, 3 missing path, 5 a directory or no access, 32 a
// target that is the source file itself (under any name), 112 disk full, 15 unmapped drive.
[[nodiscard]] APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option);
// Creates a directory; the extended attributes argument is not used. vrel_os2: 5 when the
// name exists, 3 when its parent is missing. vrel_dos: the run-time's -1 on failure.
[[nodiscard]] APIRET DosCreateDir(PCSZ pszDirName, PVOID peaop2);
// Removes an empty directory. vrel_os2: 5 when it is not empty or not a directory. vrel_dos:
// the run-time's -1 on failure.
[[nodiscard]] APIRET DosDeleteDir(PCSZ pszDir);

// Makes an existing directory current on the drive that the path names (the current drive
// when it names none) without selecting that drive. vrel_os2: 3 when it is missing, 15
// unmapped drive. vrel_dos: 87 on any failure.
[[nodiscard]] APIRET DosSetCurrentDir(PCSZ pszDir);
// The current directory. *pcbBuf: on entry the buffer's size, on return the text's length;
// 111 when it does not fit. vrel_os2: of the drive asked for (0 = the current one, 1 = A:) as
// "\DIR\SUB" ("\" at the root), the form that DosSetCurrentDir takes back; on 111 *pcbBuf is
// the size needed, terminator included; 15 for an unmapped drive. vrel_dos: the current
// drive's current directory together with its drive ("C:\FILES\NEW"), whatever drive is
// asked for; 111 also when it cannot be had.
[[nodiscard]] APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf);
[[nodiscard]] inline APIRET DosQueryCurrentDir(ULONG disknum, char* pBuf, PULONG pcbBuf) {
    return DosQueryCurrentDir(disknum, reinterpret_cast<PBYTE>(pBuf), pcbBuf);
}
// Selects the current drive (1 = A:); 15 (nothing changed) for a drive that is not there
// (vrel_os2: not mapped).
[[nodiscard]] APIRET DosSetDefaultDisk(ULONG disknum);
// The current drive (1 = A:) and a map of the drives that exist (bit 0 = A:); either pointer
// may be null. vrel_dos does not write the map; 0.
[[nodiscard]] APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical);

// The last-write date and time of an open file into offsets 8 and 10 of a FILESTATUS3, and
// back; 6 on failure (vrel_dos only).
[[nodiscard]] APIRET DosQueryFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
[[nodiscard]] APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);
// Waits that many milliseconds; 0 (vrel_dos only).
[[nodiscard]] APIRET DosSleep(ULONG msec);
// A tone; 0 (vrel_dos only: that machine has no speaker, so the beep is silent and lasts its
// duration).
[[nodiscard]] APIRET DosBeep(ULONG frequency, ULONG duration);
// An entry that does nothing (vrel_dos only).
void DosReserved();
