// Tables: open, flush, sync and close, the registry of the tables open in this process, and the
// environment (CODE4) that owns them.
#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

namespace xbase {

// Every table open in this process, across environments: locks are per process. A plain
// pointer, so that it is valid in every exit handler, whatever the order of destruction.
DATA4* processTables = nullptr;

namespace {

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

int openFailure(CODE4* code, const std::string& dosName) {
    if (code->errOpen) return error4describe(code, e4open, 0, "File Name:", dosName.c_str(), nullptr);
    code->errorCode = r4noOpen;
    return r4noOpen;
}

}  // namespace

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
    d->opening = xbase::nextOpening();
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

}  // namespace xbase

using xbase::fileError;
using xbase::flushPending;
using xbase::flushRecord;
using xbase::openFailure;
using xbase::openResolved;
using xbase::tableCallStarts;
using xbase::unlinkTable;
using xbase::writeHeaderCount;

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
