// The implemented control-program calls of the DOS program, through the run-time library's
// functions on the DOS services of the machine.
#include "host/os2api/doscalls.h"

#include <cerrno>
#include <cstring>

#include "host/pc/dosrt.h"
#include "host/runtime/filecopy.h"
#include "host/runtime/runtime.h"

namespace {

constexpr APIRET directoryCallFailed = static_cast<APIRET>(-1);
// What a copy that did not write its target answers (the OS/2 general failure).
constexpr APIRET copyFailed = 31;
// The speaker's tone generator leaves frequencies of 18 Hz and below silent.
constexpr ULONG lowestTone = 19;

}  // namespace

APIRET DosSleep(ULONG msec) {
    dosrt::delay(msec);
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG disknum) {
    unsigned drives = 0;
    dosrt::setDrive(disknum, &drives);
    unsigned current = 0;
    dosrt::getDrive(&current);
    return current == disknum ? NO_ERROR : ERROR_INVALID_DRIVE;
}

APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG /*plogical: not written*/) {
    unsigned current = 0;
    dosrt::getDrive(&current);
    if (pdisknum != nullptr) *pdisknum = current;
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ pszDir) {
    return pszDir != nullptr && dosrt::changeDirectory(pszDir) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosQueryCurrentDir(ULONG /*disknum: the answer is for the current drive*/, PBYTE pBuf, PULONG pcbBuf) {
    if (pBuf == nullptr || pcbBuf == nullptr) return ERROR_BUFFER_OVERFLOW;
    char* text = reinterpret_cast<char*>(pBuf);
    if (dosrt::getCurrentDirectory(text, *pcbBuf) == nullptr) return ERROR_BUFFER_OVERFLOW;
    *pcbBuf = static_cast<ULONG>(std::strlen(text));
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE hf, ULONG /*ulInfoLevel*/, PVOID pInfo, ULONG /*cbInfoBuf*/) {
    if (pInfo == nullptr) return ERROR_INVALID_HANDLE;
    unsigned date = 0, time = 0;
    if (dosrt::getFileTime(static_cast<int>(hf), &date, &time) != 0) return ERROR_INVALID_HANDLE;
    auto* status = static_cast<FILESTATUS3*>(pInfo);
    status->fdateLastWrite = static_cast<USHORT>(date);
    status->ftimeLastWrite = static_cast<USHORT>(time);
    return NO_ERROR;
}

APIRET DosSetFileInfo(HFILE hf, ULONG /*ulInfoLevel*/, PVOID pInfo, ULONG /*cbInfoBuf*/) {
    if (pInfo == nullptr) return ERROR_INVALID_HANDLE;
    const auto* status = static_cast<const FILESTATUS3*>(pInfo);
    return dosrt::setFileTime(static_cast<int>(hf), status->fdateLastWrite, status->ftimeLastWrite) == 0
               ? NO_ERROR
               : ERROR_INVALID_HANDLE;
}

APIRET DosFindClose(HDIR /*hDir*/) { return NO_ERROR; }

APIRET DosDelete(PCSZ pszFile) {
    return pszFile != nullptr && dosrt::removeFile(pszFile) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    if (pszOld == nullptr || pszNew == nullptr) return ERROR_INVALID_PARAMETER;
    if (dosrt::renameFile(pszOld, pszNew) == 0) return NO_ERROR;
    // Another drive, or a name that is taken: a copy that never replaces, then the delete.
    // When the delete fails, both files remain and the move reports the failure.
    const APIRET copied = DosCopy(pszOld, pszNew, 0);
    if (copied != NO_ERROR) return copied;
    return DosDelete(pszOld);
}

APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option) {
    if (pszOld == nullptr || pszNew == nullptr) return ERROR_INVALID_PARAMETER;
    const bool replace = (option & DCPY_EXISTING) != 0;
    if (!replace && runtime::exists(pszNew)) return ERROR_ACCESS_DENIED;
    // A copy with file operations, never through a command shell: the paths come from the
    // BBS's tables and TIC files and must never be read as a command.
    if (runtime::copyFile(pszOld, pszNew, replace) == 0) return NO_ERROR;
    return errno == EEXIST ? ERROR_ACCESS_DENIED : copyFailed;
}

APIRET DosCreateDir(PCSZ pszDirName, PVOID /*peaop2*/) {
    return pszDirName != nullptr && dosrt::makeDirectory(pszDirName) == 0 ? NO_ERROR : directoryCallFailed;
}

APIRET DosDeleteDir(PCSZ pszDir) {
    return pszDir != nullptr && dosrt::removeDirectory(pszDir) == 0 ? NO_ERROR : directoryCallFailed;
}

APIRET DosBeep(ULONG frequency, ULONG duration) {
    if (frequency >= lowestTone) dosrt::sound(frequency);
    dosrt::delay(duration);
    dosrt::noSound();
    return NO_ERROR;
}

void DosReserved() {}
