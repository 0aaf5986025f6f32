#pragma once
// The DBF table engine: an environment (CODE4), open tables (DATA4), their fields (FIELD4),
// the sort work area (SORT4) and the field accessor classes (Str4, Field4, Field4memo).
//
// Files. Tables are dBASE/FoxPro DBF files. The engine writes the FoxPro 2.x layout (version
// 0x03, or 0xF5 with an FPT memo file; code page mark 0x01; 32-byte field descriptors; 0x0D
// header terminator; 0x1A end-of-file mark) and reads dBASE III, dBASE IV, FoxPro and Visual
// FoxPro tables, with their FPT or DBT memo files. A file that is not a sound table (a
// truncated or impossible header, field descriptors past the header, a field running past
// the record, a record count beyond the file) is refused with the report e4data.
//
// Names. Every file name is a DOS path ("C:\BBS\CTL\_TNAMES.DBF", "CTL\_GSET"), resolved
// through the drive map of host/paths. A file name part (after the last '\') without an
// extension gets ".DBF" on open and create.
//
// Records. Each table has one record buffer holding the current record: byte 0 is the
// deletion flag (' ' or '*'), then the fields in order. A changed record is written when the
// cursor leaves it (skip, go, top, bottom, append), on flush and on close. The engine reads
// the file through a buffer of many records at a time: no system call per field or record.
// A table locked as a whole (d4lockAll) also writes that way: the records it appends or
// changes are held back, and each run of consecutive ones goes to the file in large writes,
// when the buffer is full, on flush, sync, unlock and close, and before anything reads them
// (this handle, a pack, another handle of the process opening the file). A write that fails
// then is reported by the call that made it, and the table is no longer synced as durable.
//
// Errors. Functions return r4success (0), a positive r4... condition or a negative e4...
// error number. A negative error is reported on standard output first:
//   "\r\n\r\nError Number" + number right-aligned in 6 + "\r\n" + description
//   + for each of up to three texts "\r\n" + text + "\r\nPress a key ..."
// and then one key is read without echo (end of input counts as the key). The environment
// keeps the error code (CODE4::errorCode): 0 none, positive for a condition that was not
// reported (a table that could not be opened with errOpen off), negative for a reported
// error. d4open and d4create clear a code that is not negative. A negative code is never
// cleared by the engine: while it is negative, d4open and d4create fail at once (no file
// touched, nothing shown), d4close closes the table (writing its changes) and then returns
// the code, d4eof answers true, and navigation, appends, pack, d4lockAll and sort4init do
// nothing but return the code. Only the caller can reset it (error4set(code, 0)).
//
// Indexes. No index file is opened or maintained; the production-index flag of the header
// (byte 28) is read (d4productionIndex) and kept as found.
//
// Locks. d4lockAll takes a whole-file POSIX open-file-description lock (F_OFD_SETLK), so
// that closing another descriptor of the same file never drops it. A conflicting lock held
// by another process is retried about once a second, lockAttempts times (-1: unlimited).
// The same process never waits for itself: when this process already holds a lock on the
// same file (same device and inode) through another open DATA4, d4lockAll returns r4locked
// at once. code4openedFile finds that other DATA4, so that a caller can close a stale handle
// (for example a working copy left open by an earlier failed pass) and try again.
// Appends take a short append lock of their own unless the table is locked as a whole.
// Every lock follows the table's name: when the name belongs to another file once a lock is
// granted (a program replaced the table while this handle waited for the lock), the handle
// moves over to that file (same layout required, else e4data), lets the old one go and takes
// the lock there. So a writer that appends, or that edits records under d4lockAll, always
// writes into the table that has the name; records it positioned on before the lock are to
// be looked up again. Writes made without any lock go to the file that the handle has open.
//
// All file-system calls go through host/runtime/sysio.h.
#include <cstddef>
#include <cstdint>

// The field calls and accessor classes, and the calls on record images in blocks and on
// closed tables as files, are declared in these two parts of this header:
#include "host/xbase/xbase_fields.h"
#include "host/xbase/xbase_files.h"

struct CODE4;
struct DATA4;
struct FIELD4;
struct SORT4;
struct TAG4;

