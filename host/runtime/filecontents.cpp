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

}  // namespace runtime
