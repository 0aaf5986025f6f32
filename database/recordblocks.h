#pragma once
// Whole records of open tables in large blocks, for the work that takes every record of a
// table: reading them in blocks of many records (RecordReader), and appending copies of the
// records of one table to another of the same layout in large writes (RecordAppender). The
// images are the records as stored: byte 0 the deletion mark ('*' for a deleted record), then
// the fields at their places (FieldPlace).
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "database/database.h"
#include "host/rwkit/cstring.h"

// Where a field lies in the record images of an open table.
struct FieldPlace {
    unsigned offset = 0;  // from the start of the image; the deletion mark is byte 0
    unsigned length = 0;
    char type = 'C';      // as the engine reports it
};

// The field of that name; the accessor's Error (after the engine's report) when the table
// lacks it, or when the table is closed.
FieldPlace fieldPlace(Database& table, const char* fieldName);

// Reads the records of an open table, many at a time. Errors name the table as given.
class RecordReader {
public:
    RecordReader(Database& table, const RWCString& tableName);

    long count() const { return records; }
    unsigned width() const { return recordWidth; }
    // Calls visit(record number, image) for each record from first to last (both included),
    // in order; an image is valid during its call only. A record that cannot be read raises
    // Error "<table name> cannot be read.".
    template <typename Visit>
    void each(long first, long last, Visit visit) {
        for (long from = first; from <= last; from += perBlock()) {
            const long to = std::min(last, from + perBlock() - 1);
            const char* images = readBlock(from, to);
            for (long r = from; r <= to; ++r) visit(r, images + static_cast<size_t>(r - from) * recordWidth);
        }
    }
    // The images of the records from first to last into out, one after the other (out has
    // room for them), in one read.
    void read(long first, long last, char* out);

    // Bytes read at once, at most (a single wider record is read alone).
    static const size_t blockBytes = 256 * 1024;

private:
    long perBlock() const;
    // The records from first to last into the block buffer (not more than perBlock).
    const char* readBlock(long first, long last);

    Database& table;
    RWCString name;
    long records;
    unsigned recordWidth;
    std::unique_ptr<char[]> block;  // perBlock records; no bytes set until read
};

// Puts count records in place of all the records of an open table that this handle has
// locked as a whole, as a pack leaves a table: the first `kept` records as they stand (the
// caller knows them to open the new order), then the count - kept record images given (record
// widths, one after the other); the header's count, the end-of-file mark after the last
// record, the file cut there, no production-index flag. False, nothing changed, for a table
// with memo fields or of a version that the engine does not create. A failure raises Error
// "<tableName> cannot be written." (the table's records are then unknown).
[[nodiscard]] bool rewriteRecords(Database& table, const char* images, long count, long kept,
                                  const RWCString& tableName);

// Appends copies of records of one open table (from) to the end of another (to) whose layout
// is the same, so that each image fits it byte for byte: the deletion mark and every field
// as stored; memo texts go into the target's own memo file, since the block numbers of the
// images point into the source's. The appender takes the target's whole-file lock (the target
// must be a table of this program's own, which nobody else writes). Records without memo
// fields are read in large blocks straight into the target's write buffer, which writes them
// in large writes as the target's own appends are written (what is left, on its next flush,
// sync or close); records with memo fields are appended one by one, with their texts.
class RecordAppender {
public:
    // fromName and toName name the tables in the errors: "<fromName> cannot be read.",
    // "<toName> cannot be written.".
    RecordAppender(Database& from, Database& to, const RWCString& fromName, const RWCString& toName);
    RecordAppender(const RecordAppender&) = delete;
    RecordAppender& operator=(const RecordAppender&) = delete;

    // Appends copies of the source's records from first to last (both included).
    void copy(long first, long last);

private:
    Database& source;
    Database& target;
    RWCString readName;
    RWCString writeName;
    std::vector<int> memoFields;  // the layout's memo fields: one record at a time, with its texts
};
