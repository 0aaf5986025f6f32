// The current record: moving between records (top, bottom, skip, go) and the record buffer's
// flags (blank, changed, deleted).
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

using xbase::blankRecordBuffer;
using xbase::flushRecord;
using xbase::loadRecord;
using xbase::positionAtEnd;
using xbase::refreshCount;

namespace {

// d4top and d4bottom: the first or the last record, read afresh from the file unless this
// handle holds the whole-file lock (then nobody else can have changed it).
int goFirstOrLast(DATA4* d, bool last) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    // The buffer holds a single record, so a pending change goes out before another record is
    // loaded over it. A nonzero result stops the move.
    int rc = flushRecord(d);
    if (rc) return rc;
    if (!d->lockedAll) {
        // Dropping the cached window makes the load below read the file, and the refreshed count
        // lets d4bottom reach records that others have appended.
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

}  // namespace

int d4top(DATA4* d) { return goFirstOrLast(d, false); }
int d4bottom(DATA4* d) { return goFirstOrLast(d, true); }

// A negative n moves back, and 0 loads the current record again. At record 3 of 10, n = -5 gives
// target -2: record 1 is loaded, atBof is set and r4bof is returned.
int d4skip(DATA4* d, long n) {
    if (!d) return e4parm;
    if (d->code->errorCode < 0) return d->code->errorCode;
    int rc = flushRecord(d);
    if (rc) return rc;
    long target = d->recNo + n;
    // The count is refreshed only when the target lies past the known end; the next test then uses
    // the new count.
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

// A null handle or a pending error counts as end of file, so a loop that runs until d4eof stops.
int d4eof(DATA4* d) {
    if (!d) return 1;
    return d->code->errorCode < 0 || d->atEof ? 1 : 0;
}

int d4bof(DATA4* d) { return !d || d->atBof ? 1 : 0; }
long d4recNo(DATA4* d) { return d ? d->recNo : -1; }

long d4recCount(DATA4* d) {
    if (!d) return -1;
    // A failed refresh is ignored here, and the last known count is returned.
    if (!d->lockedAll && !d->appending) refreshCount(d);
    return d->recCount;
}

void d4blank(DATA4* d) {
    if (!d) return;
    blankRecordBuffer(d);
    for (FIELD4& f : d->fields) {
        if (!f.memo) continue;
        f.memoText.clear();
        // Marked as loaded, the empty text stands as the field's current value.
        f.memoLoaded = true;
        f.memoChanged = true;
    }
    d->changed = true;
}

// A negative flag only queries; 0 clears the mark and a positive value sets it.
int d4changed(DATA4* d, int flag) {
    if (!d) return 0;
    int before = d->changed ? 1 : 0;
    if (flag >= 0) d->changed = flag != 0;
    return before;
}

void d4delete(DATA4* d) {
    // A record already marked keeps its changed flag as it was.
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

// Writing through this pointer does not set changed; d4changed(d, 1) does.
char* d4record(DATA4* d) { return d ? d->record.data() : nullptr; }
unsigned d4recWidth(DATA4* d) { return d ? d->layout.recordLength : 0; }
