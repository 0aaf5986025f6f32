#include "sorter/bbstable.h"

#include <chrono>
#include <thread>
#include <vector>

#include "database/tablefiles.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"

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
void copyRecords(Database& from, Database& to, const RWCString& tablePath) {
    const RWCString notRead = tablePath + " cannot be read.";
    const RWCString notWritten = tablePath + " cannot be written.";
    // A step of either table that fails raises the table's Error under its own name.
    auto step = [](const RWCString& failure, auto body) {
        try {
            body();
        } catch (Error&) {
            throw Error(failure);
        }
    };
    if (!to.lockAll()) throw Error(notWritten);
    const std::vector<int> memoFields = from.memoFields();
    for (step(notRead, [&] { from.top(); }); !from.eof(); step(notRead, [&] { from.skip(); })) {
        Database::Copy copied = to.appendCopy(from, memoFields);
        if (copied == Database::Copy::unreadable) throw Error(notRead);
        if (copied == Database::Copy::unwritable) throw Error(notWritten);
    }
    step(notWritten, [&] { to.top(); });
}

}  // namespace

Database::Lease leaseWhenFree(Database& table) {
    for (int tries = 0;; ++tries) {
        Database::Lease lease = table.takeLease();
        if (lease != Database::Lease::openElsewhere || tries == 10) return lease;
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
        if (leaseWhenFree(live) == Database::Lease::openElsewhere)
            throw BaseError(tablePath + " is open in another program and cannot be replaced.");
        if (!live.lockAll()) throw Error(tablePath + " cannot be locked.");
        // A copy that a stopped pass left is replaced. A copy that cannot be made is
        // reported under the table's name, not the copy's.
        DatabaseEnvironment* code = getDatabaseEnvironment();
        const bool report = code->setCreateReports(false);
        try {
            copy.createLike(live);
        } catch (Error&) {
            (void)code->setCreateReports(report);
            if (report && !code->errorReported()) code->reportCreateFailure(tablePath.data());
            throw Error(tablePath + " cannot be replaced: its new version cannot be created.");
        }
        (void)code->setCreateReports(report);
        copyRecords(live, copy, tablePath);
        try {
            change(copy);
        } catch (Error&) {
            // A step on the copy that failed (the engine names the copy): the table's error.
            throw Error(tablePath + " cannot be written.");
        }
        // After an error that the engine reported (a failed write, a sort that could not
        // start) the copy is not the table to keep.
        if (!copy.sync()) throw Error(tablePath + " cannot be written.");
        try {
            copy.close();
        } catch (Error&) {
            throw Error(tablePath + " cannot be written.");
        }
        // One rename puts the new table in place and flushes the directory; the lock on the
        // old one goes with its close below.
        if (!tablefiles::rename(copyPath, tablePath)) throw SystemError();
    } catch (...) {
        copy.closeQuietly();
        if (runtime::exists(copyPath)) (void)tablefiles::remove(copyPath);  // else removed by the next pass
        live.closeQuietly();
        throw;
    }
    live.close();
}

}  // namespace bbstable
