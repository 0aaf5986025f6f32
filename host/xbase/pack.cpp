// d4pack: the deleted records removed, the others moved up in their order.
#include <algorithm>
#include <vector>

#include "host/runtime/sysio.h"
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

using xbase::fileError;
using xbase::flushPending;
using xbase::flushRecord;
using xbase::readAll;
using xbase::recordOffset;
using xbase::refreshCount;
using xbase::windowBytes;
using xbase::writeAll;
using xbase::writeHeaderCount;

// Compacts the table in place through its own descriptor: chunks of records are read in order, the
// survivors gather in a second buffer and are written over the lower positions, then the header
// count, end mark and file length follow. It takes no lock itself.
int d4pack(DATA4* d) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    if (d->readOnly) return fileError(d, e4write);
    // flushRecord may only have added the record to the held-back run, which the direct reads
    // below would miss.
    if ((rc = flushPending(d)) != 0) return rc;
    if (!d->lockedAll && (rc = refreshCount(d)) != 0) return rc;
    d->window.clear();
    // Any record may now hold other bytes, so the rewritten range starts at the first.
    d->rewrittenFrom = 1;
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
            // With only record 3 of 5 deleted, 1 and 2 are just counted; 4 and 5 gather in the
            // buffer and land at positions 3 and 4.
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
        // Without this flag writeHeaderCount writes just the date and leaves the old count.
        d->countDirty = true;
        if ((rc = writeHeaderCount(d)) != 0) return rc;
        const char eof = 0x1A;
        // With no record kept, this is the header's end, and the file shrinks to header plus mark.
        uint64_t end = recordOffset(d, kept + 1);
        if (!writeAll(d->fd, &eof, 1, end) || sysio::ftruncate(d->fd, static_cast<off_t>(end + 1)) != 0)
            return fileError(d, e4write);
    }
    d->changed = false;
    int top = d4top(d);
    // Ending at end of file still counts as a successful pack.
    return top == r4eof ? 0 : top;
}
