#include "sorter/tablecarry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "database/recordblocks.h"
#include "foundation/baseerror.h"

namespace {

// In the held images, `escape` and a count of 1 to 255 stand for that many blanks, `escape`
// and 0 for the byte `escape` itself; a run of fewer than three blanks stays as it is.
const unsigned char escape = 0xFF;
const size_t blockSize = 256 * 1024;

}  // namespace

void TableSnapshot::take(Database& copy, const runtime::FileStamp& from) {
    clear();
    // The records read in large blocks, each held as it comes.
    RecordReader records(copy, copy.fileName());
    width = records.width();
    try {
        records.each(1, records.count(), [&](long, const char* image) { add(image); });
    } catch (...) {
        clear();
        throw;
    }
    stamp = from;
}

bool TableSnapshot::takeBytes(runtime::ByteBuffer&& file, Database& copy, const runtime::FileStamp& from) {
    clear();
    // The header's record count, header length and record width, as the engine read them.
    auto number = [&](size_t at, size_t length) {
        unsigned long value = 0;
        for (size_t i = length; i-- > 0;) value = value << 8 | static_cast<unsigned char>(file[at + i]);
        return value;
    };
    if (file.size() < 32) return false;
    const unsigned long count = number(4, 4), start = number(8, 2), recordWidth = number(10, 2);
    if (recordWidth == 0 || static_cast<long>(count) != copy.recordCount() || recordWidth != copy.recordWidth() ||
        start > file.size() || (file.size() - start) / recordWidth < count)
        return false;
    bytes = std::move(file);
    bytesFrom = start;
    width = static_cast<unsigned>(recordWidth);
    records = static_cast<long>(count);
    stamp = from;
    return true;
}

void TableSnapshot::clear() {
    width = 0;
    records = 0;
    std::vector<Block>().swap(images);
    runtime::ByteBuffer().swap(bytes);
    bytesFrom = 0;
    stamp = runtime::FileStamp();
}

void TableSnapshot::add(const char* image) {
    // A record takes at most twice its width (every byte the escape byte).
    if (images.empty() || images.back().size + 2 * width > images.back().room) {
        Block block;
        block.room = std::max<size_t>(blockSize, 2 * width);
        block.bytes = std::make_unique<char[]>(block.room);
        images.push_back(std::move(block));
    }
    Block& block = images.back();
    char* out = block.bytes.get() + block.size;
    const char* p = image;
    const char* const end = image + width;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ') {
            // The run of blanks, eight at a time while they last.
            const char* r = p + 1;
            std::uint64_t word;
            while (end - r >= 8 && (std::memcpy(&word, r, 8), word == 0x2020202020202020ULL)) r += 8;
            while (r < end && *r == ' ') ++r;
            size_t run = static_cast<size_t>(r - p);
            if (run < 3) {
                std::memset(out, ' ', run);
                out += run;
            } else {
                for (; run > 0; run -= std::min<size_t>(run, 255)) {
                    *out++ = static_cast<char>(escape);
                    *out++ = static_cast<char>(std::min<size_t>(run, 255));
                }
            }
            p = r;
        } else if (c == escape) {
            *out++ = static_cast<char>(escape);
            *out++ = '\0';
            ++p;
        } else {
            *out++ = static_cast<char>(c);
            ++p;
        }
    }
    block.size = static_cast<size_t>(out - block.bytes.get());
    ++records;
}

TableSnapshot::Reader::Reader(const TableSnapshot& held) : snapshot(held) { image.resize(held.width); }

const char* TableSnapshot::Reader::next() {
    if (given == snapshot.records) return nullptr;
    if (snapshot.images.empty()) {
        // Held as they are: the record where the table's file has it.
        return snapshot.bytes.data() + snapshot.bytesFrom + static_cast<size_t>(given++) * snapshot.width;
    }
    if (block < snapshot.images.size() && at == snapshot.images[block].size) {
        ++block;
        at = 0;
    }
    if (block == snapshot.images.size()) return nullptr;
    const Block& held = snapshot.images[block];
    const char* in = held.bytes.get() + at;
    const char* const inEnd = held.bytes.get() + held.size;
    char* out = &image[0];
    char* const stop = out + snapshot.width;
    while (out < stop && in < inEnd) {
        const unsigned char c = static_cast<unsigned char>(*in++);
        if (c != escape) {
            *out++ = static_cast<char>(c);
            continue;
        }
        const unsigned char count = in < inEnd ? static_cast<unsigned char>(*in++) : 0;
        if (count == 0) {
            *out++ = static_cast<char>(escape);
        } else {
            const size_t blanks = std::min<size_t>(count, static_cast<size_t>(stop - out));
            std::memset(out, ' ', blanks);
            out += blanks;
        }
    }
    at = static_cast<size_t>(in - held.bytes.get());
    ++given;
    return image.data();
}

