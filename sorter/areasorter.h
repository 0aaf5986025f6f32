#pragma once
// One sort pass over the BBS's file library.
//
// The BBS's file-echo processing leaves every file whose echo it does not know in the area
// tagged "DEFAULT" and writes "Undefined Tick Area: " and the echo's tag into the first line
// of the file's description. A pass auto-cleans the DEFAULT area, moves each such file with
// all of its description lines into the area of that tag (creating the area first when
// only a filebone list names the tag), commits the DEFAULT area and rewrites every area that
// received files in file-name order. Progress goes as lines to standard output.
//
// Rows of the tag table and the area list, and target entries, that the BBS marked deleted
// are passed over by every lookup of the pass: for the BBS they are gone.
//
// Use: construct (locks the library, opens the tag table, repairs what a stopped pass left,
// loads the DEFAULT area), run once, destroy. Whatever a pass leaves open when it ends by
// an exception is closed by the destructor, so that a later pass of the same run neither
// waits on its locks nor trips over its tables.
//
// One pass at a time per library: the pass holds an exclusive lock on CTL\VARREL.LCK under
// the setup path from its start to its end (a file of its own, so that the BBS's readers
// and writers of the tables are never blocked by it). Every change that spans several files
// is recorded in the library's journal first (sorter/journal.h), and a pass begins by
// completing or undoing what a stopped pass recorded, one "Repairing: " line per step, and
// by removing the temporary files such a pass left.
//
// Order of a move: the walk over the DEFAULT entries only checks and plans the moves (with
// their progress lines), collected per target area. All of them are then recorded in the
// journal in one step, and each area that receives files is written once: its listing with
// the moved entries, in file-name order, into a new table that takes the listing's place in
// one rename, flushed. Only then do its files leave the DEFAULT directory, each under its new
// name on disk before its old name goes, and their DEFAULT entries go with the DEFAULT commit
// at the end of the pass, after the DEFAULT directory itself is flushed. A failure that
// leaves work for the next pass (a DEFAULT commit given up or failed, a failed rewrite or
// sort, a move stopped after its target's rewrite, a failed repair, a read or write error) is
// written by reportFailure as "ERROR: " and its text, and the pass then ends with
// PassIncomplete, so that the program's exit code is 1; only a refused move (MoveRefused),
// where nothing has changed, is an ERROR line that leaves the exit code 0.
#include <algorithm>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "database/database.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/tvdlist.h"
#include "sorter/filearea.h"
#include "sorter/journal.h"
#include "sorter/pendingarea.h"
#include "sorter/tagindex.h"

// The end of a pass that has written ERROR lines for work it could not finish.
class PassIncomplete : public BaseError {
public:
    PassIncomplete();
};

// A move that what the library holds stands in the way of (a file missing at the start, a
// name that cannot be a file, a target that cannot take it, ...): it is not made, nothing of
// it has changed, and the pass goes on without counting it as a failure. Any other error of
// a move is a failure that leaves work for the next pass.
class MoveRefused : public BaseError {
public:
    explicit MoveRefused(const char* text) : BaseError(text) {}
};

// The phases of a pass, in the order in which run() goes through them. A phase may be passed
// over (no area received files: no journal save and no rewrites), never gone back to.
enum class PassPhase {
    Start,          // constructed: the library locked, a stopped pass repaired, DEFAULT loaded
    Walk,           // DEFAULT auto-cleaned and its entries walked over, the moves planned
    Purge,          // DEFAULT's own purge: the files of entries that the BBS deleted
    JournalSave,    // every planned move recorded in the journal, in one save
    Rewrites,       // each area that receives files written once, then its files moved
    DefaultCommit,  // the entries of the moved files dropped, the DEFAULT copy put in place
    Settle,         // the records of complete moves leave the journal
};

class AreaSorter {
public:
    AreaSorter();
    ~AreaSorter();
    AreaSorter(const AreaSorter&) = delete;
    AreaSorter& operator=(const AreaSorter&) = delete;

