#pragma once
// The table layer: the global engine environment and the table class Database, which turns
// the engine's return codes into Error exceptions that name the table: its fields, its
// records (navigation, record buffers, append, delete, pack), its locks and its file. The
// operations on tables as files (copy, rename, remove) are in database/tablefiles.h.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/datfield.h"
#include "host/rwkit/cstring.h"
#include "host/xbase/xbase.h"

// The engine's environment with the program's settings: the engine's defaults, except that a
// table that cannot be opened is not reported (only the program's Error follows) and safe
// create is off (creating a table replaces an existing file of that name). Reports of failed
// creates, of missing field names and of every other engine error stay on; lock attempts
// are unlimited; tables are opened shared.
class DatabaseEnvironment : public CODE4 {
public:
    DatabaseEnvironment();
    DatabaseEnvironment(const DatabaseEnvironment&) = delete;
    DatabaseEnvironment& operator=(const DatabaseEnvironment&) = delete;
    // Closes every table still open (changes written, locks released), then releases the engine.
    ~DatabaseEnvironment();

    // The engine keeps the code of an error it has reported (a damaged table, a failed write)
    // and then fails every later open, create and close, until it is forgotten.
    bool errorReported() const { return errorCode < 0; }
    void forgetError();
    // The last create was refused by the system (no report was shown: reports of creates off).
    bool createRefused() const;
    // The engine's report of a table that cannot be created, naming the table as given (the
    // table the user knows, where the create was of a temporary name); the error is the report's.
    void reportCreateFailure(const char* tableName);
    // Whether a create that fails is reported, and whether tables are opened read-only, from
    // now on; each gives the setting as it was.
    bool setCreateReports(bool on);
    bool setReadOnlyOpens(bool on);
};

// The program's one environment. Its storage is static and its address fixed from program
// load on, but it is built only by initDatabaseEnvironment (or the first
// getDatabaseEnvironment), which also registers its destruction at exit. The program's
// start-up code calls initDatabaseEnvironment after the keyboard and the console and before
// the application object, so that at exit the environment is destroyed after the
// application object and before the console and the keyboard (host/rwkit/globalobject.h
// holds the order).
extern DatabaseEnvironment& databaseEnvironment;
void initDatabaseEnvironment();
// The current environment (databaseEnvironment unless replaced), built when it is not yet.
DatabaseEnvironment* getDatabaseEnvironment();
void setDatabaseEnvironment(DatabaseEnvironment* environment);

class Database {
public:
    // An unnamed, closed table; no definitions.
    explicit Database(DatabaseEnvironment* environment = getDatabaseEnvironment());
    // As above, then setName.
    explicit Database(const char* name, DatabaseEnvironment* environment = getDatabaseEnvironment());
    // Shares the other's handle; copies name and environment; cursors unbound, no definitions.
    Database(const Database& other);
    Database& operator=(const Database&) = delete;
    // Frees the pending definitions; the table is NOT closed (close does that, or the
    // environment at exit).
    ~Database();

    // The name := the text cut before its first blank, with ".DBF" appended when it has no '.'.
    void setName(const char* text);
    // Creates and opens the table from the pending definitions (replacing an existing file).
    void create();
    // Creates and opens an empty table with the other open table's header and field list
    // exactly (dialect, version byte, field types and widths; a memo file of the same kind),
    // so that the other's record images fit it; replaces an existing file of that name. A
    // layout that the engine does not write raises Error with both names.
    void createLike(const Database& other);
    // Opens the table when it is closed; in every case goes to the first record.
    void open();
    // Opens the table, as open does, but with the engine's reports off: false when it cannot
    // be opened (missing, damaged). A failure leaves the engine's error code as it was
    // before, so that the report on this one table does not make later steps fail.
    bool openQuietly() noexcept;
    // Closes the table when it is open.
    void close();
    // Closes the table on the way out of a failed step, whose error must pass on: a failure
    // of the close itself (after an engine report every close fails) is dropped. The handle
    // is gone either way.
    void closeQuietly() noexcept;
    // Sorts all records in place by the field (stable; unsigned bytes or the compare
    // function, called like memcmp). Only records that change place are rewritten.
    void sort(const char* fieldName, int (*compare)(const void*, const void*, size_t) = nullptr);
    // Pending field definitions := the other open table's fields.
    void copyStructure(const Database& other);
    // Appends a pending field definition (decimals count as 0 when the width is 0; 'D' is 8 wide).
    void addField(const char* fieldName, char type, int width, int decimals);
    void addTag(const char* tagName, const char* expression, const char* filter, int unique, int descending);
    // Record order is the only order the engine offers: null selects it, a tag name is reported.
    void selectTag(const char* tagName);
    // Inserts a blank record at the current position; the later records move down by one.
    void insertBlank();
    // Removes the current record by moving the later ones up; the last is left blank and
    // marked deleted until the next pack. Does nothing at the end of the table.
    void deleteRecord();
    // Linear search from the CURRENT record for the first whose field text (blanks stripped
    // at both ends; 'D' as "MM/DD/YY") equals the value; true when nothing was found (the
    // table then stands at its end), false on the found record.
    bool find(const char* fieldName, const RWCString& value, RWCString::caseCompare compare = RWCString::exact);

