// FileArea: the fields of a listing's records, and the entries of a move with the index of
// the working copy's names.
#include "sorter/filearea.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "database/recordcopy.h"
#include "host/xbase/xbase.h"
#include "sorter/recordstep.h"

char FileArea::entryType(Database& t) { return t.field("ENTRYTYPE")[1]; }

RWCString FileArea::textOf(Database& table, const char* fieldName) {
    RWCString text;
    table.field(fieldName).getText(text, RWCString::both);
    return text;
}

bool FileArea::findLive(Database& table, const char* fieldName, const RWCString& value,
                        RWCString::caseCompare compare) {
    bool missing = table.find(fieldName, value, compare);
    while (!missing && d4deleted(table.handle)) {
        recordstep::skip(table.handle);
        missing = table.find(fieldName, value, compare);
    }
    return missing;
}

std::string FileArea::storedName(DATA4* data) {
    int j = d4fieldNumber(data, "DOSNAME");
    if (j <= 0) recordstep::fail(data, ": the listing lacks the field DOSNAME.");
    return storedName(d4fieldJ(data, j));
}

std::string FileArea::storedName(FIELD4* field) {
    // As the field's text reads it: up to a NUL byte, blanks stripped at both ends.
    const char* bytes = f4ptr(field);
    size_t length = f4len(field);
    const void* nul = std::memchr(bytes, '\0', length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    size_t first = 0;
    while (first < length && bytes[first] == ' ') ++first;
    while (length > first && bytes[length - 1] == ' ') --length;
    return std::string(bytes + first, length - first);
}

void FileArea::buildIndex() {
    DATA4* data = table.handle;
    if (!data) table.field("DOSNAME");  // a closed table: the accessor's error
    entryIndex.clear();
    entryIndex.reserve(static_cast<size_t>(d4recCount(data)));
    FIELD4* field = d4field(data, "DOSNAME");
    int rc;
    for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
        if (d4deleted(data)) continue;
        std::string name = storedName(field);
        if (!name.empty()) entryIndex[name].push_back(d4recNo(data));
    }
    if (rc < 0) recordstep::fail(data, " cannot be read.");
    indexed = true;
}

void FileArea::forgetIndex() {
    indexed = false;
    entryIndex.clear();
}

void FileArea::indexCurrent(bool add) {
    if (!indexed) return;
    DATA4* data = table.handle;
    std::string name = storedName(data);
    if (name.empty()) return;
    std::vector<long>& records = entryIndex[name];
    long record = d4recNo(data);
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
        recordstep::top(table.handle);
        return false;
    }
    recordstep::go(table.handle, found->second.front());
    return true;
}

void FileArea::takeEntry(FileArea& source, bool overwrite, std::vector<RWCString>& lines) {
    DATA4* from = source.table.handle;
    DATA4* to = table.handle;
    // The record image when both listings have one layout, else field by field by name; the
    // memo texts go into this listing's own memo file.
    RecordCopier copier(source.table, table);
    for (;;) {
        lines.push_back(textOf(source.table, "DESCRIPTIO"));
        if (!overwrite) recordstep::appendBlank(to);
        indexCurrent(false);
        copier.copyCurrent();
        d4recall(to);
        indexCurrent(true);
        recordstep::skip(from);
        if (d4eof(from) || entryType(source.table) != typeDigit(EntryType::Continuation)) break;
        if (overwrite) {
            recordstep::skip(to);
            if (d4eof(to) || entryType(table) != typeDigit(EntryType::Continuation)) {
                // The records below move one down: the index is made anew when next needed.
                forgetIndex();
                long at = d4recNo(to);
                if (static_cast<size_t>(at) <= origins.size()) origins.insert(origins.begin() + (at - 1), 0);
                table.insertBlank();
            }
        }
    }
    if (overwrite) {
        // The old entry's further lines that the new one does not have go with the commit.
        recordstep::skip(to);
        while (!d4eof(to) && entryType(table) == typeDigit(EntryType::Continuation)) {
            indexCurrent(false);
            d4delete(to);
            recordstep::skip(to);
        }
    }
}

void FileArea::markDeleted(long record) {
    recordstep::go(table.handle, record);
    indexCurrent(false);
    d4delete(table.handle);
}

void FileArea::markEntryDeleted(long record) {
    DATA4* data = table.handle;
    recordstep::go(data, record);
    forgetIndex();
    d4delete(data);
    recordstep::skip(data);
    while (!d4eof(data) && entryType(table) == typeDigit(EntryType::Continuation)) {
        d4delete(data);
        recordstep::skip(data);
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