    // --- The pass (areasorter.cpp) ---
    // The whole pass.
    void run();
    // Cuts a description (stripped at both ends) down to the tag that follows the marker
    // "Undefined Tick Area: " at or after column 45. True: no usable tag, skip the entry.
    static bool extractAreaTag(RWCString& text);
    // True when a tag can name a directory beside the DEFAULT one on any DOS or OS/2 file
    // system: not empty, none of "\", "/", ":", "*", "?", """, "<", ">", "|" or a control
    // character, and not "." or "..".
    static bool isSafeTag(const RWCString& tag);
    // Rewrites every area that received files, sorted by file name, with the entries moved
    // into it, and moves their files.
    void sortChangedAreas();

    // --- The move (areamove.cpp) ---
    // Plans the move of the current DEFAULT entry and its file into the area of the current
    // tag-table row, for that area's rewrite. A move refused is reported as "ERROR: " and its
    // text and changes nothing.
    void moveFile();

    // --- The filebone lookup (filebone.cpp) ---
    // Looks the tag up in "filebone.na", then "filebone.no" in the DEFAULT directory;
    // true (and the area's description) when one of them lists it. A list that is there but
    // cannot be read raises BaseError naming it, after the lookup's line is ended.
    bool findFileboneArea(const RWCString& tag, RWCString& description);
    // Reads the list from its current position to the first "AREA" line of the tag.
    static bool scanFilebone(std::istream& in, const RWCString& tag, RWCString& description);

    // --- New areas (newarea.cpp) ---
    // Creates the area of a filebone tag (announced by the caller with "*NEW AREA*  " and the
    // tag): listing table, HIGHDIR, directory, area-list row
    // and tag-table row, recorded in the journal first; the new tag-table row is left
    // current. The area list and the tag table are each replaced as a whole by their new
    // version in one rename, so that the BBS sees a new row complete or not at all.
    void createArea(const RWCString& tag, const RWCString& description);
    // The directory of a new area: beside the DEFAULT one, named by the tag, no closing "\".
    RWCString newAreaDirectory(const RWCString& tag) const;
    // True when the tag and the new directory fit the tag table's fields.
    bool newAreaFits(const RWCString& tag);
    // True when nothing stands in the way of a new area for the tag (it fits the tag table,
    // its directory is not the DEFAULT one and can be made or written, its table number is
    // free); else an "ERROR: " line saying that the file of that name stays in DEFAULT.
    bool newAreaPossible(const RWCString& tag, const RWCString& name);
    // Takes the next table number from HIGHDIR, creates the empty listing table and
    // delivers its file name. A listing table or working copy of that number that already
    // exists is never replaced: BaseError, HIGHDIR unchanged.
    void createAreaTable(RWCString& name);
    // The listing table or working copy of the next table number (HIGHDIR + 1) when one of
    // them exists, else a null text; HIGHDIR is only read.
    RWCString takenTablePath();
    // "KW" and the number in six digits, ".DBF"; its bucket directory under the setup path.
    static RWCString tableName(long number);
    static RWCString bucketOf(const RWCString& name);

