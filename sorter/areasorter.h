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
// Use: construct (opens the tag table and loads the DEFAULT area), run once, destroy.
// Whatever a pass leaves open when it ends by an exception is closed by the destructor, so
// that a later pass of the same run neither waits on its locks nor trips over its tables.
#include <istream>

#include "database/database.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/tvdlist.h"
#include "sorter/filearea.h"

class AreaSorter {
public:
    AreaSorter();
    ~AreaSorter();
    AreaSorter(const AreaSorter&) = delete;
    AreaSorter& operator=(const AreaSorter&) = delete;

    // The whole pass.
    void run();

    // Cuts a description (stripped at both ends) down to the tag that follows the marker
    // "Undefined Tick Area: " at or after column 45. True: no usable tag, skip the entry.
    static bool extractAreaTag(RWCString& text);
    // True when a tag can name a directory beside the DEFAULT one on any DOS or OS/2 file
    // system: not empty, none of "\", "/", ":", "*", "?", """, "<", ">", "|" or a control
    // character, and not "." or "..".
    static bool isSafeTag(const RWCString& tag);

    // Moves the current DEFAULT entry and its file into the area of the current tag-table
    // row. A failed move is reported as "ERROR: " and its text and changes nothing.
    void moveFile();
    // Rewrites every area that received files, sorted by file name.
    void sortChangedAreas();

    // Looks the tag up in "filebone.na", then "filebone.no" in the DEFAULT directory;
    // true (and the area's description) when one of them lists it. A list that is there but
    // cannot be read raises BaseError naming it, after the lookup's line is ended.
    bool findFileboneArea(const RWCString& tag, RWCString& description);
    // Reads the list from its current position to the first "AREA" line of the tag.
    static bool scanFilebone(std::istream& in, const RWCString& tag, RWCString& description);
    // Creates the area of a filebone tag: listing table, directory, area-list row and
    // tag-table row; the new tag-table row is left current. The area list is replaced as a
    // whole by its new version, sorted by DIRDESC, in one rename.
    void createArea(const RWCString& tag, const RWCString& description);
    // The directory of a new area: beside the DEFAULT one, named by the tag, no closing "\".
    RWCString newAreaDirectory(const RWCString& tag) const;
    // True when the tag and the new directory fit the tag table's fields.
    bool newAreaFits(const RWCString& tag);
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

    Database tnames;                   // the BBS tag table CTL\_TNAMES
    FileArea defaultArea;              // the DEFAULT area, loaded by the constructor
    RWTValDlist<long> changedAreas;    // tag-table record numbers of areas that received files

private:
    // One file entry of the DEFAULT area: its tag, and the move it asks for.
    void sortEntry();

    // What one move has done so far, so that a failure can undo it.
    struct MoveState {
        long defaultRecord = 0;      // the DEFAULT file entry
        bool wasDeleted = false;     // its deletion mark before the move
        bool marked = false;         // the move has marked it deleted
        bool fileMoved = false;      // the file lies at the destination
        bool committing = false;     // the target's commit has started
        RWCString source;            // DEFAULT directory + name
        RWCString destination;       // target directory + name
        RWCString setAside;          // an earlier file of that name in the target, kept here
    };
    // The steps of moveFile inside its guarded block.
    void moveInto(FileArea& target, MoveState& state);
    // Undoes a failed move: the target's working copy goes, the file goes back, the DEFAULT
    // entry keeps its mark as it was.
    void undoMove(FileArea& target, MoveState& state) noexcept;
    // True when a failure came after the target's commit had put its working copy in place
    // of the listing (a failed flush of the directory, say): the listing lists the file.
    static bool committedAnyway(FileArea& target, const MoveState& state) noexcept;
    // The end of a move whose target listing lists the file: the replaced file goes and the
    // area counts as changed.
    void finishMove(MoveState& state);
    // Closes (and deletes) a working copy that an exception left open.
    static void releaseArea(FileArea& area) noexcept;

    // The path with its extension (if any) replaced: \BBS\AREAS\MAIN.DBF and "NEW" give
    // \BBS\AREAS\MAIN.NEW.
    static RWCString sideName(const RWCString& path, const char* extension);
    // HIGHDIR + 1 of the open BBS settings table; BaseError when no number is left.
    static long nextTableNumber(Database& settings);
    // The existing listing table or working copy of a table name, else a null text.
    static RWCString takenPathOf(const RWCString& name);

    long defaultRow;                   // record number of the DEFAULT row in tnames
};

// Equality of two record numbers, the test of the changed-area search.
bool equalRecordNumbers(const long* a, const long* b);
