#include "sorter/pendingarea.h"

#include <algorithm>
#include <cstring>

#include "database/recordblocks.h"
#include "database/recordcopy.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "sorter/areatools.h"

namespace {

// A 64-bit hash of the name's bytes, with every bit mixed into the low and the high half (the
// filter takes its bit places from both). A name of up to 16 bytes (every DOS name) takes two
// word loads; the bytes of a longer one after the first 16 are mixed in one by one.
std::uint64_t hashOf(std::string_view name) {
    const std::size_t n = name.size();
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, name.data(), std::min<std::size_t>(n, 8));
    if (n == 12)  // "NAME1234.EXT": the common length, copied as a constant
        std::memcpy(&b, name.data() + 8, 4);
    else if (n > 8)
        std::memcpy(&b, name.data() + 8, std::min<std::size_t>(n - 8, 8));
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (n * 0x165667B19E3779F9ull);
    for (std::size_t i = 16; i < n; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 29;
    return h;
}

// At least ten bits per name, in a power of two of bits (so that a bit's place is a mask).
size_t wordsFor(size_t expected) {
    size_t words = 1;
    while (words * 64 < expected * 10) words *= 2;
    return words;
}

}  // namespace

NameFilter::NameFilter(size_t expected) : bits(wordsFor(expected), 0) {}

void NameFilter::reset(size_t expected) {
    bits.assign(wordsFor(expected), 0);
    bits.shrink_to_fit();
}

// A name's bits all lie in one word of the filter: the word from the hash's high bits, its
// bits from six-bit pieces of the low ones.
size_t NameFilter::wordOf(std::uint64_t h) const { return static_cast<size_t>(h >> 42) & (bits.size() - 1); }

std::uint64_t NameFilter::bitsOf(std::uint64_t h) {
    std::uint64_t mask = 0;
    for (int i = 0; i < probes; ++i) mask |= 1ull << ((h >> (6 * i)) & 63);
    return mask;
}

void NameFilter::add(std::string_view name) {
    const std::uint64_t h = hashOf(name);
    bits[wordOf(h)] |= bitsOf(h);
}

bool NameFilter::mayHave(std::string_view name) const {
    const std::uint64_t h = hashOf(name);
    const std::uint64_t mask = bitsOf(h);
    return (bits[wordOf(h)] & mask) == mask;
}

namespace {

// The live records' names of an open listing, each given to visit, read in large blocks.
template <typename Visit>
void eachLiveName(Database& listing, Visit visit) {
    const FieldPlace field = fieldPlace(listing, "DOSNAME");
    RecordReader records(listing, listing.fileName());
    records.each(1, records.count(), [&](long, const char* image) {
        if (image[0] == '*') return;  // deleted
        const std::string_view name = FileArea::storedNameIn(image + field.offset, field.length);
        if (!name.empty()) visit(name);
    });
}

}  // namespace

PendingArea::PendingArea(Database& tnames, Database& source)
    : rowNumber(tnames.recordNumber()), names(0) {
    place.readRow(tnames);
    auto table = std::make_unique<Database>(getDatabaseEnvironment());
    place.openListing(*table);
    try {
        names.reset(static_cast<size_t>(table->recordCount()) + 16);
        eachLiveName(*table, [&](std::string_view name) { names.add(name); });
    } catch (...) {
        table->closeQuietly();
        throw;
    }
    if (RecordCopier(source, *table).sameLayout()) {
        table->close();
        return;
    }
    // readEntry's errors name the table that the entry would be copied into: the working
    // copy of the rewrite.
    table->name = place.dbfDir + place.copyFileName();
    listing = std::move(table);
}

PendingArea::~PendingArea() { closeListing(); }

void PendingArea::endWalk() {
    closeListing();
    names.reset(0);
    std::vector<std::uint64_t>().swap(hashes);
    hashed = false;
    planned.shrink_to_fit();
}

void PendingArea::closeListing() {
    if (listing) listing->closeQuietly();  // only read: nothing of it can be lost
    listing.reset();
}

bool PendingArea::lists(const RWCString& name) {
    std::string key(name.data(), name.length());
    if (!names.mayHave(key)) return false;
    // The filter may be wrong about a name it answers "maybe" for: the first such answer
    // reads the names of the listing once more, as 64-bit hashes, and every later one looks
    // the name up there. (Two names of one hash would at worst announce an overwrite that the
    // rewrite, which looks the name up in the listing itself, does not make.)
    if (!hashed) {
        auto take = [&](Database& table) {
            eachLiveName(table, [&](std::string_view other) { hashes.push_back(hashOf(other)); });
        };
        if (listing) {
            take(*listing);
        } else {
            Database table(getDatabaseEnvironment());
            place.openListing(table);
            try {
                take(table);
            } catch (...) {
                table.closeQuietly();
                throw;
            }
            table.close();
        }
        for (const PlannedMove& m : planned) hashes.push_back(hashOf(std::string_view(m.name.data(), m.name.length())));
        std::sort(hashes.begin(), hashes.end());
        hashed = true;
    }
    return std::binary_search(hashes.begin(), hashes.end(), hashOf(key));
}

void PendingArea::checkEntry(Database& source) {
    // One layout: every value fits.
    if (!listing) return;
    RecordCopier copier(source, *listing);
    do {
        copier.checkCurrent();
        source.skip();
    } while (!source.eof() && FileArea::entryType(source) == typeDigit(EntryType::Continuation));
}

std::vector<RWCString> PendingArea::entryLines(Database& source, long record) {
    std::vector<RWCString> lines;
    source.go(record);
    do {
        lines.push_back(FileArea::textOf(source, "DESCRIPTIO"));
        source.skip();
    } while (!source.eof() && FileArea::entryType(source) == typeDigit(EntryType::Continuation));
    return lines;
}

void PendingArea::plan(const RWCString& name, const runtime::FileStamp& file, long defaultRecord, bool overwrite) {
    planned.push_back(PlannedMove{name, file, defaultRecord, overwrite});
    std::string key(name.data(), name.length());
    names.add(key);
    if (hashed) hashes.insert(std::upper_bound(hashes.begin(), hashes.end(), hashOf(key)), hashOf(key));
}

JournalCommit PendingArea::journalCommit(Database& source, const RWCString& sourceDirectory, bool withLines) const {
    JournalCommit commit{FileArea::withExtension(listingName(), "DBF"), {}};
    commit.moves.reserve(planned.size());
    for (const PlannedMove& p : planned) {
        JournalMove move;
        move.name = p.name;
        move.source = sourceDirectory + p.name;
        move.destination = place.dirPath + p.name;
        move.file = p.file;
        if (withLines) move.lines = entryLines(source, p.defaultRecord);
        commit.moves.push_back(std::move(move));
    }
    return commit;
}

bool PendingArea::sharesDirectoryWith(const RWCString& defaultDirectory) {
    if (!inDefault) inDefault = runtime::sameDirectory(place.dirPath, defaultDirectory);
    return *inDefault;
}

bool PendingArea::canTakeFiles(const RWCString& destination) {
    if (!writable) writable = runtime::canChangeDirectoryOf(destination);
    return *writable;
}
