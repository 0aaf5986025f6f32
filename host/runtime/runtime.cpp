/*
 * Carries out file operations on DOS paths: existence and permission tests, identity and stamps,
 * renames, removals, and the directory flushes that make changes durable. Calls that need the
 * file's stat get it with the path from statOf; those that need only the path use hostOf and go on
 * to sysio or the system. A failure comes back as -1 or false with its reason in errno, so cleanup
 * added on such a way out must preserve errno. The flush batch is begun and ended by sysio calls
 * without a handle; the object here holds only whether it is still open.
 */
#include "host/runtime/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/paths/dospath.h"
#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {
using detail::fail;
using detail::hostOf;
using detail::readOnlyFile;
using detail::statOf;

int remove(const char* dosPath) {
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return -1;
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    // On POSIX systems unlink asks for write permission on the directory, not on the file, so
    // without this test a read-only file would be removed.
    if (readOnlyFile(info)) return fail(EACCES);
    return sysio::unlink(path.c_str()) == 0 ? 0 : -1;
}

namespace {

// The caller chooses how the new name's directory is flushed; everything else is common to both
// renames. A flush that fails gives -1 although the rename has already taken place, so -1 does not
// prove that the old name is still there.
int renameFlushing(const char* fromDosPath, const char* toDosPath, int (*flushDirectoryOf)(const char*)) {
    std::string from, to;
    if (!hostOf(fromDosPath, from) || !hostOf(toDosPath, to)) return -1;
    struct stat source, target;
    if (sysio::stat(from.c_str(), &source) != 0) return -1;
    if (sysio::stat(to.c_str(), &target) == 0) {
        // Both paths resolve to one host path, as when "notes.txt" is renamed to "NOTES.TXT" and
        // the disk holds notes.txt. The read-only test is not applied here, because no other file
        // is replaced.
        if (from == to) {
            // The same name in another letter case: only the spelling changes.
            std::string spelled = hostpaths::respelled(to, toDosPath);
            // The entry already has the wanted spelling, so there is nothing to rename or flush.
            if (spelled == from) return 0;
            to = spelled;
        } else if (readOnlyFile(target)) {
            return fail(EACCES);
        }
    }
    if (sysio::rename(from.c_str(), to.c_str()) != 0) return -1;
    // The new name is flushed before the directory that lost the old one. In the other order a
    // crash between the two could leave the removal on disk without the new name.
    if (flushDirectoryOf(to.c_str()) != 0) return -1;
    if (hostpaths::hostParent(from) != hostpaths::hostParent(to) && sysio::fsyncParentDir(from.c_str()) != 0)
        return -1;
    return 0;
}

}  // namespace

int rename(const char* fromDosPath, const char* toDosPath) {
    return renameFlushing(fromDosPath, toDosPath, sysio::fsyncParentDir);
}

// Only the flush of the new name's directory can be held. When the file leaves another directory,
// that one is still flushed at once.
int renameFlushHeld(const char* fromDosPath, const char* toDosPath) {
    return renameFlushing(fromDosPath, toDosPath, sysio::fsyncRenameDirHeld);
}

bool exists(const char* dosPath) {
    std::string path;
    struct stat info;
    return statOf(dosPath, path, info) == 0;
}

bool isRegularFile(const char* dosPath) {
    std::string path;
    struct stat info;
    return statOf(dosPath, path, info) == 0 && S_ISREG(info.st_mode);
}

bool isReadOnly(const char* dosPath) {
    std::string path;
    struct stat info;
    return statOf(dosPath, path, info) == 0 && readOnlyFile(info);
}

bool canRead(const char* dosPath) {
    std::string path;
    // A test of the permissions only.
    return hostOf(dosPath, path) && ::access(path.c_str(), R_OK) == 0;
}

bool canChangeDirectoryOf(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return false;
    // A test of the permissions only; it changes nothing on disk.
    return ::access(hostpaths::hostParent(path).c_str(), W_OK | X_OK) == 0;
}

// A path that cannot be resolved or has no file returns the defaults, all false. For a read-only
// file directoryWritable also stays false, which means "not asked" and not "refused".
Replaceable replaceable(const char* dosPath) {
    Replaceable file;
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return file;
    file.exists = true;
    file.readOnly = readOnlyFile(info);
    // A test of the permissions only; it changes nothing on disk.
    if (!file.readOnly) file.directoryWritable = ::access(hostpaths::hostParent(path).c_str(), W_OK | X_OK) == 0;
    return file;
}

