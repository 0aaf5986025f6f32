// Whole reads and writes at an offset, and opening a file for update, for tables and memo files.
#include <cerrno>

#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"

namespace xbase {

// On failure the buffer may already be partly filled, so its contents count only when this returns
// true.
bool readAll(int fd, void* buffer, size_t count, uint64_t offset) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t n = sysio::pread(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A short read is continued, not failed: 100 bytes of 512 read at offset 32 leave 412 to
        // read at 132.
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t count, uint64_t offset) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t n = sysio::pwrite(fd, p, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Bytes written by earlier rounds stay in the file.
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

int openForUpdate(const std::string& hostPath, bool& readOnly) {
    int fd = sysio::open(hostPath.c_str(), readOnly ? O_RDONLY : O_RDWR);
    // Only a refusal of write access leads to the second try; a missing file fails at once with
    // readOnly unchanged.
    if (fd < 0 && !readOnly && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        readOnly = true;
        fd = sysio::open(hostPath.c_str(), O_RDONLY);
    }
    return fd;
}

}  // namespace xbase
