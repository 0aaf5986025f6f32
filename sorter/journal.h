#pragma once
// The library's journal: what a sort pass is about to change across several files, kept
// beside the tag table (CTL\VARREL.JNL under the setup path) so that every installation
// working on the library sees it. A change is recorded, and the record flushed to disk,
// before its first step; the record goes when the change is complete. A pass that finds
// records left by a stopped pass completes (or undoes) those changes before it starts.
//
// Records:
//   Commit  moves of files into one target area that one rewrite of its listing commits:
//           per move the file's name, its source and destination paths, what the source
//           file was (identity, size, date) and the entry's description lines. After the
//           target's commit the file moves; the DEFAULT entry goes with the DEFAULT commit.
//   Area    a new area: its tag, description, table number, directory and disk.
//   Sort    an area that received files (from moves that a repair completed) and is not yet
//           rewritten in file-name order; a pass's own rewrites sort their areas at once.
//
// The file is rewritten whole through a temporary file (CTL\VARREL.JN$) and one rename, so
// that it is always either the old or the new journal; an empty journal is no file.
// Each of its lines carries a checksum (sorter/journalseal.h).
#include <functional>
#include <vector>

#include "host/runtime/runtime.h"
#include "host/rwkit/cstring.h"

struct JournalMove {
    RWCString name;                  // DOSNAME, stripped
    RWCString source;                // DEFAULT directory + name
    RWCString destination;           // target directory + name
    runtime::FileStamp file;         // the source file when the move was recorded
    std::vector<RWCString> lines;    // DESCRIPTIO of the entry and of its continuation lines
    bool unsettled = false;          // in this pass only: a step after the commit failed
};

struct JournalCommit {
    RWCString area;                  // the target's DIRFILE (its listing table's name)
    std::vector<JournalMove> moves;
};

struct JournalArea {
    RWCString tag;
    RWCString description;
    long number = 0;                 // the new table number (HIGHDIR afterwards)
    RWCString table;                 // KW000000.DBF
    RWCString directory;             // the new directory as created, without a closing "\"
    RWCString diskName;              // the DEFAULT area's disk
    RWCString defaultListing;        // the DEFAULT listing's name: the area-list row to copy
};

class Journal {
public:
    // The journal of the library under the setup path; nothing read yet.
    explicit Journal(const RWCString& setupPath);

    // Reads the journal; no file is an empty journal. A journal that cannot be read or is
    // damaged raises BaseError: nothing is guessed.
    void load();
    // Takes one commit record of a save into the journal's file.
    using CommitWriter = std::function<void(const JournalCommit&)>;
    // Records that a save writes after those of `commits` without holding them: `more` hands
    // each, one at a time, to the writer it is given.
    using MoreCommits = std::function<void(const CommitWriter&)>;
    // Writes the journal as it now is, with the records of `more`, flushed; raises BaseError
    // when that fails (or what `more` raises), and the journal on disk is then the one before.
    void save(const MoreCommits& more = nullptr);
    bool empty() const { return commits.empty() && areas.empty() && sorts.empty(); }

    // Adds a record and saves; when the save fails the record is taken back out and the
    // error passes on, so that the step it announces is not started.
    void record(const JournalCommit& commit);
    void record(const JournalArea& area);
    // Adds a sort of the area (once).
    void addSort(const RWCString& area);
    void removeSort(const RWCString& area);

    const RWCString& path() const { return file; }
    const RWCString& temporaryPath() const { return temporary; }

    std::vector<JournalCommit> commits;
    std::vector<JournalArea> areas;
    std::vector<RWCString> sorts;

private:
    // Each line of the journal's text (without its checksum and line end), in order.
    template <typename Emit>
    void eachLine(const MoreCommits& more, Emit emit) const;
    void parse(const std::string& text);

    RWCString file;
    RWCString temporary;
};
