// Tables: open, create, close, the record buffer and its cursor, append, delete, pack, locks.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <csignal>
#include <unistd.h>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"

using xbase::MemoFile;
using xbase::readAll;
using xbase::writeAll;
using xbase::TableLayout;

namespace {

// The byte that the short append lock covers: far beyond any table, so that it never meets
// the records, and inside the whole-file lock, so that the two exclude each other.
constexpr off_t appendLockOffset = 0x7FFFFFFE;
// Records read from the file in one call.
constexpr size_t windowBytes = 64 * 1024;
// Records written to the file in one call, at most (a table locked as a whole holds back
// the records it writes until this many bytes are waiting).
constexpr size_t writeBytes = 256 * 1024;

// Every table open in this process, across environments: locks are per process. A plain
// pointer, so that it is valid in every exit handler, whatever the order of destruction.
DATA4* processTables = nullptr;

int fileError(DATA4* d, int number) {
    if (number == e4write) d->writeFailed = true;
    return error4describe(d->code, number, 0, "File Name:", d->dosName.c_str(), nullptr);
}

bool binaryType(char type, const TableLayout& layout) {
    switch (type) {
    case 'I': case 'B': case 'Y': case 'T': case '0': return true;
    case 'M': case 'G': case 'P': return layout.visualFoxPro();
    default: return false;
    }
}

void blankRecordBuffer(DATA4* d) {
    std::memset(d->record.data(), ' ', d->layout.recordLength);
    for (const auto& f : d->layout.fields)
        if (binaryType(f.type, d->layout)) std::memset(d->record.data() + f.offset, 0, f.length);
}

void resetMemos(DATA4* d) {
    for (FIELD4& f : d->fields) {
        if (!f.memo) continue;
        f.memoLoaded = false;
        f.memoChanged = false;
        f.memoText.clear();
    }
}

// Stores the block number in the memo field; false (the field unchanged) when the field is
// too narrow for its digits.
bool setMemoBlock(FIELD4* f, uint32_t block) {
    char* p = f->data->record.data() + f->layout.offset;
    unsigned len = f->layout.length;
    if (len == 4 && f->data->layout.visualFoxPro()) {
        xbase::putLe32(reinterpret_cast<unsigned char*>(p), block);
        return true;
    }
    char digits[16];
    int n = block == 0 ? 0 : std::snprintf(digits, sizeof digits, "%u", block);
    if (n < 0 || static_cast<unsigned>(n) > len) return false;
    std::memset(p, ' ', len);
    if (n > 0) std::memcpy(p + len - n, digits, static_cast<size_t>(n));
    return true;
}

// Writes the changed memos of the record buffer; fresh blocks for a new record.
int writeMemos(DATA4* d, bool newRecord) {
    if (!d->memo) return 0;
    for (FIELD4& f : d->fields) {
        if (!f.memo || !f.memoChanged) continue;
        uint32_t block = 0;
        int rc = d->memo->write(f.memoText, newRecord ? 0 : xbase::memoBlock(&f), block);
        if (rc) {
            d->writeFailed = true;
            return error4describe(d->code, rc, 0, "File Name:", d->memo->path().c_str(), nullptr);
        }
        // A field too narrow for the block number (a table of another program) cannot point
        // to the memo: the record is not written, and the write fails with the report.
        if (!setMemoBlock(&f, block))
            return error4describe(d->code, e4fieldLen, 0, "File Name:", d->dosName.c_str(), f.layout.name.c_str());
        f.memoChanged = false;
    }
    return 0;
}

uint64_t recordOffset(DATA4* d, long recNo) {
    return d->layout.headerLength + uint64_t(recNo - 1) * d->layout.recordLength;
}

void updateWindow(DATA4* d, long recNo, const char* bytes) {
    xbase::ReadWindow& w = d->window;
    if (w.holds(recNo))
        std::memcpy(w.bytes.data() + size_t(recNo - w.first) * d->layout.recordLength, bytes, d->layout.recordLength);
}

// Writes the records held back, in one write, followed by the end-of-file mark when they
// end with appended records. A write that fails is reported here, and what was held back is
// dropped: the table is marked as not to be trusted (d4sync refuses it), so that the failure
// is never lost, and its record count goes back to the records before the appended ones
// that were dropped, so that a header written later never counts records the file lacks.
int flushPending(DATA4* d) {
    xbase::WriteBuffer& p = d->pending;
    if (!p.first) return 0;
    if (p.endMark) p.bytes.push_back(0x1A);
    bool ok = writeAll(d->fd, p.bytes.data(), p.bytes.size(), recordOffset(d, p.first));
    const long firstAppended = p.firstAppended;
    p.first = 0;
    p.count = 0;
    p.endMark = false;
    p.firstAppended = 0;
    p.bytes.clear();
    if (ok) return 0;
    if (firstAppended && firstAppended <= d->recCount) {
        d->recCount = firstAppended - 1;
        d->window.clear();
    }
    return fileError(d, e4write);
}

// Flushes what is held back and gives its memory back (the whole-file lock ends).
int endPending(DATA4* d) {
    int rc = flushPending(d);
    std::vector<char>().swap(d->pending.bytes);
    return rc;
}

// Writes the record buffer as record recNo. Unless the table is locked as a whole (then no
// other process may read or write it), the record goes to the file at once, as each record
// of a table shared with others must; under the whole-file lock it joins the records held
// back when it continues or rewrites their run, and the run goes out in one large write
// when it is full, when a record outside it is written, and on flush, sync, unlock and
// close, and before any read of the records it holds.
int writeRecord(DATA4* d, long recNo, bool appended) {
    const size_t width = d->layout.recordLength;
    if (!d->lockedAll) {
        // An appended record goes out with the end-of-file mark after it.
        if (appended) d->record[width] = 0x1A;
        bool ok = writeAll(d->fd, d->record.data(), width + (appended ? 1 : 0), recordOffset(d, recNo));
        d->record[width] = '\0';
        return ok ? 0 : fileError(d, e4write);
    }
    xbase::WriteBuffer& p = d->pending;
    if (p.holds(recNo)) {
        std::memcpy(p.bytes.data() + size_t(recNo - p.first) * width, d->record.data(), width);
        return 0;
    }
    if (p.first && (recNo != p.first + p.count || p.bytes.size() + width > writeBytes)) {
        int rc = flushPending(d);
        if (rc) return rc;
    }
    if (!p.first) {
        p.first = recNo;
        p.bytes.reserve(std::max(writeBytes, width) + 1);
    }
    p.bytes.insert(p.bytes.end(), d->record.data(), d->record.data() + width);
    ++p.count;
    if (appended) {
        p.endMark = true;
        if (!p.firstAppended) p.firstAppended = recNo;
    }
    return 0;
}

// Before the records [first, first + count) are read from the file: the ones held back
// among them go out first.
int flushPendingBefore(DATA4* d, long first, long count) {
    const xbase::WriteBuffer& p = d->pending;
    if (p.first && p.first < first + count && first < p.first + p.count) return flushPending(d);
    return 0;
}

int loadRecord(DATA4* d, long recNo);
void positionAtEnd(DATA4* d);

// Writes the current record when it is changed.
int flushRecord(DATA4* d) {
    if (d->appending) {
        // Moving, flushing or closing between d4appendStart and d4append drops the new record;
        // the buffer never lands on the record that was current before.
        d->appending = false;
        d->changed = false;
        resetMemos(d);
        if (!d->atEof && d->recNo >= 1 && d->recNo <= d->recCount) return loadRecord(d, d->recNo);
        positionAtEnd(d);
        return 0;
    }
    if (!d->changed) return 0;
    d->changed = false;
    if (d->atEof || d->recNo < 1 || d->recNo > d->recCount) {
        resetMemos(d);
        return 0;
    }
    if (d->readOnly) return fileError(d, e4write);
    int rc = writeMemos(d, false);
    if (rc) return rc;
    if ((rc = writeRecord(d, d->recNo, false)) != 0) return rc;
    updateWindow(d, d->recNo, d->record.data());
    d->headerDirty = true;
    return 0;
}

// The record count that the header says now (other processes may have appended).
int refreshCount(DATA4* d) {
    unsigned char count[4];
    if (!readAll(d->fd, count, 4, 4)) return fileError(d, e4read);
    long onDisk = static_cast<long>(xbase::le32(count));
    if (onDisk != d->recCount) {
        struct stat info{};
        if (sysio::fstat(d->fd, &info) != 0) return fileError(d, e4read);
        // Never believe a count that the file cannot hold.
        uint64_t fits = uint64_t(info.st_size) > d->layout.headerLength
                            ? (uint64_t(info.st_size) - d->layout.headerLength) / d->layout.recordLength
                            : 0;
        d->recCount = static_cast<long>(std::min<uint64_t>(uint64_t(onDisk), fits));
        d->window.clear();
    }
    return 0;
}

int loadRecord(DATA4* d, long recNo) {
    xbase::ReadWindow& w = d->window;
    const size_t width = d->layout.recordLength;
    if (!w.holds(recNo)) {
        long count = static_cast<long>(std::max<size_t>(1, windowBytes / width));
        count = std::min(count, d->recCount - recNo + 1);
        w.bytes.resize(size_t(count) * width);
        w.clear();
        if (int rc = flushPendingBefore(d, recNo, count)) return rc;
        if (!readAll(d->fd, w.bytes.data(), size_t(count) * width, recordOffset(d, recNo)))
            return fileError(d, e4read);
        w.first = recNo;
        w.count = count;
    }
    std::memcpy(d->record.data(), w.bytes.data() + size_t(recNo - w.first) * width, width);
    d->recNo = recNo;
    d->atEof = false;
    d->atBof = false;
    d->changed = false;
    resetMemos(d);
    return 0;
}

void positionAtEnd(DATA4* d) {
    d->recNo = d->recCount + 1;
    d->atEof = true;
    d->changed = false;
    blankRecordBuffer(d);
    resetMemos(d);
}

// Writes the date of last update, and the record count when this handle changed it. A
// handle that only rewrote records leaves the count alone: the count it read earlier may be
// stale, and writing it back would drop the records that others appended meanwhile.
int writeHeaderCount(DATA4* d) {
    if (d->readOnly) return 0;
    unsigned char h[7];
    xbase::putToday(h);
    xbase::putLe32(h + 3, static_cast<uint32_t>(d->recCount));
    if (!writeAll(d->fd, h, d->countDirty ? sizeof h : 3, 1)) return fileError(d, e4write);
    d->headerDirty = false;
    d->countDirty = false;
    return 0;
}

// Another table of this process that holds a lock on the same file.
DATA4* lockedElsewhere(DATA4* d) {
    const pid_t self = getpid();
    for (DATA4* other = processTables; other; other = other->nextInProcess)
        if (other != d && other->owner == self && other->device == d->device && other->inode == d->inode &&
            (other->lockedAll || other->lockedAppend))
            return other;
    return nullptr;
}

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

int releaseLock(DATA4* d, off_t start, off_t length) {
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (sysio::fcntlLock(d->fd, F_OFD_SETLK, &fl) != 0) return fileError(d, e4unlock);
    return 0;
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

// takeLock on the file that has the table's name when the lock is granted.
int takeLockOnNamedFile(DATA4* d, off_t start, off_t length) {
    for (;;) {
        int rc = takeLock(d, start, length);
        if (rc) return rc;
        rc = followName(d);
        if (rc <= 0) return rc;
    }
}

void linkTable(CODE4* code, DATA4* d) {
    d->next = code->internal->first;
    code->internal->first = d;
    d->nextInProcess = processTables;
    processTables = d;
}

void unlinkTable(DATA4* d) {
    DATA4** p = &d->code->internal->first;
    while (*p && *p != d) p = &(*p)->next;
    if (*p) *p = d->next;
    DATA4** q = &processTables;
    while (*q && *q != d) q = &(*q)->nextInProcess;
    if (*q) *q = d->nextInProcess;
}

// Writes the bytes as a new file of that name: with `exclusive` an existing file is kept and
// the write fails, otherwise it is replaced.
bool writeNewFile(const std::string& hostPath, const std::vector<unsigned char>& bytes, bool exclusive) {
    int fd = sysio::open(hostPath.c_str(), O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC), 0666);
    if (fd < 0) return false;
    bool written = writeAll(fd, bytes.data(), bytes.size(), 0);
    if (sysio::close(fd) != 0) written = false;
    return written;
}

int openFailure(CODE4* code, const std::string& dosName) {
    if (code->errOpen) return error4describe(code, e4open, 0, "File Name:", dosName.c_str(), nullptr);
    code->errorCode = r4noOpen;
    return r4noOpen;
}

// Opens a table whose host path is known; null with the error code set on failure.
DATA4* openResolved(CODE4* code, const std::string& dosName, const std::string& hostPath) {
    bool readOnly = code->readOnly != 0;
    int fd = xbase::openForUpdate(hostPath, readOnly);
    if (fd < 0) {
        openFailure(code, dosName);
        return nullptr;
    }
    std::unique_ptr<DATA4> d(new (std::nothrow) DATA4);
    if (!d) {
        sysio::close(fd);
        error4describe(code, e4memory, 0, nullptr, nullptr, nullptr);
        return nullptr;
    }
    d->code = code;
    d->dosName = dosName;
    d->hostPath = hostPath;
    d->fd = fd;
    d->readOnly = readOnly;
    struct stat info{};
    if (sysio::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        sysio::close(fd);
        d->fd = -1;
        openFailure(code, dosName);
        return nullptr;
    }
    d->owner = getpid();
    d->device = info.st_dev;
    d->inode = info.st_ino;
    // Another handle of this process on the same file may hold back records that this one
    // is about to read: they go out first. A write that fails has been reported; the open fails.
    for (DATA4* other = processTables; other; other = other->nextInProcess) {
        if (other->device != info.st_dev || other->inode != info.st_ino || !other->pending.first) continue;
        if (flushPending(other) != 0) {
            sysio::close(fd);
            d->fd = -1;
            return nullptr;
        }
    }
    uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    std::vector<unsigned char> header(static_cast<size_t>(std::min<uint64_t>(fileSize, 32)));
    std::string reason;
    bool sound = fileSize >= 32 && readAll(fd, header.data(), 32, 0);
    if (sound) {
        size_t headerLength = xbase::le16(header.data() + 8);
        if (headerLength > 32 && headerLength <= fileSize) {
            header.resize(headerLength);
            sound = readAll(fd, header.data() + 32, headerLength - 32, 32);
        }
    }
    if (!sound || !xbase::parseHeader(header.data(), header.size(), fileSize, d->layout, reason)) {
        sysio::close(fd);
        d->fd = -1;
        error4describe(code, e4data, 0, "File Name:", dosName.c_str(), nullptr);
        return nullptr;
    }
    d->recCount = static_cast<long>(d->layout.recordCount);
    d->record.assign(d->layout.recordLength + 1, ' ');
    d->record[d->layout.recordLength] = '\0';
    d->fields.resize(d->layout.fields.size());
    for (size_t i = 0; i < d->fields.size(); ++i) {
        FIELD4& f = d->fields[i];
        f.data = d.get();
        f.layout = d->layout.fields[i];
        f.reportedType = f.layout.type == 'F' ? 'N' : f.layout.type;
        f.memo = f.layout.type == 'M' || ((f.layout.type == 'G' || f.layout.type == 'P') && !d->layout.dbtMemo());
    }
    if (d->layout.hasMemo()) {
        std::string memoDos = xbase::memoName(dosName, d->layout.dbtMemo());
        std::string memoHost;
        MemoFile::Kind kind = !d->layout.dbtMemo() ? MemoFile::fpt
                              : d->layout.version == 0x83 ? MemoFile::dbt3 : MemoFile::dbt4;
        d->memo = new (std::nothrow) MemoFile;
        int rc = !d->memo ? e4memory
                 : !hostpaths::resolve(memoDos, memoHost) ? e4open
                 : d->memo->open(memoHost, readOnly, kind);
        if (rc) {
            delete d->memo;
            d->memo = nullptr;
            sysio::close(fd);
            d->fd = -1;
            if (rc == e4open)
                openFailure(code, memoDos);
            else
                error4describe(code, rc, 0, "File Name:", memoDos.c_str(), nullptr);
            return nullptr;
        }
    }
    DATA4* table = d.release();
    linkTable(code, table);
    // A first record that cannot be read has been reported: the open fails.
    if (d4top(table) < 0) {
        (void)d4close(table);   // the open's failure is reported already; nothing was changed
        return nullptr;
    }
    return table;
}

// d4top and d4bottom: the first or the last record, read afresh from the file unless this
// handle holds the whole-file lock (then nobody else can have changed it).
int goFirstOrLast(DATA4* d, bool last) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    if (!d->lockedAll) {
        d->window.clear();
        if ((rc = refreshCount(d)) != 0) return rc;
    }
    if (d->recCount == 0) {
        positionAtEnd(d);
        d->atBof = true;
        return r4eof;
    }
    return loadRecord(d, last ? d->recCount : 1);
}

