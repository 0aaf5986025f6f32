#include "host/runtime/filecopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"

namespace runtime {
namespace {

int fail(int error) {
    errno = error;
    return -1;
}

bool writeAll(int fd, const char* data, ssize_t length) {
    while (length > 0) {
        ssize_t written = sysio::write(fd, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

// Copies the contents of an open file into a new file at `path`, with the source's mode
// bits and last-write time, flushed to disk. False (errno set, no file left) on failure.
bool copyInto(int source, const struct stat& info, const std::string& path) {
    int target = sysio::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
    if (target < 0) return false;
    char buffer[64 * 1024];
    bool ok = true;
    while (ok) {
        ssize_t got = sysio::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(target, buffer, got);
    }
    if (ok) {
        struct timespec times[2] = {info.st_atim, info.st_mtim};
        ok = ::futimens(target, times) == 0 && sysio::fsync(target) == 0;
    }
    int saved = errno;
    if (sysio::close(target) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        sysio::unlink(path.c_str());
        errno = saved;
    }
    return ok;
}

}  // namespace

int copyHostFile(const std::string& from, const std::string& to, bool replace) {
    int input = sysio::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return -1;
    struct stat source, target;
    if (sysio::fstat(input, &source) != 0) {
        const int error = errno;
        sysio::close(input);
        return fail(error);
    }
    if (!S_ISREG(source.st_mode)) {
        sysio::close(input);
        return fail(S_ISDIR(source.st_mode) ? EISDIR : EACCES);
    }
    if (sysio::stat(to.c_str(), &target) == 0) {
        // The callers delete the source after a copy: a copy onto the source itself (another
        // drive letter on the same directory, a linked directory) is refused.
        if (!replace || (source.st_dev == target.st_dev && source.st_ino == target.st_ino)) {
            sysio::close(input);
            return fail(replace ? EBUSY : EEXIST);
        }
    } else if (sysio::stat(hostpaths::hostParent(to).c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
        sysio::close(input);
        return fail(ENOTDIR);
    }
    const std::string temporary = hostpaths::hostParent(to) + "/.~" + to.substr(to.rfind('/') + 1) + "." +
                                  std::to_string(::getpid()) + ".tmp";
    const bool copied = copyInto(input, source, temporary);
    int saved = errno;
    sysio::close(input);
    if (!copied) return fail(saved);
    const int placed = replace ? sysio::rename(temporary.c_str(), to.c_str())
                               : sysio::renameNoReplace(temporary.c_str(), to.c_str());
    if (placed != 0) {
        saved = errno;
        sysio::unlink(temporary.c_str());
        return fail(saved);
    }
    // A copy whose new name is not yet flushed to disk could be gone after a power failure:
    // that is the copy's failure (the copy then has its name, which the caller can see).
    if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    return 0;
}

int moveHostFile(const std::string& from, const std::string& to) {
    const bool across = hostpaths::hostParent(from) != hostpaths::hostParent(to);
    if (across) {
        if (sysio::link(from.c_str(), to.c_str()) == 0) {
            // Under both names now; the old one goes only once the new one is on disk.
            if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
            if (sysio::unlink(from.c_str()) != 0) return -1;
            return sysio::fsyncRemovalDir(from.c_str()) == 0 ? 0 : -1;
        }
        // A directory, or a file system without second names: one rename.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return -1;
    }
    if (sysio::renameNoReplace(from.c_str(), to.c_str()) != 0) return -1;
    if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    if (across && sysio::fsyncRemovalDir(from.c_str()) != 0) return -1;
    return 0;
}

int copyFile(const char* fromDosPath, const char* toDosPath, bool replace) {
    std::string from, to;
    if (fromDosPath == nullptr || toDosPath == nullptr || *fromDosPath == '\0' || *toDosPath == '\0' ||
        !hostpaths::resolve(fromDosPath, from) || !hostpaths::resolve(toDosPath, to))
        return fail(ENOENT);
    return copyHostFile(from, to, replace);
}

}  // namespace runtime
