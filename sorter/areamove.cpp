// The moves of DEFAULT entries and their files into the areas of their tags: planned during
// the walk, then carried out by one rewrite of each area that receives files.
#include "sorter/areasorter.h"

#include <algorithm>
#include <iostream>

#include "foundation/baseerror.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "sorter/filekey.h"

// ---------------------------------------------------------------------------------------
// The walk: checks and plans

void AreaSorter::moveFile() {
    long defaultRecord = defaultArea.table.recordNumber();
    try {
        refuseDefaultAsTarget();
        long row = tnames.recordNumber();
        PendingArea& target = pendingAreaOf(row);
        JournalMove move = planMove(target);
        planEntry(target, move, defaultRecord);
        noteChangedArea(row);
    } catch (MoveRefused& refusal) {
        // What the library holds stands in the way of this one move: it is not made.
        reportRefusal(refusal.message);
    } catch (BaseError& error) {
        // Any other error (a target listing that cannot be read or looked at, a failed read of
        // the engine) leaves the move for the next pass: the pass goes on, but ends with its
        // exit code set.
        (void)forgetEngineError();
        reportFailure(error.message);
    }
}

PendingArea& AreaSorter::pendingAreaOf(long row) {
    auto known = plan.byRow.find(row);
    if (known != plan.byRow.end()) return *plan.areas[known->second];
    // An area that cannot be looked at is not kept: the next move into it tries again, and
    // reports again.
    try {
        plan.areas.push_back(std::make_unique<PendingArea>(tnames, defaultArea.table));
    } catch (Error&) {
        throw;  // a listing that cannot be opened or read, or of a layout the move cannot use
    } catch (SystemError&) {
        throw;
    } catch (BaseError& error) {
        // What the checks of the row and the listing refuse: a disk missing from _DNAMES, a
        // listing that is read-only, missing or in a directory that cannot be written.
        throw MoveRefused(error.message);
    }
    plan.byRow.emplace(row, plan.areas.size() - 1);
    return *plan.areas.back();
}

void AreaSorter::refuseDefaultAsTarget() {
    // A row that names the DEFAULT listing table is the DEFAULT area itself, whose working
    // copy this pass holds open: loading it as a target would copy over that working copy.
    RWCString defaultListing = defaultArea.listingFileName();
    if (tnames.recordNumber() == defaultRow ||
        FileArea::textOf(tnames, "DIRFILE").compareTo(defaultListing, RWCString::ignoreCase) == 0)
        throw MoveRefused("The tag names the DEFAULT area itself; the file stays in DEFAULT.");
}

JournalMove AreaSorter::planMove(PendingArea& pending) {
    const FileArea& target = pending.area();
    RWCString name = FileArea::textOf(defaultArea.table, "DOSNAME");
    std::cout << "  Moving: " << name << " to " << target.dirPath << std::endl;

    if (!FileArea::isPlainFileName(name))
        throw MoveRefused("The listed file name is not a plain file name; the file stays in DEFAULT.");
    if (pending.sharesDirectoryWith(defaultArea.dirPath))
        throw MoveRefused("The target area's directory is the DEFAULT directory; the file stays in DEFAULT.");

    JournalMove move;
    move.name = name;
    move.source = defaultArea.dirPath + name;
    move.destination = target.dirPath + name;
    // A file that is not there cannot be moved, nor one that an earlier entry's move takes
    // (letter case aside, a name in a directory is one file); nothing has changed yet.
    if (runtime::fileStamp(move.source, move.file) != 0 || !move.file.regular || plan.files.count(fileKey(name)) != 0)
        throw MoveRefused((RWCString("Cannot copy to file: ") + move.destination).data());
    // The target listing names the file at its new place before the file moves, so the file
    // step must not fail once it has: a name in the target held by a directory or a read-only
    // file cannot take the file, nor a target directory that cannot be written.
    // A name that the target directory's kept names lack is free: nothing there to look at.
    const bool free = knownDirectory(target.dirPath).lacks(std::string(name.data(), name.length()));
    if ((!free && runtime::exists(move.destination) &&
         (!runtime::isRegularFile(move.destination) || runtime::isReadOnly(move.destination))) ||
        !pending.canTakeFiles(move.destination))
        throw MoveRefused((RWCString("Cannot copy to file: ") + move.destination).data());
    // Nor may the file stay in DEFAULT as well: its directory must let it go (asked once).
    if (!plan.defaultWritable) plan.defaultWritable = runtime::canChangeDirectoryOf(move.source);
    if (!*plan.defaultWritable)
        throw MoveRefused("Cannot remove " + move.source +
                          " (the DEFAULT directory cannot be written); the file stays in DEFAULT.");
    return move;
}