// The start of d4open, d4create and d4createLike. False (the call answers nullptr) when the
// environment is missing or holds an error, or when an argument is missing (reported as e4parm
// with the call's name). Otherwise the environment's last result is cleared and dosName is
// the table's name (".DBF" added when it has no extension).
bool tableCallStarts(CODE4* code, const char* call, const char* name, bool argumentsGiven, std::string& dosName) {
    if (!code || !code->internal) return false;
    if (code->errorCode < 0) return false;
    code->errorCode = 0;
    if (!name || !argumentsGiven) {
        error4describe(code, e4parm, 0, call, nullptr, nullptr);
        return false;
    }
    dosName = xbase::tableName(name);
    return true;
}

// A new table that cannot be made: e4create is reported when the environment asks for
// create errors, otherwise r4noCreate is its result. nullptr, for the create to answer.
DATA4* refuseCreate(CODE4* code, const std::string& dosName) {
    if (code->errCreate)
        error4describe(code, e4create, 0, "File Name:", dosName.c_str(), nullptr);
    else
        code->errorCode = r4noCreate;
    return nullptr;
}

// The host paths of a new table of that layout and of its memo file (memoHost stays empty
// when the layout has none); false when either cannot be resolved.
bool resolveNewTable(const std::string& dosName, const TableLayout& layout, std::string& hostPath,
                     std::string& memoHost) {
    if (!hostpaths::resolve(dosName, hostPath)) return false;
    return !layout.hasMemo() || hostpaths::resolve(xbase::memoName(dosName, layout.dbtMemo()), memoHost);
}

}  // namespace

