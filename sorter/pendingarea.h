#pragma once
// An area that the walk over the DEFAULT entries plans moves into, until its one rewrite at
// the end of the walk: where it lies, which names its listing has, and the planned moves.
// Nothing of the area is changed or copied while moves are planned; its listing table is
// only read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "host/rwkit/cstring.h"
#include "sorter/filearea.h"
#include "sorter/journal.h"

// One planned move, held as compactly as what it must carry: the file's name and what the
// file was, and its DEFAULT entry. Its paths are the DEFAULT directory's and the area's with
// the name; its description lines stay in the DEFAULT working copy, read from there when the
// journal records the move (PendingArea::journalCommit) and when the rewrite takes the entry.
struct PlannedMove {
    RWCString name;              // DOSNAME, stripped (a plain file name: no heap of its own)
    runtime::FileStamp file;     // the source file when the move was planned
    long defaultRecord;          // the entry's record number in the DEFAULT working copy
    // The listing had a live entry of the name when the move was planned: the rewrite puts
    // the entry over it (when it is still there), else appends it.
    bool overwrite;
};

// A set of names that may answer "maybe" for a name it lacks but never "no" for one it has:
// ten to twenty bits per name, so that the listings of many areas fit in a little memory.
class NameFilter {
public:
    explicit NameFilter(size_t expected);
    // Empty again, sized for that many names.
    void reset(size_t expected);
    void add(std::string_view name);
    bool mayHave(std::string_view name) const;

private:
    static const int probes = 7;
    size_t wordOf(std::uint64_t hash) const;
    static std::uint64_t bitsOf(std::uint64_t hash);
    std::vector<std::uint64_t> bits;  // a power of two of words
};

class PendingArea {
public:
    // The area of the tag table's current row, whose entries come from source: its row and
    // disk read, its listing table looked at. Raises what a load of the area raises for a
    // listing that cannot be worked on.
    PendingArea(Database& tnames, Database& source);
    ~PendingArea();
    PendingArea(const PendingArea&) = delete;
    PendingArea& operator=(const PendingArea&) = delete;

    long row() const { return rowNumber; }
    const FileArea& area() const { return place; }
    // The listing table's name (DIRFILE).
    const RWCString& listingName() const { return place.dirFile; }

    // True when the listing, or a move planned before, has a live entry of that name
    // (letter case counts), as FileArea::findEntry finds it in a copy.
    bool lists(const RWCString& name);
    // Raises what taking the source's current file entry and its continuation lines into
    // this listing would raise (a value the listing cannot hold); the source may be left on a
    // later record.
    void checkEntry(Database& source);
    // A move of the DEFAULT entry at that record and of its file into the area.
    void plan(const RWCString& name, const runtime::FileStamp& file, long defaultRecord, bool overwrite);
    const std::vector<PlannedMove>& moves() const { return planned; }
    // The journal's record of the planned moves, from the DEFAULT directory to the area's:
    // with their description lines read from the DEFAULT working copy `source` (the entry's
    // and its continuation lines', as the rewrite takes them), else without. The source is
    // left on another record.
    JournalCommit journalCommit(Database& source, const RWCString& sourceDirectory, bool withLines) const;
    // The description lines of the source's entry at that record and of its continuation lines.
    static std::vector<RWCString> entryLines(Database& source, long record);
    // Whether the area's directory is the DEFAULT one, and whether its entries can be
    // changed: asked of the file system at the first move into the area only. A directory
    // that changes its mind later fails that move's file step, which is reported.
    bool sharesDirectoryWith(const RWCString& defaultDirectory);
    bool canTakeFiles(const RWCString& destination);
    // The walk is over: lets go of what only it needs, the listing table (open while its
    // layout differs from the source's, for checkEntry) and the listing's names; the planned
    // moves keep no room to spare. lists, checkEntry and plan are not called afterwards.
    void endWalk();

private:
    void closeListing();

    FileArea place;                      // the paths; no working copy is ever made in it
    long rowNumber;
    NameFilter names;
    bool hashed = false;                 // hashes holds the names, once the filter said maybe
    std::vector<std::uint64_t> hashes;   // sorted
    std::vector<PlannedMove> planned;
    std::unique_ptr<Database> listing;   // open read-only while the layouts differ
    std::optional<bool> inDefault;       // sharesDirectoryWith's answer, once asked
    std::optional<bool> writable;        // canTakeFiles's answer, once asked
};
