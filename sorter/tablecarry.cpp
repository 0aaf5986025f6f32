#include "sorter/tablecarry.h"

#include <cstring>

#include "foundation/baseerror.h"
#include "sorter/recordstep.h"

void TableSnapshot::take(DATA4* copy, const runtime::FileStamp& from) {
    clear();
    stamp = from;
    unsigned w = d4recWidth(copy);
    long n = d4recCount(copy);
    images.reserve(static_cast<size_t>(n) * w);
    int rc;
    for (rc = d4top(copy); rc == 0; rc = d4skip(copy, 1)) images.append(d4record(copy), w);
    if (rc < 0) recordstep::fail(copy, " cannot be read.");
    width = w;
}

void TableSnapshot::clear() {
    width = 0;
    std::string().swap(images);
    stamp = runtime::FileStamp();
}

namespace {

struct FieldSpan {
    unsigned offset, length;
    bool memo;
    int number;
};

std::vector<FieldSpan> spansOf(DATA4* table) {
    std::vector<FieldSpan> spans;
    for (int j = 1; j <= d4numFields(table); ++j) {
        FIELD4* f = d4fieldJ(table, j);
        spans.push_back(FieldSpan{f4offset(f), f4len(f), f4memoIsMemo(f) != 0, j});
    }
    return spans;
}

// The memo text of live's current record into the same field of into's record.
void copyMemo(DATA4* live, DATA4* into, int field, const RWCString& tableName) {
    FIELD4* from = d4fieldJ(live, field);
    unsigned length = f4memoLen(from);
    const char* text = f4memoPtr(from);
    if (d4code(live)->errorCode < 0) throw Error(tableName + " cannot be read.");
    if (f4memoAssign(d4fieldJ(into, field), text, length) != 0) recordstep::fail(into, " cannot be written.");
}

}  // namespace

void keepLiveOrigins(DATA4* table, RecordOrigins& origins) {
    RecordOrigins kept;
    kept.reserve(origins.size());
    int rc;
    for (rc = d4top(table); rc == 0; rc = d4skip(table, 1)) {
        long recNo = d4recNo(table);
        if (d4deleted(table)) continue;
        kept.push_back(static_cast<size_t>(recNo) <= origins.size() ? origins[static_cast<size_t>(recNo - 1)] : 0);
    }
    if (rc < 0) recordstep::fail(table, " cannot be read.");
    origins.swap(kept);
}

long carryOver(TableSnapshot& snapshot, DATA4* live, DATA4* into, RecordOrigins& origins,
               const RWCString& tableName) {
    if (!snapshot.taken()) return 0;
    const unsigned width = snapshot.width;
    const long before = snapshot.count();
    const long now = d4recCount(live);
    if (d4recWidth(live) != width || d4recWidth(into) != width || d4numFields(live) != d4numFields(into) ||
        now < before)
        throw BaseError(tableName + " was rewritten by another program during the pass; the pass's changes to it are not made.");
    const std::vector<FieldSpan> spans = spansOf(live);

    // Where each record of live stands in the copy.
    std::vector<long> place(static_cast<size_t>(before) + 1, 0);
    for (size_t i = 0; i < origins.size(); ++i)
        if (origins[i] > 0 && origins[i] <= before) place[static_cast<size_t>(origins[i])] = static_cast<long>(i + 1);

    long carried = 0;
    std::string updated;
    updated.reserve(static_cast<size_t>(now) * width);
    for (long r = 1; r <= now; ++r) {
        recordstep::go(live, r);
        const char* current = d4record(live);
        updated.append(current, width);
        if (r > before) {
            // Appended by the BBS: the record as it stands, its memo texts with it.
            if (d4appendStart(into, 0) != r4success) recordstep::fail(into, " cannot be written.");
            std::memcpy(d4record(into), current, width);
            for (const FieldSpan& s : spans)
                if (s.memo) copyMemo(live, into, s.number, tableName);
            if (d4append(into) != r4success) recordstep::fail(into, " cannot be written.");
            origins.resize(static_cast<size_t>(d4recNo(into)), 0);
            origins.back() = r;
            ++carried;
            continue;
        }
        const char* old = snapshot.image(r);
        if (std::memcmp(current, old, width) == 0 || place[static_cast<size_t>(r)] == 0) continue;
        // Changed in place by the BBS: its changed fields (and deletion mark) over the pass's.
        recordstep::go(into, place[static_cast<size_t>(r)]);
        char* target = d4record(into);
        if (current[0] != old[0]) target[0] = current[0];
        for (const FieldSpan& s : spans) {
            if (std::memcmp(current + s.offset, old + s.offset, s.length) == 0) continue;
            if (s.memo)
                copyMemo(live, into, s.number, tableName);
            else
                std::memcpy(target + s.offset, current + s.offset, s.length);
        }
        d4changed(into, 1);
        ++carried;
    }
    // The last changed record goes to the file with the next step of the caller (its sync).
    snapshot.images.swap(updated);
    return carried;
}