// ---------------------------------------------------------------------------------------

DATA4* d4open(CODE4* code, const char* name) {
    std::string dosName;
    if (!tableCallStarts(code, "d4open", name, true, dosName)) return nullptr;
    std::string hostPath;
    if (!hostpaths::resolve(dosName, hostPath)) {
        openFailure(code, dosName);
        return nullptr;
    }
    return openResolved(code, dosName, hostPath);
}

DATA4* d4create(CODE4* code, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags) {
    std::string dosName;
    if (!tableCallStarts(code, "d4create", name, true, dosName)) return nullptr;
    if (tags && tags->name) {
        error4describe(code, e4notSupported, 0, "Index tags", "File Name:", dosName.c_str());
        return nullptr;
    }
    TableLayout layout;
    int number = 0;
    std::string detail;
    if (!xbase::layoutFields(fields, layout, number, detail)) {
        error4describe(code, number, 0, "File Name:", dosName.c_str(), detail.empty() ? nullptr : detail.c_str());
        return nullptr;
    }
    std::string hostPath, memoHost;
    if (!resolveNewTable(dosName, layout, hostPath, memoHost)) return refuseCreate(code, dosName);
    // Safe create refuses when the table or its memo file is there already.
    struct stat info{};
    if (code->safety && (sysio::stat(hostPath.c_str(), &info) == 0 ||
                         (!memoHost.empty() && sysio::stat(memoHost.c_str(), &info) == 0)))
        return refuseCreate(code, dosName);

    std::vector<unsigned char> bytes = xbase::buildHeader(layout);
    bytes.push_back(0x1A);
    if (!writeNewFile(hostPath, bytes, code->safety != 0)) return refuseCreate(code, dosName);
    if (!memoHost.empty()) {
        MemoFile memo;
        if (memo.create(memoHost, unsigned(code->memoBlockSize), code->safety != 0) != 0)
            return refuseCreate(code, dosName);
    }
    return openResolved(code, dosName, hostPath);
}

