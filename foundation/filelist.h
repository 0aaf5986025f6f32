#pragma once
// FileList: every file of one directory (or every row of a file table for one path), each
// a FileInfo with name, size and last-write date and time as texts. The list keeps a
// current entry: find makes the first entry of a name current, removeCurrent drops it,
// first and next walk what is left. Steps and searches answer true for "none" or "at the end".
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/filebuf.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/date.h"
#include "host/rwkit/idlist.h"
#include "host/rwkit/rwtime.h"

class FileInfo : public RWIsvDlink {
public:
    FileInfo(const char* path, const char* name, std::int64_t size, const char* timeText, const char* dateText);
    FileInfo(const char* path, const char* name, std::int64_t size, const RWTime& time, const RWDate& date);
    // timeText = HH:MM of the time, dateText = MM/DD/YY of the date.
    void setTimeDate(const RWTime& time, const RWDate& date);

    RWCString path;      // directory of the entry; the list constructors leave it empty
    RWCString name;      // as the directory or the table gives it
    std::int64_t size;   // bytes
    RWCString timeText;  // "HH:MM", empty for a list from a table
    RWCString dateText;  // "MM/DD/YY"
};

// The attribute mask of a directory listing's search (FILE_* bits), a type of its own so
// that it never reads as a table name.
struct FileMask {
    explicit constexpr FileMask(ULONG mask) : bits(mask) {}
    ULONG bits;
};

class FileList {
public:
    // Ordinary files, read-only and archived ones included (the directory search's default).
    static constexpr FileMask ordinaryFiles{FileBuffer::defaultMask};
    // Every file, hidden and system ones too (no directories): for a listing that must see
    // every file that a table may name.
    static constexpr FileMask everyFile{FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED};

    // Lists the files that the search pattern directory + "*.*" finds, in the order the
    // search returns them. The directory is used as given: empty for the current directory,
    // otherwise ending with "\" (or ":" for a drive's current directory). A directory that
    // cannot be read gives an empty list.
    explicit FileList(const RWCString& directory, FileMask attributeMask = ordinaryFiles);
    // Lists the rows of a file table whose PATH equals path (ignoring case), in table order:
    // FILENAME, SIZE and DATE. The table's errors pass on to the caller, the table closed.
    FileList(const char* path, const RWCString& tableName);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Makes the first entry of that name current, letter case ignored; a name without a dot
    // is found with or without a final dot (README by "README" and by "README.").
    // false = found; true = none, and no current entry.
    bool find(const char* name);
    // Unlinks and destroys the current entry; afterwards there is none. Nothing happens
    // without a current entry.
    void removeCurrent();
    // current = the first entry; true when the list is empty.
    bool first();
    // current = the entry after the current one (the first without one); true, with no
    // current entry, after the last.
    bool next();

    FileInfo* currentEntry() const { return current; }
    std::size_t entries() const { return list.entries(); }

private:
    void add(FileInfo* info);
    void forget(FileInfo* info);

    RWTIsvDlist<FileInfo> list;
    FileInfo* current = nullptr;
    // Name in upper case -> an entry of that name with its insertion number, one node per
    // entry (a directory's names are nearly all different), so that a search finds the first
    // entry of a name at once.
    std::unordered_multimap<std::string, std::pair<std::uint64_t, FileInfo*>> index;
    std::uint64_t added = 0;
};