namespace {

struct FieldSpan {
    unsigned offset, length;
    bool memo;
    int number;
};

std::vector<FieldSpan> spansOf(Database& table) {
    std::vector<FieldSpan> spans;
    for (int j = 1; j <= table.fieldCount(); ++j) {
        spans.push_back(FieldSpan{table.fieldOffset(j), table.fieldAt(j).length(), table.isMemoField(j), j});
    }
    return spans;
}

// The memo text of live's current record into the same field of into's record.
void copyMemo(Database& live, Database& into, int field, const RWCString& tableName) {
    const char* text = nullptr;
    unsigned length = 0;
    if (!live.memoText(field, text, length)) throw Error(tableName + " cannot be read.");
    if (!into.assignMemo(field, text, length)) into.fail(" cannot be written.");
}

}  // namespace

void keepLiveOrigins(Database& table, RecordOrigins& origins) {
    RecordOrigins kept;
    kept.reserve(origins.size());
    for (table.top(); !table.eof(); table.skip()) {
        long recNo = table.recordNumber();
        if (table.deleted()) continue;
        kept.push_back(static_cast<size_t>(recNo) <= origins.size() ? origins[static_cast<size_t>(recNo - 1)] : 0);
    }
    origins.swap(kept);
}

long carryOver(TableSnapshot& snapshot, Database& live, Database& into, RecordOrigins& origins,
               const RWCString& tableName) {
    if (!snapshot.taken()) return 0;
    const unsigned width = snapshot.width;
    const long before = snapshot.count();
    const long now = live.recordCount();
    if (live.recordWidth() != width || into.recordWidth() != width || live.fieldCount() != into.fieldCount() ||
        now < before)
        throw BaseError(tableName + " was rewritten by another program during the pass; the pass's changes to it are not made.");
    const std::vector<FieldSpan> spans = spansOf(live);
    const std::vector<int> memoFields = live.memoFields();

    // Where each record of live stands in the copy.
    std::vector<long> place(static_cast<size_t>(before) + 1, 0);
    for (size_t i = 0; i < origins.size(); ++i)
        if (origins[i] > 0 && origins[i] <= before) place[static_cast<size_t>(origins[i])] = static_cast<long>(i + 1);

    long carried = 0;
    TableSnapshot updated;
    updated.width = width;
    TableSnapshot::Reader held(snapshot);
    for (long r = 1; r <= now; ++r) {
        live.go(r);
        const char* current = live.record();
        updated.add(current);
        if (r > before) {
            // Appended by the BBS: the record as it stands, its memo texts with it.
            switch (into.appendCopy(live, memoFields)) {
                case Database::Copy::unreadable:
                    throw Error(tableName + " cannot be read.");
                case Database::Copy::unwritable:
                    into.fail(" cannot be written.");
                case Database::Copy::done:
                    break;
            }
            origins.resize(static_cast<size_t>(into.recordNumber()), 0);
            origins.back() = r;
            ++carried;
            continue;
        }
        const char* old = held.next();
        if (std::memcmp(current, old, width) == 0 || place[static_cast<size_t>(r)] == 0) continue;
        // Changed in place by the BBS: its changed fields (and deletion mark) over the pass's.
        into.go(place[static_cast<size_t>(r)]);
        char* target = into.record();
        if (current[0] != old[0]) target[0] = current[0];
        for (const FieldSpan& s : spans) {
            if (std::memcmp(current + s.offset, old + s.offset, s.length) == 0) continue;
            if (s.memo)
                copyMemo(live, into, s.number, tableName);
            else
                std::memcpy(target + s.offset, current + s.offset, s.length);
        }
        into.markChanged();
        ++carried;
    }
    // The last changed record goes to the file with the next step of the caller (its sync).
    updated.stamp = snapshot.stamp;
    snapshot = std::move(updated);
    return carried;
}
