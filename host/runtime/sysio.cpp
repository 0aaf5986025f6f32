/*
 * Wraps the system calls for files so that chosen kinds of operation can be counted, traced and
 * made to fail at a given number. A wrapper that takes part asks allow first and makes the real
 * call only when that returns true. The settings come from the environment at first use and can be
 * changed later with armFault and disarmFault. A second piece of state, the flush batch, collects
 * directories passed to fsyncParentDir until endDirectoryFlushBatch flushes them. Both belong to
 * the whole process.
 */
#include "host/runtime/sysio.h"

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace sysio {
namespace {

// The values index kindNames and FaultState::counted, so all three must keep the same order;
// kKinds is their size and stays last.
enum Kind { kOpen, kWrite, kFlush, kRename, kRemove, kMkdir, kRead, kKinds };
const char* const kindNames[kKinds] = {"open", "write", "flush", "rename", "remove", "mkdir", "read"};

struct FaultState {
    bool loaded = false;
    long count = 0;        // counted operations so far
    long faultAt = 0;      // absolute number of the faulty operation, 0 = none
    FaultMode mode = FaultMode::fail;
    // Reads are counted only when VARREL_FAULT_ONLY names them: the tests that fault every
    // operation of a pass in turn are about what a pass writes.
    bool counted[kKinds] = {true, true, true, true, true, true, false};
    std::string trace;
};

// The environment is read once, at the first operation or query; changes to the variables after
// that have no effect.
FaultState& state() {
    static FaultState s;
    if (!s.loaded) {
        s.loaded = true;
        if (const char* at = std::getenv("VARREL_FAULT_AT")) s.faultAt = std::atol(at);
        // An unknown mode text counts as plain failure.
        if (const char* mode = std::getenv("VARREL_FAULT_MODE"))
            s.mode = std::strcmp(mode, "exit") == 0      ? FaultMode::exit
                     : std::strcmp(mode, "nospace") == 0 ? FaultMode::noSpace
                                                         : FaultMode::fail;
        if (const char* only = std::getenv("VARREL_FAULT_ONLY")) {
            // Commas around the list and around each name make whole names match: "write,flush"
            // becomes ",write,flush,", which contains ",write,". The list replaces the defaults,
            // so a kind it does not name is no longer counted. A space after a comma would prevent
            // the match.
            std::string list = std::string(",") + only + ",";
            for (int k = 0; k < kKinds; ++k)
                s.counted[k] = list.find(std::string(",") + kindNames[k] + ",") != std::string::npos;
        }
        if (const char* trace = std::getenv("VARREL_FAULT_TRACE")) s.trace = trace;
    }
    return s;
}

// Counts one operation; returns false when it must fail (errno is then EIO or ENOSPC).
bool allow(Kind kind, const char* what) {
    FaultState& s = state();
    // Operations of other kinds do not advance the count, so fault numbers refer to the chosen
    // kinds only.
    if (!s.counted[kind]) return true;
    long n = ++s.count;
    if (!s.trace.empty()) {
        // Opened and closed for each line, so the trace is complete up to the fault even when the
        // process ends there.
        if (FILE* f = std::fopen(s.trace.c_str(), "a")) {
            std::fprintf(f, "%ld %s %s\n", n, kindNames[kind], what ? what : "");
            std::fclose(f);
        }
    }
    // The fault strikes once: with faultAt 3, operations 1 and 2 run, the third fails and the
    // fourth runs again.
    if (s.faultAt == 0 || n != s.faultAt) return true;
    // _exit runs no destructors and flushes no streams, so the process stops as in a crash, before
    // the operation is made.
    if (s.mode == FaultMode::exit) ::_exit(faultExitCode);
    errno = s.mode == FaultMode::noSpace ? ENOSPC : EIO;
    return false;
}

std::string fdName(int fd) { return "fd " + std::to_string(fd); }

// The path of an open file, for the trace of a read.
std::string fdPath(int fd) {
    // The link is read only when a trace is wanted, which spares ordinary reads the extra system
    // call.
    if (state().trace.empty()) return fdName(fd);
    char target[4096];
    ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : fdName(fd);
}

}  // namespace

int open(const char* path, int flags, unsigned mode) {
    if (!allow(kOpen, path)) return -1;
    return ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t read(int fd, void* buffer, size_t count) {
    // The kind is tested before allow so that the path is not worked out for reads that are not
    // counted.
    if (state().counted[kRead] && !allow(kRead, fdPath(fd).c_str())) return -1;
    return ::read(fd, buffer, count);
}
ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t write(int fd, const void* buffer, size_t count) {
    if (!allow(kWrite, fdName(fd).c_str())) return -1;
    return ::write(fd, buffer, count);
}
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (!allow(kWrite, fdName(fd).c_str())) return -1;
    return ::pwrite(fd, buffer, count, offset);
}
// The null offsets make the call use and advance the file positions of both descriptors. It counts
// as a write to the target.
ssize_t copyFileRange(int from, int to, size_t count) {
    if (!allow(kWrite, fdName(to).c_str())) return -1;
    return ::copy_file_range(from, nullptr, to, nullptr, count, 0);
}
int fsync(int fd) {
    if (!allow(kFlush, fdName(fd).c_str())) return -1;
    return ::fsync(fd);
}
int ftruncate(int fd, off_t length) {
    if (!allow(kWrite, fdName(fd).c_str())) return -1;
    return ::ftruncate(fd, length);
}
// Not counted, so a simulated failure never leaves a descriptor open.
int close(int fd) { return ::close(fd); }
int rename(const char* from, const char* to) {
    if (!allow(kRename, from)) return -1;
    return ::rename(from, to);
}
int renameNoReplace(const char* from, const char* to) {
    if (!allow(kRename, from)) return -1;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // Only these two numbers mean that the flag is not supported; any other, such as EEXIST, is
    // the final answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace flag: a hard link claims the name atomically.
    if (::link(from, to) != 0) return -1;
    // Until this call the file has both names.
    return ::unlink(from);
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
};
FlushBatch& batch() {
    static FlushBatch b;
    return b;
}

// Counts as one flush; the open it needs goes straight to the system and is not counted as a
// separate operation.
int flushDirectory(const std::string& dir) {
    if (!allow(kFlush, dir.c_str())) return -1;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int result = ::fsync(fd);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

}  // namespace

// Cuts the path at its last slash: "/srv/a.txt" gives "/srv", "/a" gives "/", and "a" gives the
// current directory. Within a batch 0 means only that the directory was noted; a failure to flush
// it shows when the batch ends.
int fsyncParentDir(const char* path) {
    std::string dir(path);
    std::string::size_type slash = dir.find_last_of('/');
    if (slash == std::string::npos) dir = ".";
    else if (slash == 0) dir = "/";
    else dir.erase(slash);
    if (batch().open) {
        batch().directories.insert(dir);
        return 0;
    }
    return flushDirectory(dir);
}
void beginDirectoryFlushBatch() {
    batch().open = true;
    batch().directories.clear();
}
int endDirectoryFlushBatch() {
    FlushBatch& b = batch();
    // Closed before the flushes, so that the batch is over even when one of them fails.
    b.open = false;
    int result = 0;
    int saved = 0;
    for (const std::string& dir : b.directories) {
        // A failure does not stop the loop: the remaining directories are still flushed, and the
        // first error is the one reported.
        if (flushDirectory(dir) != 0 && result == 0) {
            result = -1;
            saved = errno;
        }
    }
    b.directories.clear();
    if (result != 0) errno = saved;
    return result;
}
int fcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int fstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int stat(const char* path, struct stat* info) { return ::stat(path, info); }

long operationCount() { return state().count; }
// Counts from now: with 40 operations done, n = 3 makes the 43rd fail. Zero or a negative n arms
// nothing.
void armFault(long n, FaultMode mode) {
    FaultState& s = state();
    s.faultAt = n > 0 ? s.count + n : 0;
    s.mode = mode;
}
// Only the fault is taken away; counting and tracing go on.
void disarmFault() { state().faultAt = 0; }

}  // namespace sysio
