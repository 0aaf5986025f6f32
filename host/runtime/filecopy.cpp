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

// Copies the rest of `input` into `output` through `kept`, which holds it all afterwards.
bool copyKeeping(int input, int output, ByteBuffer& kept) {
    kept.clear();
    struct stat info{};
    const size_t chunk = 1 << 20;
    if (sysio::fstat(input, &info) == 0 && info.st_size > 0) kept.reserve(static_cast<size_t>(info.st_size) + 1);
    for (;;) {
        const size_t from = kept.size();
        // Into the room reserved for the size found (one byte more tells that the end is
        // reached), and in chunks beyond it for a file that grows meanwhile.
        const size_t room = kept.capacity() - from;
        kept.resize(from + (room > 0 ? room : chunk));
        ssize_t got = sysio::read(input, &kept[from], kept.size() - from);
        while (got < 0 && errno == EINTR) got = sysio::read(input, &kept[from], kept.size() - from);
        kept.resize(from + static_cast<size_t>(got > 0 ? got : 0));
        if (got <= 0) return got == 0;
        if (!sysio::writeAll(output, kept.data() + from, static_cast<size_t>(got))) return false;
    }
}

// Copies the rest of `input` into `output`: within the kernel where the file systems allow it,
// through a buffer where they do not (or where a copy fails at once for a reason of its own).
bool copyContents(int input, int output) {
    for (;;) {
        const ssize_t got = sysio::copyFileRange(input, output, 1 << 30);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return true;
        if (got > 0) continue;
        const int error = errno;
        const bool nothingCopied = ::lseek(output, 0, SEEK_CUR) == 0;
        errno = error;
        if (nothingCopied && (error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)) break;
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = sysio::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!sysio::writeAll(output, buffer, static_cast<size_t>(got))) return false;
    }
}

// A new file at `path` for the copy. A file of that name is a leftover of an earlier process
// that had this one's number, so it goes; a name is never followed to another file.
int createCopy(const std::string& path, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = sysio::open(path.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && sysio::unlink(path.c_str()) == 0) fd = sysio::open(path.c_str(), flags, mode);
    return fd;
}

// The same in the open directory `directory`, for the name at the end of `path`.
int createCopyIn(int directory, const std::string& path, mode_t mode) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    const std::string name = path.substr(path.rfind('/') + 1);
    int fd = sysio::openAt(directory, name.c_str(), path.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST && sysio::unlinkAt(directory, name.c_str(), path.c_str()) == 0)
        fd = sysio::openAt(directory, name.c_str(), path.c_str(), flags, mode);
    return fd;
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string hiddenName(const std::string& hostPath, const char* extension) {
    return hostpaths::hostParent(hostPath) + "/.~" + hostPath.substr(hostPath.rfind('/') + 1) + "." +
           std::to_string(::getpid()) + "." + extension;
}

int writeCopy(int input, const std::string& to, const CopyOptions& options) {
    const std::string temporary = hiddenName(to, "tmp");
    const mode_t mode = options.attributes ? options.attributes->st_mode & 0777 : 0666;
    const bool inDirectory = options.directory >= 0;
    const int output = inDirectory ? createCopyIn(options.directory, temporary, mode) : createCopy(temporary, mode);
    if (output < 0) return -1;
    bool ok = options.kept ? copyKeeping(input, output, *options.kept) : copyContents(input, output);
    if (ok && options.attributes) {
        struct timespec times[2] = {options.attributes->st_atim, options.attributes->st_mtim};
        ok = ::futimens(output, times) == 0;
    }
    if (ok && options.durable) ok = sysio::fsync(output) == 0;
    int saved = errno;
    if (sysio::close(output) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && inDirectory) {
        ok = sysio::renameNoReplaceAt(options.directory, nameOf(temporary).c_str(), nameOf(to).c_str(),
                                      temporary.c_str()) == 0;
        if (!ok) saved = errno;
    } else if (ok) {
        ok = (options.replace ? sysio::rename(temporary.c_str(), to.c_str())
                              : sysio::renameNoReplace(temporary.c_str(), to.c_str())) == 0;
        if (!ok) saved = errno;
    }
    if (!ok) {
        if (inDirectory) sysio::unlinkAt(options.directory, nameOf(temporary).c_str(), temporary.c_str());
        else sysio::unlink(temporary.c_str());
        return fail(saved);
    }
    if (inDirectory) return 0;  // the directory's flush is the caller's
    // A copy whose new name is not yet flushed to disk could be gone after a power failure:
    // that is the copy's failure (the copy then has its name, which the caller can see).
    if (options.durable && sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    return 0;
}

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
    CopyOptions options;
    options.replace = replace;
    options.attributes = &source;
    const int copied = writeCopy(input, to, options);
    const int saved = errno;
    sysio::close(input);
    errno = saved;
    return copied;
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
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK) return -1;
        // A file system without second names (FAT): a complete copy, flushed with its name,
        // takes the new name first, and only then does the old name go.
        struct stat info;
        if (sysio::stat(from.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (copyHostFile(from, to, false) != 0) return -1;
            if (sysio::unlink(from.c_str()) != 0) return -1;
            return sysio::fsyncRemovalDir(from.c_str()) == 0 ? 0 : -1;
        }
        // A directory: one rename.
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
