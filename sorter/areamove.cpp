// The move of one DEFAULT entry and its file into the area of its tag.
#include "sorter/areasorter.h"

#include <iostream>

#include "foundation/baseerror.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "host/xbase/xbase.h"
#include "sorter/recordstep.h"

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
    refuseDefaultAsTarget();
    target.load(tnames);
    JournalMove move = planMove(target);
    copyEntryInto(target, move);
    commitTarget(target, move, stage);
    // Only now, with a listing naming it at its new place on disk, does the file leave.
    moveFileStep(move);
    defaultArea.markDeleted(defaultRecord);
    noteChangedArea(d4recNo(tnames.handle));
}

void AreaSorter::refuseDefaultAsTarget() {
    // A row that names the DEFAULT listing table is the DEFAULT area itself, whose working
    // copy this pass holds open: loading it as a target would copy over that working copy.
    RWCString defaultListing = FileArea::withExtension(defaultArea.dirFile, "DBF");
    if (d4recNo(tnames.handle) == defaultRow ||
        FileArea::textOf(tnames, "DIRFILE").compareTo(defaultListing, RWCString::ignoreCase) == 0)
        throw BaseError("The tag names the DEFAULT area itself; the file stays in DEFAULT.");
}

JournalMove AreaSorter::planMove(const FileArea& target) {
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
    return move;
}

void AreaSorter::copyEntryInto(FileArea& target, JournalMove& move) {
    // Over the live entry of the same name (case counts), else appended. An entry of the
    // name that the BBS marked deleted stays as it is and goes with the commit's purge.
    bool overwrite = target.findEntry(move.name);
    if (overwrite) std::cout << "  " << move.name << " already exists - overwriting description." << std::endl;
    target.takeEntry(defaultArea, overwrite, move.lines);
}

void AreaSorter::commitTarget(FileArea& target, const JournalMove& move, MoveStage& stage) {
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
}

void AreaSorter::noteChangedArea(long row) {
    for (const long& number : changedAreas)
        if (equalRecordNumbers(&number, &row)) return;
    changedAreas.append(row);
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