namespace {

// The versions whose tables d4createLike writes: dBASE III and IV, FoxPro, Visual FoxPro.
bool writableVersion(uint8_t version) {
    switch (version) {
    case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0x8B: case 0xF5:
        return true;
    default:
        return false;
    }
}

}  // namespace

DATA4* d4createLike(CODE4* code, const char* name, DATA4* model) {
    std::string dosName;
    if (!tableCallStarts(code, "d4createLike", name, model != nullptr, dosName)) return nullptr;
    const TableLayout& layout = model->layout;
    if (!writableVersion(layout.version) || (layout.hasMemo() && !model->memo)) {
        code->errorCode = r4noLayout;
        return nullptr;
    }
    std::string hostPath, memoHost;
    if (!resolveNewTable(dosName, layout, hostPath, memoHost)) return refuseCreate(code, dosName);
    struct stat info{};
    bool taken = sysio::stat(hostPath.c_str(), &info) == 0;
    // Never over the model itself.
    if (taken && info.st_dev == model->device && info.st_ino == model->inode) return refuseCreate(code, dosName);
    if (code->safety && (taken || (!memoHost.empty() && sysio::stat(memoHost.c_str(), &info) == 0)))
        return refuseCreate(code, dosName);
    if (!memoHost.empty() && memoHost == model->memo->path()) return refuseCreate(code, dosName);

    // The model's header as its file holds it, descriptors and everything up to the header
    // length included; only the record count and the date of last update are new.
    std::vector<unsigned char> bytes(layout.headerLength);
    if (!readAll(model->fd, bytes.data(), bytes.size(), 0)) {
        fileError(model, e4read);
        return nullptr;
    }
    xbase::putToday(&bytes[1]);
    xbase::putLe32(&bytes[4], 0);
    // The new table has no index file of its own: a production-index flag would send other
    // programs to an index of the model's, which this engine never keeps up to date.
    bytes[28] &= static_cast<unsigned char>(~0x01u);
    bytes.push_back(0x1A);
    if (!writeNewFile(hostPath, bytes, code->safety != 0)) return refuseCreate(code, dosName);
    if (!memoHost.empty() && model->memo->createLike(memoHost, code->safety != 0) != 0)
        return refuseCreate(code, dosName);
    return openResolved(code, dosName, hostPath);
}

