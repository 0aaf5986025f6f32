// DosDelete, DosMove, DosCopy, DosCreateDir, DosDeleteDir on host files, every file
// operation through sysio.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/os2api/doscalls.h"
#include "host/os2/internal/dosutil.h"
#include "host/paths/dosentry.h"
#include "host/paths/dospath.h"
#include "host/runtime/filecopy.h"
#include "host/runtime/sysio.h"

namespace {

bool statOf(const std::string& path, struct stat& info) { return sysio::stat(path.c_str(), &info) == 0; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name taken in its directory, also by a symbolic link that leads nowhere (stat does not
// see such a link, a rename would replace it).
bool nameTaken(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// errno as an OS/2 result, errno itself kept for the caller.
APIRET failure() { return os2host::fromErrno(errno); }

APIRET failWith(int error) {
    errno = error;
    return os2host::fromErrno(error);
}

}  // namespace

APIRET DosDelete(PCSZ pszFile) {
    std::string path;
    APIRET rc = os2host::toHost(pszFile, path);
    if (rc != NO_ERROR) return rc;
    struct stat info;
    if (!statOf(path, info)) return failure();
    if (S_ISDIR(info.st_mode) || hostpaths::isReadOnly(info)) return failWith(EACCES);
    if (sysio::unlink(path.c_str()) != 0) return failure();
    return NO_ERROR;
}

namespace {
// The host paths of a move's or a copy's source and target.
APIRET toHostPair(PCSZ oldName, PCSZ newName, std::string& from, std::string& to) {
    APIRET rc = os2host::toHost(oldName, from);
    return rc != NO_ERROR ? rc : os2host::toHost(newName, to);
}
}  // namespace

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    std::string from, to;
    hostpaths::PathStat fromState, toState;
    if (APIRET rc = os2host::toHost(pszOld, from, fromState); rc != NO_ERROR) return rc;
    if (APIRET rc = os2host::toHost(pszNew, to, toState); rc != NO_ERROR) return rc;
    // The walks' own stats of the paths serve where they have them.
    auto statKnown = [](const std::string& path, const hostpaths::PathStat& state, struct stat& info) {
        if (!state.known) return statOf(path, info);
        if (!state.exists) errno = ENOENT;
        info = state.info;
        return state.exists;
    };
    struct stat source, target;
    if (!statKnown(from, fromState, source)) return failure();
    if (os2host::driveOf(pszOld) != os2host::driveOf(pszNew)) return failWith(EXDEV);
    // A new name ending in "\" or in "." or ".." names a directory, not a name for the file.
    if (!hostpaths::namesEntry(pszNew)) return failWith(EACCES);
    if (statKnown(to, toState, target)) {
        // The same file under another spelling: a change of letter case only.
        if (!sameFile(source, target) || from != to) return failWith(EEXIST);
        std::string spelled = hostpaths::respelled(to, pszNew);
        if (spelled == from) return NO_ERROR;
        to = spelled;
    }
    // A name taken by what no stat sees (a symbolic link that leads nowhere) is refused by the
    // move itself: it only ever claims a free name (a second name, or a rename that replaces
    // nothing), in one step.
    // The move is durable only once both directories are flushed, the new name first; a
    // failed flush is the move's failure (the file then has its new name, which the caller
    // can see).
    if (runtime::moveHostFile(from, to) != 0) return failure();
    return NO_ERROR;
}

APIRET DosCopy(PCSZ pszOld, PCSZ pszNew, ULONG option) {
    std::string from, to;
    if (APIRET rc = toHostPair(pszOld, pszNew, from, to); rc != NO_ERROR) return rc;
    struct stat source, target;
    if (!statOf(from, source)) return failure();
    if (!S_ISREG(source.st_mode)) return failWith(S_ISDIR(source.st_mode) ? EISDIR : EACCES);
    if (statOf(to, target)) {
        if ((option & DCPY_EXISTING) == 0 || S_ISDIR(target.st_mode) || hostpaths::isReadOnly(target))
            return failWith(EEXIST);
        // The same file under a second name (another drive letter on the same directory, a
        // linked directory): the callers delete the source after a copy, so a copy onto the
        // source itself is refused, as the open source refuses it on OS/2.
        if (sameFile(source, target)) return failWith(EBUSY);
    } else if (errno != ENOENT) {
        return failure();
    } else if ((option & DCPY_EXISTING) == 0 && nameTaken(to)) {
        return failWith(EEXIST);
    } else if (!statOf(hostpaths::hostParent(to), target) || !S_ISDIR(target.st_mode)) {
        return failWith(ENOTDIR);
    }

    if (runtime::copyHostFile(from, to, (option & DCPY_EXISTING) != 0) != 0) return failure();
    return NO_ERROR;
}

APIRET DosCreateDir(PCSZ pszDirName, PVOID /*peaop2*/) {
    std::string path;
    APIRET rc = os2host::toHost(pszDirName, path);
    if (rc != NO_ERROR) return rc;
    struct stat info;
    if (statOf(path, info)) return failWith(EEXIST);
    if (sysio::mkdir(path.c_str(), 0777) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : failure();
    if (sysio::fsyncParentDir(path.c_str()) != 0) return failure();
    return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ pszDir) {
    std::string path;
    APIRET rc = os2host::toHost(pszDir, path);
    if (rc != NO_ERROR) return rc;
    if (sysio::rmdir(path.c_str()) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : failure();
    return NO_ERROR;
}
