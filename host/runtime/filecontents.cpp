// A directory's names and a file's whole contents, read and replaced in one step.
#include "host/runtime/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {
using detail::hostOf;

// Reads directories and files whole into the caller's containers, and replaces a file by way of a
// temporary one. A replacement runs as begin, any number of writes, then commit, which renames the
// temporary onto the target; until then the target is untouched. fd_ is not negative only while a
// replacement is under way, and a failed write or commit ends it, so later calls give EBADF until
// the next begin.
int listDirectory(const char* dosDirectory, std::vector<std::string>& names) {
    names.clear();
    std::string path;
    if (!hostOf(dosDirectory, path)) return -1;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -1;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    int saved = errno;
    ::closedir(dir);
    errno = saved;
    return saved == 0 ? 0 : -1;
}

// After a read error, contents keeps what arrived before it, so only a result of 0 means the whole
// file.
int readFile(const char* dosPath, std::string& contents) {
    contents.clear();
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    int fd = sysio::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[8192];
    for (;;) {
        ssize_t got = sysio::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int saved = errno;
            sysio::close(fd);
            errno = saved;
            return -1;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    sysio::close(fd);
    return 0;
}

FileReplacement::~FileReplacement() { abandon(); }

void FileReplacement::abandon() {
    if (fd_ < 0) return;
    // The cleanup calls may change errno; the caller must still see the error that led here.
    int saved = errno;
    sysio::close(fd_);  // the file goes: nothing of it is kept
    sysio::unlink(temporary_.c_str());
    fd_ = -1;
    errno = saved;
}

int FileReplacement::begin(const char* dosPath, const char* temporaryDosPath) {
    abandon();
    if (!hostOf(dosPath, path_) || !hostOf(temporaryDosPath, temporary_)) return -1;
    fd_ = sysio::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ < 0 ? -1 : 0;
}

int FileReplacement::write(const char* data, std::size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (sysio::writeAll(fd_, data, size)) return 0;
    abandon();
    return -1;
}

int FileReplacement::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (sysio::fsync(fd_) != 0) {
        abandon();
        return -1;
    }
    int fd = fd_;
    fd_ = -1;
    bool ok = sysio::close(fd) == 0 && sysio::rename(temporary_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        int saved = errno;
        sysio::unlink(temporary_.c_str());
        errno = saved;
        return -1;
    }
    // The rename is already done: -1 here means the new contents are in place but the name's flush
    // failed.
    return sysio::fsyncParentDir(path_.c_str()) == 0 ? 0 : -1;
}

}  // namespace runtime
