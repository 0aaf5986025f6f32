#include "sorter/tagindex.h"

#include <chrono>

#include "database/datfield.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"

namespace {

// The coarsest time resolution of the file systems that a library lies on (FAT's two
// seconds): two changes of a file within it may leave it the same last-change time.
constexpr std::int64_t timeResolution = 2000000000;

std::int64_t wallClockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string keyOf(const RWCString& text) { return upperAscii(std::string(text.data(), text.length())); }

}  // namespace

TagIndex::TagIndex(Database& tagTable) : table(tagTable) {}

void TagIndex::reset() {
    // What was read goes; the watch stays (it tells changes, not what was read).
    firstRow.clear();
    read = 0;
    readDeleted = false;
    kept = false;
}

const char* TagIndex::hostPath() const {
    const char* path = table.hostFileName();
    return path != nullptr && *path != '\0' ? path : nullptr;
}

bool TagIndex::stateNow(FileState& state) const {
    const char* path = hostPath();
    runtime::FileStamp stamp;
    long long changed = 0;
    if (path == nullptr || runtime::hostFileStamp(path, stamp, changed) != 0) return false;
    state.device = stamp.identity.device;
    state.inode = stamp.identity.inode;
    state.size = stamp.size;
    state.modified = stamp.modified;
    state.changed = changed;
    return true;
}

bool TagIndex::find(const RWCString& tag) {
    if (kept && watch.watching() && !watch.changed()) {
        // No notice of a change since the rows were read: they are the table's rows still.
    } else if (const char* path = hostPath(); noticesServe && path != nullptr && watch.watch(path)) {
        // Every change from here on shows in the notices, the next lookup's to look at.
        reset();
        kept = true;
    } else {
        noticesServe = false;  // not asked again for this table
        FileState now;
        const std::int64_t lookedAt = wallClockNow();
        const bool known = stateNow(now);
        if (!(known && kept && now == readFrom)) {
            reset();
            readFrom = now;
            // Every change of the file sets both of its times to the time of the change. Unless
            // one of them lies further back than the resolution, the file may change again
            // without either showing it: what is read now then serves this lookup only.
            kept = known && (now.modified + timeResolution <= lookedAt || now.changed + timeResolution <= lookedAt);
        }
    }

    DataField& field = table.field("TICKAREA");
    const std::string key = keyOf(tag);
    auto seen = firstRow.find(key);
    if (seen != firstRow.end()) {
        table.go(seen->second);
        return false;
    }

    // On from the row after the last one read (the table may have grown since), to the first
    // live row of the tag or the end. Every row on the way is remembered, deleted ones as read.
    if (read == 0) {
        table.top();
    } else {
        table.go(read);
        step();
    }
    RWCString text;
    for (; !table.eof(); step()) {
        read = table.recordNumber();
        readDeleted = table.deleted();
        if (readDeleted) continue;
        field.getText(text, RWCString::both);
        auto added = firstRow.emplace(keyOf(text), read);
        if (added.second && added.first->first == key) return false;
    }
    return true;
}

void TagIndex::step() {
    // A row that cannot be read raises the error that the search gave: named by the table
    // object past a live row, by the engine's file name past a deleted one.
    if (readDeleted) {
        table.skip();
        return;
    }
    try {
        table.skip();
    } catch (Error&) {
        throw Error((table.name + " cannot be read.").data());
    }
}
