// FileArea: the area's row, its paths and the making of its locked working copy.
#include "sorter/filearea.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "app/mainapp.h"
#include "database/numberfield.h"
#include "database/tablefiles.h"
#include "foundation/baseerror.h"
#include "foundation/numtext.h"
#include "host/runtime/runtime.h"
#include "sorter/areadirectory.h"
#include "sorter/areatools.h"

namespace {

// The largest listing whose copy is made through memory and held as it is by the snapshot
// (some 40,000 records); a larger one is held short, at about half the room.
const long long keptListingBytes = 4LL << 20;

// Every FileArea alive in this process. A working copy that this process still has open
// through a handle that no live area owns is the remnant of a pass that ended by an
// exception; a load of the same area releases it instead of waiting on its own lock.
std::vector<const FileArea*>& liveAreas() {
    static std::vector<const FileArea*> areas;
    return areas;
}

bool ownedByLiveArea(const Database& table) {
    for (const FileArea* area : liveAreas())
        if (area->table.handle == table.handle) return true;
    return false;
}

}  // namespace

using areatools::closeAll;
using areatools::writeLine;

RWCString FileArea::ownCopyName(const RWCString& listingName) const {
    return dbfDir + RWCString(listingName.data(), 8) + "_" +
           RWCString(intToText(static_cast<std::int32_t>(runtime::processNumber()))) + ".$$$";
}

RWCString FileArea::memoOfCopy(const RWCString& copyPath) {
    // The engine's name for the memo file of a table whose extension is "$$$".
    return RWCString(copyPath.data(), copyPath.length() - 1) + "M";
}

int FileArea::removeCopy(const RWCString& copyPath) {
    // A copy that is no sound table (cut short, damaged) is removed with its memo file all
    // the same: both are only a copy.
    int rc = runtime::exists(copyPath) && !tablefiles::remove(copyPath) && runtime::remove(copyPath) != 0 ? -1 : 0;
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
                            "row " + RWCString(intToText(static_cast<std::int32_t>(tnames.recordNumber()))) + " (" + tickArea + ") of " + tnames.name);
    // The listing table's name is taken apart by position; a name of another form would
    // compose paths outside the bucket directory or beyond the name.
    if (dirFile.length() != 12 || dirFile[8] != '.' || !isPlainFileName(dirFile))
        throw BaseError(dirFile + ": not a listing table name");
    dbfDir = application.setupPath + "DIRFILES\\" + dirFile[7] + "\\";
}

void FileArea::checkReplaceable(const RWCString& listingPath) {
    // A listing that its commit or sort could not replace: nothing of the area is worked on.
    const runtime::Replaceable listingFile = runtime::replaceable(listingPath);
    if (listingFile.readOnly) throw BaseError(listingPath + " is read-only: its area cannot be changed.");
    if (listingFile.exists && !listingFile.directoryWritable)
        throw BaseError(listingPath + " cannot be replaced (its directory cannot be written): its area cannot be changed.");
}

void FileArea::openListing(Database& listing) const {
    RWCString listingPath = dbfDir + dirFile;
    checkReplaceable(listingPath);
    // Read-only: the BBS's own table is only looked at.
    DatabaseEnvironment* code = getDatabaseEnvironment();
    const bool readOnly = code->setReadOnlyOpens(true);
    listing.setName(listingPath);
    bool opened = listing.openQuietly();
    (void)code->setReadOnlyOpens(readOnly);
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
    RWCString copyName = copyFileName();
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
    runtime::ByteBuffer copied;
    for (;;) {
        // A copy of this process's own left by an attempt before; should it stay, the next
        // pass removes it and the copy below replaces it.
        (void)removeCopy(ownPath);
        runtime::fileStamp(listingPath, copiedFrom);
        // The copy takes the listing's memo file along under a name of its own, and is an
        // ordinary writable file whatever the listing's mode: it is the program's own file.
        // Nothing of the copy needs to be on disk before its commit's own flush.
        // A listing of up to some megabytes is copied through memory, and the snapshot holds
        // the bytes copied as they are: the listing is read once for both. A larger one is
        // copied within the kernel and read back for a snapshot held short.
        copied.clear();
        runtime::ByteBuffer* keep = copiedFrom.size <= keptListingBytes ? &copied : nullptr;
        if (!tablefiles::scratchCopy(listingPath, ownPath, keep)) {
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
        if (!table.lockAll()) {
            closeAll({&table});
            table.name = RWCString();
            (void)removeCopy(ownPath);  // else the next pass removes it
            throw BaseError("Can't create temporary file for:\r\n" + listingPath);
        }
        // The copy's name, as its contents, need not be on disk: after a power failure the
        // next pass removes a copy, named or not.
        bool named = runtime::renameNoReplaceUnflushed(ownPath, copyPath) == 0;
        if (!named && runtime::lastError() != EEXIST) {
            SystemError failure;
            (void)removeCopy(ownPath);  // else the next pass removes it
            closeAll({&table});
            table.name = RWCString();
            throw SystemError(failure);
        }
        if (!named) {
            Database other(copyPath, getDatabaseEnvironment());
            if (other.openQuietly()) {
                // The lock waits while another process works on that copy.
                if (other.lockAll() && other.holdsName(copyPath))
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
    if (!table.holdsName(copyPath)) {
        table.close();
        table.name = RWCString();
        throw BaseError("Can't create temporary file for:\r\n" + listingPath);
    }
    try {
        checkListingLayout(table, listingPath);
        // The listing as copied, so that what the BBS writes into it meanwhile is carried over
        // when the copy takes its place.
        if (copied.empty() || !snapshot.takeBytes(std::move(copied), table, copiedFrom)) snapshot.take(table, copiedFrom);
        runtime::ByteBuffer().swap(copied);
        snapshotOpening = table.rewrittenFrom() > snapshot.count() ? table.opening() : 0;
        origins.resize(static_cast<size_t>(snapshot.count()));
        for (size_t i = 0; i < origins.size(); ++i) origins[i] = static_cast<long>(i + 1);
    } catch (...) {
        discard();
        throw;
    }
}

void FileArea::checkListingLayout(Database& listing, const RWCString& tableName) {
    if (!listing.handle) listing.field("ENTRYTYPE");  // a closed table: the accessor's error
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
        int j = listing.fieldNumber(need.name);
        if (j <= 0) throw Error(tableName + ": the listing lacks the field " + need.name + ".");
        DataField field = listing.fieldAt(j);
        if (listing.isMemoField(j) || std::strchr(need.types, field.type()) == nullptr || field.length() < need.width)
            throw Error(tableName + ": the field " + need.name + " must be " + need.what + ".");
    }
}

void FileArea::releaseOwnStaleCopy(const RWCString& copyPath) {
    Database other(getDatabaseEnvironment());
    while (other.bindOpened(copyPath)) {
        if (ownedByLiveArea(other))
            throw BaseError(copyPath + ": working copy is in use by this pass");
        // Closing writes what the abandoned pass changed into the copy, which is replaced
        // below; the listing table is not touched.
        // A close that fails (after an engine report) frees the handle all the same.
        other.closeQuietly();
    }
}
