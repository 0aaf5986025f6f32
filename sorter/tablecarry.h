#pragma once
// The BBS keeps writing its tables while a pass works on copies of them: it appends new
// arrivals and entries, counts downloads and edits descriptions in place, and marks entries
// deleted, through the engine's locks. A TableSnapshot remembers a table's records as its
// copy was made; carryOver, called under the table's own lock just before the changed copy
// takes the table's place, brings into the copy what the BBS did to the table since.
//
// What is carried over:
// - records the BBS appended: appended to the copy, in their order (in DEFAULT they are new
//   arrivals, for the next pass to move; in a target listing they stand after the sorted
//   entries until that area's next rewrite);
// - records the BBS changed in place (a field's bytes or the deletion mark): each field the
//   BBS changed takes the BBS's value in the copy's record that stands for it, every other
//   field keeps what the pass gave it. So an entry that the pass corrected or overwrote keeps
//   the pass's values beside the BBS's text and counts, each side's change kept.
// - a record that the pass dropped (a moved DEFAULT entry, a purged one) stays dropped, also
//   when the BBS changed it meanwhile: the pass's move stands.
// A table that no longer fits the snapshot (another record layout, or fewer records: packed
// or rewritten by another program) cannot be carried over: BaseError, nothing changed.
// Memo texts of appended records and of memo fields whose block number the BBS changed are
// copied; a memo text that the BBS rewrote inside its old blocks is not seen.
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/cstring.h"

// The records' images are held either as the table's own bytes, one record after the other,
// or, for a large table, with their runs of blanks written short (the texts of a listing's
// fields are mostly blanks that pad them); they are read back in order.
class TableSnapshot {
public:
    // The records of the open table, a copy of the BBS's table just made and still unchanged;
    // stamp is the BBS's table's stamp that the copy was made from. The records are read from
    // the copy and held short.
    void take(Database& copy, const runtime::FileStamp& stamp);
    // The same from `bytes`, the copy's whole file as it was written, which the snapshot keeps
    // as it is: false, and nothing taken, when they are not the open copy's records (another
    // count, width or length).
    bool takeBytes(runtime::ByteBuffer&& bytes, Database& copy, const runtime::FileStamp& stamp);
    void clear();
    bool taken() const { return width != 0; }
    long count() const { return records; }
    // The held images one after the other (count() of them), when they are held as they are;
    // else null.
    const char* asStored() const { return taken() && images.empty() ? bytes.data() + bytesFrom : nullptr; }
    // A record's image onto the end of the held ones (held short).
    void add(const char* image);

    // The held images in record order, from the first.
    class Reader {
    public:
        explicit Reader(const TableSnapshot& snapshot);
        // The next record's image (width bytes, valid until the next call); null after the last.
        const char* next();

    private:
        const TableSnapshot& snapshot;
        size_t block = 0, at = 0;
        long given = 0;
        std::string image;
    };

    runtime::FileStamp stamp;  // the BBS's table as copied
    unsigned width = 0;        // record width; 0: no snapshot
    long records = 0;
    // Held short: the records one after the other, their blanks written short, in blocks of a
    // fixed size (a record is never split between two), so that holding them never takes
    // room twice.
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0, room = 0;
    };
    std::vector<Block> images;
    // Held as they are: the table's file, its records from bytesFrom on (images then empty).
    runtime::ByteBuffer bytes;
    size_t bytesFrom = 0;
};

// The table that one record of a copy stands for, record by record: origins[i] is the record
// number in the BBS's table of the copy's record i + 1, 0 for a record that the pass made;
// records beyond the vector stand for none.
using RecordOrigins = std::vector<long>;

// Under the lock of the BBS's table `live` (open, whole-file locked): brings into `into`
// (the copy that is about to take its place, open, of the same layout) what changed in live
// since the snapshot, as described above. Afterwards the snapshot is live's state and
// origins include the carried records, so that a second call carries only what changed
// after the first. tableName names the table in an error. The number of records carried.
long carryOver(TableSnapshot& snapshot, Database& live, Database& into, RecordOrigins& origins,
               const RWCString& tableName);

// The origins after a pack of the table: the records marked deleted leave.
void keepLiveOrigins(Database& table, RecordOrigins& origins);
