// The repair of what a stopped pass left: its temporary files removed (or, for a memo file
// kept aside, put back), and each change that its journal records completed or undone.
#include "sorter/areasorter.h"

#include <iostream>
#include <string>
#include <vector>

#include "app/mainapp.h"
#include "database/datfield.h"
#include "database/numberfield.h"
#include "foundation/baseerror.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"

void AreaSorter::repair() {
    journal.load();
    checkJournal();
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
    std::vector<RWCString> touched;
    for (const JournalCommit& commit : journal.commits) {
        bool received = false;
        for (const JournalMove& move : commit.moves) {
            if (repairMove(commit, move)) {
                moved.push_back(move);
                received = true;
            }
            for (const RWCString& d : {directoryOf(move.source, move.name), directoryOf(move.destination, move.name)}) {
                bool known = false;
                for (const RWCString& t : touched) known = known || t == d;
                if (!known) touched.push_back(d);
            }
        }
        if (received) journal.addSort(commit.area);
    }
    // The names that the repair removed are gone on disk before the DEFAULT listing stops
    // naming their files and the journal forgets the moves.
    for (const RWCString& d : touched)
        if (runtime::exists(d) && runtime::flushDirectory(d) != 0)
            throw BaseError("Cannot flush the directory " + d + ": " + runtime::lastErrorText());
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
                if (!area.sortBy("DOSNAME", nullptr))
                    throw BaseError("Cannot update the listing of " + area.dbfDir +
                                    area.listingFileName());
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
    RWCString directory = directoryOf(move.destination, move.name);
    RWCString listing = bucketOf(commit.area) + commit.area;
    if (listsMove(listing, move)) {
        // Listed at its new place: the file goes there. Gone from DEFAULT, it has moved only
        // when the destination holds it; a file in neither place fails the repair (the
        // journal keeps the move), it is never taken for moved.
        if (!moveFileStep(move) || sourceIsThere(move)) throw BaseError("Unable to delete file: " + move.source);
        std::cout << "Repairing: move of " << move.name << " to " << directory << " completed." << std::endl;
        return true;
    }
    // The target's rewrite never took the listing's place: nothing of the move is left but,
    // at most, the file at its destination, which goes back to DEFAULT, where it is still
    // listed.
    if (underBothNames(move)) {
        // The file's second name in the target goes; the file stays under its DEFAULT name.
        if (runtime::removeDurably(move.destination) != 0)
            throw BaseError("Cannot remove " + move.destination + ": " + runtime::lastErrorText());
    } else if (!sourceIsThere(move)) {
        if (!destinationHolds(move))
            throw BaseError("The file " + move.source + " is neither in DEFAULT nor at " + move.destination +
                            "; the journal keeps its move.");
        if (DosMove(move.destination, move.source) != NO_ERROR)
            throw BaseError("Cannot move " + move.destination + " back to " + move.source);
    }
    std::cout << "Repairing: move of " << move.name << " to " << directory << " undone; it stays in DEFAULT."
              << std::endl;
    return false;
}

void AreaSorter::dropDefaultEntries(const std::vector<JournalMove>& moves) {
    tnames.go(defaultRow);
    FileArea area;
    try {
        area.load(tnames);
        Database& data = area.table;
        bool changed = false;
        for (data.top(); !data.eof(); data.skip()) {
            if (data.deleted() || FileArea::entryType(area.table) != typeDigit(EntryType::File)) continue;
            RWCString name = FileArea::textOf(area.table, "DOSNAME");
            RWCString first = FileArea::textOf(area.table, "DESCRIPTIO");
            for (const JournalMove& move : moves) {
                // A file of that name in DEFAULT again is another file, listed anew: it stays.
                if (move.name != name || move.lines.empty() || move.lines[0] != first || runtime::exists(move.source))
                    continue;
                data.markDeleted();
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
            throw BaseError("Cannot update the listing of " + area.dbfDir + area.listingFileName());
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
        for (listing.top(); !listing.eof() && !found; listing.skip()) {
            if (listing.deleted() || FileArea::entryType(listing) != typeDigit(EntryType::File)) continue;
            if (FileArea::textOf(listing, "DOSNAME") != move.name || FileArea::textOf(listing, "DESCRIPTIO") != move.lines[0]) continue;
            long entry = listing.recordNumber();
            bool all = true;
            for (size_t i = 1; i < move.lines.size() && all; ++i) {
                listing.skip();
                all = !listing.eof() && FileArea::entryType(listing) == typeDigit(EntryType::Continuation) &&
                      FileArea::textOf(listing, "DESCRIPTIO") == move.lines[i];
            }
            if (all) {
                listing.skip();
                all = listing.eof() || FileArea::entryType(listing) != typeDigit(EntryType::Continuation);
            }
            found = all;
            listing.go(entry);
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
// The hidden partial copy that a file copy to the name writes beside it (".~NAME.PID.tmp").
// The tables that are renamed over a listing with their memo files: the extension of the
// table and of its memo file.
const char* const sidePairCopy[] = {"$$$", "$$M"};
const char* const sidePairNew[] = {"NEW", "NEM"};
bool partialCopyOf(const std::string& file, const std::string& name) {
    return startsWith(upperAscii(file), ".~" + upperAscii(name) + ".") && endsWith(upperAscii(file), ".TMP");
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
            if (upperAscii(n) == "_TNAMES.NEW" || partialCopyOf(n, "_TNAMES.NEW") || upperAscii(n) == "VARREL.JN$")
                removeLeftover(ctl + n.c_str());
    // The area list's new version.
    RWCString listName = sideName(defaultArea.areasDir + defaultArea.ticArea, "NEW");
    RWCString listFile(listName.data() + defaultArea.areasDir.length());
    if (runtime::listDirectory(defaultArea.areasDir, names) == 0)
        for (const std::string& n : names)
            if (upperAscii(n) == upperAscii(listFile.data()) || partialCopyOf(n, listFile.data()))
                removeLeftover(defaultArea.areasDir + n.c_str());
    // Working copies, sort tables, sorted or new listings not yet in place, partial copies.
    for (char digit = '0'; digit <= '9'; ++digit) {
        RWCString bucket = application.setupPath + "DIRFILES\\" + digit + "\\";
        if (runtime::listDirectory(bucket, names) != 0) continue;
        // Memo files kept aside first: whether one goes back depends on the tables below.
        for (const std::string& n : names)
            if (startsWith(upperAscii(n), ".~KW") && endsWith(upperAscii(n), ".BAK")) restoreMemoBackup(bucket, n);
        for (const std::string& n : names) {
            std::string u = upperAscii(n);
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
    // Partial copies of moved files, in the target directories that the journal names. A
    // complete copy of a file that is neither in DEFAULT nor at its destination any more is
    // all that is left of it: it takes the destination's name instead.
    for (const JournalCommit& commit : journal.commits) {
        for (const JournalMove& move : commit.moves) {
            RWCString directory = directoryOf(move.destination, move.name);
            if (runtime::listDirectory(directory, names) != 0) continue;
            for (const std::string& n : names) {
                if (!partialCopyOf(n, move.name.data())) continue;
                RWCString copy = directory + n.c_str();
                if (sourceIsThere(move) || destinationHolds(move) || !holdsFile(copy, move.file)) {
                    removeLeftover(copy);
                } else if (runtime::rename(copy, move.destination) == 0) {
                    std::cout << "Repairing: " << copy << " put in place as " << move.destination << std::endl;
                } else {
                    throw BaseError("Cannot put " + copy + " in place as " + move.destination + ": " +
                                    runtime::lastErrorText());
                }
            }
        }
    }
}