int d4flush(DATA4* d) {
    if (!d) return e4parm;
    int rc = flushRecord(d);
    // The records before the header's count that names them.
    int p = flushPending(d);
    if (!rc) rc = p;
    if (d->headerDirty) {
        int h = writeHeaderCount(d);
        if (!rc) rc = h;
    }
    if (d->memo) {
        int m = d->memo->flush();
        if (m && !rc) rc = fileError(d, m);
    }
    return rc;
}

int d4sync(DATA4* d) {
    int rc = d4flush(d);
    if (rc) return rc;
    // A table that a failed write left half done, or any reported error, is no durable state.
    if (d->writeFailed) return e4write;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (d->readOnly) return 0;
    if (sysio::fsync(d->fd) != 0) return fileError(d, e4write);
    if (d->memo && d->memo->sync() != 0) return fileError(d, e4write);
    return 0;
}

int d4close(DATA4* d) {
    if (!d) return e4parm;
    int rc = d4flush(d);
    unlinkTable(d);
    delete d->memo;
    d->memo = nullptr;
    // Closing the descriptor ends its open file description and with it the locks it holds.
    if (d->fd >= 0 && sysio::close(d->fd) != 0 && rc == 0) rc = error4describe(d->code, e4close, 0, "File Name:", d->dosName.c_str(), nullptr);
    CODE4* code = d->code;
    delete d;
    if (code->errorCode < 0) return code->errorCode;
    return rc < 0 ? rc : 0;
}

