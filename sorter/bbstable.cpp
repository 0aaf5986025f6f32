#include "sorter/bbstable.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/xbase/xbase.h"

namespace bbstable {

namespace {

// The path with its extension replaced: \BBS\AREAS\MAIN.DBF gives \BBS\AREAS\MAIN.NEW.
RWCString copyName(const RWCString& path) {
    RWCString result = path;
    size_t dot = result.last('.');
    size_t slash = result.last('\\');
    if (dot != RW_NPOS && (slash == RW_NPOS || dot > slash)) result.remove(dot);
    return result + ".NEW";
}

// Every record of the open table into the open, empty copy, memo texts included. The copy
// is the program's own file, which the sysop never sees: its failures name the table.
void copyRecords(DATA4* from, DATA4* to, const RWCString& tablePath) {
    auto written = [&](int rc) {
        if (rc != 0) throw Error(tablePath + " cannot be written.");
    };
    written(d4lockAll(to));
    const unsigned width = d4recWidth(to);
    int rc;
    for (rc = d4top(from); rc == 0; rc = d4skip(from, 1)) {
        written(d4appendStart(to, 0));
        std::memcpy(d4record(to), d4record(from), width);
        for (int j = 1; j <= d4numFields(from); ++j) {
            FIELD4* field = d4fieldJ(from, j);
            if (!f4memoIsMemo(field)) continue;
            unsigned length = f4memoLen(field);
            const char* text = f4memoPtr(field);
            if (d4code(from)->errorCode < 0) throw Error(tablePath + " cannot be read.");
            written(f4memoAssign(d4fieldJ(to, j), text, length));
        }
        written(d4append(to));
    }
    if (rc < 0) throw Error(tablePath + " cannot be read.");
    if (d4top(to) < 0) throw Error(tablePath + " cannot be written.");
}

}  // namespace

int leaseWhenFree(DATA4* table) {
    for (int tries = 0;; ++tries) {
        int rc = d4leaseTake(table);
        if (rc != r4locked || tries == 10) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void checkReplaceable(const RWCString& tablePath, const char* consequence) {
    if (runtime::isReadOnly(tablePath)) throw BaseError(tablePath + " is read-only: " + consequence);
    if (!runtime::canChangeDirectoryOf(tablePath))
        throw BaseError(tablePath + " cannot be replaced (its directory cannot be written): " + consequence);
}

void update(const RWCString& tablePath, const std::function<void(Database& copy)>& change) {
    RWCString copyPath = copyName(tablePath);
    Database live(tablePath, getDatabaseEnvironment());
    live.open();
    Database copy(copyPath, getDatabaseEnvironment());
    try {
        // While the lease is held this process must not open the table a second time: the
        // copy is read through this handle.
        if (leaseWhenFree(live.handle) == r4locked)
            throw BaseError(tablePath + " is open in another program and cannot be replaced.");
        if (d4lockAll(live.handle) != r4success) throw Error(tablePath + " cannot be locked.");
        // A copy that a stopped pass left is replaced. A copy that cannot be made is
        // reported under the table's name, not the copy's.
        CODE4* code = getDatabaseEnvironment();
        int report = code->errCreate;
        code->errCreate = 0;
        try {
            copy.createLike(live);
        } catch (Error&) {
            code->errCreate = report;
            if (report && code->errorCode >= 0) {
                (void)error4set(code, 0);
                error4describe(code, e4create, 0, "File Name:", tablePath.data(), nullptr);
            }
            throw Error(tablePath + " cannot be replaced: its new version cannot be created.");
        }
        code->errCreate = report;
        copyRecords(live.handle, copy.handle, tablePath);
        try {
            change(copy);
        } catch (Error&) {
            // A step on the copy that failed (the engine names the copy): the table's error.
            throw Error(tablePath + " cannot be written.");
        }
        // After an error that the engine reported (a failed write, a sort that could not
        // start) the copy is not the table to keep.
        if (d4sync(copy.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
            throw Error(tablePath + " cannot be written.");
        try {
            copy.close();
        } catch (Error&) {
            throw Error(tablePath + " cannot be written.");
        }
        // One rename puts the new table in place and flushes the directory; the lock on the
        // old one goes with its close below.
        if (file4tableRename(copyPath, tablePath) != 0) throw SystemError();
    } catch (...) {
        copy.closeQuietly();
        if (runtime::exists(copyPath)) (void)file4tableRemove(copyPath);  // else removed by the next pass
        live.closeQuietly();
        throw;
    }
    live.close();
}

}  // namespace bbstable
