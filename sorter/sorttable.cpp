// The sort table in memory and its stable sort.
#include "sorter/sorttable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/baseerror.h"
#include "host/rwkit/ascii.h"

namespace {

// The key of the field of that name within an entry: its offset and length.
bool keyOf(const char* fieldName, size_t& offset, size_t& length) {
    std::string name(fieldName ? fieldName : "");
    for (char& c : name) c = upperAscii(c);
    if (name == "ENTRYTYPE") {
        offset = offsetof(SortEntry, entryType);
        length = sizeof(SortEntry::entryType);
    } else if (name == "DOSNAME") {
        offset = offsetof(SortEntry, dosName);
        length = sizeof(SortEntry::dosName);
    } else if (name == "DATE") {
        offset = offsetof(SortEntry, date);
        length = sizeof(SortEntry::date);
    } else if (name == "RECNUM") {
        // Record numbers ascend with the record order.
        offset = 0;
        length = 0;
    } else {
        return false;
    }
    return true;
}

// The first eight bytes and the four after them of a 12-byte key, each as a number whose order
// is the bytes' order.
std::uint64_t wordsOf(const char* key) {
    unsigned char b[8];
    std::memcpy(b, key, 8);
    std::uint64_t word = 0;
    for (unsigned char c : b) word = word << 8 | c;
    return word;
}

std::uint32_t tailOf(const char* key) {
    unsigned char b[4];
    std::memcpy(b, key + 8, 4);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

}  // namespace

void SortTable::clear() {
    purgeable = false;
    std::vector<SortEntry>().swap(entries);
    std::vector<std::uint32_t>().swap(order);
    imageWidth = 0;
    imageCount = heldCount = 0;
    held = nullptr;
    runtime::ByteBuffer().swap(images);
}

void SortTable::keepImages(size_t width, long count, const char* heldImages, long heldRecords) {
    imageWidth = width;
    imageCount = count;
    heldCount = heldImages ? std::min(heldRecords, count) : 0;
    held = heldCount > 0 ? heldImages : nullptr;
    images.resize(static_cast<size_t>(count - heldCount) * width);
}

void SortTable::appendImages(long first, long last, runtime::ByteBuffer& out) const {
    while (first <= last) {
        // A run of held images, or of the table's own.
        const long end = first <= heldCount ? std::min(last, heldCount) : last;
        const char* from = image(first);
        out.insert(out.end(), from, from + static_cast<size_t>(end - first + 1) * imageWidth);
        first = end + 1;
    }
}

void SortTable::reserve(size_t count) {
    entries.reserve(count);
    order.reserve(count);
}

void SortTable::add(const SortEntry& entry) {
    order.push_back(static_cast<std::uint32_t>(entries.size()));
    entries.push_back(entry);
}

void SortTable::sort(const char* fieldName, SortCompare compare) {
    size_t offset = 0, length = 0;
    if (!keyOf(fieldName, offset, length)) throw Error(std::string(fieldName ? fieldName : "").append(": Invalid Field.").c_str());
    // From the record order, which is the order of equal keys.
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    if (length == 0) return;
    const char* base = reinterpret_cast<const char*>(entries.data());
    auto key = [&](std::uint32_t i) { return base + i * sizeof(SortEntry) + offset; };
    auto by = [&](auto cmp) {
        auto less = [&](std::uint32_t a, std::uint32_t b) { return cmp(key(a), key(b), length) < 0; };
        // A listing is mostly in order already (sorted by the last pass, its new entries at
        // the end): the tail after the ordered part is sorted and merged in. Both steps keep
        // equal keys in their order, as one stable sort of the whole does.
        auto tail = std::is_sorted_until(order.begin(), order.end(), less);
        std::stable_sort(tail, order.end(), less);
        std::inplace_merge(order.begin(), tail, order.end(), less);
    };
    if (compare) {
        by(compare);
    } else if (length == sizeof(SortEntry::dosName)) {
        // The file names: their bytes in order as two big-endian words, as memcmp orders them.
        by([](const char* a, const char* b, size_t) {
            const std::uint64_t x = wordsOf(a), y = wordsOf(b);
            if (x != y) return x < y ? -1 : 1;
            const std::uint32_t u = tailOf(a), v = tailOf(b);
            return u == v ? 0 : u < v ? -1 : 1;
        });
    } else {
        by([](const char* a, const char* b, size_t n) { return std::memcmp(a, b, n); });
    }
}

long SortTable::nextEntryRecord(size_t i) const {
    const size_t next = static_cast<size_t>(order[i]) + 1;
    return next < entries.size() ? static_cast<long>(entries[next].recNum) : 0;
}