int d4top(DATA4* d) { return goFirstOrLast(d, false); }
int d4bottom(DATA4* d) { return goFirstOrLast(d, true); }

int d4skip(DATA4* d, long n) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    long target = d->recNo + n;
    if (target > d->recCount && !d->lockedAll && (rc = refreshCount(d)) != 0) return rc;
    if (target > d->recCount) {
        positionAtEnd(d);
        return r4eof;
    }
    if (target < 1) {
        if (d->recCount == 0) {
            positionAtEnd(d);
            d->atBof = true;
            return r4bof;
        }
        if ((rc = loadRecord(d, 1)) != 0) return rc;
        d->atBof = true;
        return r4bof;
    }
    return loadRecord(d, target);
}

int d4go(DATA4* d, long recNo) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    if ((recNo < 1 || recNo > d->recCount) && !d->lockedAll && (rc = refreshCount(d)) != 0) return rc;
    if (recNo < 1 || recNo > d->recCount) return r4entry;
    return loadRecord(d, recNo);
}

int d4eof(DATA4* d) {
    if (!d) return 1;
    return d->code->errorCode < 0 || d->atEof ? 1 : 0;
}

int d4bof(DATA4* d) { return !d || d->atBof ? 1 : 0; }
long d4recNo(DATA4* d) { return d ? d->recNo : -1; }

long d4recCount(DATA4* d) {
    if (!d) return -1;
    if (!d->lockedAll && !d->appending) refreshCount(d);
    return d->recCount;
}

int d4appendStart(DATA4* d, int useMemoEntries) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    for (FIELD4& f : d->fields) {
        if (!f.memo) continue;
        if (useMemoEntries) {
            // Loads the memo; a read that fails is reported and leaves the error code set.
            (void)f4memoPtr(&f);
            if (d->code->errorCode < 0) return d->code->errorCode;
        } else {
            f.memoText.clear();
            f.memoLoaded = true;
        }
        f.memoChanged = true;
    }
    d->appending = true;
    return 0;
}

