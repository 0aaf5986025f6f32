#pragma once
// Every file-system call of the run-time layer, the control-program calls and the table
// engine goes through here: it forwards to POSIX. The test builds count these calls and can
// make one of them fail (host/runtime/faultinjection.h); the shipped programs cannot.
#include <sys/types.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cstddef>

namespace sysio {

int open(const char* path, int flags, unsigned mode = 0666);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t write(int fd, const void* buffer, size_t count);
// write until all count bytes are written (each write counted as one call): false with errno
// set when one fails, EIO for a write that takes nothing.
bool writeAll(int fd, const void* buffer, size_t count);
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset);
// copy_file_range from the current offsets of both files (counted as a write).
ssize_t copyFileRange(int from, int to, size_t count);
int fsync(int fd);
int ftruncate(int fd, off_t length);
int close(int fd);
int rename(const char* from, const char* to);
// rename that fails with EEXIST, changing nothing, when the target name is taken, in one
// atomic step (so a name another process creates meanwhile is never replaced).
int renameNoReplace(const char* from, const char* to);
int unlink(const char* path);
// open, renameNoReplace and unlink of names in the open directory `directory`; `path` is the
// host path that the name stands for (for the test builds' trace).
int openAt(int directory, const char* name, const char* path, int flags, unsigned mode = 0666);
int renameNoReplaceAt(int directory, const char* from, const char* to, const char* path);
int unlinkAt(int directory, const char* name, const char* path);
int mkdir(const char* path, unsigned mode = 0777);
int rmdir(const char* path);
// A second name for a file (hard link); fails with EEXIST when the new name is taken.
int link(const char* from, const char* to);
// The same with the new name in the open directory `toDirectory`.
int linkAt(const char* from, int toDirectory, const char* toName);
// fsync of the directory that holds path, so that a rename or a new name in it is durable.
// Always made at once.
int fsyncParentDir(const char* path);
// fsync of the directory from which the name path was removed after the file's new name in
// another directory was flushed: only the removal is still to be made durable, and the order
// among such removals does not matter. While a batch of directory flushes is open the
// directory is only noted and 0 returned; else it is flushed at once.
int fsyncRemovalDir(const char* path);
// The same for the directory of a table's new name that only has to be on disk before the
// batch ends (a rewritten listing put in place, whose loss the journal's repair undoes).
int fsyncRenameDirHeld(const char* path);
// A batch of directory flushes: between begin and end every fsyncRemovalDir (and
// fsyncRenameDirHeld) notes its directory instead of flushing it, and end flushes each noted
// directory once, returning 0, or -1 with errno set when one of those flushes failed (the
// others are still done). No other flush is deferred. Batches do not nest.
void beginDirectoryFlushBatch();
int endDirectoryFlushBatch();
// True when the last batch's end flushed the directory of the name path (the one that
// fsyncParentDir(path) flushes), and that flush succeeded.
bool flushedByLastBatch(const char* path);
int fcntlLock(int fd, int command, struct flock* lock);
// F_SETLEASE with a lease type, or F_GETLEASE (type -1): as fcntl.
int fcntlLease(int fd, int command, int type = -1);
int fstat(int fd, struct stat* info);
int stat(const char* path, struct stat* info);

}  // namespace sysio
