// The global engine environment and the table class.
#include "database/database.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/baseerror.h"
#include "host/rwkit/globalobject.h"

// ---------------------------------------------------------------------------------------
// The environment: static storage with a fixed address, built on request.

DatabaseEnvironment::DatabaseEnvironment() : CODE4() {
    // Without its memory the engine refuses every open and create, each with its Error.
    if (code4init(this) != 0) errorCode = e4memory;
    errOpen = 0;   // a table that cannot be opened gives only the program's own Error
    safety = 0;    // creating a table replaces an existing file of that name
}

DatabaseEnvironment::~DatabaseEnvironment() {
    // At exit each table is closed and written as far as it can be; a close that fails there
    // has nobody left to report to.
    (void)code4initUndo(this);
}

void DatabaseEnvironment::forgetError() { (void)error4set(this, 0); }  // the old code is not needed

bool DatabaseEnvironment::createRefused() const { return errorCode == r4noCreate; }

void DatabaseEnvironment::reportCreateFailure(const char* tableName) {
    (void)error4set(this, 0);  // the code that the failed create left, replaced by the report's
    error4describe(this, e4create, 0, "File Name:", tableName, nullptr);
}

bool DatabaseEnvironment::setCreateReports(bool on) {
    const bool was = errCreate != 0;
    errCreate = on ? 1 : 0;
    return was;
}

bool DatabaseEnvironment::setReadOnlyOpens(bool on) {
    const bool was = readOnly != 0;
    readOnly = on ? 1 : 0;
    return was;
}

namespace {

using EnvironmentObject = GlobalObject<DatabaseEnvironment>;

DatabaseEnvironment* current = &EnvironmentObject::object();

}  // namespace

DatabaseEnvironment& databaseEnvironment = EnvironmentObject::object();

void initDatabaseEnvironment() { EnvironmentObject::build(); }

DatabaseEnvironment* getDatabaseEnvironment() {
    if (current == &databaseEnvironment) initDatabaseEnvironment();
    return current;
}

void setDatabaseEnvironment(DatabaseEnvironment* environment) { current = environment; }

// ---------------------------------------------------------------------------------------
// Database.

namespace {

[[noreturn]] void failAs(const RWCString& name, const char* text) { throw Error((name + text).data()); }

void requireOpen(const DATA4* handle) {
    if (!handle) throw Error("Attempt to access invalid database.");
}

// A step of the record work that must succeed: a negative result (an error the engine has
// reported: a failed read or write) raises the table's Error, so that a half-done change is
// never taken for a finished one. Conditions (the end of the table) are the caller's.
int checked(int result, const RWCString& name, const char* text) {
    if (result < 0) failAs(name, text);
    return result;
}

constexpr const char* notWritten = " cannot be written.";
constexpr const char* notRead = " cannot be read.";

}  // namespace

Database::Database(DatabaseEnvironment* env)
    : handle(nullptr), sortWork(), sortKey(nullptr), sortRecord(nullptr), sortRecordNumber(0), environment(env) {}

Database::Database(const char* text, DatabaseEnvironment* env) : Database(env) { setName(text); }

Database::Database(const Database& other)
    : handle(other.handle), name(other.name), sortWork(), sortKey(nullptr), sortRecord(nullptr),
      sortRecordNumber(0), environment(other.environment) {}

Database::~Database() = default;

void Database::setName(const char* text) {
    RWCString n(text);
    size_t blank = n.first(' ');
    if (blank != RW_NPOS) n.remove(blank);
    if (n.first('.') == RW_NPOS) n += ".DBF";
    name = n;
}

DataField& Database::field(const char* fieldName) {
    requireOpen(handle);
    FIELD4* f = d4field(handle, fieldName);
    if (!f) failAs(RWCString(fieldName), ": Invalid Field.");
    fieldCursor.init(f);
    return fieldCursor;
}

void Database::create() {
    if (!fieldDefinitions) throw Error("No database structure has been created.");
    handle = d4create(environment, name.data(), fieldDefinitions->fields(),
                      tagDefinitions ? tagDefinitions->tags() : nullptr);
    if (environment->errorCode != 0 || !handle) {
        // The create has failed: its Error follows, whatever the close says.
        if (handle) (void)d4close(handle);
        handle = nullptr;
        failAs(name, " cannot be created.");
    }
    fieldDefinitions.reset();
    tagDefinitions.reset();
}

void Database::createLike(const Database& other) {
    if (!other.handle) throw Error("Attempt to access invalid database.");
    handle = d4createLike(environment, name.data(), other.handle);
    if (environment->errorCode != 0 || !handle) {
        const bool layout = environment->errorCode == r4noLayout;
        // The create has failed: its Error follows, whatever the close says.
        if (handle) (void)d4close(handle);
        handle = nullptr;
        if (layout) failAs(name, (" cannot be created: the table layout of " + other.name + " is not supported.").data());
        failAs(name, " cannot be created.");
    }
}

void Database::open() {
    if (handle) {
        if (d4top(handle) < 0) failAs(name, " cannot be opened.");
        return;
    }
    if (name.length() == 0) throw Error("Attempt to open a database without initializing filename.");
    // A table that d4open opens stands on its first record already.
    handle = d4open(environment, name.data());
    if (environment->errorCode != 0 || !handle) {
        // The open has failed: its Error follows, whatever the close says.
        if (handle) (void)d4close(handle);
        handle = nullptr;
        failAs(name, " cannot be opened.");
    }
}

