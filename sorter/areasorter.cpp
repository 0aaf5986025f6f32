// The pass itself: its start (lock, tag table, repair, DEFAULT area), the walk over the
// DEFAULT entries, the DEFAULT commit and the sorts of the areas that received files.
#include "sorter/areasorter.h"

#include <cassert>
#include <cstring>
#include <iostream>

#include "app/mainapp.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"

namespace {

const char marker[] = "Undefined Tick Area: ";
const size_t markerLength = sizeof marker - 1;  // 21, the last a blank
const size_t markerColumn = 45;

}  // namespace

bool equalRecordNumbers(const long* a, const long* b) { return *a == *b; }

PassIncomplete::PassIncomplete()
    : BaseError("The sort pass ended with errors; see the ERROR lines.") {}

AreaSorter::AreaSorter()
    : tnames(getDatabaseEnvironment()), journal(application.setupPath), defaultRow(0) {
    tnames.setName(application.setupPath + "CTL\\_TNAMES");
    try {
        lockLibrary();
        tnames.open();
        if (FileArea::findLive(tnames, "TICKAREA", RWCString("DEFAULT"), RWCString::ignoreCase))
            throw BaseError("Cannot sort TICs, no \"DEFAULT\" TIC area.");
        defaultRow = tnames.recordNumber();
        // The DEFAULT row's paths are read before anything changes: a row that names no
        // usable directory (or disk) ends the pass here with its error.
        defaultArea.readRow(tnames);
        try {
            repair();
        } catch (PassIncomplete&) {
            throw;
        } catch (BaseError& error) {
            // The library stays as the stopped pass and the repair left it, its journal with
            // it: this pass changes nothing more.
            reportFailure(error.message);
            throw PassIncomplete();
        }
        tnames.go(defaultRow);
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
    if (!area.isLoaded()) return;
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
    if (!code->errorReported()) return false;
    code->forgetError();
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

void AreaSorter::reportRefusal(const RWCString& text) { std::cout << "ERROR: " << text << std::endl; }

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

void AreaSorter::enterPhase(PassPhase next) {
    // The phases follow each other in their order, each once; some may be passed over.
    assert(next > phase);
    phase = next;
}

void AreaSorter::run() {
    enterPhase(PassPhase::Walk);
    std::cout << std::endl;
    defaultArea.autoClean();

    // Every file entry, deleted ones included; a move leaves the table on a later record.
    Database& entries = defaultArea.table;
    for (entries.top(); !entries.eof(); entries.skip()) {
        if (FileArea::entryType(entries) != typeDigit(EntryType::File)) continue;
        long record = entries.recordNumber();
        sortEntry();
        entries.go(record);
    }

    for (auto& area : plan.areas) area->endWalk();
    std::unordered_set<std::string>().swap(plan.files);  // only the walk's checks ask it

    enterPhase(PassPhase::Purge);
    // The DEFAULT area's own purge (the files of entries that the BBS deleted) comes right
    // after the walk, as its commit once did. The entries of planned moves are left to the
    // DEFAULT commit after the rewrites: those whose files have left go then, and a deleted
    // one whose move failed is purged then, its file with it.
    try {
        // The DEFAULT commit packs the copy in any case.
        (void)defaultArea.purgeEntries([this](long record) { return !plan.takes(record); });
    } catch (BaseError& error) {
        // Nothing has moved: every file stays in DEFAULT, listed there.
        releaseArea(defaultArea);
        reportFailure(error.message);
        throw PassIncomplete();
    }
    sortChangedAreas();
    commitDefault();
    if (failed) throw PassIncomplete();
}

void AreaSorter::sortEntry() {
    RWCString tag = FileArea::textOf(defaultArea.table, "DESCRIPTIO");
    if (extractAreaTag(tag)) {
        std::cout << "  SKIPPING: " << RWCString(defaultArea.table.field("DOSNAME").rawText()) << std::endl;
        return;
    }
    std::cout << RWCString(defaultArea.table.field("DOSNAME").rawText()) << " - " << tag << std::endl;
    RWCString name = FileArea::textOf(defaultArea.table, "DOSNAME");

    // The tag comes from the network and may name a new directory.
    if (!isSafeTag(tag)) {
        reportRefusal("The area tag cannot name a directory (it is empty, \".\" or "
                      "\"..\", or holds \"\\\", \"/\", \":\", \"*\", \"?\", \"\"\", \"<\", \">\", \"|\" "
                      "or a control character); " +
                      name + " stays in DEFAULT.");
        return;
    }

    if (!tagRows.find(tag)) {
        moveFile();
        return;
    }
    RWCString description;
    bool listed = false;
    try {
        listed = findFileboneArea(tag, description);
    } catch (BaseError& error) {
        // A list that is there but cannot be read: the entry waits for the next pass.
        reportFailure(RWCString(error.message) + "; " + name + " stays in DEFAULT.");
        return;
    }
    if (!listed) return;
    // The new area is announced before anything of it is looked at, the BBS settings table
    // among them, so that every failure below is seen to be about it.
    std::cout << "*NEW AREA*  " << tag << std::endl;
    if (!newAreaPossible(tag, name)) return;
    createArea(tag, description);
    moveFile();
}