    // --- What every part of the pass works on ---
    Database tnames;                   // the BBS tag table CTL\_TNAMES
    FileArea defaultArea;              // the DEFAULT area, loaded by the constructor
    RWTValDlist<long> changedAreas;    // tag-table record numbers of areas that received files

private:
    // The walk's plan, read by the purge, the journal save, the rewrites and the DEFAULT
    // commit: the areas looked at (by tag-table row), and the DEFAULT files (by upper-case
    // name, while the walk lasts) and entries that planned moves take, so that no file is
    // planned twice.
    struct MovePlan {
        std::vector<std::unique_ptr<PendingArea>> areas;
        std::unordered_map<long, size_t> byRow;
        std::unordered_set<std::string> files;
        std::vector<long> entries;              // their DEFAULT records, in ascending order
        std::optional<bool> defaultWritable;    // the DEFAULT directory lets files go; asked once
        // True when a planned move takes the DEFAULT entry of that record.
        bool takes(long record) const { return std::binary_search(entries.begin(), entries.end(), record); }
    };
    // One move whose rewrite is done, for the DEFAULT commit.
    struct MovedFile {
        long defaultRecord;      // its DEFAULT entry
        size_t commit, index;    // when the file has not left: its move's place in journal.commits
        bool left;               // the file has left DEFAULT
    };
    // What the rewrites leave for the DEFAULT commit: the moves whose files have left DEFAULT,
    // and whether their new places are on disk (else the DEFAULT commit waits for the next
    // pass). The journal on disk holds a record of each area rewritten; journal.commits keeps
    // those of them that have a move left unsettled.
    struct Rewritten {
        std::vector<MovedFile> files;
        bool durable = true;
        size_t recorded = 0;     // areas rewritten
        size_t kept = 0;         // of them, in journal.commits
        bool defaultFlushed = false;  // the DEFAULT directory flushed after their removals
    };

    // --- The pass (areasorter.cpp) ---
    // The one step from a phase to a later one.
    void enterPhase(PassPhase next);
    // Takes the library lock, writing one line when another pass holds it and waiting.
    void lockLibrary();
    // One file entry of the DEFAULT area: its tag, and the move it asks for.
    void sortEntry();
    // "ERROR: " and the text of a failure that leaves work undone; the pass will end with
    // PassIncomplete (exit code 1). Every such ERROR line goes through here.
    void reportFailure(const RWCString& text);
    // "ERROR: " and the text of a refused move (MoveRefused, or a new area that cannot be
    // made for what the library holds): nothing has changed, and the exit code stays 0.
    static void reportRefusal(const RWCString& text);
    // Closes (and deletes) a working copy that an exception left open.
    static void releaseArea(FileArea& area) noexcept;
    // After a failed move or sort of one area: the engine's error code goes, so that its
    // report on that area's tables does not make the later steps of the pass fail. True when
    // there was one (the report's line is then ended).
    static bool forgetEngineError() noexcept;

    // --- The move (areamove.cpp) ---
    // The area of the tag-table row, looked at when a move first goes into it.
    PendingArea& pendingAreaOf(long row);
    // A tag-table row that names the DEFAULT area itself is no target.
    void refuseDefaultAsTarget();
    // The move of the current DEFAULT entry's file into the target, after the checks that
    // the file can leave DEFAULT and take its place in the target once listed there.
    JournalMove planMove(PendingArea& target);
    // A target directory of the walk, found the first time it is asked for (areamove.cpp).
    const runtime::KnownDirectory& knownDirectory(const RWCString& dosDirectory);
    // The entry's checks for the target's listing, and the move into the target's plan.
    void planEntry(PendingArea& target, const JournalMove& move, long defaultRecord);
    // The tag-table record number joins changedAreas unless it is there already.
    void noteChangedArea(long row);
    // One area's rewrite with the moves planned into it (which the journal records), then
    // their file steps.
    void rewriteArea(const PendingArea& target);
    // Every move of an area's record failed with the text, changing nothing: an ERROR line
    // each, and the moves leave the record.
    void failMoves(std::vector<JournalMove>& moves, const RWCString& text);
    // The file step of a move, safe to repeat: the file goes from the DEFAULT directory to
    // the target's unless it has left already, which it has only when the destination holds
    // it (else BaseError). False when it was copied but stays in DEFAULT as well (its delete
    // failed). Within an area's rewrite, `newNames` holds the second names that the step's
    // moves were given first.
    [[nodiscard]] static bool moveFileStep(const JournalMove& move, runtime::NewNamesFirst* newNames = nullptr);
    // True while the path holds the file that the move recorded: the same file (identity),
    // or a copy of it (size and last-write time).
    static bool holdsFile(const RWCString& path, const runtime::FileStamp& file);
    static bool sourceIsThere(const JournalMove& move);
    static bool destinationHolds(const JournalMove& move);
    // True when the source and destination names, in two different directories, are one
    // file: a move stopped between the file's new name and the removal of its old one.
    static bool underBothNames(const JournalMove& move);
    // The directory part of a move's path (the path without the name at its end).
    static RWCString directoryOf(const RWCString& path, const RWCString& name);
    // The DEFAULT commit: the entries of the moved files marked deleted, the copy put in place.
    void commitDefault();
    // After the DEFAULT commit: the records of complete moves leave the journal.
    void settleCommits();