const runtime::KnownDirectory& AreaSorter::knownDirectory(const RWCString& dosDirectory) {
    auto known = targetDirectories.try_emplace(std::string(dosDirectory.data(), dosDirectory.length()));
    // One that cannot be found lacks no name: its paths are asked as they stand.
    if (known.second) (void)known.first->second.find(dosDirectory.data());
    return known.first->second;
}

void AreaSorter::planEntry(PendingArea& target, const JournalMove& move, long defaultRecord) {
    // Over the live entry of the same name (case counts), else appended. An entry of the
    // name that the BBS marked deleted stays as it is and goes with the rewrite's purge.
    bool overwrite = target.lists(move.name);
    if (overwrite) std::cout << "  " << move.name << " already exists - overwriting description." << std::endl;
    target.checkEntry(defaultArea.table);
    target.plan(move.name, move.file, defaultRecord, overwrite);
    plan.files.insert(fileKey(move.name));
    plan.entries.insert(std::upper_bound(plan.entries.begin(), plan.entries.end(), defaultRecord), defaultRecord);
}

void AreaSorter::noteChangedArea(long row) {
    for (const long& number : changedAreas)
        if (equalRecordNumbers(&number, &row)) return;
    changedAreas.append(row);
}

// ---------------------------------------------------------------------------------------
// The rewrites

void AreaSorter::sortChangedAreas() {
    std::vector<PendingArea*> areas;
    for (const long& row : changedAreas) areas.push_back(plan.areas[plan.byRow.at(row)].get());
    if (areas.empty()) return;

    // Every planned move is recorded before the first listing changes, in one save, in the
    // order of the areas. Each area's record is made from its plan while the save writes it
    // (the description lines read from the DEFAULT working copy) and let go again, so that
    // the records of all moves are never held at once.
    enterPhase(PassPhase::JournalSave);
    try {
        journal.save([&](const Journal::CommitWriter& write) {
            for (PendingArea* area : areas) write(area->journalCommit(defaultArea.table, defaultArea.dirPath, true));
        });
    } catch (BaseError& error) {
        for (PendingArea* area : areas)
            for (size_t j = 0; j < area->moves().size(); ++j) reportFailure(error.message);
        return;
    }

    enterPhase(PassPhase::Rewrites);
    // Each moved file's new name is flushed by its own step, before the file leaves DEFAULT
    // for it. The rewritten listings' names and the removals from the DEFAULT directory wait:
    // they need to be on disk before the DEFAULT commit drops the moved entries (until then
    // the journal completes or undoes each move: a listing that did not reach the disk lists
    // none of its moves, whose files go back to DEFAULT), and each of their directories is
    // flushed once, last.
    runtime::DirectoryFlushBatch flushes;
    size_t planned = 0;
    for (PendingArea* area : areas) planned += area->moves().size();
    rewritten.files.reserve(planned);
    for (PendingArea* area : areas) rewriteArea(*area);
    if (flushes.flush() != 0) {
        rewritten.durable = false;
        reportFailure(RWCString("Cannot flush the directories of the moved files: ") + runtime::lastErrorText());
        return;
    }
    rewritten.defaultFlushed = flushes.flushed(defaultArea.dirPath);
}

