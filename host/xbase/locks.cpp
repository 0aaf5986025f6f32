// Locks: the whole-file lock and the short append lock, taken on the file that has the table's
// name, and the write lease that tells whether another program has the table open.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <new>
#include <thread>
#include <unistd.h>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

namespace xbase {

namespace {

// One OFD lock over [start, start+length) (length 0: to the end and beyond), retried while
// another process holds a conflicting one.
int takeLock(DATA4* d, off_t start, off_t length) {
    int attempts = d->code->lockAttempts;
    for (int tried = 1;; ++tried) {
        struct flock fl{};
        fl.l_type = d->readOnly ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        if (sysio::fcntlLock(d->fd, F_OFD_SETLK, &fl) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return fileError(d, e4lock);
        if (attempts >= 0 && tried >= attempts) return r4locked;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// After a lock is granted: when the table's name now belongs to another file (a program
// replaced the table while this handle waited), the handle moves over to that file, whose
// layout must be the same, and gives up the old one with its locks. 0 when the handle is on
// the named file (or no file has the name), 1 when it moved, else an error.
int followName(DATA4* d) {
    struct stat named{};
    if (sysio::stat(d->hostPath.c_str(), &named) != 0 || (named.st_dev == d->device && named.st_ino == d->inode))
        return 0;
    bool readOnly = d->readOnly;
    int fd = xbase::openForUpdate(d->hostPath, readOnly);
    if (fd < 0) return fileError(d, e4open);
    struct stat info{};
    unsigned char head[32];
    TableLayout layout;
    std::string reason;
    std::vector<unsigned char> header;
    bool sound = sysio::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 32 &&
                 readAll(fd, head, 32, 0);
    if (sound) {
        size_t length = std::max<size_t>(32, xbase::le16(head + 8));
        header.assign(head, head + 32);
        header.resize(std::min<uint64_t>(length, uint64_t(info.st_size)));
        sound = header.size() <= 32 || readAll(fd, header.data() + 32, header.size() - 32, 32);
    }
    sound = sound && xbase::parseHeader(header.data(), header.size(), uint64_t(info.st_size), layout, reason) &&
            layout.recordLength == d->layout.recordLength && layout.headerLength == d->layout.headerLength &&
            layout.fields.size() == d->layout.fields.size() && layout.hasMemo() == d->layout.hasMemo() &&
            readOnly == d->readOnly;
    xbase::MemoFile* memo = nullptr;
    if (sound && d->memo) {
        std::string memoHost;
        memo = new (std::nothrow) MemoFile;
        MemoFile::Kind kind = !layout.dbtMemo() ? MemoFile::fpt : layout.version == 0x83 ? MemoFile::dbt3 : MemoFile::dbt4;
        sound = memo && hostpaths::resolve(xbase::memoName(d->dosName, layout.dbtMemo()), memoHost) &&
                memo->open(memoHost, readOnly, kind) == 0;
    }
    if (!sound) {
        delete memo;
        sysio::close(fd);
        return fileError(d, e4data);
    }
    // The old descriptor goes, and with it the lock on the old file.
    (void)endPending(d);
    sysio::close(d->fd);
    d->fd = fd;
    d->device = info.st_dev;
    d->inode = info.st_ino;
    if (d->memo) {
        delete d->memo;
        d->memo = memo;
    }
    d->window.clear();
    d->recCount = static_cast<long>(layout.recordCount);
    return 1;
}

}  // namespace

// Another table of this process that holds a lock on the same file.
DATA4* lockedElsewhere(DATA4* d) {
    const pid_t self = getpid();
    for (DATA4* other = processTables; other; other = other->nextInProcess)
        if (other != d && other->owner == self && other->device == d->device && other->inode == d->inode &&
            (other->lockedAll || other->lockedAppend))
            return other;
    return nullptr;
}

int releaseLock(DATA4* d, off_t start, off_t length) {
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (sysio::fcntlLock(d->fd, F_OFD_SETLK, &fl) != 0) return fileError(d, e4unlock);
    return 0;
}

// takeLock on the file that has the table's name when the lock is granted.
int takeLockOnNamedFile(DATA4* d, off_t start, off_t length) {
    for (;;) {
        int rc = takeLock(d, start, length);
        if (rc) return rc;
        rc = followName(d);
        if (rc <= 0) return rc;
    }
}

}  // namespace xbase

using xbase::appendLockOffset;
using xbase::endPending;
using xbase::fileError;
using xbase::lockedElsewhere;
using xbase::refreshCount;
using xbase::releaseLock;
using xbase::takeLockOnNamedFile;

int d4lockAll(DATA4* d) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (d->lockedAll) return 0;
    if (lockedElsewhere(d)) return r4locked;
    int rc = takeLockOnNamedFile(d, 0, 0);
    if (rc) return rc;
    d->lockedAll = true;
    d->lockedAppend = false;   // the whole-file lock covers the append byte
    // What another process wrote before the lock was granted counts from now on.
    d->window.clear();
    if (!d->appending) {
        long before = d->recCount;
        if ((rc = refreshCount(d)) != 0) return rc;
        if (d->atEof && d->recCount != before) d->recNo = d->recCount + 1;
    }
    return 0;
}

int d4lockAppend(DATA4* d) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (d->lockedAll || d->lockedAppend) return 0;
    if (lockedElsewhere(d)) return r4locked;
    int rc = takeLockOnNamedFile(d, appendLockOffset, 1);
    if (rc) return rc;
    d->lockedAppend = true;
    return 0;
}

int d4leaseTake(DATA4* d) {
    if (!d) return e4parm;
    if (d->readOnly) return r4noLease;
    // The holder of a lease is told by SIGIO when another process opens the file, and SIGIO
    // ends a process that does not handle it: the news is not needed, d4leaseHeld asks.
    struct sigaction current{};
    if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        (void)sigaction(SIGIO, &ignore, nullptr);  // unchanged, the lease is only not taken below
        if (sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_IGN) return r4noLease;
    }
    if (sysio::fcntlLease(d->fd, F_SETLEASE, F_WRLCK) == 0) return r4success;
    // EAGAIN: another open file description has the file open (this process's own included).
    // Not the file's owner without CAP_LEASE, or a file system without leases: no answer.
    return errno == EAGAIN || errno == EBUSY ? r4locked : r4noLease;
}

int d4leaseHeld(DATA4* d) {
    if (!d) return 0;
    return sysio::fcntlLease(d->fd, F_GETLEASE) == F_WRLCK ? 1 : 0;
}

int d4leaseGive(DATA4* d) {
    if (!d) return e4parm;
    if (d4leaseHeld(d) == 0) return 0;
    return sysio::fcntlLease(d->fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : fileError(d, e4unlock);
}

int d4unlock(DATA4* d) {
    if (!d) return e4parm;
    int rc = d4flush(d);
    // d4flush wrote what was held back; only the buffer's memory remains.
    int p = endPending(d);
    if (!rc) rc = p;
    if (d->lockedAll) {
        int u = releaseLock(d, 0, 0);
        if (!rc) rc = u;
    } else if (d->lockedAppend) {
        int u = releaseLock(d, appendLockOffset, 1);
        if (!rc) rc = u;
    }
    d->lockedAll = false;
    d->lockedAppend = false;
    return rc;
}

int d4lockTest(DATA4* d) { return d && d->lockedAll ? 1 : 0; }