// ---------------------------------------------------------------------------------------
// Return codes (conditions, not errors).
enum {
    r4success = 0,
    r4found = 1,
    r4after = 2,
    r4eof = 3,
    r4bof = 4,
    r4entry = 5,      // no such record
    r4done = 6,       // sort4get: no more entries
    r4locked = 50,    // a lock that was not granted
    r4noCreate = 60,  // create refused without a report
    r4noOpen = 70,    // open failed without a report
    r4noLayout = 80,  // d4createLike: a table layout this engine does not write (no report)
    r4noLease = 90,   // d4leaseTake: no lease can be had here (see there)
};

// Error numbers (negative); each has a description in the report.
enum {
    e4close = -10,
    e4create = -20,      // "Creating File"
    e4len = -30,
    e4lock = -50,        // "Locking File"
    e4open = -60,        // "Opening File"
    e4read = -100,       // "Reading File"
    e4remove = -110,
    e4rename = -120,
    e4unlock = -140,
    e4write = -150,      // "Writing File"
    e4data = -200,       // "File is not a Data File"
    e4fieldName = -210,  // "Unrecognized Field Name"
    e4fieldType = -220,
    e4fieldLen = -230,
    e4append = -240,
    e4entry = -300,      // "Record Number Out of Range"
    e4memo = -350,       // "Memo File Damaged"
    e4info = -910,       // "Unexpected Information"
    e4memory = -920,     // "Out of Memory"
    e4parm = -930,       // "Unexpected Parameter"
    e4notSupported = -1090,
};

// Access modes (CODE4::accessMode).
enum { OPEN4DENY_NONE = 0, OPEN4DENY_WRITE = 1, OPEN4DENY_RW = 2 };

// ---------------------------------------------------------------------------------------
// The environment. Set the members after code4init and before opening tables.
struct CODE4 {
    int errOpen;        // report a table that cannot be opened (1, the default) or not (0)
    int errCreate;      // report a table that cannot be created (1)
    int errFieldName;   // report a field name that the table lacks (1)
    int errTagName;     // report an index tag that the table lacks (1)
    int errOff;         // 0: reports are shown; 1: no report is shown at all (codes are still set)
    int safety;         // safe create: 1 (the default) refuses to replace an existing file
    int lockAttempts;   // -1 (the default): retry a conflicting lock for ever, about once a second
    int accessMode;     // OPEN4DENY_NONE (the default): shared, read and write
    int readOnly;       // 1: open tables read-only
    int autoOpen;       // open a production index named by the header (1); its flag is kept
    int memoBlockSize;  // block size of new FPT memo files (64)
    int errorCode;      // see "Errors" above

    // Engine state; not for callers.
    struct Internal;
    Internal* internal;
};

[[nodiscard]] int code4init(CODE4* code);        // defaults as listed above; r4success or e4memory
[[nodiscard]] int code4close(CODE4* code);       // closes every open table; the first failure, else 0
[[nodiscard]] int code4initUndo(CODE4* code);    // code4close, then releases the engine's memory
// An open table of this environment that is the same file (device and inode) as the DOS
// path (".DBF" added as by d4open), one that holds a lock first; null when there is none.
[[nodiscard]] DATA4* code4openedFile(CODE4* code, const char* name);
// The first open table of the environment and the one after a table, for walks (null at the end).
[[nodiscard]] DATA4* code4firstData(CODE4* code);
[[nodiscard]] DATA4* code4nextData(CODE4* code, DATA4* data);

// Sets the error code without a report (the only way to clear a negative code); returns the old code.
int error4set(CODE4* code, int newCode);
// Sets the error code to errNumber and, when it is negative and reports are on, shows the
// report with up to three texts (null texts are left out). Returns errNumber.
int error4describe(CODE4* code, int errNumber, long extra, const char* s1, const char* s2, const char* s3);
// The description of an error number in the report ("Creating File", ...).
const char* error4text(int errNumber);

// The key wait of the report. When set, it is called in place of reading standard input
// (the text screen sets it while the full screen is up); it returns the key, or -1 for end of input.
extern int (*error4keyHook)();
// The output of the report. When set, the report's text goes here in place of std::cout.
extern void (*error4writeHook)(const char* text, size_t length);

