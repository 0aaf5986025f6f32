// DosFindFirst, DosFindNext, DosFindClose: the directory is read once when the search
// starts; the entries that match are then handed out in name order.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "host/os2api/doscalls.h"
#include "host/os2/internal/dosutil.h"
#include "host/paths/dosentry.h"
#include "host/runtime/sysio.h"
#include "host/rwkit/ascii.h"

namespace {

struct FoundEntry {
    std::string name;
    ULONG attributes;
    ULONG size;
    ULONG allocated;
    // DOS date and time words.
    unsigned creationDate, creationTime, accessDate, accessTime, writeDate, writeTime;
};

struct Search {
    std::deque<FoundEntry> entries;  // those not handed out yet
    std::size_t next = 0;
};

// Never destroyed, so that a search object destroyed at exit can still close its search.
std::map<HDIR, Search>& searches() {
    static auto* open = new std::map<HDIR, Search>;
    return *open;
}

// What is left of a pattern once the name is used up: only stars, or a dot followed by
// stars ("X.*" also names X), or a final dot for a name without one ("README." names README).
bool matchesEnd(const char* pattern, const std::string& name) {
    while (*pattern == '*') ++pattern;
    if (*pattern == '\0') return true;
    if (*pattern != '.') return false;
    const char* rest = pattern + 1;
    if (*rest == '\0') return name.find('.') == std::string::npos;
    while (*rest == '*') ++rest;
    return *rest == '\0';
}

// OS/2 wildcard match ignoring ASCII case: "*" any run of characters (dots included), "?"
// exactly one character.
bool wildcardMatch(const std::string& patternText, const std::string& name) {
    const char* pattern = patternText.c_str();
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (true) {
        if (n == name.size()) return matchesEnd(pattern + p, name);
        if (pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (pattern[p] != '\0' && (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
}

bool wanted(ULONG attributes, ULONG mask) {
    const ULONG optional = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
    if ((attributes & optional & ~mask) != 0) return false;
    ULONG mustHave = (mask >> 8) & (FILE_READONLY | optional | FILE_ARCHIVED);
    return (attributes & mustHave) == mustHave;
}

APIRET listMatches(const char* spec, ULONG mask, std::deque<FoundEntry>& found) {
    std::string directory, pattern;
    hostpaths::splitPattern(spec, directory, pattern);
    std::string hostDir;
    APIRET rc = os2host::toHost(directory.c_str(), hostDir);
    if (rc != NO_ERROR) return rc;
    struct stat dirInfo;
    if (sysio::stat(hostDir.c_str(), &dirInfo) != 0 || !S_ISDIR(dirInfo.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (pattern.empty()) return ERROR_NO_MORE_FILES;
    DIR* dir = ::opendir(hostDir.c_str());
    if (dir == nullptr) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    std::string base = hostDir == "/" ? "" : hostDir;
    while (const dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name)) continue;
        struct stat info;
        if (sysio::stat((base + "/" + name).c_str(), &info) != 0) continue;  // vanished, or a dangling link
        FoundEntry entry;
        entry.name = name;
        entry.attributes = hostpaths::dosAttributes(name, info);
        if (!wanted(entry.attributes, mask)) continue;
        bool directoryEntry = S_ISDIR(info.st_mode);
        entry.size = directoryEntry ? 0 : static_cast<ULONG>(std::min<off_t>(info.st_size, 0xFFFFFFFF));
        entry.allocated = directoryEntry ? 0 : static_cast<ULONG>(std::min<off_t>(info.st_blocks * 512, 0xFFFFFFFF));
        hostpaths::toDosDateTime(info.st_mtime, entry.writeDate, entry.writeTime);
        // The host keeps no creation time; the last status change stands in for it.
        if (info.st_atime == info.st_mtime) entry.accessDate = entry.writeDate, entry.accessTime = entry.writeTime;
        else hostpaths::toDosDateTime(info.st_atime, entry.accessDate, entry.accessTime);
        if (info.st_ctime == info.st_mtime) entry.creationDate = entry.writeDate, entry.creationTime = entry.writeTime;
        else hostpaths::toDosDateTime(info.st_ctime, entry.creationDate, entry.creationTime);
        found.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (found.empty()) return ERROR_NO_MORE_FILES;
    std::sort(found.begin(), found.end(), [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    return NO_ERROR;
}

ULONG recordSize(const FoundEntry& entry) {
    ULONG size = static_cast<ULONG>(offsetof(FILEFINDBUF3, achName) + entry.name.size() + 1);
    return (size + 3) & ~ULONG(3);
}

// Stores as many of the search's next entries as are asked for and fit. 111 when not even one fits.
APIRET deliver(Search& search, PVOID buffer, ULONG bufferSize, PULONG count) {
    ULONG wantedCount = *count;
    *count = 0;
    if (search.next >= search.entries.size()) return ERROR_NO_MORE_FILES;
    auto* out = static_cast<unsigned char*>(buffer);
    ULONG used = 0;
    FILEFINDBUF3* previous = nullptr;
    while (*count < wantedCount && search.next < search.entries.size()) {
        const FoundEntry& entry = search.entries[search.next];
        ULONG needed = static_cast<ULONG>(offsetof(FILEFINDBUF3, achName) + entry.name.size() + 1);
        if (used + needed > bufferSize) break;
        auto* record = reinterpret_cast<FILEFINDBUF3*>(out + used);
        record->oNextEntryOffset = 0;
        record->fdateCreation = static_cast<USHORT>(entry.creationDate);
        record->ftimeCreation = static_cast<USHORT>(entry.creationTime);
        record->fdateLastAccess = static_cast<USHORT>(entry.accessDate);
        record->ftimeLastAccess = static_cast<USHORT>(entry.accessTime);
        record->fdateLastWrite = static_cast<USHORT>(entry.writeDate);
        record->ftimeLastWrite = static_cast<USHORT>(entry.writeTime);
        record->cbFile = entry.size;
        record->cbFileAlloc = entry.allocated;
        record->attrFile = entry.attributes;
        record->cchName = static_cast<UCHAR>(entry.name.size());
        std::memcpy(record->achName, entry.name.c_str(), entry.name.size() + 1);
        if (previous != nullptr) previous->oNextEntryOffset = static_cast<ULONG>(reinterpret_cast<unsigned char*>(record) - reinterpret_cast<unsigned char*>(previous));
        previous = record;
        used += recordSize(entry);
        ++*count;
        ++search.next;
    }
    // An entry handed out is never asked for again: the search lets go of it, so that its
    // caller's list of a large directory and the search's own are never both whole.
    search.entries.erase(search.entries.begin(), search.entries.begin() + static_cast<long>(search.next));
    search.next = 0;
    return *count == 0 ? ERROR_BUFFER_OVERFLOW : NO_ERROR;
}

}  // namespace

APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    PULONG pcFileNames, ULONG ulInfoLevel) {
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr || pcFileNames == nullptr ||
        *pcFileNames == 0)
        return ERROR_INVALID_PARAMETER;
    auto& open = searches();
    HDIR handle = *phdir;
    if (handle != HDIR_CREATE && handle != HDIR_SYSTEM && open.find(handle) == open.end()) return ERROR_INVALID_HANDLE;

    Search search;
    APIRET rc = listMatches(pszFileSpec, flAttribute, search.entries);
    if (rc == NO_ERROR) rc = deliver(search, pfindbuf, cbBuf, pcFileNames);
    else *pcFileNames = 0;
    if (handle != HDIR_CREATE) open.erase(handle);  // a reused handle ends its earlier search
    if (rc != NO_ERROR) return rc;

    if (handle == HDIR_CREATE) {
        // Numbers are not reused at once, so that a stale handle does not reach a newer search.
        static HDIR last = HDIR_SYSTEM;
        do {
            ++last;
            if (last == HDIR_CREATE || last < 2) last = 2;
        } while (open.count(last) != 0);
        handle = last;
    }
    open[handle] = std::move(search);
    *phdir = handle;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames) {
    auto& open = searches();
    auto found = open.find(hDir);
    if (found == open.end()) return ERROR_INVALID_HANDLE;
    if (pfindbuf == nullptr || pcFilenames == nullptr || *pcFilenames == 0) return ERROR_INVALID_PARAMETER;
    return deliver(found->second, pfindbuf, cbfindbuf, pcFilenames);
}

APIRET DosFindClose(HDIR hDir) {
    return searches().erase(hDir) == 1 ? NO_ERROR : ERROR_INVALID_HANDLE;
}
