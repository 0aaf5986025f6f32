#pragma once
// One BBS file area while a sort pass works on it: its row of the tag table, the disk it
// lies on, the paths derived from them, and a whole-file-locked working copy ("$$$") of its
// listing table. All record work happens in the copy; at the end the copy either replaces
// the listing table (commit), is thrown away (discard) or is written back sorted (sortBy).
//
// Files of one area, in the bucket directory DIRFILES\<last digit>\ under the setup path:
//   KW000123.DBF  the listing table, which the BBS reads at any time
//   KW000123.$$$  the working copy, from load to commit, discard or sort
//   KW000123_PID.$$$  the working copy of process PID while it is made, before it is locked
//                 and takes its name
//   KW000123.NEW  the sorted listing being written, during sortBy (its sort table is held
//                 in memory), unless the working copy itself is sorted and takes the
//                 listing's place (a copy of a few megabytes, without memo fields)
// A listing with memo fields has its memo file beside it (KW000123.FPT or .DBT), and each of
// the tables above one of its own, named by the engine (KW000123.$$M, KW000123_PID.$$M,
// KW000123.NEM); the memo file is copied, renamed and removed together with its table.
// A listing table is only ever replaced by one rename of a complete, flushed file over it,
// so that it never goes missing and is never seen half written.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/database.h"
#include "foundation/filelist.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/cstring.h"
#include "sorter/sorttable.h"
#include "sorter/tablecarry.h"

// The values of the listing field ENTRYTYPE, stored right-aligned (a blank, then the digit).
// Any other value is carried along unchanged and treated like a header line by the purge.
enum class EntryType : int {
    Header = 0,        // header line; the type-0 records at the top form the header block
    File = 1,          // file entry: DOSNAME, SIZE, DATE, first description line, DLCOUNT
    Continuation = 2,  // further description line of the nearest file entry above
    Found = 4,         // file found on disk without an entry; only ever in a working copy
};

// The digit that stands for a type in the stored ENTRYTYPE text.
constexpr char typeDigit(EntryType type) { return static_cast<char>('0' + static_cast<int>(type)); }

class FileArea {
public:
    FileArea();
    // Destroys the members; closes nothing (a table left open is closed at exit).
    ~FileArea();
    FileArea(const FileArea&) = delete;
    FileArea& operator=(const FileArea&) = delete;

    // -- The area and its working copy (filearea.cpp)
    // Reads the area's row of the tag table (its current record) and its disk, composes the
    // paths and makes the locked working copy.
    void load(Database& tnames);
    // The first half of load: the row, the disk and the paths, no working copy. BaseError
    // for a disk that _DNAMES lacks, a DIRFILE that is no listing table name or a DIRPATH
    // that is no directory of the disk (sorter/areadirectory.h).
    void readRow(Database& tnames);
    // After readRow: opens the listing table itself, read-only, into listing, raising what
    // load raises for a listing that cannot be worked on (read-only, in a directory that
    // cannot be written, missing, damaged, of a layout the area work cannot use).
    void openListing(Database& listing) const;

    // True while the working copy (or a table that took the area's copy's place) is open.
    bool isLoaded() const { return table.handle != nullptr; }

    // -- The end of the work: commit, purge, discard (areacommit.cpp)
    // Purges the working copy and puts it in place of the listing table; a failed rename
    // opens a box that offers to retry or to give up (Esc).
    void commit();
    // The same for a copy whose purge has been done (purgeEntries) and whose entries
    // deleted since then (markEntryDeleted) have no files to remove: packs it and puts it
    // in place.
    void commitPurged();
    // True when the last commit was given up in its retry box: the listing table is as it
    // was and the working copy stays on disk, closed and unlocked, until discard.
    bool commitGivenUp() const { return givenUp; }
    // True when the last commit's working copy took the listing table's name, also when a
    // step after that rename failed (the flush of the directory, say).
    bool commitPlaced() const { return placed; }
    // Closes the table and deletes the working copy; the listing table stays as it was. Only
    // this area's own copy is deleted: after a given-up commit, a file that has since taken
    // over the copy's name (another pass's working copy) stays.
    void discard();
    // Removes the files of deleted entries, drops deleted entries with their continuation
    // lines and every entry of type 4, and packs the working copy.
    void purge();
    // The purge without the pack: the records it drops are marked deleted, and the record
    // numbers stay as they are. True when the copy holds deleted records to pack away. With
    // concerns, only the entries at the records it accepts are dropped (and their files
    // removed); the others stay as they are, for a later purge.
    bool purgeEntries(const std::function<bool(long)>& concerns = nullptr);
    // Deletes the file of the current record when it exists; true when that delete failed.
    bool deleteEntryFile();

