#include "sorter/filearea.h"
#include "sorter/recordstep.h"
#include "sorter/tablecarry.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/mainapp.h"
#include "database/datfield.h"
#include "database/numberfield.h"
#include "database/recordcopy.h"
#include "foundation/baseerror.h"
#include "os2.h"
#include "sorter/areadirectory.h"
#include "sorter/filekey.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"
#include "host/rwkit/rwtime.h"
#include "host/xbase/xbase.h"
#include "foundation/numtext.h"
#include "textui/inputfield.h"
#include "textui/keyboard.h"
#include "textui/textwin.h"

namespace {

// Every FileArea alive in this process. A working copy that this process still has open
// through a handle that no live area owns is the remnant of a pass that ended by an
// exception; a load of the same area releases it instead of waiting on its own lock.
std::vector<const FileArea*>& liveAreas() {
    static std::vector<const FileArea*> areas;
    return areas;
}

bool ownedByLiveArea(DATA4* data) {
    for (const FileArea* area : liveAreas())
        if (area->table.handle == data) return true;
    return false;
}

// True when the table's open file is the one that now has that name.
bool holdsName(const Database& table, const RWCString& path) {
    return table.handle && code4openedFile(getDatabaseEnvironment(), path) == table.handle;
}

// The size in kilobytes as the listing keeps it: rounded up, 0 bytes giving 0.
long kilobytes(std::int64_t bytes) {
    if (bytes <= 0) return 0;
    return static_cast<long>((bytes + 1023) / 1024);
}

void writeLine(const RWCString& text) { std::cout << text << std::endl; }

// True when a number field already holds what the engine stores for a value too wide for it
// (the field filled with "*"): a size that the listing cannot hold is corrected once, not
// by every pass.
bool holdsTooWide(DataField& field, long value) {
    if (field.type() == 'L' || RWCString(std::to_string(value)).length() <= field.length()) return false;
    RWCString stored(field.rawText());
    for (size_t i = 0; i < stored.length(); ++i)
        if (stored[i] != '*') return false;
    return !stored.isNull();
}

// A field of a table's current record through an accessor of its own, bound once, for the
// loops that read a field of every record: the table's own accessor is looked up anew by
// name at each use.
DataField boundField(Database& table, const char* fieldName) { return DataField(table.field(fieldName)); }

// Closes each table, then lets the first failure of those closes pass on. Used on the way
// out of a failed step: a close that fails after an engine report replaces the error that
// brought us here, as every close in this layer does.
void closeAll(std::initializer_list<Database*> tables) {
    std::unique_ptr<Error> failure;
    for (Database* t : tables) {
        try {
            t->close();
        } catch (const Error& e) {
            if (!failure) failure = std::make_unique<Error>(e);
        }
    }
    if (failure) throw Error(*failure);
}

}  // namespace

RWCString FileArea::ownCopyName(const RWCString& listingName) const {
    return dbfDir + RWCString(listingName.data(), 8) + "_" +
           RWCString(intToText(static_cast<std::int32_t>(::getpid()))) + ".$$$";
}

RWCString FileArea::memoOfCopy(const RWCString& copyPath) {
    // The engine's name for the memo file of a table whose extension is "$$$".
    return RWCString(copyPath.data(), copyPath.length() - 1) + "M";
}

int FileArea::removeCopy(const RWCString& copyPath) {
    // A copy that is no sound table (cut short, damaged) is removed with its memo file all
    // the same: both are only a copy.
    int rc = runtime::exists(copyPath) && file4tableRemove(copyPath) != 0 && runtime::remove(copyPath) != 0 ? -1 : 0;
    RWCString memo = memoOfCopy(copyPath);
    if (runtime::exists(memo) && runtime::remove(memo) != 0) rc = -1;
    return rc;
}

// ---------------------------------------------------------------------------------------

FileArea::FileArea()
    : table(getDatabaseEnvironment()),
      areasDir(application.setupPath + "AREAS\\"),
      ticArea(application.ticArea),
      driveLetter(' '),
      online(false),
      cdrom(false),
      diskNumber(0),
      fileList(nullptr) {
    liveAreas().push_back(this);
}

FileArea::~FileArea() {
    auto& areas = liveAreas();
    areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
}

char FileArea::entryType(Database& t) { return t.field("ENTRYTYPE")[1]; }

RWCString FileArea::textOf(Database& table, const char* fieldName) {
    RWCString text;
    table.field(fieldName).getText(text, RWCString::both);
    return text;
}

bool FileArea::findLive(Database& table, const char* fieldName, const RWCString& value,
                        RWCString::caseCompare compare) {
    bool missing = table.find(fieldName, value, compare);
    while (!missing && d4deleted(table.handle)) {
        recordstep::skip(table.handle);
        missing = table.find(fieldName, value, compare);
    }
    return missing;
}

