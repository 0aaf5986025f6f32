#include "sorter/areasorter.h"

#include "sorter/recordstep.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/mainapp.h"
#include "database/datfield.h"
#include "database/numberfield.h"
#include "database/recordcopy.h"
#include "foundation/baseerror.h"
#include "foundation/numtext.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "host/xbase/xbase.h"

namespace {

const char marker[] = "Undefined Tick Area: ";
const size_t markerLength = sizeof marker - 1;  // 21, the last a blank
const size_t markerColumn = 45;

// Listing-table fields of a new area, in this order.
struct ListingField {
    const char* name;
    char type;
    int width;
    int decimals;
};
const ListingField listingFields[] = {
    {"ENTRYTYPE", 'N', 2, 0}, {"DOSNAME", 'C', 12, 0},    {"SIZE", 'N', 4, 0},
    {"DATE", 'D', 0, 0},      {"DESCRIPTIO", 'C', 76, 0}, {"DLCOUNT", 'N', 3, 0},
};

// A field's stored text, its full width with its blanks.
RWCString storedTextOf(Database& table, const char* fieldName) {
    return RWCString(table.field(fieldName).rawText());
}

bool isOpen(Database& table) { return table.handle != nullptr; }

// Database::find from the current row on, passing over rows marked deleted: the BBS has
// removed them. True when no live row matches.
bool findLive(Database& table, const char* fieldName, const RWCString& value, RWCString::caseCompare compare) {
    bool missing = table.find(fieldName, value, compare);
    while (!missing && d4deleted(table.handle)) {
        recordstep::skip(table.handle);
        missing = table.find(fieldName, value, compare);
    }
    return missing;
}

// A directory without its drive prefix ("C:"), as the BBS tables store it.
RWCString withoutDrive(const RWCString& directory) {
    RWCString stored = directory;
    if (stored.length() >= 2 && stored[1] == ':') stored.remove(0, 2);
    return stored;
}

// Makes the empty listing table of a new area: written complete under the name with the
// extension "NEW", then given its own name in one step that never replaces a table.
void createEmptyListing(const RWCString& bucket, const RWCString& name) {
    RWCString fresh = bucket + name;
    fresh.replace(fresh.length() - 3, 3, "NEW");
    Database created(fresh.data(), getDatabaseEnvironment());
    for (const ListingField& f : listingFields) created.addField(f.name, f.type, f.width, f.decimals);
    created.create();
    bool synced = d4sync(created.handle) >= 0 && getDatabaseEnvironment()->errorCode >= 0;
    try {
        created.close();
    } catch (...) {
        synced = false;
    }
    if (!synced || runtime::renameNoReplace(fresh, bucket + name) != 0) {
        if (runtime::exists(fresh)) (void)DosDelete(fresh);  // else a leftover the next pass removes
        throw Error(((bucket + name) + " cannot be created.").data());
    }
}

// HIGHDIR := the number unless it is that high already, so that however often a new area's
// steps run, it counts the area once; flushed to disk.
void raiseHighdir(long number) {
    Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
    settings.open();
    try {
        if (readNumber(settings.field("HIGHDIR")) < number) {
            writeNumber(settings.field("HIGHDIR"), number);
            if (d4sync(settings.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
                throw Error((settings.name + " cannot be closed.").data());
        }
    } catch (...) {
        settings.closeQuietly();
        throw;
    }
    settings.close();
}

}  // namespace

bool equalRecordNumbers(const long* a, const long* b) { return *a == *b; }

// ---------------------------------------------------------------------------------------

PassIncomplete::PassIncomplete()
    : BaseError("The sort pass ended with errors (see the ERROR lines); the next pass completes its work.") {}

AreaSorter::AreaSorter()
    : journal(application.setupPath), tnames(getDatabaseEnvironment()), defaultRow(0) {
    tnames.setName(application.setupPath + "CTL\\_TNAMES");
    try {
        lockLibrary();
        tnames.open();
        if (findLive(tnames, "TICKAREA", RWCString("DEFAULT"), RWCString::ignoreCase))
            throw BaseError("Cannot sort TICs, no \"DEFAULT\" TIC area.");
        defaultRow = d4recNo(tnames.handle);
        try {
            repair();
        } catch (PassIncomplete&) {
            throw;
        } catch (BaseError& error) {
            // The library stays as the stopped pass and the repair left it, its journal with
            // it: this pass changes nothing more.
            std::cout << "ERROR: " << error.message << std::endl;
            throw PassIncomplete();
        }
        recordstep::go(tnames.handle, defaultRow);
        defaultArea.load(tnames);
    } catch (...) {
        // The destructor does not run for a failed construction: leave nothing open.
        releaseArea(defaultArea);
        tnames.closeQuietly();
        libraryLock.release();
        throw;
    }
}

AreaSorter::~AreaSorter() {
    // After a completed pass the DEFAULT commit has closed its working copy; after a pass
    // that ended by an exception it is still open and locked, and a later pass of this run
    // would have to work around it. The DEFAULT listing table itself was never touched.
    releaseArea(defaultArea);
    tnames.closeQuietly();
    changedAreas.clear();
    libraryLock.release();
}

void AreaSorter::releaseArea(FileArea& area) noexcept {
    if (!isOpen(area.table)) return;
    try {
        area.discard();
    } catch (...) {
        // The close failed (the engine had already reported an error); the handle is gone
        // either way, only the working copy may stay on disk, where the next pass removes it.
    }
}

bool AreaSorter::forgetEngineError() noexcept {
    // The engine keeps the code of an error it has reported (a damaged table, a failed write)
    // and then fails every later open, create and close. The error was about the area just
    // given up, whose tables are closed now; a failed write to a table still open is kept by
    // that table itself, whose flush then fails.
    DatabaseEnvironment* code = getDatabaseEnvironment();
    if (code->errorCode >= 0) return false;
    (void)error4set(code, 0);
    // The engine's report ends without a line end; the ERROR line that follows starts its own.
    std::cout << std::endl;
    return true;
}

void AreaSorter::lockLibrary() {
    RWCString path = application.setupPath + "CTL\\VARREL.LCK";
    int rc = libraryLock.acquire(path, false);
    if (rc == 1) {
        std::cout << "Waiting for another sort pass on this library to end (" << path << " is locked)." << std::endl;
        rc = libraryLock.acquire(path, true);
    }
    if (rc == 0) return;
    RWCString reason = runtime::lastErrorText();
    // Without the directory there is no tag table either: its open gives the usual error.
    if (!runtime::exists(application.setupPath + "CTL")) tnames.open();
    throw BaseError("Cannot lock the library: " + path + ": " + reason);
}

void AreaSorter::reportFailure(const RWCString& text) {
    std::cout << "ERROR: " << text << std::endl;
    failed = true;
}

// ---------------------------------------------------------------------------------------
// Repair of what a stopped pass left

void AreaSorter::repair() {
    journal.load();
    removeLeftovers();
    if (journal.empty()) return;

    // New areas first: the moves recorded after them go into them.
    while (!journal.areas.empty()) {
        JournalArea area = journal.areas.front();
        RWCString listing = bucketOf(area.table) + area.table;
        Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
        settings.open();
        long highdir = 0;
        try {
            highdir = readNumber(settings.field("HIGHDIR"));
        } catch (...) {
            settings.closeQuietly();
            throw;
        }
        settings.close();
        if (!runtime::exists(listing) && highdir < area.number) {
            // Stopped before its first step: nothing of it exists.
            std::cout << "Repairing: new area " << area.tag << " undone." << std::endl;
        } else {
            completeArea(area, false);
            std::cout << "Repairing: new area " << area.tag << " completed." << std::endl;
        }
        journal.areas.erase(journal.areas.begin());
        journal.save();
    }

    std::vector<JournalMove> moved;
    for (const JournalCommit& commit : journal.commits) {
        bool received = false;
        for (const JournalMove& move : commit.moves) {
            if (repairMove(commit, move)) {
                moved.push_back(move);
                received = true;
            }
        }
        if (received) journal.addSort(commit.area);
    }
    if (!moved.empty()) dropDefaultEntries(moved);
    journal.commits.clear();
    journal.save();

    while (!journal.sorts.empty()) {
        RWCString name = journal.sorts.front();
        if (findAreaRow(name) == 0) {
            std::cout << "Repairing: " << name << " is no longer in the tag table; not sorted." << std::endl;
        } else {
            FileArea area;
            try {
                area.load(tnames);
                area.sortBy("DOSNAME", nullptr);
            } catch (...) {
                releaseArea(area);
                throw;
            }
            std::cout << "Repairing: " << area.dbfDir << name << " sorted." << std::endl;
        }
        journal.removeSort(name);
        journal.save();
    }
}

bool AreaSorter::repairMove(const JournalCommit& commit, const JournalMove& move) {
    RWCString directory(move.destination.data(), move.destination.length() - move.name.length());
    RWCString listing = bucketOf(commit.area) + commit.area;
    if (listsMove(listing, move)) {
        moveFileStep(move);
        if (sourceIsThere(move)) throw BaseError("Unable to delete file: " + move.source);
        std::cout << "Repairing: move of " << move.name << " to " << directory << " completed." << std::endl;
        return true;
    }
    // The target's commit never happened: nothing of the move is left but, at most, the
    // file at its destination, which goes back to DEFAULT, where it is still listed.
    runtime::FileStamp there;
    if (!runtime::exists(move.source) && runtime::fileStamp(move.destination, there) == 0 && there == move.file &&
        DosMove(move.destination, move.source) != NO_ERROR)
        throw BaseError("Cannot move " + move.destination + " back to " + move.source);
    std::cout << "Repairing: move of " << move.name << " to " << directory << " undone; it stays in DEFAULT."
              << std::endl;
    return false;
}

void AreaSorter::dropDefaultEntries(const std::vector<JournalMove>& moves) {
    recordstep::go(tnames.handle, defaultRow);
    FileArea area;
    try {
        area.load(tnames);
        DATA4* data = area.table.handle;
        bool changed = false;
        for (recordstep::top(data); !d4eof(data); recordstep::skip(data)) {
            if (d4deleted(data) || FileArea::entryType(area.table) != typeDigit(EntryType::File)) continue;
            RWCString name = FileArea::textOf(area.table, "DOSNAME");
            RWCString first = FileArea::textOf(area.table, "DESCRIPTIO");
            for (const JournalMove& move : moves) {
                // A file of that name in DEFAULT again is another file, listed anew: it stays.
                if (move.name != name || move.lines.empty() || move.lines[0] != first || runtime::exists(move.source))
                    continue;
                d4delete(data);
                changed = true;
                break;
            }
        }
        if (!changed) {
            area.discard();
            return;
        }
        area.commit();
        if (area.commitGivenUp()) {
            area.discard();
            throw BaseError("Cannot update the listing of " + area.dbfDir + FileArea::withExtension(area.dirFile, "DBF"));
        }
    } catch (...) {
        releaseArea(area);
        throw;
    }
}

bool AreaSorter::listsMove(const RWCString& listingPath, const JournalMove& move) {
    if (!runtime::exists(listingPath) || move.lines.empty()) return false;
    Database listing(listingPath.data(), getDatabaseEnvironment());
    listing.open();
    bool found = false;
    try {
        DATA4* data = listing.handle;
        for (recordstep::top(data); !d4eof(data) && !found; recordstep::skip(data)) {
            if (d4deleted(data) || FileArea::entryType(listing) != typeDigit(EntryType::File)) continue;
            if (FileArea::textOf(listing, "DOSNAME") != move.name || FileArea::textOf(listing, "DESCRIPTIO") != move.lines[0]) continue;
            long entry = d4recNo(data);
            bool all = true;
            for (size_t i = 1; i < move.lines.size() && all; ++i) {
                recordstep::skip(data);
                all = !d4eof(data) && FileArea::entryType(listing) == typeDigit(EntryType::Continuation) &&
                      FileArea::textOf(listing, "DESCRIPTIO") == move.lines[i];
            }
            if (all) {
                recordstep::skip(data);
                all = d4eof(data) || FileArea::entryType(listing) != typeDigit(EntryType::Continuation);
            }
            found = all;
            recordstep::go(data, entry);
        }
    } catch (...) {
        listing.closeQuietly();
        throw;
    }
    listing.close();
    return found;
}

void AreaSorter::removeLeftover(const RWCString& path) {
    if (runtime::lockedByOther(path)) return;
    if (DosDelete(path) == NO_ERROR)
        std::cout << "Repairing: removed " << path << std::endl;
    else
        reportFailure("Cannot remove " + path + ": " + runtime::lastErrorText());
}

namespace {

bool startsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
std::string upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
// The hidden partial copy that a file copy to the name writes beside it (".~NAME.PID.tmp").
// The tables that are renamed over a listing with their memo files: the extension of the
// table and of its memo file.
const char* const sidePairCopy[] = {"$$$", "$$M"};
const char* const sidePairNew[] = {"NEW", "NEM"};
bool partialCopyOf(const std::string& file, const std::string& name) {
    return startsWith(upper(file), ".~" + upper(name) + ".") && endsWith(upper(file), ".TMP");
}

}  // namespace

void AreaSorter::restoreMemoBackup(const RWCString& bucket, const std::string& backup) {
    // ".~KW000123.FPT.PID.bak": the listing's old memo file, kept aside by the rename of a
    // working copy or sorted table (with its memo file) over the listing until the table
    // itself has the listing's name.
    std::string memo = backup.substr(2, backup.size() - 6);
    size_t pidDot = memo.rfind('.');
    if (pidDot == std::string::npos || pidDot < 12) return removeLeftover(bucket + backup.c_str());
    memo.erase(pidDot);
    RWCString base(memo.substr(0, 9).c_str());
    // A table that still has its own name while its memo file has gone was stopped between
    // the two renames: the new memo file goes back to it and the listing gets its own again,
    // so that each table has its memo file; the table is then removed as a leftover.
    for (const char* const* pair : {sidePairCopy, sidePairNew}) {
        RWCString table = bucket + base + pair[0];
        RWCString tableMemo = bucket + base + pair[1];
        if (!runtime::exists(table) || runtime::exists(tableMemo)) continue;
        if (runtime::rename(bucket + memo.c_str(), tableMemo) != 0 ||
            runtime::rename(bucket + backup.c_str(), bucket + memo.c_str()) != 0) {
            reportFailure("Cannot put back the memo file " + bucket + memo.c_str() + ": " + runtime::lastErrorText());
            return;
        }
        std::cout << "Repairing: memo file " << bucket << memo.c_str() << " put back." << std::endl;
        return;
    }
    removeLeftover(bucket + backup.c_str());
}

void AreaSorter::removeLeftovers() {
    std::vector<std::string> names;
    // Beside the tag table: the tag table's new version and its partial copy.
    RWCString ctl = application.setupPath + "CTL\\";
    if (runtime::listDirectory(ctl, names) == 0)
        for (const std::string& n : names)
            if (upper(n) == "_TNAMES.NEW" || partialCopyOf(n, "_TNAMES.NEW") || upper(n) == "VARREL.JN$")
                removeLeftover(ctl + n.c_str());
    // The area list's new version.
    RWCString listName = sideName(defaultArea.areasDir + defaultArea.ticArea, "NEW");
    RWCString listFile(listName.data() + defaultArea.areasDir.length());
    if (runtime::listDirectory(defaultArea.areasDir, names) == 0)
        for (const std::string& n : names)
            if (upper(n) == upper(listFile.data()) || partialCopyOf(n, listFile.data()))
                removeLeftover(defaultArea.areasDir + n.c_str());
    // Working copies, sort tables, sorted or new listings not yet in place, partial copies.
    for (char digit = '0'; digit <= '9'; ++digit) {
        RWCString bucket = application.setupPath + "DIRFILES\\" + digit + "\\";
        if (runtime::listDirectory(bucket, names) != 0) continue;
        // Memo files kept aside first: whether one goes back depends on the tables below.
        for (const std::string& n : names)
            if (startsWith(upper(n), ".~KW") && endsWith(upper(n), ".BAK")) restoreMemoBackup(bucket, n);
        for (const std::string& n : names) {
            std::string u = upper(n);
            RWCString path = bucket + n.c_str();
            // Partial copies (of tables, memo files and kept-aside memo files).
            if (startsWith(u, ".~") && endsWith(u, ".TMP") && u.find("KW") != std::string::npos) {
                removeLeftover(path);
                continue;
            }
            if (startsWith(u, ".~KW") && endsWith(u, ".BAK")) continue;  // done above
            size_t dot = u.find('.');
            if (u.size() < 12 || !startsWith(u, "KW") || dot < 8) continue;
            std::string extension = u.substr(dot + 1);
            if (dot > 8) {
                // A working copy of a process's own (KW000123_PID.$$$) and its memo file.
                if (u[8] != '_') continue;
                if (extension == "$$$") removeLeftover(path);
                if (extension == "$$M" && !runtime::lockedByOther(RWCString(path.data(), path.length() - 1) + "$"))
                    removeLeftover(path);
                continue;
            }
            // Sort tables, sorted or new listings not yet in place, with their memo files, and
            // copies under their maker's name of an earlier kind (KW000123.$$$.PID).
            if (extension == "SRT" || extension == "SRM" || extension == "NEW" || extension == "NEM" ||
                startsWith(extension, "$$$.")) {
                removeLeftover(path);
                continue;
            }
            if (extension != "$$$" && extension != "$$M") continue;
            // A copy whose listing table is gone may be all that is left of that listing: it
            // stays with its memo file. A copy's memo file without its copy goes.
            RWCString base(n.substr(0, 9).c_str());
            RWCString copy = bucket + base + "$$$";
            if (runtime::exists(bucket + base + "DBF") || (extension == "$$M" && !runtime::exists(copy))) {
                if (extension == "$$$" || !runtime::lockedByOther(copy)) removeLeftover(path);
            }
        }
    }
    // Partial copies of moved files, in the target directories that the journal names.
    for (const JournalCommit& commit : journal.commits) {
        for (const JournalMove& move : commit.moves) {
            RWCString directory(move.destination.data(), move.destination.length() - move.name.length());
            if (runtime::listDirectory(directory, names) != 0) continue;
            for (const std::string& n : names)
                if (partialCopyOf(n, move.name.data())) removeLeftover(directory + n.c_str());
        }
    }
}

// ---------------------------------------------------------------------------------------

bool AreaSorter::extractAreaTag(RWCString& text) {
    if (text.length() < markerColumn + markerLength) return true;
    size_t at = text.index(marker, markerColumn, RWCString::ignoreCase);
    if (at == RW_NPOS) return true;
    size_t from = at + markerLength;
    text = RWCString(text.data() + from, text.length() - from);
    return text == "FILEBONE";
}

bool AreaSorter::isSafeTag(const RWCString& tag) {
    if (tag.isNull() || tag == "." || tag == "..") return false;
    for (size_t i = 0; i < tag.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(tag[i]);
        if (std::strchr("\\/:*?\"<>|", c) != nullptr || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void AreaSorter::run() {
    std::cout << std::endl;
    defaultArea.autoClean();

    // Every file entry, deleted ones included; a move leaves the table on a later record.
    DATA4* data = defaultArea.table.handle;
    for (recordstep::top(data); !d4eof(data); recordstep::skip(data)) {
        if (FileArea::entryType(defaultArea.table) != typeDigit(EntryType::File)) continue;
        long record = d4recNo(data);
        sortEntry();
        recordstep::go(data, record);
    }

    // The DEFAULT commit drops the entries of the moved files. Given up or failed, the
    // DEFAULT listing still lists them: the journal keeps their moves for the next pass.
    try {
        defaultArea.commit();
        if (defaultArea.commitGivenUp()) {
            defaultArea.discard();
            reportFailure("Cannot update the listing of " + defaultArea.dbfDir +
                          FileArea::withExtension(defaultArea.dirFile, "DBF"));
        } else {
            settleCommits();
        }
    } catch (BaseError& error) {
        releaseArea(defaultArea);
        reportFailure(error.message);
    }
    sortChangedAreas();
    if (failed) throw PassIncomplete();
}

void AreaSorter::sortEntry() {
    RWCString tag = FileArea::textOf(defaultArea.table, "DESCRIPTIO");
    if (extractAreaTag(tag)) {
        std::cout << "  SKIPPING: " << storedTextOf(defaultArea.table, "DOSNAME") << std::endl;
        return;
    }
    std::cout << storedTextOf(defaultArea.table, "DOSNAME") << " - " << tag << std::endl;
    RWCString name = FileArea::textOf(defaultArea.table, "DOSNAME");

    // The tag comes from the network and may name a new directory.
    if (!isSafeTag(tag)) {
        std::cout << "ERROR: The area tag cannot name a directory (it is empty, \".\" or "
                     "\"..\", or holds \"\\\", \"/\", \":\", \"*\", \"?\", \"\"\", \"<\", \">\", \"|\" "
                     "or a control character); "
                  << name << " stays in DEFAULT." << std::endl;
        return;
    }

    recordstep::top(tnames.handle);
    if (!findLive(tnames, "TICKAREA", tag, RWCString::ignoreCase)) {
        moveFile();
        return;
    }
    RWCString description;
    bool listed = false;
    try {
        listed = findFileboneArea(tag, description);
    } catch (BaseError& error) {
        std::cout << "ERROR: " << error.message << "; " << name << " stays in DEFAULT." << std::endl;
        return;
    }
    if (!listed) return;
    // The new area is announced before anything of it is looked at, the BBS settings table
    // among them, so that every failure below is seen to be about it.
    std::cout << "*NEW AREA*  " << tag << std::endl;
    if (!newAreaFits(tag)) {
        std::cout << "ERROR: The tag or the new area's directory is too long for the tag table; "
                  << name << " stays in DEFAULT." << std::endl;
        return;
    }
    // A DEFAULT directory named like the tag: the new area would be the DEFAULT directory
    // itself and could never receive a file.
    if (runtime::sameDirectory(newAreaDirectory(tag), defaultArea.dirPath)) {
        std::cout << "ERROR: The new area's directory would be the DEFAULT directory; " << name
                  << " stays in DEFAULT." << std::endl;
        return;
    }
    // The engine's create replaces an existing file: when HIGHDIR lags behind the tables in
    // use, the next number may name a listing table (or the working copy that is all that is
    // left of one) that another area still needs.
    // Nothing of the area is made when its directory cannot be: the rows would name a
    // directory that is not there, and every file of the tag would fail to move into it.
    RWCString directory = newAreaDirectory(tag);
    RWCString obstacle;
    if (runtime::exists(directory)) {
        if (runtime::isRegularFile(directory) || !runtime::canChangeDirectoryOf(directory + "\\" + name))
            obstacle = runtime::isRegularFile(directory) ? "a file of that name is in the way"
                                                         : "the directory cannot be written";
    } else if (!runtime::canChangeDirectoryOf(directory)) {
        obstacle = "its parent directory is missing or cannot be written";
    }
    if (!obstacle.isNull()) {
        std::cout << "ERROR: Cannot create the directory " << directory << " (" << obstacle << "); " << name
                  << " stays in DEFAULT." << std::endl;
        return;
    }
    RWCString taken = takenTablePath();
    if (!taken.isNull()) {
        std::cout << "ERROR: The new area's listing table " << taken
                  << " already exists (HIGHDIR in CTL\\_GSET lags behind the tables in use); " << name
                  << " stays in DEFAULT." << std::endl;
        return;
    }
    createArea(tag, description);
    moveFile();
}

// ---------------------------------------------------------------------------------------

void AreaSorter::moveFile() {
    FileArea target;
    MoveStage stage = MoveStage::preparing;
    long defaultRecord = d4recNo(defaultArea.table.handle);
    try {
        moveInto(target, stage, defaultRecord);
    } catch (BaseError& error) {
        settleFailedMove(target, stage);
        std::cout << "ERROR: " << error.message << std::endl;
    } catch (...) {
        settleFailedMove(target, stage);
        throw;
    }
}

void AreaSorter::settleFailedMove(FileArea& target, MoveStage stage) noexcept {
    bool placed = target.commitPlaced();
    releaseArea(target);
    // An error that the engine reported (a failed read or write) is a fault of the disk, not
    // of this entry: the pass goes on, but ends with its exit code set.
    if (forgetEngineError()) failed = true;
    if (stage == MoveStage::preparing) return;
    if (stage == MoveStage::recorded && !placed) {
        // The target's listing is as it was, the file and the DEFAULT entry untouched: the
        // move has left no trace but its record. Should the record stay on disk (its
        // removal failing too), the next pass finds the move not listed and drops it.
        journal.commits.pop_back();
        try {
            journal.save();
        } catch (...) {
        }
        return;
    }
    // The target's listing names the file at its new place (its commit's last flush may
    // have failed), but the file or its DEFAULT entry is not yet where the move puts it:
    // the journal keeps the move, and the next pass completes it.
    journal.commits.back().moves.back().unsettled = true;
    failed = true;
}

void AreaSorter::moveInto(FileArea& target, MoveStage& stage, long defaultRecord) {
    DATA4* from = defaultArea.table.handle;

    // A row that names the DEFAULT listing table is the DEFAULT area itself, whose working
    // copy this pass holds open: loading it as a target would copy over that working copy.
    RWCString defaultListing = FileArea::withExtension(defaultArea.dirFile, "DBF");
    if (d4recNo(tnames.handle) == defaultRow ||
        FileArea::textOf(tnames, "DIRFILE").compareTo(defaultListing, RWCString::ignoreCase) == 0)
        throw BaseError("The tag names the DEFAULT area itself; the file stays in DEFAULT.");

    target.load(tnames);
    RWCString name = FileArea::textOf(defaultArea.table, "DOSNAME");
    std::cout << "  Moving: " << name << " to " << target.dirPath << std::endl;

    if (!FileArea::isPlainFileName(name))
        throw BaseError("The listed file name is not a plain file name; the file stays in DEFAULT.");
    if (runtime::sameDirectory(target.dirPath, defaultArea.dirPath))
        throw BaseError("The target area's directory is the DEFAULT directory; the file stays in DEFAULT.");

    JournalMove move;
    move.name = name;
    move.source = defaultArea.dirPath + name;
    move.destination = target.dirPath + name;
    // A file that is not there cannot be moved; nothing has changed yet.
    if (!runtime::isRegularFile(move.source) || runtime::fileStamp(move.source, move.file) != 0)
        throw BaseError((RWCString("Cannot copy to file: ") + move.destination).data());
    // The target listing names the file at its new place before the file moves, so the file
    // step must not fail once it has: a name in the target held by a directory or a read-only
    // file cannot take the file, nor a target directory that cannot be written.
    if ((runtime::exists(move.destination) &&
         (!runtime::isRegularFile(move.destination) || runtime::isReadOnly(move.destination))) ||
        !runtime::canChangeDirectoryOf(move.destination))
        throw BaseError((RWCString("Cannot copy to file: ") + move.destination).data());
    // Nor may the file stay in DEFAULT as well: its directory must let it go.
    if (!runtime::canChangeDirectoryOf(move.source))
        throw BaseError("Cannot remove " + move.source +
                        " (the DEFAULT directory cannot be written); the file stays in DEFAULT.");
    DATA4* to = target.table.handle;

    // Overwrite the live entry of the same name (case counts), else append. An entry of the
    // name that the BBS marked deleted stays as it is and goes with the commit's purge.
    recordstep::top(to);
    bool overwrite = !findLive(target.table, "DOSNAME", name, RWCString::exact);
    if (overwrite) std::cout << "  " << name << " already exists - overwriting description." << std::endl;

    // The record image when both listings have one layout, else field by field by name; the
    // memo texts go into the target's own memo file.
    RecordCopier copier(defaultArea.table, target.table);
    for (;;) {
        move.lines.push_back(FileArea::textOf(defaultArea.table, "DESCRIPTIO"));
        if (!overwrite) recordstep::appendBlank(to);
        copier.copyCurrent();
        d4recall(to);
        recordstep::skip(from);
        if (d4eof(from) || FileArea::entryType(defaultArea.table) != typeDigit(EntryType::Continuation)) break;
        if (overwrite) {
            recordstep::skip(to);
            if (d4eof(to) || FileArea::entryType(target.table) != typeDigit(EntryType::Continuation)) target.table.insertBlank();
        }
    }
    if (overwrite) {
        recordstep::skip(to);
        while (!d4eof(to) && FileArea::entryType(target.table) == typeDigit(EntryType::Continuation)) {
            d4delete(to);
            recordstep::skip(to);
        }
    }

    // Recorded before the target's listing changes; one commit of the target may later
    // carry several moves into it.
    journal.record(JournalCommit{FileArea::withExtension(target.dirFile, "DBF"), {move}});
    stage = MoveStage::recorded;
    target.commit();
    // A commit that the operator gave up in its retry box leaves the working copy on disk and
    // the listing table as it was: the move has failed and changed nothing.
    if (target.commitGivenUp())
        throw BaseError((RWCString("Cannot update the listing of ") + target.dbfDir +
                         FileArea::withExtension(target.dirFile, "DBF")).data());
    stage = MoveStage::committed;

    // Only now, with a listing naming it at its new place on disk, does the file leave.
    moveFileStep(move);
    recordstep::go(from, defaultRecord);
    d4delete(from);

    long row = d4recNo(tnames.handle);
    bool listed = false;
    for (const long& number : changedAreas)
        if (equalRecordNumbers(&number, &row)) listed = true;
    if (!listed) changedAreas.append(row);
}

bool AreaSorter::sourceIsThere(const JournalMove& move) {
    runtime::FileStamp now;
    return runtime::fileStamp(move.source, now) == 0 && now == move.file;
}

void AreaSorter::moveFileStep(const JournalMove& move) {
    // Gone from the source (or replaced there by another file): the file has moved.
    if (!sourceIsThere(move)) return;
    if (DosMove(move.source, move.destination) != NO_ERROR) {
        if (!runtime::exists(move.source))
            throw BaseError("Cannot flush the directories of " + move.destination + ": " + runtime::lastErrorText());
        // A file of that name in the target (the one whose entry was overwritten) is replaced.
        if (DosCopy(move.source, move.destination, DCPY_EXISTING) != NO_ERROR)
            throw BaseError((RWCString("Cannot copy to file: ") + move.destination).data());
        // Should this delete fail, the purge of the DEFAULT commit deletes the file of the
        // entry, and failing that the journal keeps the move for the next pass.
        if (DosDelete(move.source) != NO_ERROR) return;
    }
}

void AreaSorter::settleCommits() {
    bool changed = false;
    for (size_t i = 0; i < journal.commits.size();) {
        const JournalCommit& commit = journal.commits[i];
        bool settled = true;
        for (const JournalMove& move : commit.moves)
            if (move.unsettled || sourceIsThere(move)) settled = false;
        if (!settled) {
            ++i;
            continue;
        }
        journal.addSort(commit.area);
        journal.commits.erase(journal.commits.begin() + static_cast<long>(i));
        changed = true;
    }
    if (!changed) return;
    try {
        journal.save();
    } catch (BaseError& error) {
        // The journal on disk still holds the moves, which the next pass finds complete.
        reportFailure(error.message);
    }
}

// ---------------------------------------------------------------------------------------

void AreaSorter::sortChangedAreas() {
    FileArea area;
    for (const long& row : changedAreas) {
        recordstep::go(tnames.handle, row);
        try {
            area.load(tnames);
            std::cout << "Sorting: " << area.dbfDir << area.dirFile << std::endl;
            area.sortBy("DOSNAME", nullptr);
        } catch (BaseError& error) {
            // The area stays recorded (as a move or a sort) for the next pass.
            releaseArea(area);
            forgetEngineError();
            reportFailure(error.message);
            continue;
        } catch (...) {
            releaseArea(area);
            throw;
        }
        size_t before = journal.sorts.size();
        journal.removeSort(FileArea::withExtension(area.dirFile, "DBF"));
        if (journal.sorts.size() == before) continue;
        try {
            journal.save();
        } catch (BaseError& error) {
            reportFailure(error.message);
        }
    }
}
// ---------------------------------------------------------------------------------------

bool AreaSorter::findFileboneArea(const RWCString& tag, RWCString& description) {
    bool found = false;
    // A list that is there but cannot be read (a failed open other than a missing file, a
    // read that failed) may list the tag: the lookup then has no answer.
    RWCString unreadable;
    int error = 0;
    for (const char* list : {"filebone.na", "filebone.no"}) {
        RWCString path = defaultArea.dirPath + list;
        runtime::InputFile in(path.str());
        if (!in.isOpen()) {
            error = in.error();
            if (error == ENOENT || error == ENOTDIR) continue;
            unreadable = path;
            break;
        }
        std::cout << "  Checking " << list << " for " << tag;
        found = scanFilebone(in, tag, description);
        error = in.error();
        if (error != 0) {
            unreadable = path;
            break;
        }
        if (found) break;
    }
    std::cout << std::endl;
    if (!unreadable.isNull())
        throw BaseError((RWCString("Cannot read the filebone list ") + unreadable + ": " +
                         runtime::errorText(error)).data());
    return found;
}

bool AreaSorter::scanFilebone(std::istream& in, const RWCString& tag, RWCString& description) {
    for (;;) {
        RWCString line;
        line.readLine(in, true);
        // A last line without a line end comes with the end of the file but is a line all
        // the same; only a read that found nothing ends the scan.
        if (in.fail()) return false;
        // A DOS end-of-file mark (Ctrl-Z) ends the list; what stands before it on its line
        // still counts.
        size_t mark = line.first('\x1a');
        if (mark != RW_NPOS) {
            line.remove(mark);
            in.setstate(std::ios::eofbit);
        }
        if (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1);

        // The words of the line and where the fourth one ends.
        auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
        RWCString words[2];
        size_t count = 0, position = 0, afterFourth = line.length();
        while (count < 4) {
            while (position < line.length() && isSeparator(line[position])) ++position;
            if (position >= line.length()) break;
            size_t start = position;
            while (position < line.length() && !isSeparator(line[position])) ++position;
            if (count < 2) words[count] = RWCString(line.data() + start, position - start);
            ++count;
            if (count == 4) afterFourth = position;
        }
        if (count < 1 || toUpper(words[0]) != "AREA") continue;
        if (count < 2 || toUpper(words[1]) != tag) continue;

        description = "";
        if (count == 4 && afterFourth < line.length()) {
            RWCString rest(line.data() + afterFourth, line.length() - afterFourth);
            description = rest.strip(RWCString::both, ' ');
        }
        return true;
    }
}

// ---------------------------------------------------------------------------------------

RWCString AreaSorter::newAreaDirectory(const RWCString& tag) const {
    // Beside the DEFAULT directory, named by the tag: C:\\FILES\\DEFAULT\\ gives C:\\FILES\\<tag>.
    RWCString directory = defaultArea.dirPath;
    if (!directory.isNull()) directory.remove(directory.length() - 1);
    size_t slash = directory.last('\\');
    if (slash == RW_NPOS)
        directory = "\\";
    else
        directory.remove(slash + 1);
    return directory + tag;
}

bool AreaSorter::newAreaFits(const RWCString& tag) {
    // A tag or a directory cut to its field would never be found again: the next file of the
    // tag would create the area a second time.
    size_t tagWidth = tnames.field("TICKAREA").length();
    size_t pathWidth = tnames.field("DIRPATH").length();
    return tag.length() <= tagWidth && withoutDrive(newAreaDirectory(tag) + "\\").length() <= pathWidth;
}

void AreaSorter::createArea(const RWCString& tag, const RWCString& description) {
    JournalArea area;
    area.tag = tag;
    area.description = description;
    {
        Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
        settings.open();
        try {
            area.number = nextTableNumber(settings);
        } catch (...) {
            settings.closeQuietly();
            throw;
        }
        settings.close();
    }
    area.table = tableName(area.number);
    area.directory = newAreaDirectory(tag);
    area.diskName = defaultArea.diskName;
    area.defaultListing = FileArea::withExtension(defaultArea.dirFile, "DBF");
    std::cout << "  Creating: " << bucketOf(area.table) << area.table << std::endl;

    // Nothing is changed while the area list cannot be opened: its open gives the error.
    {
        Database list((defaultArea.areasDir + defaultArea.ticArea).data(), getDatabaseEnvironment());
        list.open();
        list.close();
    }

    journal.record(area);
    try {
        completeArea(area, true);
    } catch (...) {
        // Stopped before its first step took effect, the area has left nothing to repair.
        if (!runtime::exists(bucketOf(area.table) + area.table)) {
            journal.areas.pop_back();
            try {
                journal.save();
            } catch (...) {
            }
        }
        throw;
    }
    journal.areas.pop_back();
    // The area is complete; a journal that still names it only makes the next pass check.
    try {
        journal.save();
    } catch (...) {
    }
    if (findAreaRow(area.table) == 0)
        throw BaseError("The new area's row is missing from the tag table: " + area.table);
}

void AreaSorter::completeArea(const JournalArea& area, bool announce) {
    RWCString bucket = bucketOf(area.table);
    RWCString listing = bucket + area.table;
    if (!runtime::exists(listing)) createEmptyListing(bucket, area.table);
    raiseHighdir(area.number);

    if (announce) std::cout << "  Creating: " << area.directory << std::endl;
    if (DosCreateDir(area.directory, nullptr) != NO_ERROR) {
        // An existing directory is fine, once its name is surely on disk.
        RWCString parent = area.directory;
        size_t slash = parent.last('\\');
        parent = slash == RW_NPOS || slash == 0 ? RWCString("\\") : RWCString(parent.data(), slash);
        if (!runtime::exists(area.directory) || runtime::flushDirectory(parent) != 0)
            throw BaseError("Cannot create the directory " + area.directory + ": " + runtime::lastErrorText());
    }

    addAreaListRow(area);
    addTagRow(area);
}

void AreaSorter::addAreaListRow(const JournalArea& area) {
    // The BBS reads its area list at any time, and rewriting it in place (the new row, then
    // the sort) would leave it with rows lost or twice over if the program stopped halfway.
    // The new list is made in a copy beside it and takes its name in one rename once it is
    // complete on disk; until then the old list stays as it was.
    Database original((defaultArea.areasDir + defaultArea.ticArea).data(), getDatabaseEnvironment());
    RWCString listPath = original.name;
    original.open();
    bool present = !findLive(original, "DIRFILE", area.table, RWCString::ignoreCase);
    original.close();
    if (present) return;

    RWCString copyPath = sideName(listPath, "NEW");
    if (DosCopy(listPath, copyPath, DCPY_EXISTING) != NO_ERROR) {
        // A copy whose name could not be flushed may be there all the same.
        if (runtime::exists(copyPath)) (void)DosDelete(copyPath);  // else removed by the next pass
        throw Error((copyPath + " cannot be created.").data());
    }
    Database areas(copyPath.data(), getDatabaseEnvironment());
    try {
        areas.open();
        DATA4* list = areas.handle;
        // The DEFAULT area's live row; a copy of one marked deleted would be born deleted.
        if (!findLive(areas, "DIRFILE", area.defaultListing, RWCString::ignoreCase)) {
            // Copy the DEFAULT area's row, so that the BBS's further fields come along.
            unsigned width = d4recWidth(list);
            std::string image(d4record(list), width);
            recordstep::appendBlank(list);
            std::memcpy(d4record(list), image.data(), width);
            d4changed(list, 1);
        } else {
            recordstep::appendBlank(list);
        }
        RWCString stored = withoutDrive(area.directory + "\\");
        areas.field("DISKNAME").setText(area.diskName);
        areas.field("DIRPATH").setText(stored);
        areas.field("DIRDESC").setText(area.description);
        areas.field("DIRFILE").setText(area.table);

        areas.sort("DIRDESC", nullptr);
        // After an error that the engine reported (a failed write, a sort that could not
        // start) the copy is not the list to keep.
        if (d4sync(areas.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
            throw Error((copyPath + " cannot be closed.").data());
        areas.close();
        // One rename puts the new list in place and flushes the directory.
        if (runtime::rename(copyPath, listPath) != 0) throw SystemError();
    } catch (...) {
        areas.closeQuietly();
        if (runtime::exists(copyPath)) (void)DosDelete(copyPath);  // else removed by the next pass
        throw;
    }
}

void AreaSorter::addTagRow(const JournalArea& area) {
    if (findAreaRow(area.table) != 0) return;
    // As the area list: the new row is added to a copy, which replaces the tag table whole.
    RWCString tablePath = tnames.name;
    RWCString copyPath = sideName(tablePath, "NEW");
    if (DosCopy(tablePath, copyPath, DCPY_EXISTING) != NO_ERROR) {
        if (runtime::exists(copyPath)) (void)DosDelete(copyPath);  // else removed by the next pass
        throw Error((copyPath + " cannot be created.").data());
    }
    Database copy(copyPath.data(), getDatabaseEnvironment());
    try {
        copy.open();
        // The row is built in the record buffer and appended complete.
        recordstep::appendStart(copy.handle);
        d4blank(copy.handle);
        RWCString stored = withoutDrive(area.directory + "\\");
        copy.field("TICKAREA").setText(area.tag);
        copy.field("DISKNAME").setText(area.diskName);
        copy.field("DIRPATH").setText(stored);
        copy.field("DIRFILE").setText(area.table);
        if (d4append(copy.handle) != r4success || d4sync(copy.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
            throw Error((copyPath + " cannot be closed.").data());
        copy.close();
        if (runtime::rename(copyPath, tablePath) != 0) throw SystemError();
    } catch (...) {
        copy.closeQuietly();
        if (runtime::exists(copyPath)) (void)DosDelete(copyPath);  // else removed by the next pass
        throw;
    }
    // The open tag table is the old file: open the new one.
    long row = d4recNo(tnames.handle);
    tnames.close();
    tnames.open();
    recordstep::go(tnames.handle, row);
}

long AreaSorter::findAreaRow(const RWCString& dirFile) {
    recordstep::top(tnames.handle);
    if (findLive(tnames, "DIRFILE", dirFile, RWCString::ignoreCase)) return 0;
    return d4recNo(tnames.handle);
}

RWCString AreaSorter::sideName(const RWCString& path, const char* extension) {
    RWCString result = path;
    size_t dot = result.last('.');
    size_t slash = result.last('\\');
    if (dot != RW_NPOS && (slash == RW_NPOS || dot > slash)) result.remove(dot);
    return result + "." + extension;
}

long AreaSorter::nextTableNumber(Database& settings) {
    long number = readNumber(settings.field("HIGHDIR")) + 1;
    if (number < 1 || number > 999999)
        throw BaseError((RWCString("No table number left for a new area: HIGHDIR ") +
                         intToText(static_cast<std::int32_t>(number - 1)))
                            .data());
    return number;
}

RWCString AreaSorter::tableName(long number) {
    RWCString name = "KW000000.DBF";
    RWCString digits(intToText(static_cast<std::int32_t>(number)));
    name.replace(8 - digits.length(), digits.length(), digits);
    return name;
}

RWCString AreaSorter::bucketOf(const RWCString& name) {
    return application.setupPath + "DIRFILES\\" + name(7, 1) + "\\";
}

RWCString AreaSorter::takenPathOf(const RWCString& name) {
    RWCString listing = bucketOf(name) + name;
    if (runtime::exists(listing)) return listing;
    RWCString copy = bucketOf(name) + FileArea::withExtension(name, "$$$");
    if (runtime::exists(copy)) return copy;
    return RWCString();
}

RWCString AreaSorter::takenTablePath() {
    Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
    long number;
    try {
        settings.open();
        number = nextTableNumber(settings);
        settings.close();
    } catch (...) {
        settings.closeQuietly();
        throw;
    }
    return takenPathOf(tableName(number));
}

void AreaSorter::createAreaTable(RWCString& name) {
    // Takes the next table number and makes its empty listing table, never replacing one.
    JournalArea area;
    {
        Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
        settings.open();
        try {
            area.number = nextTableNumber(settings);
        } catch (...) {
            settings.closeQuietly();
            throw;
        }
        settings.close();
    }
    name = tableName(area.number);
    RWCString taken = takenPathOf(name);
    if (!taken.isNull())
        throw BaseError((RWCString("The new area's listing table ") + taken +
                         " already exists (HIGHDIR in CTL\\_GSET lags behind the tables in use).")
                            .data());
    RWCString bucket = bucketOf(name);
    std::cout << "  Creating: " << bucket << name << std::endl;
    createEmptyListing(bucket, name);
    raiseHighdir(area.number);
}