    // -- Record editing and the index of names (areaentries.cpp)
    // The entries of a move into the area. findEntry goes to the live file entry of that name
    // (letter case counts): true when there is one. takeEntry copies the source area's
    // current file entry with its continuation lines into the working copy, over the found
    // entry (its lines that the source lacks are marked deleted) or appended at the end,
    // each description line also into lines; the source is left on the record after the
    // entry. A value that this listing cannot hold raises Error (see RecordCopier).
    bool findEntry(const RWCString& name);
    void takeEntry(FileArea& source, bool overwrite, std::vector<RWCString>& lines);
    // Marks the record deleted; the entry goes with the next commit's purge.
    void markDeleted(long record);
    // Marks the file entry at the record deleted with its continuation lines.
    void markEntryDeleted(long record);

    // -- Auto-cleaning (autoclean.cpp)
    // Reconciles the working copy with the area's directory, with progress lines.
    void autoClean();
    void checkSize(const RWCString& name);
    void checkDate(const RWCString& name);
    void addUnlistedFiles();

    // -- The sort by file name (areasort.cpp)
    // Purges the working copy and writes the listing table anew in the order of a sort-table
    // field ("DOSNAME"), header block first, in one rename; ends the work on the area in
    // place of a commit. A failed rename opens the commit's retry box: false when it was
    // given up, the listing as it was and the side files removed. commitPlaced tells whether
    // a failure came after the new listing took its name.
    bool sortBy(const char* fieldName, SortCompare compare = nullptr);
    // The sort table of the working copy's file entries, in record order.
    void fillSortTable(SortTable& sortTable);
    // Creates the new listing (named, not yet created) like the working copy and writes the
    // header block, then each entry of the sorted sort table with the records that follow it.
    void writeSorted(Database& listing, const SortTable& sortTable);
    // The same records written over the working copy's own, from the images that the fill
    // kept, and the copy put in the listing's place: sortBy's end for such a copy. Nothing
    // (and nothing changed) for a layout that the engine does not write.
    std::optional<bool> sortInPlace(SortTable& sortTable);
    // Calls copyRun(first, last) for each run of working-copy records of the sorted listing,
    // in order (records is the working copy's record count), noting in sortedOrigins the
    // listing record that each record stands for.
    void eachSortedRun(const SortTable& sortTable, long records, const std::function<void(long, long)>& copyRun);

    // -- The fields of a listing's records (areaentries.cpp)
    // The type character of the current record: the second byte of ENTRYTYPE, the digit
    // behind the leading blank (compare with typeDigit).
    static char entryType(Database& table);
    // A field's text of the table's current record, blanks stripped at both ends.
    static RWCString textOf(Database& table, const char* fieldName);
    // The same of the current record's DOSNAME, read in place (the listing must have it).
    static std::string storedName(Database& table);
    static std::string storedName(DataField& dosName);
    // The same of a DOSNAME field's bytes in a record image.
    static std::string storedName(const char* bytes, size_t length);
    // The same, in the image's own bytes.
    static std::string_view storedNameIn(const char* bytes, size_t length);
    // Database::find from the current row on, passing over rows marked deleted: the BBS has
    // removed them. True when no live row matches.
    static bool findLive(Database& table, const char* fieldName, const RWCString& value,
                         RWCString::caseCompare compare);
    // True when a listed name can only mean a file directly in the area's directory: not
    // empty, no "\", "/", ":", wildcard or control character, not "." or "..". A name that
    // fails this is never looked up on disk, deleted or moved through.
    static bool isPlainFileName(const RWCString& name);
    // dirFile (or any "KW000000.XXX" name) with its extension, characters 10 to 12,
    // replaced; names are composed by position.
    static RWCString withExtension(const RWCString& name, const char* extension);