void AreaSorter::rewriteArea(const PendingArea& target) {
    // The area's record as the journal on disk holds it, its description lines taken with
    // the entries. It joins journal.commits, at this index, only when a move of it stays
    // unsettled; else the settling of the journal drops it.
    JournalCommit commit = target.journalCommit(defaultArea.table, defaultArea.dirPath, false);
    std::vector<JournalMove>& moves = commit.moves;
    const size_t commitIndex = journal.commits.size();
    ++rewritten.recorded;
    FileArea area;
    tnames.go(target.row());
    try {
        area.load(tnames);
        // The moves were planned, and recorded, for the listing and the directory that the
        // row named in the walk; should the BBS have changed the row since, they are not made.
        if (area.dirPath != target.area().dirPath ||
            area.listingFileName() != FileArea::withExtension(target.listingName(), "DBF"))
            throw MoveRefused("The area's row in the tag table changed during the pass; the file stays in DEFAULT.");
        for (size_t i = 0; i < moves.size(); ++i) {
            const PlannedMove& planned = target.moves()[i];
            defaultArea.table.go(planned.defaultRecord);
            // Appended unless the walk found an entry of the name (which the BBS may since
            // have taken out of the listing).
            bool overwrite = planned.overwrite && area.findEntry(moves[i].name);
            area.takeEntry(defaultArea, overwrite, moves[i].lines);
        }
        std::cout << "Sorting: " << area.dbfDir << area.dirFile << std::endl;
        if (!area.sortBy("DOSNAME", nullptr)) {
            // Given up in the retry box: the listing is as it was.
            failMoves(moves, "Cannot update the listing of " + area.dbfDir + area.listingFileName());
            return;
        }
    } catch (MoveRefused& refusal) {
        releaseArea(area);
        for (size_t i = 0; i < moves.size(); ++i) reportRefusal(refusal.message);
        moves.clear();
        return;
    } catch (BaseError& error) {
        bool placed = area.commitPlaced();
        releaseArea(area);
        (void)forgetEngineError();
        if (!placed) {
            failMoves(moves, error.message);
            return;
        }
        // The new listing is in place (a step after its rename failed): the files follow it.
        reportFailure(error.message);
    } catch (...) {
        releaseArea(area);
        throw;
    }

    // Every file gets its new name first and the target directory is flushed once, before
    // the first file leaves DEFAULT.
    runtime::NewNamesFirst newNames;
    for (const JournalMove& move : moves) newNames.link(move.source.data(), move.destination.data(), move.file);
    std::vector<RWCString> placed;  // the files now at their new places
    for (size_t i = 0; i < moves.size(); ++i) {
        try {
            bool left = moveFileStep(moves[i], &newNames);
            placed.push_back(moves[i].name);
            // A file copied into its target whose delete failed is still in DEFAULT: the
            // DEFAULT commit tries the delete again, and failing that the journal keeps it.
            if (!left) moves[i].unsettled = true;
            rewritten.files.push_back(MovedFile{target.moves()[i].defaultRecord, commitIndex, i, left});
        } catch (BaseError& error) {
            // The listing names the file at its new place, but the file is not there yet:
            // the journal keeps the move, and the next pass completes it.
            moves[i].unsettled = true;
            reportFailure(error.message);
        }
    }
    removeStaleCopies(target.area().dirPath, placed);
    for (const JournalMove& move : moves) {
        if (move.unsettled) {
            journal.commits.push_back(std::move(commit));
            ++rewritten.kept;
            return;
        }
    }
}

void AreaSorter::failMoves(std::vector<JournalMove>& moves, const RWCString& text) {
    for (size_t i = 0; i < moves.size(); ++i) reportFailure(text);
    // The record goes with the next save. Should it stay on disk (the DEFAULT commit failing
    // too), the next pass finds the moves not listed and drops them.
    moves.clear();
}

bool AreaSorter::holdsFile(const RWCString& path, const runtime::FileStamp& file) {
    runtime::FileStamp now;
    // The file itself under that name, or a complete copy of it.
    return runtime::fileStamp(path, now) == 0 && now.holds(file);
}

bool AreaSorter::sourceIsThere(const JournalMove& move) { return holdsFile(move.source, move.file); }

bool AreaSorter::destinationHolds(const JournalMove& move) { return holdsFile(move.destination, move.file); }

RWCString AreaSorter::directoryOf(const RWCString& path, const RWCString& name) {
    return RWCString(path.data(), path.length() > name.length() ? path.length() - name.length() : 0);
}

bool AreaSorter::underBothNames(const JournalMove& move) {
    // One file under its source and its destination name: a move into another directory
    // gives the file its new name first and removes the old one only once that is on disk.
    // Two spellings of one directory are not two names.
    return runtime::sameFile(move.source, move.destination) &&
           !runtime::sameDirectory(directoryOf(move.source, move.name), directoryOf(move.destination, move.name));
}

