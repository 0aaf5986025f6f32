#pragma once
// Every file-system call of the run-time layer, the control-program calls and the table
// engine goes through here. Besides forwarding to POSIX, this is the one seam where a test
// makes the Nth file operation fail or ends the process at once, to prove that no crash
// point loses a table or a file.
//
// Counted operations: open, write (write, pwrite, ftruncate, copyFileRange), flush (fsync, fsyncParentDir),
// rename, remove (unlink, rmdir), mkdir; read (of a stream or a copy, not pread) only when
// VARREL_FAULT_ONLY names it. Stats, locks and closes are not counted.
//
// A fault is armed either in code (armFault) or, for child processes, by the environment:
//   VARREL_FAULT_AT=N        the Nth counted operation (1-based) is the faulty one
//   VARREL_FAULT_MODE=fail   it fails with EIO and does nothing (the default)
//   VARREL_FAULT_MODE=nospace  it fails with ENOSPC (a full disk) and does nothing
//   VARREL_FAULT_MODE=exit   the process ends at once with _exit(VARREL_FAULT_EXIT_CODE)
//   VARREL_FAULT_ONLY=ops    optional comma list of kinds to count (open,write,flush,rename,remove,mkdir,read)
// VARREL_FAULT_TRACE=path appends one line per counted operation (its number, kind, path) to path.
#include <sys/types.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cstddef>

namespace sysio {

enum class FaultMode { fail, noSpace, exit };
constexpr int faultExitCode = 86;

int open(const char* path, int flags, unsigned mode = 0666);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t write(int fd, const void* buffer, size_t count);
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
int mkdir(const char* path, unsigned mode = 0777);
int rmdir(const char* path);
// fsync of the directory that holds path, so that a rename or a new name in it is durable.
// While a batch of directory flushes is open, the directory is only noted and 0 returned.
int fsyncParentDir(const char* path);
// A batch of directory flushes: between begin and end every fsyncParentDir notes its
// directory instead of flushing it, and end flushes each noted directory once, returning 0,
// or -1 with errno set when one of those flushes failed (the others are still done). For a
// run of renames whose order among themselves needs no flush, only their durability before
// the step after the run. Batches do not nest.
void beginDirectoryFlushBatch();
int endDirectoryFlushBatch();
int fcntlLock(int fd, int command, struct flock* lock);
int fstat(int fd, struct stat* info);
int stat(const char* path, struct stat* info);

// Counted operations so far in this process.
long operationCount();
// Arm a fault for the Nth counted operation from now on (1 = the next one); 0 disarms.
void armFault(long n, FaultMode mode = FaultMode::fail);
void disarmFault();

}  // namespace sysio