    Database table;          // the working copy once loaded: open and whole-file locked
    RWCString areasDir;      // setup path + "AREAS\"
    RWCString ticArea;       // the configured area-list name
    RWCString tickArea;      // TICKAREA: the area's TIC tag
    RWCString diskName;      // DISKNAME
    RWCString dirFile;       // DIRFILE; the working copy's name from makeWorkingCopy on
    // The two names that dirFile gives, by position, whichever it holds: the listing table's
    // ("KW000123.DBF") and the working copy's ("KW000123.$$$").
    RWCString listingFileName() const { return withExtension(dirFile, "DBF"); }
    RWCString copyFileName() const { return withExtension(dirFile, "$$$"); }
    RWCString dirPath;       // the area directory, with "D:" in front when the disk has a letter
    char driveLetter;        // first character of the disk's DRIVELETTE
    bool online;             // the disk's ONLINE flag
    bool cdrom;              // the disk's CDROM flag
    short diskNumber;        // the disk's DISKNUMBER
    RWCString dbfDir;        // setup path + "DIRFILES\" + 8th character of DIRFILE + "\"
    FileList* fileList;      // the directory listing while autoClean runs, else null
    long deletesTried = 0;   // the deletes of files in dirPath that deleteEntryFile has made

    // Called by load only. The copy is made under a name of this process's own, opened and
    // locked there, and then takes the working copy's name in one step that never replaces a
    // file; an existing copy of that name is replaced only while this load holds its lock.
    void makeWorkingCopy();

    // The memo file of a working copy (a "$$$" table): the same name ending in "$$M".
    static RWCString memoOfCopy(const RWCString& copyPath);
    // Removes a working copy and its memo file, also when the copy is no sound table: 0, or
    // -1 (errno set) when a file stays.
    static int removeCopy(const RWCString& copyPath);
    // Checks that the open table has the listing fields that the area work needs, of types
    // and widths it can use; Error naming the table (as given) and the field otherwise.
    static void checkListingLayout(Database& listing, const RWCString& tableName);

private:
    // The name under which this process makes the working copy of a listing.
    RWCString ownCopyName(const RWCString& listingName) const;
    // Closes the handles of this process on the working copy that no live area owns (left
    // by a pass that ended by an exception); a live area's handle raises BaseError.
    void releaseOwnStaleCopy(const RWCString& copyPath);
    // The size and date corrections of checkSize and checkDate against a file's size in
    // bytes and its "MM/DD/YY" date.
    void correctSize(const RWCString& name, std::int64_t bytes);
    void correctDate(const RWCString& name, const RWCString& actual);
    // The listing table's checks of load: BaseError when a commit could not replace it.
    static void checkReplaceable(const RWCString& listingPath);
    // Syncs the purged copy and renames it over the listing table, with the retry box.
    void putInPlace();
    // Puts the open replacement (the working copy, or the sorted listing) in place of the
    // listing table under the listing's lock, after carrying over what the BBS wrote into the
    // listing since the copy was made (replacementOrigins: which listing record each of its
    // records stands for). A listing that another program keeps open, or a failed rename,
    // opens the retry box: false when it was given up, the listing as it was. A replacement
    // that the caller has flushed (flushed) is flushed again only when something was carried
    // into it.
    bool replaceListing(Database& replacement, RecordOrigins& replacementOrigins, bool flushed);
    // True when the file at the path is the one that the current (deleted) entry listed: the
    // file that auto-cleaning saw for it, or else one of the entry's size and date; a file
    // that came under that name since (a new upload) is not.
    bool isListedFile(const RWCString& name, const RWCString& path);
    // The index of the working copy's live records by their stripped DOSNAME (record numbers
    // in ascending order), for findEntry. Made by buildIndex, kept by takeEntry and
    // markDeleted, dropped by every other change of record places or names.
    void buildIndex();
    void forgetIndex();
    // The current record under its name into the index (add) or out of it.
    void indexCurrent(bool add);
    // Deletes the copy that a given-up commit left, when it is still this area's own.
    void deleteGivenUpCopy();

    std::unordered_map<std::string, std::vector<long>> entryIndex;
    // The listing as copied, and which of its records each record of the working copy (and of
    // the sorted listing) stands for.
    TableSnapshot snapshot;
    // The opening of the working copy that the snapshot was taken from: while it is still
    // open and has written none of its first snapshot.count() records over, they are the
    // snapshot's images.
    long long snapshotOpening = 0;
    RecordOrigins origins;
    RecordOrigins sortedOrigins;
    // The files that auto-cleaning found for entries that were marked deleted, by file key.
    std::unordered_map<std::string, runtime::FileStamp> deletedEntryFiles;
    bool indexed = false;                 // entryIndex holds the working copy's names
    bool givenUp = false;                 // the last commit was given up
    bool placed = false;                  // the last commit's copy took the listing's name
    bool copyKnown = false;               // copyIdentity is the given-up copy's identity
    runtime::FileIdentity copyIdentity;   // the given-up copy, while it still had its name
};
