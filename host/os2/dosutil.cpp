/*
 * Turns DOS paths into host paths, and errno values into OS/2 error numbers. The short toHost
 * hands over to the long one with a throwaway PathStat; that one checks the argument, then the
 * drive, then lets hostpaths::resolve walk the path. There the failing step picks the result,
 * while fromErrno works from the errno value alone.
 */
#include "host/os2/internal/dosutil.h"

#include <cerrno>

#include "host/os2api/doscalls.h"
#include "host/paths/dospath.h"
#include "host/rwkit/ascii.h"

namespace os2host {

// The first character is tested before the second is read, so a one-character string is not
// overrun. "b:\X" gives 'B'; "1:\X" gives the current drive.
char driveOf(const char* dosPath) {
    if (dosPath != nullptr && dosPath[0] != '\0' && dosPath[1] == ':') {
        char c = upperAscii(dosPath[0]);
        if (c >= 'A' && c <= 'Z') return c;
    }
    return hostpaths::currentDrive();
}

APIRET toHost(const char* dosPath, std::string& hostPath) {
    hostpaths::PathStat state;
    return toHost(dosPath, hostPath, state);
}

APIRET toHost(const char* dosPath, std::string& hostPath, hostpaths::PathStat& state) {
    if (dosPath == nullptr || *dosPath == '\0') {
        errno = ENOENT;
        return ERROR_INVALID_PARAMETER;
    }
    std::string root;
    // Only the verdict of driveRoot matters here, root is dropped: it keeps an unmapped drive (15)
    // apart from a missing directory (3).
    if (dosPath[1] == ':' && !hostpaths::driveRoot(dosPath[0], root)) {
        errno = ENOENT;
        return ERROR_INVALID_DRIVE;
    }
    if (!hostpaths::resolve(dosPath, hostPath, state)) return ERROR_PATH_NOT_FOUND;
    return NO_ERROR;
}

// ENOENT gives 2 even when a parent directory is what is missing.
APIRET fromErrno(int error) {
    switch (error) {
    case 0: return NO_ERROR;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace os2host
