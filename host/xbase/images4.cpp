// Record images in large blocks: a run of records read in one call, or copied into another
// table's write buffer (declared in xbase.h).
#include <algorithm>
#include <vector>

#include "host/runtime/sysio.h"
#include "host/xbase/internal/table.h"

using xbase::fileError;
using xbase::recordOffset;

int d4readImages(DATA4* d, long first, long count, char* out) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (count <= 0) return r4success;
    // A table that others may append to: its count as the header says it now.
    if (first + count - 1 > d->recCount && !d->lockedAll) {
        if (int rc = xbase::refreshCount(d)) return rc;
    }
    if (first < 1 || first + count - 1 > d->recCount) return r4entry;
    if (int rc = xbase::flushRecord(d)) return rc;
    const xbase::WriteBuffer& p = d->pending;
    if (p.first && p.first < first + count && first < p.first + p.count) {
        if (int rc = xbase::flushPending(d)) return rc;
    }
    const size_t width = d->layout.recordLength;
    if (!xbase::readAll(d->fd, out, size_t(count) * width, recordOffset(d, first))) return fileError(d, e4read);
    return r4success;
}

int d4appendCopies(DATA4* to, DATA4* from, long first, long count) {
    if (!to || !from) return e4parm;
    if (to->code->errorCode < 0) return to->code->errorCode;
    if (!to->lockedAll || to->layout.recordLength != from->layout.recordLength)
        return error4describe(to->code, e4parm, 0, "d4appendCopies", to->dosName.c_str(), nullptr);
    if (to->readOnly) return fileError(to, e4write);
    if (int rc = xbase::flushRecord(to)) return rc;
    const size_t width = to->layout.recordLength;
    xbase::WriteBuffer& p = to->pending;
    while (count > 0) {
        // The run held back is continued while it has room, as each append continues it.
        const long recNo = to->recCount + 1;
        if (p.first && (recNo != p.first + p.count || p.bytes.size() + width > xbase::writeBytes)) {
            if (int rc = xbase::flushPending(to)) return rc;
        }
        if (!p.first) p.bytes.reserve(std::max(xbase::writeBytes, width) + 1);
        const long n = std::min(count, static_cast<long>(std::max<size_t>(1, (xbase::writeBytes - p.bytes.size()) / width)));
        const size_t at = p.bytes.size();
        p.bytes.resize(at + size_t(n) * width);
        if (int rc = d4readImages(from, first, n, p.bytes.data() + at)) {
            p.bytes.resize(at);
            return rc;
        }
        if (!p.first) p.first = recNo;
        p.count += n;
        p.endMark = true;
        if (!p.firstAppended) p.firstAppended = recNo;
        const bool atEnd = to->atEof;
        to->recCount += n;
        to->headerDirty = true;
        to->countDirty = true;
        if (atEnd) to->recNo = to->recCount + 1;
        first += n;
        count -= n;
    }
    return r4success;
}

int d4rewriteImages(DATA4* d, const char* images, long count, long kept) {
    if (!d || (!images && count > kept) || kept < 0 || count < kept) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    if (!d->lockedAll) return error4describe(d->code, e4parm, 0, "d4rewriteImages", d->dosName.c_str(), nullptr);
    if (!xbase::writableVersion(d->layout.version) || d->layout.hasMemo()) return r4noLayout;
    if (d->readOnly) return fileError(d, e4write);
    if (int rc = xbase::flushRecord(d)) return rc;
    if (int rc = xbase::flushPending(d)) return rc;
    if (kept > d->recCount) return error4describe(d->code, e4parm, 0, "d4rewriteImages", d->dosName.c_str(), nullptr);
    d->window.clear();
    d->rewrittenFrom = std::min(d->rewrittenFrom, kept + 1);
    const size_t width = d->layout.recordLength;
    if (!xbase::writeAll(d->fd, images, size_t(count - kept) * width, recordOffset(d, kept + 1)))
        return fileError(d, e4write);
    d->recCount = count;
    d->countDirty = true;
    if (int rc = xbase::writeHeaderCount(d)) return rc;
    // The records have moved: an index of the table's, which this engine never keeps up to
    // date, no longer fits them (as for a new table, the production-index flag goes).
    if ((d->layout.flags & 0x01u) != 0) {
        const unsigned char flags = static_cast<unsigned char>(d->layout.flags & ~0x01u);
        if (!xbase::writeAll(d->fd, &flags, 1, 28)) return fileError(d, e4write);
        d->layout.flags = flags;
    }
    const char eof = 0x1A;
    const uint64_t end = recordOffset(d, count + 1);
    if (!xbase::writeAll(d->fd, &eof, 1, end) || sysio::ftruncate(d->fd, static_cast<off_t>(end + 1)) != 0)
        return fileError(d, e4write);
    d->changed = false;
    const int top = d4top(d);
    return top == r4eof ? 0 : top;
}

long long xbase::nextOpening() {
    static long long last = 0;
    return ++last;
}

long long d4opening(DATA4* d) { return d ? d->opening : 0; }

long d4rewrittenFrom(DATA4* d) {
    if (!d) return 1;
    // A changed current record (not one being appended) is as good as written over.
    if (d->changed && !d->appending && !d->atEof && d->recNo >= 1) return std::min(d->rewrittenFrom, d->recNo);
    return d->rewrittenFrom;
}
