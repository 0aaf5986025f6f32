// FileArea: the fields of a listing's records, and the entries of a move with the index of
// the working copy's names.
#include "sorter/filearea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/recordcopy.h"
#include "sorter/areatools.h"
#include "sorter/fieldbytes.h"

char FileArea::entryType(Database& t) { return t.field("ENTRYTYPE")[1]; }

RWCString FileArea::textOf(Database& table, const char* fieldName) {
    RWCString text;
    table.field(fieldName).getText(text, RWCString::both);
    return text;
}

bool FileArea::findLive(Database& table, const char* fieldName, const RWCString& value,
                        RWCString::caseCompare compare) {
    bool missing = table.find(fieldName, value, compare);
    while (!missing && table.deleted()) {
        table.skip();
        missing = table.find(fieldName, value, compare);
    }
    return missing;
}

std::string FileArea::storedName(Database& table) {
    int j = table.fieldNumber("DOSNAME");
    if (j <= 0) table.fail(": the listing lacks the field DOSNAME.");
    DataField field = table.fieldAt(j);
    return storedName(field);
}

std::string FileArea::storedName(DataField& field) { return storedName(field.data(), field.length()); }

std::string FileArea::storedName(const char* bytes, size_t length) { return std::string(storedNameIn(bytes, length)); }

namespace {

using fieldbytes::zeroBytes;

// The name in a field of `length` bytes (9 to 16; DOSNAME has 12) that does not simply fill
// it, two words at a time: the byte masks of its NULs and of its blanks tell where the text
// ends and which blanks strip.
template <size_t length>
std::string_view storedNameOfWords(const char* bytes) {
    unsigned char field[16] = {};
    std::memcpy(field, bytes, length);  // past the field: NUL, which ends the text
    std::uint64_t word[2];
    std::memcpy(word, field, sizeof word);
    const std::uint64_t blanks = 0x2020202020202020ull;
    size_t end = 16;
    for (int w = 1; w >= 0; --w)
        if (const std::uint64_t nul = zeroBytes(word[w])) end = static_cast<size_t>(8 * w + __builtin_ctzll(nul) / 8);
    // Non-blank bytes below the end: the text runs from the first to the last of them.
    std::uint64_t kept[2];
    for (int w = 0; w < 2; ++w) {
        const size_t from = static_cast<size_t>(8 * w);
        const std::uint64_t below = end <= from ? 0 : end >= from + 8 ? ~0ull : (1ull << (8 * (end - from))) - 1;
        kept[w] = ~zeroBytes(word[w] ^ blanks) & 0x8080808080808080ull & below;
    }
    if (kept[0] == 0 && kept[1] == 0) return std::string_view(bytes, 0);
    const size_t first = kept[0] ? __builtin_ctzll(kept[0]) / 8 : 8 + __builtin_ctzll(kept[1]) / 8;
    const size_t last = kept[1] ? 8 + (63 - __builtin_clzll(kept[1])) / 8 : (63 - __builtin_clzll(kept[0])) / 8;
    return std::string_view(bytes + first, last + 1 - first);
}

}  // namespace

std::string_view FileArea::storedNameIn(const char* bytes, size_t length) {
    // As the field's text reads it: up to a NUL byte, blanks stripped at both ends.
    if (length == 12) {
        // The two common cases first: a name that fills the field, and a field all blank
        // (the description lines of an entry).
        if (fieldbytes::lacksNul<12>(bytes) && bytes[0] != ' ' && bytes[11] != ' ') return std::string_view(bytes, 12);
        if (std::memcmp(bytes, "            ", 12) == 0) return std::string_view(bytes, 0);
        return storedNameOfWords<12>(bytes);
    }
    size_t end = 0;
    while (end < length && bytes[end] != '\0') ++end;
    length = end;
    size_t first = 0;
    while (first < length && bytes[first] == ' ') ++first;
    while (length > first && bytes[length - 1] == ' ') --length;
    return std::string_view(bytes + first, length - first);
}

void FileArea::buildIndex() {
    if (!table.handle) table.field("DOSNAME");  // a closed table: the accessor's error
    entryIndex.clear();
    entryIndex.reserve(static_cast<size_t>(table.recordCount()));
    DataField field = areatools::boundField(table, "DOSNAME");
    for (table.top(); !table.eof(); table.skip()) {
        if (table.deleted()) continue;
        std::string name = storedName(field);
        if (!name.empty()) entryIndex[name].push_back(table.recordNumber());
    }
    indexed = true;
}

void FileArea::forgetIndex() {
    indexed = false;
    entryIndex.clear();
}

void FileArea::indexCurrent(bool add) {
    if (!indexed) return;
    std::string name = storedName(table);
    if (name.empty()) return;
    std::vector<long>& records = entryIndex[name];
    long record = table.recordNumber();
    auto at = std::lower_bound(records.begin(), records.end(), record);
    if (add && (at == records.end() || *at != record)) records.insert(at, record);
    if (!add && at != records.end() && *at == record) records.erase(at);
}

bool FileArea::findEntry(const RWCString& name) {
    // The first live record of that name from the top, as a search through the table finds
    // it; the index of the copy's names, made at the first search, follows every change that
    // takeEntry makes and goes with any other.
    if (!indexed) buildIndex();
    auto found = entryIndex.find(std::string(name.data(), name.length()));
    if (found == entryIndex.end() || found->second.empty()) {
        table.top();
        return false;
    }
    table.go(found->second.front());
    return true;
}

void FileArea::takeEntry(FileArea& source, bool overwrite, std::vector<RWCString>& lines) {
    Database& from = source.table;
    Database& to = table;
    // The record image when both listings have one layout, else field by field by name; the
    // memo texts go into this listing's own memo file.
    RecordCopier copier(source.table, table);
    for (;;) {
        lines.push_back(textOf(source.table, "DESCRIPTIO"));
        if (!overwrite) to.appendBlank();
        indexCurrent(false);
        copier.copyCurrent();
        to.recall();
        indexCurrent(true);
        from.skip();
        if (from.eof() || entryType(source.table) != typeDigit(EntryType::Continuation)) break;
        if (overwrite) {
            to.skip();
            if (to.eof() || entryType(table) != typeDigit(EntryType::Continuation)) {
                // The records below move one down: the index is made anew when next needed.
                forgetIndex();
                long at = to.recordNumber();
                if (static_cast<size_t>(at) <= origins.size()) origins.insert(origins.begin() + (at - 1), 0);
                table.insertBlank();
            }
        }
    }
    if (overwrite) {
        // The old entry's further lines that the new one does not have go with the commit.
        to.skip();
        while (!to.eof() && entryType(table) == typeDigit(EntryType::Continuation)) {
            indexCurrent(false);
            to.markDeleted();
            to.skip();
        }
    }
}

void FileArea::markDeleted(long record) {
    table.go(record);
    indexCurrent(false);
    table.markDeleted();
}

void FileArea::markEntryDeleted(long record) {
    table.go(record);
    forgetIndex();
    table.markDeleted();
    table.skip();
    while (!table.eof() && entryType(table) == typeDigit(EntryType::Continuation)) {
        table.markDeleted();
        table.skip();
    }
}

bool FileArea::isPlainFileName(const RWCString& name) {
    if (name.isNull() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

RWCString FileArea::withExtension(const RWCString& name, const char* extension) {
    RWCString result(name);
    result.replace(9, 3, extension);
    return result;
}