std::string FileArea::storedName(DATA4* data) {
    int j = d4fieldNumber(data, "DOSNAME");
    if (j <= 0) recordstep::fail(data, ": the listing lacks the field DOSNAME.");
    return storedName(d4fieldJ(data, j));
}

std::string FileArea::storedName(FIELD4* field) {
    // As the field's text reads it: up to a NUL byte, blanks stripped at both ends.
    const char* bytes = f4ptr(field);
    size_t length = f4len(field);
    const void* nul = std::memchr(bytes, '\0', length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
    size_t first = 0;
    while (first < length && bytes[first] == ' ') ++first;
    while (length > first && bytes[length - 1] == ' ') --length;
    return std::string(bytes + first, length - first);
}

void FileArea::buildIndex() {
    DATA4* data = table.handle;
    if (!data) table.field("DOSNAME");  // a closed table: the accessor's error
    entryIndex.clear();
    entryIndex.reserve(static_cast<size_t>(d4recCount(data)));
    FIELD4* field = d4field(data, "DOSNAME");
    int rc;
    for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
        if (d4deleted(data)) continue;
        std::string name = storedName(field);
        if (!name.empty()) entryIndex[name].push_back(d4recNo(data));
    }
    if (rc < 0) recordstep::fail(data, " cannot be read.");
    indexed = true;
}

void FileArea::forgetIndex() {
    indexed = false;
    entryIndex.clear();
}

void FileArea::indexCurrent(bool add) {
    if (!indexed) return;
    DATA4* data = table.handle;
    std::string name = storedName(data);
    if (name.empty()) return;
    std::vector<long>& records = entryIndex[name];
    long record = d4recNo(data);
    auto at = std::lower_bound(records.begin(), records.end(), record);
    if (add && (at == records.end() || *at != record)) records.insert(at, record);
    if (!add && at != records.end() && *at == record) records.erase(at);
}

bool FileArea::findEntry(const RWCString& name) {
    // The first live record of that name from the top, as a search through the table finds
    // it; the index of the copy's names, made at the first search, follows every change that
    // takeEntry makes and goes with any other.
    if (!indexed) buildIndex();
    auto found = entryIndex.find(std::string(name.data(), name.length()));
    if (found == entryIndex.end() || found->second.empty()) {
        recordstep::top(table.handle);
        return false;
    }
    recordstep::go(table.handle, found->second.front());
    return true;
}

void FileArea::takeEntry(FileArea& source, bool overwrite, std::vector<RWCString>& lines) {
    DATA4* from = source.table.handle;
    DATA4* to = table.handle;
    // The record image when both listings have one layout, else field by field by name; the
    // memo texts go into this listing's own memo file.
    RecordCopier copier(source.table, table);
    for (;;) {
        lines.push_back(textOf(source.table, "DESCRIPTIO"));
        if (!overwrite) recordstep::appendBlank(to);
        indexCurrent(false);
        copier.copyCurrent();
        d4recall(to);
        indexCurrent(true);
        recordstep::skip(from);
        if (d4eof(from) || entryType(source.table) != typeDigit(EntryType::Continuation)) break;
        if (overwrite) {
            recordstep::skip(to);
            if (d4eof(to) || entryType(table) != typeDigit(EntryType::Continuation)) {
                // The records below move one down: the index is made anew when next needed.
                forgetIndex();
                long at = d4recNo(to);
                if (static_cast<size_t>(at) <= origins.size()) origins.insert(origins.begin() + (at - 1), 0);
                table.insertBlank();
            }
        }
    }
    if (overwrite) {
        // The old entry's further lines that the new one does not have go with the commit.
        recordstep::skip(to);
        while (!d4eof(to) && entryType(table) == typeDigit(EntryType::Continuation)) {
            indexCurrent(false);
            d4delete(to);
            recordstep::skip(to);
        }
    }
}

void FileArea::markDeleted(long record) {
    recordstep::go(table.handle, record);
    indexCurrent(false);
    d4delete(table.handle);
}

