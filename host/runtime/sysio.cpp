/*
 * Forwards file-system calls to POSIX, and most of them first ask the fault seam, through allow
 * for a path or allowFd for a descriptor, and return -1 without touching the system when it
 * refuses. pread, close, the fcntl calls and the stat calls skip the seam. On top of these plain
 * wrappers sit a full-write loop, renames that never replace an existing name, and directory
 * flushes. The flushes share one process-wide batch: beginDirectoryFlushBatch opens it,
 * fsyncRemovalDir adds directories to it, endDirectoryFlushBatch flushes them, and
 * flushedByLastBatch reads the outcome until the next begin.
 */
#include "host/runtime/sysio.h"

#include "host/runtime/internal/faultpoint.h"

#include <cerrno>
#include <cstdio>  // renameat2
#include <set>
#include <string>
#include <unistd.h>

namespace sysio {

// Each counted operation asks the fault seam first (a no-op in the shipped programs).
using namespace faultpoint;

// O_CLOEXEC is added whatever the caller passes, so a descriptor does not leak into a program
// started by exec.
int open(const char* path, int flags, unsigned mode) {
    if (!allow(kOpen, path)) return -1;
    return ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t read(int fd, void* buffer, size_t count) {
    if (!allowFd(kRead, fd)) return -1;
    return ::read(fd, buffer, count);
}
ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t write(int fd, const void* buffer, size_t count) {
    if (!allowFd(kWrite, fd)) return -1;
    return ::write(fd, buffer, count);
}
bool writeAll(int fd, const void* buffer, size_t count) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        // Goes through the counted write above, so a long buffer asks the seam once per pass. A
        // short write just moves on: if 4 of 10 bytes are taken, the next pass offers the
        // remaining 6. After a failure the bytes already taken stay in the file.
        const ssize_t put = write(fd, p, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so without this the caller would read a stale
            // value.
            if (put == 0) errno = EIO;
            return false;
        }
        p += put;
        count -= static_cast<size_t>(put);
    }
    return true;
}
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (!allowFd(kWrite, fd)) return -1;
    return ::pwrite(fd, buffer, count, offset);
}
// The null offsets make the kernel use and advance both files' own positions. The result may be
// less than count, so a caller that needs all the bytes has to loop.
ssize_t copyFileRange(int from, int to, size_t count) {
    if (!allowFd(kWrite, to)) return -1;
    return ::copy_file_range(from, nullptr, to, nullptr, count, 0);
}
int fsync(int fd) {
    if (!allowFd(kFlush, fd)) return -1;
    return ::fsync(fd);
}
int ftruncate(int fd, off_t length) {
    if (!allowFd(kWrite, fd)) return -1;
    return ::ftruncate(fd, length);
}
int close(int fd) { return ::close(fd); }
int rename(const char* from, const char* to) {
    if (!allow(kRename, from)) return -1;
    return ::rename(from, to);
}
int renameNoReplace(const char* from, const char* to) {
    if (!allow(kRename, from)) return -1;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean that the flag is unsupported; any other, such as EEXIST for a
    // taken name, is the final answer. In the fallback the file has both names between link and
    // unlink.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace flag: a hard link claims the name atomically.
    if (::link(from, to) != 0) return -1;
    return ::unlink(from);
}
// The seam is asked with the full host path, while the system call uses only the name relative to
// the open directory.
int openAt(int directory, const char* name, const char* path, int flags, unsigned mode) {
    if (!allow(kOpen, path)) return -1;
    return ::openat(directory, name, flags | O_CLOEXEC, mode);
}
int renameNoReplaceAt(int directory, const char* from, const char* to, const char* path) {
    if (!allow(kRename, path)) return -1;
    if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::linkat(directory, from, directory, to, 0) != 0) return -1;
    return ::unlinkat(directory, from, 0);
}
int unlinkAt(int directory, const char* name, const char* path) {
    if (!allow(kRemove, path)) return -1;
    return ::unlinkat(directory, name, 0);
}
// Counted as a rename, like the other calls that give a file a new name.
int link(const char* from, const char* to) {
    if (!allow(kRename, from)) return -1;
    return ::link(from, to);
}
int linkAt(const char* from, int toDirectory, const char* toName) {
    if (!allow(kRename, from)) return -1;
    return ::linkat(AT_FDCWD, from, toDirectory, toName, 0);
}
int unlink(const char* path) {
    if (!allow(kRemove, path)) return -1;
    return ::unlink(path);
}
int mkdir(const char* path, unsigned mode) {
    if (!allow(kMkdir, path)) return -1;
    return ::mkdir(path, mode);
}
int rmdir(const char* path) {
    if (!allow(kRemove, path)) return -1;
    return ::rmdir(path);
}
namespace {

// The directories noted by an open batch of directory flushes.
struct FlushBatch {
    bool open = false;
    std::set<std::string> directories;
    std::set<std::string> flushed;  // by the last end, successfully
};
// Built on first use, so a call made during static initialization finds it ready.
FlushBatch& batch() {
    static FlushBatch b;
    return b;
}

// Counts as a single flush: the open and close here bypass the counted wrappers.
int flushDirectory(const std::string& dir) {
    if (!allow(kFlush, dir.c_str())) return -1;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int result = ::fsync(fd);
    // close may overwrite errno, so the value left by fsync is kept across it.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

// Works on the text alone: "a/b/c" gives "a/b", "name" gives "." and "/name" gives "/", where
// erasing from the slash would leave an empty path.
std::string parentOf(const char* path) {
    std::string dir(path);
    std::string::size_type slash = dir.find_last_of('/');
    if (slash == std::string::npos) dir = ".";
    else if (slash == 0) dir = "/";
    else dir.erase(slash);
    return dir;
}

}  // namespace

int fsyncParentDir(const char* path) { return flushDirectory(parentOf(path)); }
int fsyncRemovalDir(const char* path) {
    std::string dir = parentOf(path);
    if (batch().open) {
        // The set keeps one entry per directory, so many removals in one directory cost a single
        // flush. The 0 returned here only means noted; a failed flush shows up at the end of the
        // batch.
        batch().directories.insert(dir);
        return 0;
    }
    return flushDirectory(dir);
}
int fsyncRenameDirHeld(const char* path) { return fsyncRemovalDir(path); }
void beginDirectoryFlushBatch() {
    batch().open = true;
    batch().directories.clear();
    batch().flushed.clear();
}
// A failing directory does not stop the loop. The first failure's errno is kept aside, since later
// flushes can change it, and is put back before returning.
int endDirectoryFlushBatch() {
    FlushBatch& b = batch();
    b.open = false;
    int result = 0;
    int saved = 0;
    for (const std::string& dir : b.directories) {
        if (flushDirectory(dir) == 0) {
            b.flushed.insert(dir);
        } else if (result == 0) {
            result = -1;
            saved = errno;
        }
    }
    // Failed directories are dropped too, so a later end does not retry them; only flushed tells
    // which ones succeeded.
    b.directories.clear();
    if (result != 0) errno = saved;
    return result;
}
// Directories are matched as text, so the path must be spelled as it was when noted: "./a/x" does
// not match a noted "a".
bool flushedByLastBatch(const char* path) { return batch().flushed.count(parentOf(path)) != 0; }
int fcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
// A negative type means a command without a third argument, as F_GETLEASE is.
int fcntlLease(int fd, int command, int type) { return type < 0 ? ::fcntl(fd, command) : ::fcntl(fd, command, type); }
int fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int stat(const char* path, struct stat* info) { return ::stat(path, info); }

}  // namespace sysio