// ---------------------------------------------------------------------------------------
// Field and tag definitions for d4create. An array ends with an entry whose name is null.
struct FIELD4INFO {
    const char* name;  // at most 10 characters; stored upper-cased
    int type;          // 'C', 'N', 'F', 'D', 'L', 'M'
    int len;           // width; 'D' is always 8, 'L' 1, 'M' 10
    int dec;           // decimals of 'N' and 'F' fields
};

struct TAG4INFO {
    const char* name;
    const char* expression;
    const char* filter;
    int unique;
    int descending;
};

// Owned, growable definition lists (hold their own copies of the names and expressions).
class Field4info {
public:
    Field4info();
    Field4info(const Field4info&) = delete;
    Field4info& operator=(const Field4info&) = delete;
    ~Field4info();
    void add(const char* name, int type, int len, int dec);
    // The fields of an open table, in order, replacing the list.
    void copyFrom(DATA4* data);
    int size() const;
    // The array, terminated by a null name; valid until the next change.
    const FIELD4INFO* fields() const;
private:
    struct Impl;
    Impl* impl;
};

class Tag4info {
public:
    Tag4info();
    Tag4info(const Tag4info&) = delete;
    Tag4info& operator=(const Tag4info&) = delete;
    ~Tag4info();
    void add(const char* name, const char* expression, const char* filter, int unique, int descending);
    int size() const;
    const TAG4INFO* tags() const;
private:
    struct Impl;
    Impl* impl;
};

// ---------------------------------------------------------------------------------------
// Tables.
//
// Positions: records are numbered from 1. At the end of the table the record number is
// record count + 1, d4eof is true and the record buffer is blank. Skipping before the first
// record stays on record 1 with d4bof true.
//
// Opens a table (".DBF" added to a name without an extension) on its first record.
[[nodiscard]] DATA4* d4open(CODE4* code, const char* name);
// Creates (replacing an existing file when CODE4::safety is 0) and opens an empty table.
// Tag definitions (non-empty) are not supported: e4notSupported.
[[nodiscard]] DATA4* d4create(CODE4* code, const char* name, const FIELD4INFO* fields, const TAG4INFO* tags);
// Creates (as d4create: CODE4::safety applies to the table and to its memo file) and opens an
// empty table with the header of an open table exactly: version byte, flags, code page,
// field descriptors and whatever else lies within its header length (a Visual FoxPro
// backlink), so that the same record images fit it; only the record count (0), the date of
// last update (today) and the production-index flag (cleared: the new table has no index
// file) are new. A table with memo fields gets an empty memo file of the
// model's kind, block size and header. A layout that this engine does not write (a version
// other than dBASE III/IV, FoxPro and Visual FoxPro) gives null with the error code
// r4noLayout and no report; nothing is created.
[[nodiscard]] DATA4* d4createLike(CODE4* code, const char* name, DATA4* model);
[[nodiscard]] int d4close(DATA4* data);          // writes changes, releases locks, frees the handle
// Writes the changed record, the header's date of last update and the memo file. The
// header's record count is written only when this handle changed it (appends under the
// whole-file lock, pack): a count read earlier is never written back over a newer one.
[[nodiscard]] int d4flush(DATA4* data);
// d4flush, then fsync of the table and its memo file. Fails (without touching the disk) when
// a write to this table has failed before, or while the error code is negative: a table in
// that state must not replace another.
[[nodiscard]] int d4sync(DATA4* data);

[[nodiscard]] int d4top(DATA4* data);            // r4success, r4eof (empty table)
[[nodiscard]] int d4bottom(DATA4* data);
[[nodiscard]] int d4skip(DATA4* data, long n);   // r4success, r4eof, r4bof
[[nodiscard]] int d4go(DATA4* data, long recNo); // r4success, r4entry when the record does not exist
[[nodiscard]] int d4eof(DATA4* data);            // 1 at the end (or while the error code is negative)
[[nodiscard]] int d4bof(DATA4* data);
[[nodiscard]] long d4recNo(DATA4* data);
[[nodiscard]] long d4recCount(DATA4* data);       // read from the header unless the table is locked

