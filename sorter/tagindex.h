#pragma once
// The walk's lookups in the tag table: which row a tag names.
//
// The answer is the one that a search of the table from its first row gives: the first row,
// not marked deleted, whose TICKAREA (blanks stripped at both ends) equals the tag with ASCII
// letter case ignored; or none. Instead of reading the table from the top for every DEFAULT
// entry, the rows are read once, in order and only as far as a lookup needs, and each tag is
// remembered with the first live row that has it.
//
// The BBS may change the table at any time, and the pass itself replaces it when it adds a
// new area's row. What was read is kept only while the table's file is unchanged; any change
// makes the next lookup read from the first row again, as the search did. On a local file
// system the kernel's change notices on the file and its directory tell every change
// (runtime::FileWatch, set before the rows are read); elsewhere the file is looked at for
// every lookup (the same file, size and last change), and a change too recent to be told from
// a later one within the file system's time resolution keeps nothing.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "database/database.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/cstring.h"

class TagIndex {
public:
    // Lookups in the open table; nothing is read before the first.
    explicit TagIndex(Database& tagTable);
    TagIndex(const TagIndex&) = delete;
    TagIndex& operator=(const TagIndex&) = delete;

    // As a search from the first row: false with the matching row current, true (no live row
    // has the tag) with the table at its end. Raises the table's Error when a row that the
    // search would read cannot be read.
    bool find(const RWCString& tag);
    // Forgets what was read: the next lookup starts at the first row.
    void reset();

private:
    // The table's file as the system describes it: what tells a changed file.
    struct FileState {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = -1, modified = 0, changed = 0;  // nanoseconds
        bool operator==(const FileState& o) const {
            return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
                   changed == o.changed;
        }
    };
    // The table's host file; null when the engine names none.
    const char* hostPath() const;
    // False when the file cannot be looked at (the rows are then read again every time).
    bool stateNow(FileState& state) const;
    // To the next row, failing as the search failed.
    void step();

    Database& table;
    std::unordered_map<std::string, long> firstRow;  // upper-case tag -> first live row
    long read = 0;                                   // rows 1 to read have been read
    bool readDeleted = false;                        // row read is marked deleted
    bool kept = false;                               // what was read may serve the next lookup
    FileState readFrom;                              // the file that it was read from
    runtime::FileWatch watch;                        // its changes since, where notices serve
    bool noticesServe = true;                        // false once a watch could not be had
};