    // --- New areas (newarea.cpp) ---
    // The steps of a new area that are not yet done, each done at most once.
    void completeArea(const JournalArea& area, bool announce);
    void addAreaListRow(const JournalArea& area);
    void addTagRow(const JournalArea& area);
    // The live tag-table row whose DIRFILE is the name (it becomes current), or 0.
    long findAreaRow(const RWCString& dirFile);
    // The path with its extension (if any) replaced: \BBS\AREAS\MAIN.DBF and "NEW" give
    // \BBS\AREAS\MAIN.NEW.
    static RWCString sideName(const RWCString& path, const char* extension);
    // HIGHDIR + 1 of the open BBS settings table; BaseError when no number is left.
    static long nextTableNumber(Database& settings);
    // The same of the BBS settings table CTL\_GSET, opened and closed for it.
    static long nextTableNumber();
    // The existing listing table or working copy of a table name, else a null text.
    static RWCString takenPathOf(const RWCString& name);

    // --- The repair of a stopped pass (repair.cpp) ---
    // Completes or undoes what the journal holds from a stopped pass, after removing the
    // temporary files such a pass leaves.
    void repair();
    // Before the repair acts on the journal (journalcheck.cpp): BaseError naming the journal
    // unless every path of every record is the one that the tables give for it (the DEFAULT
    // directory and the name for a source, the target row's directory and the name for a
    // destination, listing table names, a new area's directory beside the DEFAULT one).
    void checkJournal();
    // The upper-case NAME of a hidden partial copy ".~NAME.PID.tmp" that a file copy writes
    // beside its target; empty for any other file name.
    static std::string partialCopyName(const std::string& file);
    // Removes the hidden partial copies of the named files, just put in place in the
    // directory, that an earlier stopped pass left there (stalecopies.cpp).
    void removeStaleCopies(const RWCString& directory, const std::vector<RWCString>& placed);
    void removeLeftovers();
    void removeLeftover(const RWCString& path);
    // A listing's memo file kept aside by a rename with memo that was stopped: put back when
    // the stop came between the memo file's rename and the table's, else removed.
    void restoreMemoBackup(const RWCString& bucket, const std::string& backup);
    // One recorded move: true when it is complete (listed in the target, the file there),
    // false when it was undone (the file stays in DEFAULT, listed there).
    bool repairMove(const JournalCommit& commit, const JournalMove& move);
    // Marks the DEFAULT entries of completed moves deleted and commits the DEFAULT area.
    void dropDefaultEntries(const std::vector<JournalMove>& moves);
    // True when the listing lists the move's file with all of its description lines.
    static bool listsMove(const RWCString& listingPath, const JournalMove& move);

    runtime::ExclusiveLock libraryLock;  // held from the start of the pass to its end
    Journal journal;                     // the library's record of multi-file changes
    long defaultRow;                     // record number of the DEFAULT row in tnames
    PassPhase phase = PassPhase::Start;
    bool failed = false;                 // an ERROR line left work for the next pass
    MovePlan plan;                       // made by the walk
    Rewritten rewritten;                 // made by the rewrites
    TagIndex tagRows{tnames};            // the walk's lookups of the entries' tags
    std::map<std::string, runtime::KnownDirectory> targetDirectories;  // by DOS path, for the walk
};

// Equality of two record numbers, the test of the changed-area search.
bool equalRecordNumbers(const long* a, const long* b);