bool FileArea::isPlainFileName(const RWCString& name) {
    if (name.isNull() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

RWCString FileArea::withExtension(const RWCString& name, const char* extension) {
    RWCString result(name);
    result.replace(9, 3, extension);
    return result;
}

// ---------------------------------------------------------------------------------------
// Load and working copy

void FileArea::load(Database& tnames) {
    // What a commit of an earlier load of this object noted is about that load's copy.
    givenUp = false;
    placed = false;
    copyKnown = false;
    forgetIndex();
    readRow(tnames);
    makeWorkingCopy();
}

void FileArea::readRow(Database& tnames) {
    tickArea = textOf(tnames, "TICKAREA");
    diskName = textOf(tnames, "DISKNAME");
    dirFile = textOf(tnames, "DIRFILE");
    dirPath = textOf(tnames, "DIRPATH");

    Database disks(application.setupPath + "CTL\\_DNAMES.DBF", getDatabaseEnvironment());
    disks.open();
    try {
        if (disks.find("DISKNAME", diskName, RWCString::ignoreCase))
            throw BaseError(diskName + ": diskname not found in _DNAMES.DBF");
        driveLetter = disks.field("DRIVELETTE").toChar();
        online = readFlag(disks.field("ONLINE"));
        cdrom = readFlag(disks.field("CDROM"));
        diskNumber = static_cast<short>(readNumber(disks.field("DISKNUMBER")));
    } catch (...) {
        disks.close();
        throw;
    }
    disks.close();

    dirPath = areaDirectory(dirPath, driveLetter,
                            "row " + RWCString(intToText(static_cast<std::int32_t>(d4recNo(tnames.handle)))) + " (" + tickArea + ") of " + tnames.name);
    // The listing table's name is taken apart by position; a name of another form would
    // compose paths outside the bucket directory or beyond the name.
    if (dirFile.length() != 12 || dirFile[8] != '.' || !isPlainFileName(dirFile))
        throw BaseError(dirFile + ": not a listing table name");
    dbfDir = application.setupPath + "DIRFILES\\" + dirFile[7] + "\\";
}

void FileArea::checkReplaceable(const RWCString& listingPath) {
    // A listing that its commit or sort could not replace: nothing of the area is worked on.
    if (runtime::isReadOnly(listingPath))
        throw BaseError(listingPath + " is read-only: its area cannot be changed.");
    if (runtime::exists(listingPath) && !runtime::canChangeDirectoryOf(listingPath))
        throw BaseError(listingPath + " cannot be replaced (its directory cannot be written): its area cannot be changed.");
}

void FileArea::openListing(Database& listing) const {
    RWCString listingPath = dbfDir + dirFile;
    checkReplaceable(listingPath);
    // Read-only: the BBS's own table is only looked at.
    CODE4* code = getDatabaseEnvironment();
    int readOnly = code->readOnly;
    code->readOnly = 1;
    listing.setName(listingPath);
    bool opened = listing.openQuietly();
    code->readOnly = readOnly;
    // What load says of a listing that it cannot copy, or whose copy it cannot open.
    if (!opened) {
        if (!runtime::isRegularFile(listingPath) || !runtime::canRead(listingPath))
            throw BaseError("Can't create temporary file for:\r\n" + listingPath);
        throw Error(listingPath + " cannot be opened.");
    }
    try {
        checkListingLayout(listing, listingPath);
    } catch (...) {
        listing.closeQuietly();
        throw;
    }
}

void FileArea::makeWorkingCopy() {
    RWCString copyName = withExtension(dirFile, "$$$");
    RWCString copyPath = dbfDir + copyName;

    // A table still open from an earlier pass on this object is closed, so that the new
    // name below really opens the new area's copy; a copy that a live area of this pass
    // holds stops the load before the table takes that name (a discard after the failed
    // load must not delete the other area's copy).
    table.close();
    releaseOwnStaleCopy(copyPath);
    // The table takes the copy's name only once this load has made the copy, so that a
    // discard after a failed load never deletes a copy that someone else left: one whose
    // listing table is gone may be the area's only listing.
    table.name = RWCString();

    // The copy is made under a name of this process's own, opened and locked there, and only
    // then given the working copy's name, in one step that never replaces a file: so no
    // other process can ever find an unlocked copy under that name, nor put another file
    // under it in between. A copy that already has the name (left by a stopped pass, or one
    // that another process is working on) is locked first, waiting while its owner works on
    // it, and replaced while that lock is held; a lock is only worth anything while the
    // locked file still has the name, so each lock is checked for that.
    RWCString listingPath = dbfDir + dirFile;
    checkReplaceable(listingPath);
    RWCString ownPath = ownCopyName(dirFile);
    runtime::FileStamp copiedFrom;
    for (;;) {
        // A copy of this process's own left by an attempt before; should it stay, the next
        // pass removes it and the copy below replaces it.
        (void)removeCopy(ownPath);
        runtime::fileStamp(listingPath, copiedFrom);
        // The copy takes the listing's memo file along under a name of its own, and is an
        // ordinary writable file whatever the listing's mode: it is the program's own file.
        // Nothing of the copy needs to be on disk before its commit's own flush.
        if (file4tableScratchCopy(listingPath, ownPath) != 0) {
            // A copy whose name could not be flushed may be there all the same.
            (void)removeCopy(ownPath);  // else the next pass removes it
            throw BaseError("Can't create temporary file for:\r\n" + listingPath);
        }
        table.setName(ownPath);
        // A listing that is damaged or no table at all is this area's trouble alone: no engine
        // report, and no error left behind for the other areas of the pass.
        if (!table.openQuietly()) {
            table.name = RWCString();
            (void)removeCopy(ownPath);  // else the next pass removes it
            throw Error(listingPath + " cannot be opened.");
        }
        if (d4lockAll(table.handle) != r4success) {
            closeAll({&table});
            table.name = RWCString();
            (void)removeCopy(ownPath);  // else the next pass removes it
            throw BaseError("Can't create temporary file for:\r\n" + listingPath);
        }
        bool named = runtime::renameNoReplace(ownPath, copyPath) == 0;
        if (!named && runtime::lastError() != EEXIST) {
            SystemError failure;
            // When only the flush of the directory failed, the copy has the name: it goes
            // while we still hold its lock.
            (void)removeCopy(runtime::exists(ownPath) ? ownPath : copyPath);  // else the next pass removes it
            (void)removeCopy(ownPath);
            closeAll({&table});
            table.name = RWCString();
            throw SystemError(failure);
        }
        if (!named) {
            Database other(copyPath, getDatabaseEnvironment());
            if (other.openQuietly()) {
                // The lock waits while another process works on that copy.
                if (d4lockAll(other.handle) == r4success && holdsName(other, copyPath))
                    named = runtime::rename(ownPath, copyPath) == 0;
                other.closeQuietly();  // a failed close leaves only the lock, which is given up with the handle
            } else if (runtime::exists(copyPath)) {
                // A copy that went while we looked at it is tried again; one that is there
                // but is no readable table is only a copy that no live pass holds (a live one
                // would hold its lock, and its copy would be readable): ours replaces it.
                if (runtime::lockedByOther(copyPath)) {
                    closeAll({&table});
                    table.name = RWCString();
                    (void)removeCopy(ownPath);  // else the next pass removes it
                    throw Error(copyPath + " cannot be opened.");
                }
                named = runtime::rename(ownPath, copyPath) == 0;
                if (named) writeLine("  Replaced the unreadable working copy " + copyPath + " by a fresh copy.");
            }
        }
        // The memo file follows the table, which has the copy's name now and is locked by us:
        // nobody reads the copy's memo file until we let go.
        if (named && runtime::exists(memoOfCopy(ownPath)) &&
            runtime::rename(memoOfCopy(ownPath), memoOfCopy(copyPath)) != 0) {
            SystemError failure;
            (void)removeCopy(copyPath);  // else the next pass removes it
            (void)removeCopy(ownPath);
            closeAll({&table});
            table.name = RWCString();
            throw SystemError(failure);
        }
        if (named) {
            // A copy made while another pass was committing this listing is of the old one.
            runtime::FileStamp now;
            if (runtime::fileStamp(listingPath, now) == 0 && now == copiedFrom) break;
            // Should this fail, the next attempt replaces it under its lock.
            (void)removeCopy(copyPath);
        }
        closeAll({&table});
        table.name = RWCString();
    }
    dirFile = copyName;
    table.name = copyPath;
    if (!holdsName(table, copyPath)) {
        table.close();
        table.name = RWCString();
        throw BaseError("Can't create temporary file for:\r\n" + listingPath);
    }
    try {
        checkListingLayout(table, listingPath);
        // The listing as copied, so that what the BBS writes into it meanwhile is carried over
        // when the copy takes its place.
        snapshot.take(table.handle, copiedFrom);
        origins.resize(static_cast<size_t>(snapshot.count()));
        for (size_t i = 0; i < origins.size(); ++i) origins[i] = static_cast<long>(i + 1);
    } catch (...) {
        discard();
        throw;
    }
}

void FileArea::checkListingLayout(Database& listing, const RWCString& tableName) {
    DATA4* data = listing.handle;
    if (!data) listing.field("ENTRYTYPE");  // a closed table: the accessor's error
    struct Need {
        const char* name;
        const char* types;
        unsigned width;
        const char* what;
    };
    // ENTRYTYPE's digit stands behind a leading blank; the numbers follow the number-or-logical
    // rule; DATE is read and written as a date.
    static const Need needs[] = {
        {"ENTRYTYPE", "NFC", 2, "a number (or text) at least 2 wide"},
        {"DOSNAME", "C", 1, "a text"},
        {"SIZE", "NFLC", 1, "a number"},
        {"DATE", "D", 1, "a date"},
        {"DESCRIPTIO", "C", 1, "a text"},
        {"DLCOUNT", "NFLC", 1, "a number"},
    };
    for (const Need& need : needs) {
        int j = d4fieldNumber(data, need.name);
        if (j <= 0) throw Error(tableName + ": the listing lacks the field " + need.name + ".");
        FIELD4* field = d4fieldJ(data, j);
        if (f4memoIsMemo(field) || std::strchr(need.types, f4type(field)) == nullptr || f4len(field) < need.width)
            throw Error(tableName + ": the field " + need.name + " must be " + need.what + ".");
    }
}

void FileArea::releaseOwnStaleCopy(const RWCString& copyPath) {
    CODE4* code = getDatabaseEnvironment();
    while (DATA4* other = code4openedFile(code, copyPath)) {
        if (ownedByLiveArea(other))
            throw BaseError(copyPath + ": working copy is in use by this pass");
        // Closing writes what the abandoned pass changed into the copy, which is replaced
        // below; the listing table is not touched.
        // A close that fails (after an engine report) frees the handle all the same.
        (void)d4close(other);
    }
}

// ---------------------------------------------------------------------------------------
// Commit, purge, discard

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
    keepLiveOrigins(table.handle, origins);
    recordstep::pack(table.handle);
    putInPlace();
}

void FileArea::putInPlace() {
    // The copy must be complete on disk before it takes the listing table's name; after an
    // error that the engine has reported (a failed write of the purge, say) it is not.
    if (d4sync(table.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
        throw Error(table.name + " cannot be closed.");
    bool put;
    try {
        put = replaceListing(table, origins);
    } catch (SystemError&) {
        table.close();
        throw;
    }
    if (!put) {
        // Given up: the listing table is untouched and the copy stays on disk, unlocked.
        // What the copy is, is noted while it is still locked, so that a discard can tell
        // it from a copy that another pass makes under the same name once it is unlocked.
        givenUp = true;
        RWCString copyPath = dbfDir + dirFile;
        copyKnown = holdsName(table, copyPath) && runtime::fileIdentity(copyPath, copyIdentity) == 0;
        table.close();
        return;
    }
    table.close();
}

namespace {

// Waits a moment for the other programs that have the table open to let go of it: a BBS node
// that opens it for one change closes it again at once. r4success with the lease held,
// r4locked when it stays open, r4noLease when nobody can tell.
int leaseWhenFree(DATA4* live) {
    for (int tries = 0;; ++tries) {
        int rc = d4leaseTake(live);
        if (rc != r4locked || tries == 10) return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

bool FileArea::replaceListing(Database& replacement, RecordOrigins& replacementOrigins) {
    RWCString listingPath = dbfDir + withExtension(dirFile, "DBF");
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
            int lease = open ? leaseWhenFree(live.handle) : r4noLease;
            if (lease == r4locked) {
                reason = "The table is open in another program.";
            } else {
                if (open) {
                    if (d4lockAll(live.handle) != r4success) throw Error(listingPath + " cannot be locked.");
                    runtime::FileStamp now;
                    if (runtime::fileStamp(listingPath, now) != 0 || now != snapshot.stamp)
                        (void)carryOver(snapshot, live.handle, replacement.handle, replacementOrigins, listingPath);
                }
                if (d4sync(replacement.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
                    throw Error(fromPath + " cannot be closed.");
                // One rename puts the replacement in place of the listing table, or in place
                // of nothing when the table is missing, and flushes the directory; there is
                // no moment without a listing table. The replacement's memo file takes the
                // listing's memo file's name first.
                if (file4tableRename(fromPath, listingPath) == 0) {
                    placed = true;
                    return true;
                }
                SystemError failure;
                if (!runtime::exists(fromPath)) {
                    // The replacement has its new name already (only the directory flush
                    // failed), or it is gone: retrying cannot help.
                    placed = holdsName(replacement, listingPath);
                    throw SystemError(failure);
                }
                reason = failure.message;
            }
        }
        if (!askRetry(listingPath, reason)) return false;
    }
}

bool FileArea::askRetry(const RWCString& listingPath, const char* reason) {
    BoxedTextWindow box(10, 9, 69, 14);
    box.setColours(15, 4);
    box.show();
    box.clear();
    box.newLine();
    box << " Unable to close " << listingPath;
    box.newLine();
    box << " " << reason;
    box.newLine();
    box << " Press any key to retry.  <ESC> to abort.";
    int key = box.readKey(new KeyReader());
    box.hide();
    return key != keycode::escape;
}

void FileArea::purge() {
    // A copy without deleted records is packed already.
    if (!purgeEntries()) return;
    keepLiveOrigins(table.handle, origins);
    recordstep::pack(table.handle);
}

void FileArea::markEntryDeleted(long record) {
    DATA4* data = table.handle;
    recordstep::go(data, record);
    forgetIndex();
    d4delete(data);
    recordstep::skip(data);
    while (!d4eof(data) && entryType(table) == typeDigit(EntryType::Continuation)) {
        d4delete(data);
        recordstep::skip(data);
    }
}

bool FileArea::purgeEntries(const std::function<bool(long)>& concerns) {
    DATA4* data = table.handle;
    // The entries that this purge drops: all, or those whose record the caller names.
    auto concerned = [&] { return !concerns || concerns(d4recNo(data)); };
    forgetIndex();
    // Marks the continuation lines that follow the current record deleted, and moves past them.
    auto dropContinuations = [&] {
        recordstep::skip(data);
        while (!d4eof(data) && entryType(table) == typeDigit(EntryType::Continuation)) {
            d4delete(data);
            recordstep::skip(data);
        }
    };

    if (!data) table.field("ENTRYTYPE");  // a closed table: the accessor's error
    DataField typeField = boundField(table, "ENTRYTYPE");
    FIELD4* nameField = d4field(data, "DOSNAME");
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
    for (recordstep::top(data); !d4eof(data); recordstep::skip(data)) {
        bool deleted = d4deleted(data) != 0;
        char type = typeField[1];
        deletedAny = deletedAny || deleted;
        if ((type == typeDigit(EntryType::Found) || (deleted && type == typeDigit(EntryType::File))) && concerned())
            dropping = true;
    }
    if (!dropping) return deletedAny;
    // The entries that this purge leaves for later (the planned moves of a pass) still list
    // their files too.
    std::unordered_set<std::string> listed;
    for (recordstep::top(data); !d4eof(data); recordstep::skip(data))
        if (typeField[1] == typeDigit(EntryType::File) && (!d4deleted(data) || !concerned())) listed.insert(keyOf());
    // Only the file that the entry listed goes: a file that has come under its name since (a
    // new upload with an entry of its own, which this copy does not have yet) stays.
    auto deleteUnlistedFile = [&] {
        if (listed.count(keyOf()) != 0) return;
        RWCString name = textOf(table, "DOSNAME");
        if (isPlainFileName(name) && isListedFile(name, dirPath + name)) deleteEntryFile();
    };

    recordstep::top(data);
    while (!d4eof(data)) {
        char type = typeField[1];
        bool deleted = d4deleted(data) != 0;
        if (type == typeDigit(EntryType::File) && deleted && concerned()) {
            deleteUnlistedFile();
            dropContinuations();
        } else if (type == typeDigit(EntryType::Found) && concerned()) {
            if (deleted) deleteUnlistedFile();
            d4delete(data);
            dropContinuations();
        } else {
            recordstep::skip(data);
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
        if (d4lockAll(table.handle) == r4success && holdsName(table, copyPath) && stillOurs())
            (void)removeCopy(copyPath);
    } catch (...) {
        // The copy vanished in between: nothing left to delete.
    }
    copyKnown = false;
    table.close();
}

// ---------------------------------------------------------------------------------------
// Auto-cleaning

void FileArea::autoClean() {
    std::cout << "AUTO-CLEANING: " << RWTime() << std::endl;
    writeLine("  Directory: " + ticArea + " - " + dirFile);
    writeLine("  Disk: " + diskName);
    writeLine("  Scanning directory...");

    // Hidden and system files are listed too: a listed file that the scan left out would be
    // reported missing, and the purge would then delete it.
    std::unique_ptr<FileList> listing = std::make_unique<FileList>(dirPath, FileList::everyFile);
    fileList = listing.get();
    struct Reset {
        FileList*& list;
        ~Reset() { list = nullptr; }
    } reset{fileList};

    // What the files that entries have taken from the listing looked like, so that a further
    // entry of the same file is checked against it instead of being taken for missing (and
    // its file then deleted by the purge).
    struct Taken {
        std::int64_t size;
        RWCString dateText;
    };
    std::unordered_map<std::string, Taken> taken;

    DATA4* data = table.handle;
    if (!data) table.field("ENTRYTYPE");
    for (recordstep::top(data); !d4eof(data); recordstep::skip(data)) {
        if (entryType(table) != typeDigit(EntryType::File)) continue;
        RWCString name = textOf(table, "DOSNAME");
        bool plain = isPlainFileName(name);
        if (plain && !fileList->find(name)) {
            runtime::FileStamp seen;
            if (d4deleted(data) && runtime::fileStamp(dirPath + name, seen) == 0)
                deletedEntryFiles[fileKey(name)] = seen;
            checkSize(name);
            checkDate(name);
            const FileInfo& file = *fileList->currentEntry();
            taken.emplace(fileKey(name), Taken{file.size, file.dateText});
            fileList->removeCurrent();
            continue;
        }
        auto again = plain ? taken.find(fileKey(name)) : taken.end();
        if (again != taken.end()) {
            correctSize(name, again->second.size);
            correctDate(name, again->second.dateText);
            continue;
        }
        // A file that is there although the listing lacks it (a directory that could not be
        // read, a read that failed midway) is not missing: marked so, the purge would delete
        // it. Its size and date stay as listed, since there is no listing to check them by.
        if (plain && runtime::isRegularFile(dirPath + name)) continue;
        writeLine("    " + name + " not found.");
        d4delete(data);
    }
    addUnlistedFiles();
}

void FileArea::checkSize(const RWCString& name) { correctSize(name, fileList->currentEntry()->size); }

void FileArea::checkDate(const RWCString& name) { correctDate(name, fileList->currentEntry()->dateText); }

void FileArea::correctSize(const RWCString& name, std::int64_t bytes) {
    DataField& field = table.field("SIZE");
    long listed = readNumber(field);
    long actual = kilobytes(bytes);
    if (listed == actual || holdsTooWide(field, actual)) return;
    std::cout << "    " << name << ": " << " Listed Size: " << listed << std::endl;
    std::cout << "    " << RWCString(' ', name.length() + 3) << " Actual Size: " << actual << std::endl;
    writeNumber(field, actual);
}

void FileArea::correctDate(const RWCString& name, const RWCString& actual) {
    DataField& field = table.field("DATE");
    RWCString listed;
    field.getText(listed, 0);
    if (listed == actual) return;
    writeLine("    " + name + ": " + " Listed Date: " + listed);
    writeLine("    " + RWCString(' ', name.length() + 3) + " Actual Date: " + actual);
    field.setText(actual);
}

void FileArea::addUnlistedFiles() {
    DATA4* data = table.handle;
    for (bool end = fileList->first(); !end; end = fileList->next()) {
        const FileInfo& file = *fileList->currentEntry();
        recordstep::appendBlank(data);
        writeNumber(table.field("ENTRYTYPE"), static_cast<long>(EntryType::Found));
        table.field("DOSNAME").setText(toUpper(file.name));
        table.field("SIZE").assignLong(kilobytes(file.size));
        table.field("DATE").setText(file.dateText);
        writeNumber(table.field("DLCOUNT"), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Sort by file name

bool FileArea::sortBy(const char* fieldName, SortCompare compare) {
    givenUp = false;
    placed = false;
    copyKnown = false;
    purge();

    RWCString sortPath = dbfDir + withExtension(dirFile, "SRT");
    RWCString newPath = dbfDir + withExtension(dirFile, "NEW");

    Database sortTable(sortPath, getDatabaseEnvironment());
    fillSortTable(sortTable);
    try {
        sortTable.sort(fieldName, compare);
    } catch (...) {
        closeAll({&sortTable});
        throw;
    }

    // The sorted listing is written beside the old one and takes its name only when it is
    // complete on disk; until then the old listing stays in place.
    Database sorted(newPath, getDatabaseEnvironment());
    try {
        writeSorted(sorted, sortTable);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched.
        (void)file4tableRemove(newPath);
        throw;
    }
    // The sorted listing takes the listing's place with what the BBS wrote meanwhile; a
    // failed rename opens the retry box.
    bool put;
    try {
        closeAll({&sortTable});
        put = replaceListing(sorted, sortedOrigins);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched (unless it was placed).
        sorted.closeQuietly();
        if (!placed) (void)file4tableRemove(newPath);
        throw;
    }
    if (!put) {
        // Given up: the listing stays as it was, and the side files go (the working copy
        // while it is still locked). Whatever stays is removed by the next pass.
        sorted.closeQuietly();
        (void)file4tableRemove(newPath);
        (void)file4tableRemove(sortPath);
        (void)removeCopy(dbfDir + dirFile);
        table.close();
        return false;
    }
    sorted.close();

    // The working copy goes while it is still locked, so that a load waiting for the lock
    // finds no copy under that name to take over.
    std::unique_ptr<SystemError> copyFailure;
    if (file4tableRemove(dbfDir + dirFile) != 0) copyFailure = std::make_unique<SystemError>();
    table.close();
    if (file4tableRemove(sortPath) != 0) throw SystemError();
    if (copyFailure) throw SystemError(*copyFailure);
    return true;
}

void FileArea::fillSortTable(Database& sortTable) {
    // RECNUM has room for every record number the engine holds (up to 4294967295).
    sortTable.addField("ENTRYTYPE", 'N', 2, 0);
    sortTable.addField("DOSNAME", 'C', 12, 0);
    sortTable.addField("DATE", 'D', 0, 0);
    sortTable.addField("RECNUM", 'N', 10, 0);
    sortTable.create();
    try {
        DATA4* data = table.handle;
        if (!data) table.field("ENTRYTYPE");
        DATA4* out = sortTable.handle;
        // Every step must succeed: an entry left out of the sort table, or written there
        // wrong, would be lost or written twice by the sort.
        auto written = [&](int rc) {
            if (rc != 0) throw Error(sortTable.name + " cannot be written.");
        };
        // The sort table is this pass's own file: locked as a whole, its appends need no
        // short lock and no header write each.
        written(d4lockAll(out));
        DataField type = boundField(table, "ENTRYTYPE"), name = boundField(table, "DOSNAME"),
                  date = boundField(table, "DATE");
        DataField sortType = boundField(sortTable, "ENTRYTYPE"), sortName = boundField(sortTable, "DOSNAME"),
                  sortDate = boundField(sortTable, "DATE"), sortNumber = boundField(sortTable, "RECNUM");
        int rc;
        for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
            if (type[1] != typeDigit(EntryType::File)) continue;
            written(d4appendStart(out, 0));
            sortType.assignFrom(type);
            sortName.assignFrom(name);
            sortDate.assignFrom(date);
            writeNumber(sortNumber, d4recNo(data));
            written(d4append(out));
        }
        if (rc < 0) throw Error(table.name + " cannot be read.");
    } catch (...) {
        closeAll({&sortTable});
        throw;
    }
}

void FileArea::writeSorted(Database& listing, Database& sortTable) {
    // The new listing gets the working copy's header and field list exactly (its dialect,
    // version byte and widths), so that every record image fits it byte for byte; a layout
    // that the engine cannot write raises before anything is written.
    listing.createLike(table);
    try {
        DATA4* data = table.handle;
        DATA4* out = listing.handle;
        auto written = [&](int rc) {
            if (rc != 0) throw Error(listing.name + " cannot be written.");
        };
        auto read = [&](int rc) {
            if (rc < 0) throw Error(table.name + " cannot be read.");
            return rc;
        };
        written(d4lockAll(out));
        // The memo texts go into the new table's own memo file: the block numbers in the
        // record images point into the working copy's.
        std::vector<int> memoFields;
        for (int j = 1; j <= d4numFields(data); ++j)
            if (f4memoIsMemo(d4fieldJ(data, j))) memoFields.push_back(j);
        // Appends a copy of the working copy's current record, deletion mark included, and
        // notes which record of the listing it stands for.
        sortedOrigins.clear();
        auto copyRecord = [&] {
            long from = d4recNo(data);
            sortedOrigins.push_back(static_cast<size_t>(from) <= origins.size() ? origins[static_cast<size_t>(from - 1)] : 0);
            written(d4appendStart(out, 0));
            std::memcpy(d4record(out), d4record(data), d4recWidth(out));
            for (int j : memoFields) {
                FIELD4* from = d4fieldJ(data, j);
                unsigned length = f4memoLen(from);
                const char* text = f4memoPtr(from);
                if (getDatabaseEnvironment()->errorCode < 0) throw Error(table.name + " cannot be read.");
                written(f4memoAssign(d4fieldJ(out, j), text, length));
            }
            written(d4append(out));
        };
        // The record number that a sort-table record names, every digit checked.
        DataField numberField = boundField(sortTable, "RECNUM");
        DataField typeField = boundField(table, "ENTRYTYPE");
        auto recordNumber = [&]() -> long {
            // The field's text, blanks stripped at both ends, read in place.
            const char* bytes = numberField.data();
            size_t first = 0, last = numberField.length();
            while (first < last && bytes[first] == ' ') ++first;
            while (last > first && bytes[last - 1] == ' ') --last;
            unsigned long long number = 0;
            bool digits = last > first && last - first <= 10;
            for (size_t i = first; digits && i < last; ++i) {
                digits = bytes[i] >= '0' && bytes[i] <= '9';
                number = number * 10 + static_cast<unsigned>(bytes[i] - '0');
            }
            if (!digits || number == 0 || number > 0xFFFFFFFFull)
                throw Error(sortTable.name + ": RECNUM holds no record number.");
            return static_cast<long>(number);
        };

        // The header block: every record above the first file entry, header lines and
        // records of types this program does not know (a listing whose type digits stand
        // left-aligned has nothing else), less the continuation lines that have no entry.
        int rc;
        for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
            char type = typeField[1];
            if (type == typeDigit(EntryType::File)) break;
            if (type != typeDigit(EntryType::Continuation)) copyRecord();
        }
        read(rc);
        DATA4* order = sortTable.handle;
        for (rc = d4top(order); rc == 0; rc = d4skip(order, 1)) {
            long recNo = recordNumber();
            if (d4go(data, recNo) != 0)
                throw Error(table.name + ": record " + RWCString(std::to_string(recNo).c_str()) + " cannot be read.");
            do {
                copyRecord();
            } while (read(d4skip(data, 1)) == 0 && typeField[1] != typeDigit(EntryType::File));
        }
        if (rc < 0) throw Error(sortTable.name + " cannot be read.");
    } catch (...) {
        closeAll({&listing, &sortTable});
        throw;
    }
}
