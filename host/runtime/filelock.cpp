// Locks on whole files: the test for another process's lock, and the exclusive lock.
#include "host/runtime/runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {
using detail::hostOf;

// Probes and takes write locks over whole files, using locks that belong to an open file
// description rather than to the process. lockedByOther asks through a descriptor of its own and
// takes nothing; a file it cannot open counts as not locked. ExclusiveLock holds its lock for as
// long as fd_ stays open, until release, the next acquire or destruction.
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
    // The kernel sets l_type to F_UNLCK when the write lock could be had; a shared lock elsewhere
    // also prevents that.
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
        // Without waiting, a lock held elsewhere is an answer (1), not an error (-1).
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

}  // namespace runtime