int fileIdentity(const char* dosPath, FileIdentity& identity) {
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return -1;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    return 0;
}

// Two missing files are not the same file: both identities must be had before they are compared.
bool sameFile(const char* dosPathA, const char* dosPathB) {
    FileIdentity a, b;
    return fileIdentity(dosPathA, a) == 0 && fileIdentity(dosPathB, b) == 0 && a == b;
}

// The target is not looked up beforehand, since another process could take the name between the
// look and the rename; the one sysio call decides. As in renameFlushing, a failed flush returns -1
// with the rename already done.
int renameNoReplace(const char* fromDosPath, const char* toDosPath) {
    std::string from, to;
    if (!hostOf(fromDosPath, from) || !hostOf(toDosPath, to)) return -1;
    if (sysio::renameNoReplace(from.c_str(), to.c_str()) != 0) return -1;
    if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    if (hostpaths::hostParent(from) != hostpaths::hostParent(to) && sysio::fsyncParentDir(from.c_str()) != 0)
        return -1;
    return 0;
}

int renameNoReplaceUnflushed(const char* fromDosPath, const char* toDosPath) {
    std::string from, to;
    if (!hostOf(fromDosPath, from) || !hostOf(toDosPath, to)) return -1;
    return sysio::renameNoReplace(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

DirectoryFlushBatch::DirectoryFlushBatch() { sysio::beginDirectoryFlushBatch(); }

DirectoryFlushBatch::~DirectoryFlushBatch() {
    // A batch given up on the way out of a failed step still flushes what it noted; its
    // failure is not reported, since the step's own error is already on its way.
    if (open_) (void)sysio::endDirectoryFlushBatch();
}

int DirectoryFlushBatch::flush() {
    // Cleared before the batch ends, whatever the result, so that the destructor does not end it a
    // second time.
    open_ = false;
    return sysio::endDirectoryFlushBatch();
}

bool DirectoryFlushBatch::flushed(const char* dosDirectory) const {
    std::string path;
    if (open_ || !hostOf(dosDirectory, path)) return false;
    // Named as flushDirectory names it to the flush.
    return sysio::flushedByLastBatch((path + "/.").c_str());
}

int flushDirectory(const char* dosDirectory) {
    std::string path;
    if (!hostOf(dosDirectory, path)) return -1;
    // The directory of a name inside it is the directory itself.
    return sysio::fsyncParentDir((path + "/.").c_str()) == 0 ? 0 : -1;
}

int fileStamp(const char* dosPath, FileStamp& stamp) {
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return -1;
    stamp.identity.device = static_cast<unsigned long long>(info.st_dev);
    stamp.identity.inode = static_cast<unsigned long long>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. NewNamesFirst::link
    // builds its stamp by the same formula and compares it with this one, so the two must change
    // together.
    stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.regular = S_ISREG(info.st_mode);
    return 0;
}

// Takes a host path and so skips the DOS lookup. The status change time is given apart from the
// stamp, whose comparison does not include it.
int hostFileStamp(const char* hostPath, FileStamp& stamp, long long& changed) {
    struct stat info;
    if (sysio::stat(hostPath, &info) != 0) return -1;
    stamp.identity.device = static_cast<unsigned long long>(info.st_dev);
    stamp.identity.inode = static_cast<unsigned long long>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.regular = S_ISREG(info.st_mode);
    changed = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
    return 0;
}

int removeDurably(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // present and is removed. A missing entry returns 0 without a flush.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : -1;
    if (sysio::unlink(path.c_str()) != 0) return -1;
    return sysio::fsyncParentDir(path.c_str()) == 0 ? 0 : -1;
}

int makeDirectory(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    struct stat info;
    if (sysio::stat(path.c_str(), &info) == 0) return fail(EEXIST);
    // The mode 0777 is narrowed by the process's umask: with 022 the directory gets 0755.
    return sysio::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

int removeDirectory(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    return sysio::rmdir(path.c_str()) == 0 ? 0 : -1;
}

int lastError() { return errno; }
void setLastError(int error) { errno = error; }
// The text belongs to the C library and a later strerror call may overwrite it; copy it if it must
// last.
const char* errorText(int error) { return std::strerror(error); }
const char* lastErrorText() { return std::strerror(errno); }

}  // namespace runtime