int d4append(DATA4* d) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (!d->appending) return error4describe(d->code, e4append, 0, "File Name:", d->dosName.c_str(), nullptr);
    if (d->readOnly) return fileError(d, e4write);
    bool shortLock = !d->lockedAll && !d->lockedAppend;
    if (shortLock) {
        if (lockedElsewhere(d)) return r4locked;
        int rc = takeLockOnNamedFile(d, appendLockOffset, 1);
        if (rc) return rc;
    }
    auto unlockShort = [&](int rc) {
        if (shortLock) {
            int u = releaseLock(d, appendLockOffset, 1);
            if (!rc) rc = u;
        }
        return rc;
    };
    int rc = d->lockedAll ? 0 : refreshCount(d);
    if (rc) return unlockShort(rc);
    if ((rc = writeMemos(d, true)) != 0) return unlockShort(rc);
    long recNo = d->recCount + 1;
    const size_t width = d->layout.recordLength;
    if ((rc = writeRecord(d, recNo, true)) != 0) return unlockShort(rc);
    d->recCount = recNo;
    d->headerDirty = true;
    d->countDirty = true;
    if (!d->lockedAll) rc = writeHeaderCount(d);
    d->appending = false;
    d->changed = false;
    d->recNo = recNo;
    d->atEof = false;
    d->atBof = false;
    // Keep the window in step when the new record extends it.
    xbase::ReadWindow& w = d->window;
    if (w.first && recNo == w.first + w.count && w.bytes.size() < windowBytes * 2) {
        w.bytes.insert(w.bytes.end(), d->record.data(), d->record.data() + width);
        ++w.count;
    }
    return unlockShort(rc);
}

int d4appendBlank(DATA4* d) {
    int rc = d4appendStart(d, 0);
    if (rc) return rc;
    d4blank(d);
    return d4append(d);
}

void d4blank(DATA4* d) {
    if (!d) return;
    blankRecordBuffer(d);
    for (FIELD4& f : d->fields) {
        if (!f.memo) continue;
        f.memoText.clear();
        f.memoLoaded = true;
        f.memoChanged = true;
    }
    d->changed = true;
}

int d4changed(DATA4* d, int flag) {
    if (!d) return 0;
    int before = d->changed ? 1 : 0;
    if (flag >= 0) d->changed = flag != 0;
    return before;
}

void d4delete(DATA4* d) {
    if (!d || d->record[0] == '*') return;
    d->record[0] = '*';
    d->changed = true;
}

void d4recall(DATA4* d) {
    if (!d || d->record[0] == ' ') return;
    d->record[0] = ' ';
    d->changed = true;
}

int d4deleted(DATA4* d) { return d && d->record[0] == '*' ? 1 : 0; }

int d4pack(DATA4* d) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    if (d->readOnly) return fileError(d, e4write);
    if ((rc = flushPending(d)) != 0) return rc;
    if (!d->lockedAll && (rc = refreshCount(d)) != 0) return rc;
    d->window.clear();
    const size_t width = d->layout.recordLength;
    const long perChunk = static_cast<long>(std::max<size_t>(1, windowBytes / width));
    std::vector<char> in(size_t(perChunk) * width);
    std::vector<char> out;
    out.reserve(in.size());
    long kept = 0;
    long written = 0;
    auto writeOut = [&]() {
        if (out.empty()) return true;
        if (!writeAll(d->fd, out.data(), out.size(), recordOffset(d, written + 1))) return false;
        written += static_cast<long>(out.size() / width);
        out.clear();
        return true;
    };
    // Records only ever move towards the start, so a record is copied before its place is reused.
    for (long first = 1; first <= d->recCount; first += perChunk) {
        long count = std::min(perChunk, d->recCount - first + 1);
        if (!readAll(d->fd, in.data(), size_t(count) * width, recordOffset(d, first))) return fileError(d, e4read);
        for (long i = 0; i < count; ++i) {
            const char* rec = in.data() + size_t(i) * width;
            if (rec[0] == '*') continue;
            ++kept;
            if (out.empty() && written + 1 == first + i) {
                // Nothing deleted so far: the record is already in its place.
                ++written;
                continue;
            }
            out.insert(out.end(), rec, rec + width);
            if (out.size() >= in.size() && !writeOut()) return fileError(d, e4write);
        }
    }
    if (!writeOut()) return fileError(d, e4write);
    bool changedCount = kept != d->recCount;
    d->recCount = kept;
    if (changedCount) {
        d->countDirty = true;
        if ((rc = writeHeaderCount(d)) != 0) return rc;
        const char eof = 0x1A;
        uint64_t end = recordOffset(d, kept + 1);
        if (!writeAll(d->fd, &eof, 1, end) || sysio::ftruncate(d->fd, static_cast<off_t>(end + 1)) != 0)
            return fileError(d, e4write);
    }
    d->changed = false;
    int top = d4top(d);
    return top == r4eof ? 0 : top;
}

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