bool AreaSorter::moveFileStep(const JournalMove& move, runtime::NewNamesFirst* newNames) {
    if (!sourceIsThere(move)) {
        // Gone from DEFAULT: moved only when the destination holds the file.
        if (destinationHolds(move)) return true;
        throw BaseError("The file " + move.source + " has left DEFAULT, but " + move.destination +
                        " does not hold it; the journal keeps the move.");
    }
    auto made = newNames ? newNames->complete(move.source.data()) : runtime::NewNamesFirst::Outcome::notLinked;
    if (made == runtime::NewNamesFirst::Outcome::moved) return true;
    if (made == runtime::NewNamesFirst::Outcome::notLinked && underBothNames(move)) {
        // The new name is on disk already: the old one goes, as the move would have removed it
        // (a read-only file too: the file itself stays, under its new name).
        if (runtime::removeDurably(move.source) != 0)
            throw BaseError("Cannot remove " + move.source + " after its move: " + runtime::lastErrorText());
        return true;
    }
    if (made == runtime::NewNamesFirst::Outcome::notLinked && DosMove(move.source, move.destination) == NO_ERROR)
        return true;
    // The file has its new name already and only a flush failed, or it is under both names
    // and its old one could not be removed.
    if (!sourceIsThere(move) || underBothNames(move))
        throw BaseError("Cannot complete the move of " + move.source + " to " + move.destination + ": " +
                        runtime::lastErrorText());
    // A file of that name in the target (the one whose entry was overwritten) is replaced.
    if (DosCopy(move.source, move.destination, DCPY_EXISTING) != NO_ERROR)
        throw BaseError((RWCString("Cannot copy to file: ") + move.destination).data());
    return DosDelete(move.source) == NO_ERROR;
}

// ---------------------------------------------------------------------------------------
// The DEFAULT commit

void AreaSorter::commitDefault() {
    enterPhase(PassPhase::DefaultCommit);
    if (!defaultArea.isLoaded()) return;  // given up on the way already
    if (!rewritten.durable) {
        // The journal on disk holds every move: the next pass completes them and drops their
        // DEFAULT entries.
        releaseArea(defaultArea);
        return;
    }
    // The DEFAULT commit drops the entries of the moved files. Given up or failed, the
    // DEFAULT listing still lists them: the journal keeps their moves for the next pass.
    try {
        std::vector<long> movedRecords;
        movedRecords.reserve(rewritten.files.size());
        for (const MovedFile& file : rewritten.files) movedRecords.push_back(file.defaultRecord);
        std::sort(movedRecords.begin(), movedRecords.end());
        bool deleted = false;  // a delete in the DEFAULT directory since the rewrites' flush
        for (const MovedFile& moved : rewritten.files) {
            // A file copied into its target whose delete failed: once more, as the purge of
            // its deleted entry would. (Its move is unsettled: journal.commits holds it.)
            JournalMove* move = moved.left ? nullptr : &journal.commits[moved.commit].moves[moved.index];
            if (move && sourceIsThere(*move)) {
                // Still in DEFAULT as well: the journal keeps the move for the next pass.
                deleted = true;
                if (DosDelete(move->source) != NO_ERROR)
                    reportFailure("Unable to delete file: " + move->source);
                else
                    move->unsettled = false;
            }
        }
        // In record order, so that the entries marked one after the other go out together.
        for (long record : movedRecords) defaultArea.markEntryDeleted(record);
        // An entry that the BBS had deleted and whose move did not happen is purged as any
        // deleted entry: its file goes unless a live entry lists it.
        long deletesBefore = defaultArea.deletesTried;
        (void)defaultArea.purgeEntries(
            [&](long record) {
                return plan.takes(record) && !std::binary_search(movedRecords.begin(), movedRecords.end(), record);
            });
        deleted = deleted || defaultArea.deletesTried != deletesBefore;
        // The files gone from the DEFAULT directory (moved, or purged with their entries) are
        // gone on disk before the listing stops naming them: the DEFAULT directory is flushed
        // last, just before the DEFAULT commit, unless the rewrites' flush of it was the last
        // thing that it needs.
        if ((deleted || !rewritten.defaultFlushed) && runtime::flushDirectory(defaultArea.dirPath) != 0)
            throw BaseError("Cannot flush the directory " + defaultArea.dirPath + ": " + runtime::lastErrorText());
        defaultArea.commitPurged();
        if (defaultArea.commitGivenUp()) {
            defaultArea.discard();
            reportFailure("Cannot update the listing of " + defaultArea.dbfDir +
                          defaultArea.listingFileName());
        } else {
            settleCommits();
        }
    } catch (BaseError& error) {
        releaseArea(defaultArea);
        reportFailure(error.message);
    }
}

void AreaSorter::settleCommits() {
    enterPhase(PassPhase::Settle);
    // The records of the areas whose moves all settled in their rewrites are in the journal
    // on disk only.
    bool changed = rewritten.recorded > rewritten.kept;
    for (size_t i = 0; i < journal.commits.size();) {
        const JournalCommit& commit = journal.commits[i];
        // A move whose file steps all succeeded is complete: its file has left DEFAULT.
        bool settled = true;
        for (const JournalMove& move : commit.moves)
            if (move.unsettled) settled = false;
        if (!settled) {
            ++i;
            continue;
        }
        // The rewrite has sorted the area already.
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
