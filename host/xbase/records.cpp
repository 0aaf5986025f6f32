// The record buffer and the file: reading records through the read window, writing them at once
// or held back under the whole-file lock, their memos, and the header's count and date.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

namespace xbase {

namespace {

bool binaryType(char type, const TableLayout& layout) {
    switch (type) {
    case 'I': case 'B': case 'Y': case 'T': case '0': return true;
    case 'M': case 'G': case 'P': return layout.visualFoxPro();
    default: return false;
    }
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

void updateWindow(DATA4* d, long recNo, const char* bytes) {
    xbase::ReadWindow& w = d->window;
    if (w.holds(recNo))
        std::memcpy(w.bytes.data() + size_t(recNo - w.first) * d->layout.recordLength, bytes, d->layout.recordLength);
}

// Before the records [first, first + count) are read from the file: the ones held back
// among them go out first.
int flushPendingBefore(DATA4* d, long first, long count) {
    const xbase::WriteBuffer& p = d->pending;
    if (p.first && p.first < first + count && first < p.first + p.count) return flushPending(d);
    return 0;
}

}  // namespace

int fileError(DATA4* d, int number) {
    if (number == e4write) d->writeFailed = true;
    return error4describe(d->code, number, 0, "File Name:", d->dosName.c_str(), nullptr);
}

void blankRecordBuffer(DATA4* d) {
    std::memset(d->record.data(), ' ', d->layout.recordLength);
    for (const auto& f : d->layout.fields)
        if (binaryType(f.type, d->layout)) std::memset(d->record.data() + f.offset, 0, f.length);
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
    runtime::ByteBuffer().swap(d->pending.bytes);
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
    if (!appended) d->rewrittenFrom = std::min(d->rewrittenFrom, recNo);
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
        // A read that goes on from the window, or lands a little ahead of it (a walk over
        // entries in record order), is a scan: a whole window. One that jumps elsewhere (back,
        // or far ahead) reads a few records only, so that going from entry to entry in another
        // order does not read a window each time; a scan that goes on from there reads whole
        // windows again.
        // The first read of a handle (an open reads its first record) is a few records too: a
        // scan from there goes on with whole windows.
        // A table locked as a whole by this handle is written by nobody else: a small one is
        // read whole at its first jump, so that going from entry to entry in any order reads
        // nothing more.
        const long end = w.first + w.count;
        const bool jump = w.first && (recNo < end || uint64_t(recNo - end) * width >= windowBytes);
        long count = static_cast<long>(std::max<size_t>(1, (jump || !w.first ? jumpBytes : windowBytes) / width));
        long from = recNo;
        if (jump && d->lockedAll && uint64_t(d->recCount) * width <= wholeBytes) {
            from = 1;
            count = d->recCount;
        }
        count = std::min(count, d->recCount - from + 1);
        w.bytes.resize(size_t(count) * width);
        w.clear();
        if (int rc = flushPendingBefore(d, from, count)) return rc;
        if (!readAll(d->fd, w.bytes.data(), size_t(count) * width, recordOffset(d, from)))
            return fileError(d, e4read);
        w.first = from;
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

}  // namespace xbase
