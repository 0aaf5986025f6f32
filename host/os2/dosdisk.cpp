// DosSetCurrentDir, DosQueryCurrentDir, DosSetDefaultDisk, DosQueryCurrentDisk on the
// drive map and current directories of host/paths.
#include <cerrno>
#include <cstring>
#include <string>

#include "host/os2api/doscalls.h"
#include "host/os2/internal/dosutil.h"
#include "host/paths/dospath.h"

namespace {

// Drive number (1 = A:) to letter; 0 when out of range.
char letterOf(ULONG number) { return number >= 1 && number <= 26 ? static_cast<char>('A' + number - 1) : 0; }

// Letter 0, which letterOf gives for a number outside 1 to 26, counts as unmapped, so callers can
// pass its result on untested.
bool mapped(char letter) {
    std::string root;
    return letter != 0 && hostpaths::driveRoot(letter, root);
}

}  // namespace

APIRET DosSetCurrentDir(PCSZ pszDir) {
    if (pszDir == nullptr) return ERROR_INVALID_PARAMETER;
    // The drive is tested before the path, so that an unmapped drive is told apart from a missing
    // directory.
    if (!mapped(os2host::driveOf(pszDir))) return ERROR_INVALID_DRIVE;
    if (*pszDir == '\0' || !hostpaths::setCurrentDirectory(pszDir)) return ERROR_PATH_NOT_FOUND;
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
    if (pcbBuf == nullptr) return ERROR_INVALID_PARAMETER;
    char letter = disknum == 0 ? hostpaths::currentDrive() : letterOf(disknum);
    if (!mapped(letter)) return ERROR_INVALID_DRIVE;
    std::string text = "\\" + hostpaths::currentDirectory(letter);
    // The size needed includes the terminator, the length reported on success does not: "\DIR"
    // needs 5 bytes and reports 4.
    ULONG needed = static_cast<ULONG>(text.size() + 1);
    // A null buffer takes the same way out as a short one, so a caller can ask for the size first.
    if (pBuf == nullptr || *pcbBuf < needed) {
        *pcbBuf = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, text.c_str(), needed);
    *pcbBuf = static_cast<ULONG>(text.size());
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG disknum) {
    char letter = letterOf(disknum);
    if (!mapped(letter) || !hostpaths::setCurrentDrive(letter)) return ERROR_INVALID_DRIVE;
    return NO_ERROR;
}

APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
    if (pdisknum != nullptr) *pdisknum = static_cast<ULONG>(hostpaths::currentDrive() - 'A' + 1);
    if (plogical != nullptr) {
        ULONG map = 0;
        // Drive 1 sets bit 0: with only A: and C: mapped, the map is 1 + 4 = 5.
        for (ULONG number = 1; number <= 26; ++number)
            if (mapped(letterOf(number))) map |= ULONG(1) << (number - 1);
        *plogical = map;
    }
    return NO_ERROR;
}
