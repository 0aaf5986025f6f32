// Database: the records of an open table, its fields by number, its locks and its file.
#include <cstring>
#include <string>

#include "database/database.h"
#include "foundation/baseerror.h"

namespace {

// Both texts begin with a blank because fail puts them straight after the file name.
constexpr const char* notRead = " cannot be read.";
constexpr const char* notWritten = " cannot be written.";

}  // namespace

// The name that the engine opened the file by is the name the table's own file has: a working
// copy made under a name of its own keeps that one.
void Database::fail(const char* text) const {
    // Without a handle or a name, the message is the bare text, so fail can also be called on a
    // closed table.
    const char* file = handle ? d4fileName(handle) : nullptr;
    throw Error((RWCString(file ? file : "") + text).data());
}

void Database::top() {
    // Only a negative code is a failure. A positive one, such as end of file in an empty table,
    // passes, so callers test eof() themselves.
    if (d4top(handle) < 0) fail(notRead);
}

void Database::skip(long n) {
    if (d4skip(handle, n) < 0) fail(notRead);
}

void Database::go(long record) {
    // Stricter than top and skip: a positive code raises the error too, so after a normal return
    // the asked record is the current one.
    if (d4go(handle, record) != r4success) fail(notRead);
}

bool Database::eof() const { return d4eof(handle) != 0; }

long Database::recordNumber() const { return d4recNo(handle); }

long Database::recordCount() const { return d4recCount(handle); }

bool Database::deleted() const { return d4deleted(handle) != 0; }

void Database::markDeleted() { d4delete(handle); }

void Database::recall() { d4recall(handle); }

void Database::blank() { d4blank(handle); }

void Database::appendStart() {
    // Begins an append that append() completes; the record buffer is filled between the two calls.
    if (d4appendStart(handle, 0) != r4success) fail(notWritten);
}

void Database::append() {
    if (d4append(handle) != r4success) fail(notWritten);
}

void Database::appendBlank() {
    if (d4appendBlank(handle) != r4success) fail(notWritten);
}

void Database::pack() {
    if (d4pack(handle) != r4success) fail(notWritten);
}

char* Database::record() { return d4record(handle); }

unsigned Database::recordWidth() const { return d4recWidth(handle); }

void Database::markChanged() { (void)d4changed(handle, 1); }  // the answer is the mark as it was

long long Database::opening() const { return d4opening(handle); }

long Database::rewrittenFrom() const { return d4rewrittenFrom(handle); }

int Database::fieldCount() const { return d4numFields(handle); }

int Database::fieldNumber(const char* fieldName) const { return d4fieldNumber(handle, fieldName); }

DataField Database::fieldAt(int j) const {
    // Each call gives a separate accessor, so two fields of one table can be held at once, which
    // the shared one of field() does not allow. Fields count from 1.
    DataField accessor;
    accessor.init(d4fieldJ(handle, j));
    return accessor;
}

bool Database::isMemoField(int j) const { return f4memoIsMemo(d4fieldJ(handle, j)) != 0; }

unsigned Database::fieldOffset(int j) const { return f4offset(d4fieldJ(handle, j)); }

bool Database::memoText(int j, const char*& text, unsigned& length) {
    FIELD4* memo = d4fieldJ(handle, j);
    length = f4memoLen(memo);
    // The pointer is the engine's own and nothing is copied here, so a caller that needs the text
    // for longer makes its own copy.
    text = f4memoPtr(memo);
    // A memo file that cannot be read has been reported; the text is then empty.
    return !environment->errorReported();
}

bool Database::assignMemo(int j, const char* text, unsigned length) {
    return f4memoAssign(d4fieldJ(handle, j), text, length) == r4success;
}

// The numbers come in ascending order. An empty result is what lets RecordAppender copy in blocks
// instead of record by record.
std::vector<int> Database::memoFields() const {
    std::vector<int> fields;
    for (int j = 1; j <= fieldCount(); ++j)
        if (isMemoField(j)) fields.push_back(j);
    return fields;
}

// Appends the other table's current record. Field numbers and width are used for both tables
// alike, so their layouts must be the same. Failures come back as a value that tells the reading
// side from the writing side, because the caller names a different table for each.
Database::Copy Database::appendCopy(Database& from, const std::vector<int>& memos) {
    if (d4appendStart(handle, 0) != r4success) return Copy::unwritable;
    // The image brings the source's block numbers with it, so every memo field must be assigned
    // again before the append is completed.
    std::memcpy(record(), from.record(), recordWidth());
    for (int j : memos) {
        const char* text = nullptr;
        unsigned length = 0;
        if (!from.memoText(j, text, length)) return Copy::unreadable;
        if (!assignMemo(j, text, length)) return Copy::unwritable;
    }
    return d4append(handle) == r4success ? Copy::done : Copy::unwritable;
}

bool Database::lockAll() { return d4lockAll(handle) == r4success; }

// An error already reported in the environment gives false even when this call itself succeeds.
bool Database::sync() { return d4sync(handle) >= 0 && !environment->errorReported(); }

// Writes nothing: it tells only that the table is open and that no error stands reported.
bool Database::syncedAlready() const { return handle != nullptr && !environment->errorReported(); }

Database::Lease Database::takeLease() {
    switch (d4leaseTake(handle)) {
        case r4success:
            return Lease::held;
        case r4locked:
            return Lease::openElsewhere;
        // Any other code is kept apart from both answers, so a failed attempt is not read as "open
        // elsewhere".
        default:
            return Lease::unknown;
    }
}

bool Database::leaseHeld() const { return d4leaseHeld(handle) != 0; }

bool Database::giveLease() { return d4leaseGive(handle) == r4success; }

const char* Database::fileName() const { return d4fileName(handle); }

const char* Database::hostFileName() const { return d4hostFileName(handle); }

bool Database::holdsName(const char* path) const {
    // The handle is tested first, since a closed table would otherwise match a path for which the
    // engine gives null.
    return handle && code4openedFile(environment, path) == handle;
}

bool Database::bindOpened(const char* path) {
    // The old handle is replaced even when the lookup finds nothing; the object is then left
    // without a table and the result is false.
    handle = code4openedFile(environment, path);
    return handle != nullptr;
}
