#include "host/runtime/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "host/paths/dospath.h"
#include "host/rwkit/ascii.h"
#include "host/runtime/sysio.h"

namespace runtime {
namespace {

// The host path of a DOS path; false with errno set (ENOENT) when it has none.
bool hostOf(const char* dosPath, std::string& hostPath) {
    if (dosPath == nullptr || *dosPath == '\0') {
        errno = ENOENT;
        return false;
    }
    if (!hostpaths::resolve(dosPath, hostPath)) {
        if (errno == 0) errno = ENOENT;
        return false;
    }
    return true;
}

// The same with the stat of the host path: 0, or -1 with errno set when the path has no
// host path or nothing is there. The walk's own stat of the path serves when it has one.
int statOf(const char* dosPath, std::string& hostPath, struct stat& info) {
    if (dosPath == nullptr || *dosPath == '\0') {
        errno = ENOENT;
        return -1;
    }
    hostpaths::PathStat state;
    if (!hostpaths::resolve(dosPath, hostPath, state)) {
        if (errno == 0) errno = ENOENT;
        return -1;
    }
    if (!state.known) return sysio::stat(hostPath.c_str(), &info);
    if (!state.exists) {
        errno = ENOENT;
        return -1;
    }
    info = state.info;
    return 0;
}

bool readOnlyFile(const struct stat& info) { return !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

int remove(const char* dosPath) {
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return -1;
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    if (readOnlyFile(info)) return fail(EACCES);
    return sysio::unlink(path.c_str()) == 0 ? 0 : -1;
}

int rename(const char* fromDosPath, const char* toDosPath) {
    std::string from, to;
    if (!hostOf(fromDosPath, from) || !hostOf(toDosPath, to)) return -1;
    struct stat source, target;
    if (sysio::stat(from.c_str(), &source) != 0) return -1;
    if (sysio::stat(to.c_str(), &target) == 0) {
        if (from == to) {
            // The same name in another letter case: only the spelling changes.
            std::string spelled = hostpaths::respelled(to, toDosPath);
            if (spelled == from) return 0;
            to = spelled;
        } else if (readOnlyFile(target)) {
            return fail(EACCES);
        }
    }
    if (sysio::rename(from.c_str(), to.c_str()) != 0) return -1;
    if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    if (hostpaths::hostParent(from) != hostpaths::hostParent(to) && sysio::fsyncParentDir(from.c_str()) != 0)
        return -1;
    return 0;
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

int fileIdentity(const char* dosPath, FileIdentity& identity) {
    std::string path;
    struct stat info;
    if (statOf(dosPath, path, info) != 0) return -1;
    identity.device = static_cast<unsigned long long>(info.st_dev);
    identity.inode = static_cast<unsigned long long>(info.st_ino);
    return 0;
}

bool sameFile(const char* dosPathA, const char* dosPathB) {
    FileIdentity a, b;
    return fileIdentity(dosPathA, a) == 0 && fileIdentity(dosPathB, b) == 0 && a == b;
}

std::string canonicalDirectory(const char* dosPath) {
    std::string text = dosPath;
    for (char& c : text) c = upperAscii(c);
    char drive;
    size_t start = 0;
    if (text.size() >= 2 && text[1] == ':') {
        drive = text[0];
        start = 2;
    } else {
        drive = hostpaths::currentDrive();
    }
    bool absolute = start < text.size() && (text[start] == '\\' || text[start] == '/');
    if (!absolute) {
        // A relative path starts at the drive's current directory (its root when it has none).
        std::string base = hostpaths::currentDirectory(drive);
        for (char& c : base) c = upperAscii(c);
        text = base + "\\" + text.substr(start);
        start = 0;
    }
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = start; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : '\\';
        if (c == '\\' || c == '/') {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    std::string result(1, drive);
    result += ":\\";
    for (const std::string& p : parts) result += p + "\\";
    return result;
}

bool sameDirectory(const char* dosPathA, const char* dosPathB) {
    return canonicalDirectory(dosPathA) == canonicalDirectory(dosPathB) || sameFile(dosPathA, dosPathB);
}

int renameNoReplace(const char* fromDosPath, const char* toDosPath) {
    std::string from, to;
    if (!hostOf(fromDosPath, from) || !hostOf(toDosPath, to)) return -1;
    if (sysio::renameNoReplace(from.c_str(), to.c_str()) != 0) return -1;
    if (sysio::fsyncParentDir(to.c_str()) != 0) return -1;
    if (hostpaths::hostParent(from) != hostpaths::hostParent(to) && sysio::fsyncParentDir(from.c_str()) != 0)
        return -1;
    return 0;
}

DirectoryFlushBatch::DirectoryFlushBatch() { sysio::beginDirectoryFlushBatch(); }

DirectoryFlushBatch::~DirectoryFlushBatch() {
    // A batch given up on the way out of a failed step still flushes what it noted; its
    // failure is not reported, since the step's own error is already on its way.
    if (open_) (void)sysio::endDirectoryFlushBatch();
}

int DirectoryFlushBatch::flush() {
    open_ = false;
    return sysio::endDirectoryFlushBatch();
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
    stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.regular = S_ISREG(info.st_mode);
    return 0;
}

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

int listDirectory(const char* dosDirectory, std::vector<std::string>& names) {
    names.clear();
    std::string path;
    if (!hostOf(dosDirectory, path)) return -1;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return -1;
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

int replaceFile(const char* dosPath, const char* temporaryDosPath, const std::string& contents) {
    std::string path, temporary;
    if (!hostOf(dosPath, path) || !hostOf(temporaryDosPath, temporary)) return -1;
    int fd = sysio::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    bool ok = true;
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (ok && left > 0) {
        ssize_t written = sysio::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (ok && sysio::fsync(fd) != 0) ok = false;
    int saved = errno;
    if (sysio::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && sysio::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        sysio::unlink(temporary.c_str());
        errno = saved;
        return -1;
    }
    return sysio::fsyncParentDir(path.c_str()) == 0 ? 0 : -1;
}

int removeDurably(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : -1;
    if (sysio::unlink(path.c_str()) != 0) return -1;
    return sysio::fsyncParentDir(path.c_str()) == 0 ? 0 : -1;
}

bool lockedByOther(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    bool locked = sysio::fcntlLock(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

ExclusiveLock::~ExclusiveLock() { release(); }

int ExclusiveLock::acquire(const char* dosPath, bool wait) {
    release();
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    int fd = sysio::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    for (;;) {
        if (sysio::fcntlLock(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) break;
        if (errno == EINTR) continue;
        int saved = errno;
        sysio::close(fd);
        if (!wait && (saved == EAGAIN || saved == EACCES)) return 1;
        errno = saved;
        return -1;
    }
    fd_ = fd;
    return 0;
}

void ExclusiveLock::release() {
    if (fd_ < 0) return;
    // Closing the descriptor ends its open file description and with it the lock.
    sysio::close(fd_);
    fd_ = -1;
}

int makeDirectory(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    struct stat info;
    if (sysio::stat(path.c_str(), &info) == 0) return fail(EEXIST);
    return sysio::mkdir(path.c_str(), 0777) == 0 ? 0 : -1;
}

int removeDirectory(const char* dosPath) {
    std::string path;
    if (!hostOf(dosPath, path)) return -1;
    return sysio::rmdir(path.c_str()) == 0 ? 0 : -1;
}

int lastError() { return errno; }
void setLastError(int error) { errno = error; }
const char* errorText(int error) { return std::strerror(error); }
const char* lastErrorText() { return std::strerror(errno); }

char currentDrive() { return hostpaths::currentDrive(); }

std::string currentDirectory() {
    char drive = hostpaths::currentDrive();
    return std::string(1, drive) + ":\\" + hostpaths::currentDirectory(drive);
}

int changeDrive(char drive) { return hostpaths::setCurrentDrive(drive) ? 0 : fail(ENOENT); }

int changeDirectory(const char* dosPath) {
    if (dosPath == nullptr || *dosPath == '\0') return fail(ENOENT);
    return hostpaths::setCurrentDirectory(dosPath) ? 0 : -1;
}

std::string programPath() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string host = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string("vrel");
    std::string dos;
    if (hostpaths::toDosPath(host, dos)) return dos;
    std::string directory = currentDirectory();
    if (directory.back() != '\\') directory += '\\';
    return directory + host.substr(host.rfind('/') + 1);
}

// ---- file streams ---------------------------------------------------------------------

FileStreamBuffer::FileStreamBuffer(int fd, bool textInput) : fd_(fd), text_(textInput) {
    setg(in_, in_, in_);
    setp(out_, out_ + sizeof out_);
}

FileStreamBuffer::~FileStreamBuffer() { close(); }

bool FileStreamBuffer::flushOut() {
    const char* data = pbase();
    std::ptrdiff_t length = pptr() - pbase();
    while (length > 0 && !failed_) {
        ssize_t written = sysio::write(fd_, data, static_cast<std::size_t>(length));
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            if (error_ == 0) error_ = errno;
            break;
        }
        data += written;
        length -= written;
    }
    setp(out_, out_ + sizeof out_);
    return !failed_;
}

FileStreamBuffer::int_type FileStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    char raw[sizeof in_];
    ssize_t got;
    do {
        got = sysio::read(fd_, raw, sizeof raw - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        failed_ = true;
        if (error_ == 0) error_ = errno;
    }
    std::size_t stored = 0;
    if (got <= 0) {
        if (!pendingReturn_) return traits_type::eof();
        pendingReturn_ = false;
        in_[stored++] = '\r';  // a lone carriage return at the end of the file
    } else if (!text_) {
        std::memcpy(in_, raw, static_cast<std::size_t>(got));
        stored = static_cast<std::size_t>(got);
    } else {
        for (ssize_t i = 0; i < got; ++i) {
            if (pendingReturn_) {
                pendingReturn_ = false;
                if (raw[i] != '\n') in_[stored++] = '\r';
            }
            if (raw[i] == '\r')
                pendingReturn_ = true;
            else
                in_[stored++] = raw[i];
        }
        if (stored == 0) return underflow();  // only a carriage return arrived
    }
    setg(in_, in_, in_ + stored);
    return traits_type::to_int_type(*gptr());
}

FileStreamBuffer::int_type FileStreamBuffer::overflow(int_type c) {
    if (fd_ < 0 || !flushOut()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FileStreamBuffer::sync() {
    if (fd_ < 0) return 0;
    return flushOut() ? 0 : -1;
}

bool FileStreamBuffer::close() {
    if (fd_ < 0) return !failed_;
    int saved = 0;
    if (!flushOut()) saved = errno;
    if (sysio::close(fd_) != 0 && saved == 0) {
        failed_ = true;
        saved = errno;
    }
    fd_ = -1;
    setg(in_, in_, in_);
    if (failed_) errno = saved != 0 ? saved : EIO;
    return !failed_;
}

namespace {

std::unique_ptr<FileStreamBuffer> openBuffer(const std::string& dosPath, int flags, bool textInput) {
    std::string path;
    if (!hostOf(dosPath.c_str(), path)) return nullptr;
    int fd = sysio::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    if ((flags & O_ACCMODE) == O_RDONLY) {
        struct stat info;
        if (sysio::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            sysio::close(fd);
            errno = EISDIR;
            return nullptr;
        }
    }
    return std::make_unique<FileStreamBuffer>(fd, textInput);
}

}  // namespace

InputFile::InputFile(const std::string& dosPath, bool textMode)
    : std::istream(nullptr), buffer_(openBuffer(dosPath, O_RDONLY, textMode)) {
    if (buffer_ != nullptr) {
        rdbuf(buffer_.get());
    } else {
        error_ = errno;
        setstate(std::ios::failbit);
    }
}

InputFile::~InputFile() { close(); }

int InputFile::error() const { return buffer_ != nullptr ? buffer_->error() : error_; }

void InputFile::close() {
    if (buffer_ == nullptr) return;
    buffer_->close();
    error_ = buffer_->error();
    rdbuf(nullptr);
    buffer_.reset();
    setstate(std::ios::failbit);
}

OutputFile::OutputFile(const std::string& dosPath, Mode mode)
    : std::ostream(nullptr),
      buffer_(openBuffer(dosPath, O_WRONLY | O_CREAT | (mode == append ? O_APPEND : O_TRUNC), false)) {
    if (buffer_ != nullptr) rdbuf(buffer_.get());
    else setstate(std::ios::failbit);
}

OutputFile::~OutputFile() { close(); }

bool OutputFile::close() {
    if (buffer_ == nullptr) return false;
    int saved = errno;
    bool written = buffer_->close();
    bool ok = written && !bad();
    if (!ok) {
        saved = errno;
        setstate(std::ios::badbit);
    }
    rdbuf(nullptr);
    buffer_.reset();
    errno = saved;
    return ok;
}

}  // namespace runtime
