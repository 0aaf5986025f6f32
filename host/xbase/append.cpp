// Appending a record: d4appendStart fills the record buffer, d4append writes it after the last
// record under the append lock.
#include "host/xbase/internal/engine.h"
#include "host/xbase/internal/table.h"

using xbase::appendLockOffset;
using xbase::fileError;
using xbase::flushRecord;
using xbase::lockedElsewhere;
using xbase::refreshCount;
using xbase::releaseLock;
using xbase::takeLockOnNamedFile;
using xbase::windowBytes;
using xbase::writeHeaderCount;
using xbase::writeMemos;
using xbase::writeRecord;

// Flushes the pending record first, because the buffer is about to stand for a new one; if that
// fails, append mode is not entered. The buffer's field bytes are not blanked here, so
// d4appendBlank does that itself afterwards.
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
    // A table or append lock already held is used as it is and stays held; only a lock taken here
    // is released again.
    bool shortLock = !d->lockedAll && !d->lockedAppend;
    if (shortLock) {
        if (lockedElsewhere(d)) return r4locked;
        int rc = takeLockOnNamedFile(d, appendLockOffset, 1);
        if (rc) return rc;
    }
    auto unlockShort = [&](int rc) {
        // An earlier error outranks a failed release, which is returned only when all else
        // succeeded.
        if (shortLock) {
            int u = releaseLock(d, appendLockOffset, 1);
            if (!rc) rc = u;
        }
        return rc;
    };
    // Another program may have appended since the count was last read, unless the whole table is
    // locked.
    int rc = d->lockedAll ? 0 : refreshCount(d);
    if (rc) return unlockShort(rc);
    // Memos go before the record, so a failure here leaves the count unchanged and the append
    // still pending.
    if ((rc = writeMemos(d, true)) != 0) return unlockShort(rc);
    long recNo = d->recCount + 1;
    const size_t width = d->layout.recordLength;
    if ((rc = writeRecord(d, recNo, true)) != 0) return unlockShort(rc);
    d->recCount = recNo;
    d->headerDirty = true;
    d->countDirty = true;
    // The count is written while the append lock is still held; under a full table lock it only
    // stays marked dirty.
    if (!d->lockedAll) rc = writeHeaderCount(d);
    d->appending = false;
    d->changed = false;
    d->recNo = recNo;
    d->atEof = false;
    d->atBof = false;
    // Keep the window in step when the new record extends it.
    xbase::ReadWindow& w = d->window;
    // With first 11 and count 10 the window ends at record 20, so only record 21 extends it.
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
