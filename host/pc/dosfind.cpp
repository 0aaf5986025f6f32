// The run-time's DOS directory search. A search reads its directory once, keeps the entries
// that match in name order, and hands them out one at a time; the find record's search state
// names the search and the next entry. DOS searches are never closed, so a search is
// forgotten when it is used up, and the oldest ones when very many are left unfinished.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/pc/dosrt.h"
#include "host/pc/internal/machine.h"
#include "host/paths/dosentry.h"
#include "host/paths/dospath.h"
#include "host/rwkit/ascii.h"
#include "host/runtime/sysio.h"

namespace dosrt {
namespace {

struct Entry {
    std::string name;
    std::uint8_t attribute;
    std::uint16_t time, date;
    std::uint32_t size;
};

using Search = std::vector<Entry>;

constexpr std::size_t mostOpenSearches = 256;
// Marks a find record that a search filled: the search number follows it, then the index of
// the next entry.
constexpr std::uint8_t stateMark = 0x56;

struct Searches {
    std::map<std::uint32_t, Search> open;
    std::uint32_t last = 0;
};

Searches& searches() {
    static Searches all;
    return all;
}

bool forbidden(unsigned char c) {
    return c <= ' ' || c == 0x7F || std::strchr("\"*+,/:;<=>?[\\]|.", c) != nullptr;
}

// The 11 characters of a name's 8.3 fields, upper case, blank-padded; "*" fills the rest of
// its field with "?". False for a text that does not fit the fields.
bool fields(const std::string& text, bool pattern, char out[11]) {
    std::memset(out, ' ', 11);
    const std::string::size_type dot = text.find('.');
    const std::string base = text.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string::npos) return false;
    auto fill = [pattern](const std::string& part, char* field, std::size_t width) {
        std::size_t used = 0;
        for (char c : part) {
            if (pattern && c == '*') {
                while (used < width) field[used++] = '?';
                continue;  // DOS ignores what follows a star within its field
            }
            if (used == width) return false;
            if (!(pattern && c == '?') && forbidden(static_cast<unsigned char>(c))) return false;
            field[used++] = upperAscii(c);
        }
        return true;
    };
    return fill(base, out, 8) && fill(extension, out + 8, 3);
}

bool matches(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

unsigned listMatches(const char* spec, unsigned mask, Search& found) {
    std::string directory, patternText, hostDirectory;
    hostpaths::splitPattern(spec, directory, patternText);
    std::string root;
    if (directory.size() >= 2 && directory[1] == ':' && !hostpaths::driveRoot(directory[0], root))
        return dosPathNotFound;
    if (!hostpaths::resolve(directory, hostDirectory)) return dosPathNotFound;
    struct stat info;
    if (sysio::stat(hostDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return dosPathNotFound;
    // A pattern that does not fit the 8.3 fields matches nothing: it is never cut to fit,
    // which could make it name another file.
    char pattern[11];
    if (!fields(patternText, true, pattern)) return dosNoMoreFiles;
    DIR* dir = ::opendir(hostDirectory.c_str());
    if (dir == nullptr) return errno == EACCES ? dosAccessDenied : dosPathNotFound;
    const std::string base = hostDirectory == "/" ? "" : hostDirectory;
    const unsigned optional = attrHidden | attrSystem | attrDirectory;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        char nameFields[11];
        // A name DOS cannot hold is not seen by DOS: it is passed over, never cut to fit.
        if (!isDosName(name.c_str()) || !fields(name, false, nameFields) || !matches(pattern, nameFields)) continue;
        if (sysio::stat((base + "/" + name).c_str(), &info) != 0) continue;  // vanished, or a dangling link
        Entry entry;
        entry.name = name;
        entry.attribute = static_cast<std::uint8_t>(hostpaths::dosAttributes(name, info));
        if ((entry.attribute & optional & ~mask) != 0) continue;
        entry.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint32_t>(std::min<off_t>(info.st_size, 0xFFFFFFFF));
        unsigned date = 0, time = 0;
        hostpaths::toDosDateTime(info.st_mtime, date, time);
        entry.date = static_cast<std::uint16_t>(date);
        entry.time = static_cast<std::uint16_t>(time);
        found.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (found.empty()) return dosNoMoreFiles;
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return 0;
}

void writeState(FindRecord* record, std::uint32_t search, std::uint32_t next) {
    std::memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[0] = stateMark;
    std::memcpy(record->reserved + 1, &search, sizeof search);
    std::memcpy(record->reserved + 5, &next, sizeof next);
}

// The next entry of a search into the record; 18 (and the search forgotten) at its end.
unsigned deliver(FindRecord* record, std::uint32_t number, std::uint32_t next) {
    Searches& all = searches();
    const auto found = all.open.find(number);
    if (found == all.open.end()) return dosNoMoreFiles;
    if (next >= found->second.size()) {
        all.open.erase(found);
        return dosNoMoreFiles;
    }
    const Entry& entry = found->second[next];
    record->attribute = entry.attribute;
    record->writeTime = entry.time;
    record->writeDate = entry.date;
    record->size = entry.size;
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(record->name, entry.name.c_str(), entry.name.size());
    writeState(record, number, next + 1);
    return 0;
}

}  // namespace

bool isDosName(const char* name) {
    if (name == nullptr) return false;
    const std::string text = name;
    if (text.empty() || text.size() > 12) return false;
    char unused[11];
    return fields(text, false, unused);
}

unsigned findFirst(const char* pattern, unsigned attributes, FindRecord* record) {
    if (pattern == nullptr || record == nullptr || *pattern == '\0') return dosFileNotFound;
    Search found;
    const unsigned rc = listMatches(pattern, attributes, found);
    if (rc != 0) {
        std::memset(record->reserved, 0, sizeof record->reserved);
        return rc;
    }
    Searches& all = searches();
    while (all.open.size() >= mostOpenSearches) all.open.erase(all.open.begin());
    const std::uint32_t number = ++all.last;
    all.open[number] = std::move(found);
    return deliver(record, number, 0);
}

unsigned findNext(FindRecord* record) {
    if (record == nullptr || record->reserved[0] != stateMark) return dosNoMoreFiles;
    std::uint32_t number = 0, next = 0;
    std::memcpy(&number, record->reserved + 1, sizeof number);
    std::memcpy(&next, record->reserved + 5, sizeof next);
    return deliver(record, number, next);
}

}  // namespace dosrt
