// FileArea: the end of the work on an area. The purge, the working copy put in place of the
// listing table (with what the BBS wrote meanwhile), and the discard.
#include "sorter/filearea.h"

#include <ctime>
#include <functional>
#include <string>
#include <unordered_set>

#include "database/datfield.h"
#include "database/numberfield.h"
#include "database/tablefiles.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"
#include "os2.h"
#include "sorter/areatools.h"
#include "sorter/bbstable.h"
#include "sorter/commitretry.h"
#include "sorter/filekey.h"
#include "sorter/tablecarry.h"

using areatools::boundField;
using areatools::kilobytes;
using areatools::writeLine;

void FileArea::commit() {
    givenUp = false;
    placed = false;
    copyKnown = false;
    purge();
    putInPlace();
}

void FileArea::commitPurged() {
    givenUp = false;
    placed = false;
    copyKnown = false;
    if (!table.handle) table.field("ENTRYTYPE");  // a closed table: the accessor's error
    keepLiveOrigins(table, origins);
    table.pack();
    putInPlace();
}

void FileArea::putInPlace() {
    // The copy must be complete on disk before it takes the listing table's name; after an
    // error that the engine has reported (a failed write of the purge, say) it is not.
    if (!table.sync()) throw Error(table.name + " cannot be closed.");
    bool put;
    try {
        put = replaceListing(table, origins, true);
    } catch (SystemError&) {
        table.close();
        throw;
    }
    if (!put) {
        // Given up: the listing table is untouched and the copy stays on disk, unlocked.
        // What the copy is, is noted while it is still locked, so that a discard can tell
        // it from a copy that another pass makes under the same name once it is unlocked.
        givenUp = true;
        RWCString copyPath = dbfDir + copyFileName();
        copyKnown = table.holdsName(copyPath) && runtime::fileIdentity(copyPath, copyIdentity) == 0;
        table.close();
        return;
    }
    table.close();
}

bool FileArea::replaceListing(Database& replacement, RecordOrigins& replacementOrigins, bool flushed) {
    RWCString listingPath = dbfDir + listingFileName();
    RWCString fromPath = replacement.name;
    for (;;) {
        RWCString reason;
        {
            // The listing as the BBS has it now, under its lock: the BBS's writers wait, and
            // what they wrote since the copy was made goes into the replacement first. The
            // lock is held across the rename, so that a writer that waits for it writes into
            // the new table (the engine's locks follow the table's name). The write lease
            // tells whether another program keeps the old table open, which would go on
            // writing into the file that no longer has the name: then the listing cannot be
            // replaced, as on a system that refuses to replace an open file.
            Database live(listingPath, getDatabaseEnvironment());
            bool open = runtime::exists(listingPath) && live.openQuietly();
            struct Closer {
                Database& table;
                ~Closer() { table.closeQuietly(); }
            } closer{live};
            if (!open && runtime::exists(listingPath)) throw Error(listingPath + " cannot be opened.");
            if (open && bbstable::leaseWhenFree(live) == Database::Lease::openElsewhere) {
                reason = "The table is open in another program.";
            } else {
                if (open) {
                    if (!live.lockAll()) throw Error(listingPath + " cannot be locked.");
                    runtime::FileStamp now;
                    if (runtime::fileStamp(listingPath, now) != 0 || now != snapshot.stamp) {
                        (void)carryOver(snapshot, live, replacement, replacementOrigins, listingPath);
                        flushed = false;
                    }
                }
                if (!(flushed ? replacement.syncedAlready() : replacement.sync()))
                    throw Error(fromPath + " cannot be closed.");
                flushed = true;
                // One rename puts the replacement in place of the listing table, or in place
                // of nothing when the table is missing, and flushes the directory (during the
                // rewrites of a pass, at the end of their batch of flushes: until then a
                // repair undoes the moves into the area); there is no moment without a
                // listing table. The replacement's memo file takes the listing's memo file's
                // name first.
                if (tablefiles::renameFlushHeld(fromPath, listingPath)) {
                    placed = true;
                    return true;
                }
                SystemError failure;
                if (!runtime::exists(fromPath)) {
                    // The replacement has its new name already (only the directory flush
                    // failed), or it is gone: retrying cannot help.
                    placed = replacement.holdsName(listingPath);
                    throw SystemError(failure);
                }
                reason = failure.message;
            }
        }
        if (!askCommitRetry(listingPath, reason)) return false;
    }
}

void FileArea::purge() {
    // A copy without deleted records is packed already.
    if (!purgeEntries()) return;
    keepLiveOrigins(table, origins);
    table.pack();
}

