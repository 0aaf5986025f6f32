#pragma once
// The table engine's calls on record images in large blocks and on closed tables as files;
// part of xbase.h, which includes it (include xbase.h, not this header).
#include "host/runtime/bytebuffer.h"

struct DATA4;

// ---------------------------------------------------------------------------------------
// Record images in large blocks, for the copies that take many records of a table at once
// (images4.cpp). Both work on the images as stored (deletion mark first).
//
// The images of count records from record first on, one after the other, into out (count
// record widths). A changed current record, and what the handle holds back among those
// records, is written first (an unfinished append is dropped, as by any move); then the
// records are read from the file in one call. The handle's position and record buffer stay.
// r4success; r4entry (no report) when not all of the records are in the table.
[[nodiscard]] int d4readImages(DATA4* data, long first, long count, char* out);

// Appends copies of count records of from, from its record first on, after the last record
// of to, as d4append of each record's image would: to must be locked as a whole by this
// handle and have the record width of from (else e4parm, reported). The images are read from
// from's file straight into to's write buffer, which holds them back and writes them in large
// writes as it does its own appends (the rest on flush, sync, unlock and close). The images
// are taken as they are, memo block numbers included: a caller that copies records with memo
// texts appends them one by one. to's position stays (at the end of the table, it is the new
// end).
[[nodiscard]] int d4appendCopies(DATA4* to, DATA4* from, long first, long count);

// Replaces the records of d with count records, as a pack leaves a table: the first `kept`
// records stay as they are (the caller knows them to open the new order already) and the
// count - kept images after them (record widths, one after the other) are written from record
// kept + 1 on; then the header's count and the end-of-file mark after the last, the file cut
// there, and no production-index flag (as d4createLike gives a new table). d must be locked as
// a whole by this handle, and kept at most its record count and count (else e4parm, reported);
// a changed current record and what the handle holds back are written first. The handle is at
// the first record afterwards (at the end when there is none). r4noLayout, nothing changed,
// for a table with memo fields or of a version that d4createLike does not write.
[[nodiscard]] int d4rewriteImages(DATA4* d, const char* images, long count, long kept = 0);

// A number for this opening of the table that no other handle or opening of the process has.
[[nodiscard]] long long d4opening(DATA4* d);
// The first record that this handle has written over in place since it was opened: each
// changed record written counts, as does a changed current record not yet written; d4pack
// counts from record 1 and d4rewriteImages from the first record it writes; appends do not
// count. LONG_MAX when none: the records before it are as they were when the table was
// opened, as far as this handle goes.
[[nodiscard]] long d4rewrittenFrom(DATA4* d);

// ---------------------------------------------------------------------------------------
// Tables as files.
//
// Memo file names. A table's memo file is named after the table: a table "KW000123.DBF" (or a
// name without extension) has "KW000123.FPT" (FoxPro, Visual FoxPro) or "KW000123.DBT"
// (dBASE). A table with any other extension has its memo file under that extension's first
// two characters followed by 'M' ('N' when its third character is an 'M'): the working copy
// "KW000123.$$$" has "KW000123.$$M", a new table "KW000123.NEW" has "KW000123.NEM". So no two
// tables share a memo file, and creating one never touches the memo file of another.
//
// The functions below work on closed tables by DOS name (".DBF" added as by d4open) and move
// a table's memo file (the one its header calls for) with it. They report nothing and return
// 0, or -1 with errno set, like the run-time's file calls, so that the caller says what
// failed. A file that is not a sound table is handled as a file without memo.
//
// Copies the table and its memo file onto the target's names, replacing what is there. Each
// copy is complete and flushed before it takes its name (the memo file first); the copies are
// ordinary writable files, whatever the source's mode.
[[nodiscard]] int file4tableCopy(const char* from, const char* to);
// The same for a copy that only this program works on (a working copy): complete under its
// name when the call returns, but neither the data nor the names are flushed, since the
// copy's own sync comes before it is ever put in the place of another file. With tableBytes,
// the table's file is copied through it and it holds the table's bytes as copied.
[[nodiscard]] int file4tableScratchCopy(const char* from, const char* to, runtime::ByteBuffer* tableBytes = nullptr);
// Renames the table and its memo file, replacing the targets (as runtime::rename: one atomic
// step each, a read-only target refused, the directory flushed). The memo file goes first and
// the table last, so that while the source table still has its name the move is incomplete
// and repeating it completes it. A rename that fails puts the memo files back as they were
// (the target's old memo file is kept as a copy until the table has its new name); only a
// crash between the two steps leaves the target table with the new memo file.
[[nodiscard]] int file4tableRename(const char* from, const char* to);
// The same, but the rename of a table without memo file has its directory's flush held by an
// open runtime::DirectoryFlushBatch (runtime::renameFlushHeld).
[[nodiscard]] int file4tableRenameFlushHeld(const char* from, const char* to);
// Removes the table, then its memo file (a memo file that is already gone is no failure). A
// read-only file is refused (EACCES), as on DOS.
[[nodiscard]] int file4tableRemove(const char* name);