bool Database::openQuietly() noexcept {
    if (environment->errorCode < 0) return false;
    const int errOff = environment->errOff;
    const int code = environment->errorCode;
    environment->errOff = 1;
    bool opened = true;
    try {
        open();
    } catch (...) {
        opened = false;
    }
    environment->errOff = errOff;
    // The failure is this table's alone: it is reported by the caller.
    if (!opened) (void)error4set(environment, code);
    return opened;
}

void Database::close() {
    if (!handle) return;
    int rc = d4close(handle);
    handle = nullptr;
    if (rc != 0) failAs(name, " cannot be closed.");
}

void Database::closeQuietly() noexcept {
    try {
        close();
    } catch (...) {
        // Dropped on purpose: the caller is already passing on the error of its failed step.
    }
}

void Database::sort(const char* fieldName, int (*compare)(const void*, const void*, size_t)) {
    if (!handle) throw Error("Attempt to sort an invalid database.");
    DataField& key = field(fieldName);
    const unsigned width = d4recWidth(handle);
    const unsigned keyLength = key.length();
    // The engine shows its own report when it cannot set up the sort; the table stays as it is.
    if (sort4init(&sortWork, environment, static_cast<int>(keyLength), static_cast<int>(width)) != 0) return;
    if (compare) sort4assignCmp(&sortWork, compare);
    // The work area is freed on every way out; freeing it cannot fail.
    struct Release {
        Database& table;
        ~Release() {
            (void)sort4free(&table.sortWork);
            table.sortKey = nullptr;
            table.sortRecord = nullptr;
        }
    } release{*this};
    int rc;
    for (rc = d4top(handle); rc == 0; rc = d4skip(handle, 1)) {
        // The engine has reported what failed (memory); the table stays as it is.
        if (sort4put(&sortWork, d4recNo(handle), key.data(), d4record(handle)) != 0) return;
    }
    checked(rc, name, notRead);
    checked(d4top(handle), name, notRead);
    if (sort4getInit(&sortWork) != 0) return;
    long recNo = 0;
    void* entryKey = nullptr;
    void* entryRecord = nullptr;
    while (!d4eof(handle) && sort4get(&sortWork, &recNo, &entryKey, &entryRecord) == 0) {
        sortKey = static_cast<char*>(entryKey);
        sortRecord = static_cast<char*>(entryRecord);
        sortRecordNumber = static_cast<int32_t>(recNo);
        if (d4recNo(handle) != recNo) {
            std::memcpy(d4record(handle), sortRecord, width);
            d4changed(handle, 1);
        }
        // A record that cannot be written would leave its entry twice and another one lost.
        checked(d4skip(handle, 1), name, notWritten);
    }
    checked(d4flush(handle), name, notWritten);
}

void Database::copyStructure(const Database& other) {
    if (!other.handle) throw Error("Attempt to access invalid database.");
    fieldDefinitions.reset(new Field4info);
    fieldDefinitions->copyFrom(other.handle);
}

void Database::addField(const char* fieldName, char type, int width, int decimals) {
    if (!fieldDefinitions) fieldDefinitions.reset(new Field4info);
    fieldDefinitions->add(fieldName, type, width, width == 0 ? 0 : decimals);
}

void Database::addTag(const char* tagName, const char* expression, const char* filter, int unique, int descending) {
    if (!tagDefinitions) tagDefinitions.reset(new Tag4info);
    tagDefinitions->add(tagName, expression, filter, unique, descending);
}

void Database::selectTag(const char* tagName) {
    requireOpen(handle);
    d4tagSelect(handle, tagName ? d4tag(handle, tagName) : nullptr);
}

void Database::insertBlank() {
    requireOpen(handle);
    const unsigned width = d4recWidth(handle);
    const long n = d4recNo(handle);
    std::vector<char> buffer(width);
    // Nothing may be overwritten when the new record cannot be added.
    if (d4appendBlank(handle) != 0) failAs(name, notWritten);
    while (d4recNo(handle) > n) {
        if (d4skip(handle, -1) != 0) failAs(name, notWritten);
        std::memcpy(buffer.data(), d4record(handle), width);
        if (d4skip(handle, 1) != 0) failAs(name, notWritten);
        std::memcpy(d4record(handle), buffer.data(), width);
        d4changed(handle, 1);
        if (d4skip(handle, -1) != 0) failAs(name, notWritten);
    }
    d4blank(handle);
}

void Database::deleteRecord() {
    requireOpen(handle);
    if (d4eof(handle)) return;   // no current record: nothing to remove
    const unsigned width = d4recWidth(handle);
    const long n = d4recNo(handle);
    std::vector<char> buffer(width);
    int rc = checked(d4skip(handle, 1), name, notWritten);
    while (rc == 0) {
        std::memcpy(buffer.data(), d4record(handle), width);
        checked(d4skip(handle, -1), name, notWritten);
        std::memcpy(d4record(handle), buffer.data(), width);
        d4changed(handle, 1);
        rc = checked(d4skip(handle, 2), name, notWritten);
    }
    checked(d4skip(handle, -1), name, notWritten);
    d4blank(handle);
    d4delete(handle);
    checked(d4go(handle, n), name, notWritten);
}

bool Database::find(const char* fieldName, const RWCString& value, RWCString::caseCompare compare) {
    requireOpen(handle);
    DataField& f = field(fieldName);
    RWCString text;
    for (;;) {
        if (d4eof(handle)) return true;
        f.getText(text, RWCString::both);
        if (text.compareTo(value, compare) == 0) return false;
        // A record that cannot be read is no "not found".
        checked(d4skip(handle, 1), name, notRead);
    }
}
