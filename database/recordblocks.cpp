// Whole records in large blocks: read many at a time, copies appended in large writes.
#include "database/recordblocks.h"

#include <algorithm>
#include <cstring>

#include "foundation/baseerror.h"
#include "host/xbase/xbase.h"

namespace {

void requireOpen(const Database& table) {
    if (!table.handle) throw Error("Attempt to access invalid database.");
}

// Records of that width in one block: at least one.
long recordsPerBlock(unsigned width) {
    return static_cast<long>(std::max<size_t>(1, RecordReader::blockBytes / std::max(1u, width)));
}

}  // namespace

FieldPlace fieldPlace(Database& table, const char* fieldName) {
    FIELD4* field = table.field(fieldName).handle();
    return FieldPlace{f4offset(field), f4len(field), static_cast<char>(f4type(field))};
}

RecordReader::RecordReader(Database& table, const RWCString& tableName)
    : table(table), name(tableName), records(0), recordWidth(0) {
    requireOpen(table);
    records = d4recCount(table.handle);
    recordWidth = d4recWidth(table.handle);
    if (records < 0) throw Error(name + " cannot be read.");
}

void RecordReader::read(long first, long last, char* out) {
    if (last < first) return;
    if (d4readImages(table.handle, first, last - first + 1, out) != r4success) throw Error(name + " cannot be read.");
}

long RecordReader::perBlock() const { return recordsPerBlock(recordWidth); }

const char* RecordReader::readBlock(long first, long last) {
    if (!block) block.reset(new char[static_cast<size_t>(perBlock()) * recordWidth]);
    read(first, last, block.get());
    return block.get();
}

bool rewriteRecords(Database& table, const char* images, long count, long kept, const RWCString& tableName) {
    requireOpen(table);
    const int rc = d4rewriteImages(table.handle, images, count, kept);
    if (rc == r4noLayout) return false;
    if (rc != r4success) throw Error(tableName + " cannot be written.");
    return true;
}

RecordAppender::RecordAppender(Database& from, Database& to, const RWCString& fromName, const RWCString& toName)
    : source(from), target(to), readName(fromName), writeName(toName) {
    requireOpen(from);
    requireOpen(to);
    memoFields = from.memoFields();
    // The target is this program's own new table: locked as a whole, its appends need no short
    // lock and no header write each.
    if (!to.lockAll()) throw Error(writeName + " cannot be written.");
}

void RecordAppender::copy(long first, long last) {
    if (last < first) return;
    if (memoFields.empty()) {
        const int rc = d4appendCopies(target.handle, source.handle, first, last - first + 1);
        if (rc == e4read || rc == r4entry) throw Error(readName + " cannot be read.");
        if (rc != r4success) throw Error(writeName + " cannot be written.");
        return;
    }
    // One record at a time: each memo text is read from the source's memo file and written
    // into the target's, which gives the record its own block number.
    for (long r = first; r <= last; ++r) {
        if (d4go(source.handle, r) != r4success) throw Error(readName + " cannot be read.");
        switch (target.appendCopy(source, memoFields)) {
        case Database::Copy::done:
            break;
        case Database::Copy::unreadable:
            throw Error(readName + " cannot be read.");
        case Database::Copy::unwritable:
            throw Error(writeName + " cannot be written.");
        }
    }
}