// Append: d4appendStart keeps the record buffer's contents (d4blank clears it); d4append
// adds the buffer as a new last record, which becomes current. Moving, flushing or closing in
// between drops the unfinished record (the current record is read again). Unless the table
// is locked as a whole, each append takes the short append lock, reads the record count from
// the header and writes the new count at once, so that appends of several processes never
// overwrite each other.
[[nodiscard]] int d4appendStart(DATA4* data, int useMemoEntries);
[[nodiscard]] int d4append(DATA4* data);
[[nodiscard]] int d4appendBlank(DATA4* data);
void d4blank(DATA4* data);         // every field blank, deletion flag cleared, record changed
// flag 1 or 0 sets the changed flag, -1 only asks; returns the flag before.
int d4changed(DATA4* data, int flag);
void d4delete(DATA4* data);
[[nodiscard]] int d4deleted(DATA4* data);
void d4recall(DATA4* data);
// Removes every record marked deleted; the table then stands on its first record.
[[nodiscard]] int d4pack(DATA4* data);

// Whole-file lock (held until d4unlock or d4close) and the short append lock.
[[nodiscard]] int d4lockAll(DATA4* data);        // r4success, r4locked, or an error
[[nodiscard]] int d4lockAppend(DATA4* data);
[[nodiscard]] int d4unlock(DATA4* data);         // writes changes first
[[nodiscard]] int d4lockTest(DATA4* data);       // 1 while this handle holds the whole-file lock
// The write lease (F_SETLEASE) on the table's file, which the kernel grants only while no
// other open file description has the file open, this process's own other handles included:
// r4success (held until d4leaseGive or d4close), r4locked when another has it open, r4noLease
// when this cannot be known (a read-only handle, not the file's owner and no CAP_LEASE, a
// file system without leases). d4leaseHeld: 1 while the lease is held and no other process
// has opened the file since (an open waits until the lease is given back, at most the
// kernel's lease-break time). SIGIO, which tells the holder of such an open, is ignored from
// the first d4leaseTake on unless the process handles it.
[[nodiscard]] int d4leaseTake(DATA4* data);
[[nodiscard]] int d4leaseHeld(DATA4* data);
[[nodiscard]] int d4leaseGive(DATA4* data);

[[nodiscard]] char* d4record(DATA4* data);       // the record buffer (record width bytes)
[[nodiscard]] unsigned d4recWidth(DATA4* data);
[[nodiscard]] FIELD4* d4field(DATA4* data, const char* name);   // by name, any case; null (report e4fieldName)
[[nodiscard]] FIELD4* d4fieldJ(DATA4* data, int j);             // by number from 1; null when out of range
[[nodiscard]] int d4fieldNumber(DATA4* data, const char* name); // from 1; -1 when absent (no report)
[[nodiscard]] int d4numFields(DATA4* data);
[[nodiscard]] const char* d4fileName(DATA4* data);      // the DOS name, extension included
[[nodiscard]] const char* d4hostFileName(DATA4* data);  // the host path it resolved to
[[nodiscard]] CODE4* d4code(DATA4* data);
[[nodiscard]] int d4version(DATA4* data);               // header byte 0
[[nodiscard]] int d4productionIndex(DATA4* data);       // 1 when header byte 28 names a production index
[[nodiscard]] TAG4* d4tag(DATA4* data, const char* name); // no index support: null (report when errTagName)
void d4tagSelect(DATA4* data, TAG4* tag);   // null selects record order

// ---------------------------------------------------------------------------------------
// The sort work area: entries of a record number, a key of fixed length and further bytes
// of fixed length (a record image). Entries come back in ascending key order (unsigned bytes,
// or the compare function), equal keys in ascending record number: the sort is stable.
struct SORT4 {
    int sortLen;
    int otherLen;
    int (*cmp)(const void* a, const void* b, size_t length);
    // Engine state; not for callers.
    struct Internal;
    Internal* internal;
};
[[nodiscard]] int sort4init(SORT4* sort, CODE4* code, int sortLen, int otherLen); // refuses while errorCode < 0
void sort4assignCmp(SORT4* sort, int (*cmp)(const void*, const void*, size_t));
[[nodiscard]] int sort4put(SORT4* sort, long recNo, const void* key, const void* other);
[[nodiscard]] int sort4getInit(SORT4* sort);
// r4success with the next entry (pointers valid until sort4free), r4done at the end.
[[nodiscard]] int sort4get(SORT4* sort, long* recNo, void** key, void** other);
[[nodiscard]] int sort4free(SORT4* sort);