    // The table's one field accessor, re-bound to the named field. Valid until the next
    // field, find or sort on this table.
    DataField& field(const char* fieldName);

    // ---- Records. The steps below work on the open table's current record. A step that
    // fails (an error that the engine has reported: a failed read or write) raises Error with
    // the table's file name as the engine opened it (fileName) and " cannot be read." or
    // " cannot be written.", so that a half-done change is never taken for a finished one.
    // Reaching the end of the table is no failure; going to a record that is not there is one.
    // fail raises that Error with another text.
    [[noreturn]] void fail(const char* text) const;
    void top();
    void skip(long n = 1);
    void go(long recordNumber);
    bool eof() const;             // at the end (also while the engine holds a reported error)
    long recordNumber() const;
    long recordCount() const;     // read from the file's header unless the table is locked
    bool deleted() const;
    void markDeleted();           // the current record's deletion mark, kept until a pack
    void recall();
    // Every field blank, the deletion mark cleared.
    void blank();
    // Appends the record buffer: appendStart keeps its contents (memo texts empty), append
    // writes it as the last record; appendBlank does both with a blank record.
    void appendStart();
    void append();
    void appendBlank();
    // Removes the records marked deleted from the file.
    void pack();
    // The current record's image (recordWidth bytes, the deletion mark first), for byte copies
    // between tables of one layout; a change through it is written once markChanged is called.
    char* record();
    unsigned recordWidth() const;
    void markChanged();
    // This opening of the table, unique in the process; and the first record that this
    // handle has written over in place since (changed records, packs, rewrites; appends do
    // not count), LONG_MAX when none.
    long long opening() const;
    long rewrittenFrom() const;

    // Appends to this table (of from's layout: the same record width and fields) a copy of
    // from's current record: its image, deletion mark included, and the texts of the memo
    // fields given (numbers from 1), written into this table's own memo file, since the block
    // numbers of the image point into from's. Says which side failed, if one did.
    enum class Copy { done, unreadable, unwritable };
    Copy appendCopy(Database& from, const std::vector<int>& memoFields);

    // ---- Fields by number, from 1 to fieldCount.
    int fieldCount() const;
    int fieldNumber(const char* fieldName) const;  // -1 when the table has no such field
    // An accessor of its own for the field (unbound beyond fieldCount).
    DataField fieldAt(int j) const;
    bool isMemoField(int j) const;
    unsigned fieldOffset(int j) const;  // the field's first byte in the record image
    // The numbers of the memo fields, in order.
    std::vector<int> memoFields() const;
    // The memo text of the field of the current record; false when it cannot be read.
    bool memoText(int j, const char*& text, unsigned& length);
    // The memo of the field of the current record becomes the text; false when it cannot.
    bool assignMemo(int j, const char* text, unsigned length);

    // ---- Locks and the file.
    // The whole-file lock (held until the close); true when it is held.
    bool lockAll();
    // Writes the changes and flushes the table and its memo file to disk: true when they are
    // there and the engine holds no reported error (after one the table is no sound state).
    bool sync();
    // sync's answer for a table that nothing was written into since sync last returned true:
    // its file is on disk as that sync left it and is not flushed again; false when the
    // engine has reported an error since (which would fail the sync too).
    bool syncedAlready() const;
    // The write lease on the table's file, which the system grants only while no other open
    // file has the file open; held until giveLease or the close (see d4leaseTake in the engine).
    enum class Lease { held, openElsewhere, unknown };
    Lease takeLease();
    bool leaseHeld() const;
    bool giveLease();
    // The table's file name as the engine opened it (the DOS name), and the host path that
    // it resolved to; null when the table is closed.
    const char* fileName() const;
    const char* hostFileName() const;
    // True when the table is open and its file is the one that now has that name.
    bool holdsName(const char* path) const;
    // Binds this closed object to the table of its environment that has the file of that name
    // open (one that holds a lock first): false when none has. The bound table is closed by
    // close as any other.
    bool bindOpened(const char* path);

    DATA4* handle;
    RWCString name;
    DataField fieldCursor;
    MemoField memoCursor;
    SORT4 sortWork;
    char* sortKey;
    char* sortRecord;
    int32_t sortRecordNumber;
    std::unique_ptr<Field4info> fieldDefinitions;
    std::unique_ptr<Tag4info> tagDefinitions;
    DatabaseEnvironment* environment;
};