bool FileArea::purgeEntries(const std::function<bool(long)>& concerns) {
    // The entries that this purge drops: all, or those whose record the caller names.
    auto concerned = [&] { return !concerns || concerns(table.recordNumber()); };
    forgetIndex();
    // Marks the continuation lines that follow the current record deleted, and moves past them.
    auto dropContinuations = [&] {
        table.skip();
        while (!table.eof() && entryType(table) == typeDigit(EntryType::Continuation)) {
            table.markDeleted();
            table.skip();
        }
    };

    if (!table.handle) table.field("ENTRYTYPE");  // a closed table: the accessor's error
    DataField typeField = boundField(table, "ENTRYTYPE");
    DataField nameField = boundField(table, "DOSNAME");
    auto keyOf = [&] {
        std::string key = storedName(nameField);
        for (char& c : key) c = upperAscii(c);
        // The final dot of a name without any other dot names the same file.
        if (!key.empty() && key.back() == '.' && key.find('.') == key.size() - 1) key.pop_back();
        return key;
    };

    // The files that live entries list. A deleted entry of one of them (an old entry that
    // the BBS marked deleted when the file was listed anew, say) goes without its file.
    bool deletedAny = false;  // records to pack away
    bool dropping = false;    // entries to drop: deleted file entries, entries of type 4
    for (table.top(); !table.eof(); table.skip()) {
        bool deleted = table.deleted();
        char type = typeField[1];
        deletedAny = deletedAny || deleted;
        if ((type == typeDigit(EntryType::Found) || (deleted && type == typeDigit(EntryType::File))) && concerned())
            dropping = true;
    }
    if (!dropping) return deletedAny;
    // The entries that this purge leaves for later (the planned moves of a pass) still list
    // their files too.
    std::unordered_set<std::string> listed;
    for (table.top(); !table.eof(); table.skip())
        if (typeField[1] == typeDigit(EntryType::File) && (!table.deleted() || !concerned())) listed.insert(keyOf());
    // Only the file that the entry listed goes: a file that has come under its name since (a
    // new upload with an entry of its own, which this copy does not have yet) stays.
    auto deleteUnlistedFile = [&] {
        if (listed.count(keyOf()) != 0) return;
        RWCString name = textOf(table, "DOSNAME");
        if (isPlainFileName(name) && isListedFile(name, dirPath + name)) deleteEntryFile();
    };

    table.top();
    while (!table.eof()) {
        char type = typeField[1];
        bool deleted = table.deleted();
        if (type == typeDigit(EntryType::File) && deleted && concerned()) {
            deleteUnlistedFile();
            dropContinuations();
        } else if (type == typeDigit(EntryType::Found) && concerned()) {
            if (deleted) deleteUnlistedFile();
            table.markDeleted();
            dropContinuations();
        } else {
            table.skip();
        }
    }
    return true;
}

bool FileArea::isListedFile(const RWCString& name, const RWCString& path) {
    runtime::FileStamp now;
    // Nothing there, or no file (which its delete reports): nothing to spare.
    if (runtime::fileStamp(path, now) != 0 || !now.regular) return true;
    auto seen = deletedEntryFiles.find(fileKey(name));
    if (seen != deletedEntryFiles.end()) return seen->second == now;
    // The entry's size in kilobytes and its date, as auto-cleaning would find them.
    if (readNumber(table.field("SIZE")) != kilobytes(static_cast<long>(now.size))) return false;
    std::time_t seconds = static_cast<std::time_t>(now.modified / 1000000000LL);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return false;
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100,
                  (local.tm_year % 100 + 100) % 100);
    RWCString listed;
    table.field("DATE").getText(listed, 0);
    return listed == RWCString(date);
}

bool FileArea::deleteEntryFile() {
    RWCString name = textOf(table, "DOSNAME");
    // A name that is not a plain file name never reaches the file system: it cannot be a
    // file of this directory.
    if (!isPlainFileName(name)) return false;
    RWCString path = dirPath + name;
    if (!runtime::exists(path)) return false;
    ++deletesTried;
    if (DosDelete(path) != NO_ERROR) {
        writeLine("Unable to delete file: " + path);
        return true;
    }
    return false;
}

void FileArea::discard() {
    if (givenUp) {
        givenUp = false;
        deleteGivenUpCopy();
        return;
    }
    // Unnamed after a load that failed before its copy was made: nothing of ours to delete.
    // An open copy goes while this process still holds its lock, so that a load waiting for
    // the lock finds no copy under that name to take over.
    // The delete's result is not used: a copy that stays is removed by the next pass.
    if (!table.name.isNull()) (void)removeCopy(table.name);
    table.close();
}

void FileArea::deleteGivenUpCopy() {
    // The copy was closed and unlocked when the commit was given up; a load of another pass
    // may since have replaced it under its name with a copy of its own, which must stay.
    RWCString copyPath = table.name;
    runtime::FileIdentity now;
    auto stillOurs = [&] { return copyKnown && runtime::fileIdentity(copyPath, now) == 0 && now == copyIdentity; };
    if (copyPath.isNull() || !stillOurs()) return;
    // Take its lock again before deleting it: a load that has taken over our copy holds that
    // lock while it puts its own copy in place, and once we hold it nobody can.
    try {
        table.open();
        // A copy that stays (not locked, not deleted) is removed by the next pass.
        if (table.lockAll() && table.holdsName(copyPath) && stillOurs())
            (void)removeCopy(copyPath);
    } catch (...) {
        // The copy vanished in between: nothing left to delete.
    }
    copyKnown = false;
    table.close();
}