char* d4record(DATA4* d) { return d ? d->record.data() : nullptr; }
unsigned d4recWidth(DATA4* d) { return d ? d->layout.recordLength : 0; }

namespace {

// A letter of a field name as the stored names have it (upper case); plain ASCII without a
// call into the locale.
inline unsigned char upperOf(unsigned char c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
    return static_cast<unsigned char>(std::toupper(c));
}

// True when the name given is the stored one (which is upper case, with neither blanks at its
// end nor NULs), compared in place: its letters in any case, blanks at its end ignored.
bool sameName(const std::string& stored, const char* name) {
    size_t k = 0;
    for (; k < stored.size(); ++k)
        if (upperOf(static_cast<unsigned char>(name[k])) != static_cast<unsigned char>(stored[k])) return false;
    while (name[k] == ' ') ++k;
    return name[k] == '\0';
}

}  // namespace

int d4fieldNumber(DATA4* d, const char* name) {
    if (!d || !name) return -1;
    for (size_t i = 0; i < d->fields.size(); ++i)
        if (sameName(d->fields[i].layout.name, name)) return static_cast<int>(i) + 1;
    return -1;
}

FIELD4* d4field(DATA4* d, const char* name) {
    if (!d) return nullptr;
    int j = d4fieldNumber(d, name);
    if (j > 0) return &d->fields[size_t(j) - 1];
    if (d->code->errFieldName) error4describe(d->code, e4fieldName, 0, name ? name : "", nullptr, nullptr);
    return nullptr;
}

FIELD4* d4fieldJ(DATA4* d, int j) {
    if (!d || j < 1 || j > static_cast<int>(d->fields.size())) return nullptr;
    return &d->fields[size_t(j) - 1];
}

int d4numFields(DATA4* d) { return d ? static_cast<int>(d->fields.size()) : 0; }
const char* d4fileName(DATA4* d) { return d ? d->dosName.c_str() : nullptr; }
const char* d4hostFileName(DATA4* d) { return d ? d->hostPath.c_str() : nullptr; }
CODE4* d4code(DATA4* d) { return d ? d->code : nullptr; }
int d4version(DATA4* d) { return d ? d->layout.version : 0; }
int d4productionIndex(DATA4* d) { return d && (d->layout.flags & 0x01) ? 1 : 0; }

TAG4* d4tag(DATA4* d, const char* name) {
    if (d && d->code->errTagName) error4describe(d->code, e4notSupported, 0, "Tag Name:", name ? name : "", nullptr);
    return nullptr;
}

void d4tagSelect(DATA4*, TAG4*) {}

// ---------------------------------------------------------------------------------------

int code4init(CODE4* code) {
    if (!code) return e4parm;
    code->errOpen = 1;
    code->errCreate = 1;
    code->errFieldName = 1;
    code->errTagName = 1;
    code->errOff = 0;
    code->safety = 1;
    code->lockAttempts = -1;
    code->accessMode = OPEN4DENY_NONE;
    code->readOnly = 0;
    code->autoOpen = 1;
    code->memoBlockSize = 64;
    code->errorCode = 0;
    code->internal = new (std::nothrow) CODE4::Internal;
    return code->internal ? 0 : e4memory;
}

int code4close(CODE4* code) {
    if (!code || !code->internal) return 0;
    int first = 0;
    while (DATA4* d = code->internal->first) {
        int rc = d4close(d);
        if (rc && !first) first = rc;
    }
    return first;
}

int code4initUndo(CODE4* code) {
    if (!code || !code->internal) return 0;
    int rc = code4close(code);
    delete code->internal;
    code->internal = nullptr;
    return rc;
}

DATA4* code4openedFile(CODE4* code, const char* name) {
    if (!code || !code->internal || !name) return nullptr;
    std::string hostPath;
    struct stat info{};
    if (!hostpaths::resolve(xbase::tableName(name), hostPath) || sysio::stat(hostPath.c_str(), &info) != 0)
        return nullptr;
    DATA4* found = nullptr;
    for (DATA4* d = code->internal->first; d; d = d->next) {
        if (d->device != info.st_dev || d->inode != info.st_ino) continue;
        if (d->lockedAll || d->lockedAppend) return d;   // the one that holds the lock first
        if (!found) found = d;
    }
    return found;
}

DATA4* code4firstData(CODE4* code) { return code && code->internal ? code->internal->first : nullptr; }
DATA4* code4nextData(CODE4*, DATA4* d) { return d ? d->next : nullptr; }
