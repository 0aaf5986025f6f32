// FileArea: the sort by file name, the listing written anew in the order of a sort table
// held in memory.
#include "sorter/filearea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "database/recordblocks.h"
#include "database/tablefiles.h"
#include "foundation/baseerror.h"
#include "sorter/areatools.h"
#include "sorter/fieldbytes.h"
#include "sorter/sorttable.h"

using areatools::closeAll;

namespace {

// A field's bytes as the sort table's field of that width takes them from the listing's:
// the stored text up to a NUL byte, cut or blank-padded to the width.
void storedText(const char* field, unsigned length, char* key, size_t width) {
    // A field of the key's width without a NUL byte (a file name, a date) is the key as it
    // stands.
    if (length == width && ((width == 12 && fieldbytes::lacksNul<12>(field)) || (width == 8 && fieldbytes::lacksNul<8>(field)))) {
        std::memcpy(key, field, width);
        return;
    }
    size_t n = 0;
    while (n < width && n < length && field[n] != '\0') {
        key[n] = field[n];
        ++n;
    }
    for (; n < width; ++n) key[n] = ' ';
}

}  // namespace

bool FileArea::sortBy(const char* fieldName, SortCompare compare) {
    givenUp = false;
    placed = false;
    copyKnown = false;
    // The purge comes first. It changes nothing in a copy without records marked deleted and
    // without entries of type 4: the scan that fills the sort table tells, and only a copy
    // with such records is purged and scanned again.
    SortTable sortTable;
    fillSortTable(sortTable);
    if (sortTable.purgeable) {
        purge();
        fillSortTable(sortTable);
    }
    sortTable.sort(fieldName, compare);
    // A copy whose records the fill kept is sorted where it stands and takes the listing's
    // place itself.
    if (sortTable.hasImages()) {
        const std::optional<bool> put = sortInPlace(sortTable);
        if (put) return *put;
    }

    // The sorted listing is written beside the old one and takes its name only when it is
    // complete on disk; until then the old listing stays in place.
    RWCString newPath = dbfDir + withExtension(dirFile, "NEW");
    Database sorted(newPath, getDatabaseEnvironment());
    try {
        writeSorted(sorted, sortTable);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched.
        (void)tablefiles::remove(newPath);
        throw;
    }
    sortTable.clear();
    // The sorted listing takes the listing's place with what the BBS wrote meanwhile; a
    // failed rename opens the retry box.
    bool put;
    try {
        put = replaceListing(sorted, sortedOrigins, false);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched (unless it was placed).
        sorted.closeQuietly();
        if (!placed) (void)tablefiles::remove(newPath);
        throw;
    }
    if (!put) {
        // Given up: the listing stays as it was, and the side files go (the working copy
        // while it is still locked). Whatever stays is removed by the next pass.
        sorted.closeQuietly();
        (void)tablefiles::remove(newPath);
        (void)removeCopy(dbfDir + copyFileName());
        table.close();
        return false;
    }
    sorted.close();

    // The working copy goes while it is still locked, so that a load waiting for the lock
    // finds no copy under that name to take over.
    std::unique_ptr<SystemError> copyFailure;
    if (!tablefiles::remove(dbfDir + copyFileName())) copyFailure = std::make_unique<SystemError>();
    table.close();
    if (copyFailure) throw SystemError(*copyFailure);
    return true;
}

void FileArea::fillSortTable(SortTable& sortTable) {
    sortTable.clear();
    if (!table.handle) table.field("ENTRYTYPE");  // a closed table: the accessor's error
    const FieldPlace type = fieldPlace(table, "ENTRYTYPE"), name = fieldPlace(table, "DOSNAME"),
                     date = fieldPlace(table, "DATE");
    // Every file entry, read in large blocks: an entry left out of the sort table would be
    // lost by the sort.
    RecordReader records(table, table.name);
    sortTable.reserve(static_cast<size_t>(records.count()));
    auto visit = [&](long recNo, const char* image) {
        const char digit = image[type.offset + 1];
        if (image[0] == '*' || digit == typeDigit(EntryType::Found)) sortTable.purgeable = true;
        if (digit != typeDigit(EntryType::File)) return;
        SortEntry entry;
        entry.entryType[0] = ' ';
        entry.entryType[1] = typeDigit(EntryType::File);
        storedText(image + name.offset, name.length, entry.dosName, sizeof entry.dosName);
        storedText(image + date.offset, date.length, entry.date, sizeof entry.date);
        entry.recNum = static_cast<std::uint32_t>(recNo);
        sortTable.add(entry);
    };
    // A copy of a few megabytes without memo fields is read at once and kept for its sort in
    // place.
    const size_t bytes = static_cast<size_t>(records.count()) * records.width();
    if (records.count() == 0 || bytes > SortTable::keptImageBytes || !table.memoFields().empty()) {
        records.each(1, records.count(), visit);
        return;
    }
    // The records that the copy had when its snapshot was taken are the snapshot's images
    // while this handle has written none of them over: those serve as they stand (the
    // snapshot does not change before the sort is done), and only the records appended since
    // are read.
    const char* held = snapshot.asStored();
    const bool asHeld = held && snapshotOpening != 0 && table.opening() == snapshotOpening &&
                        table.rewrittenFrom() > snapshot.count() && snapshot.width == records.width();
    const long heldCount = asHeld ? std::min(snapshot.count(), records.count()) : 0;
    sortTable.keepImages(records.width(), records.count(), asHeld ? held : nullptr, heldCount);
    records.read(heldCount + 1, records.count(), sortTable.ownImages());
    for (long r = 1; r <= records.count(); ++r) visit(r, sortTable.image(r));
}

void FileArea::writeSorted(Database& listing, const SortTable& sortTable) {
    // The new listing gets the working copy's header and field list exactly (its dialect,
    // version byte and widths), so that every record image fits it byte for byte; a layout
    // that the engine cannot write raises before anything is written.
    // It is written under the extension "NEW" and takes the listing's name only when complete:
    // its errors name the listing, the table the sysop knows, never that temporary name.
    const RWCString shownName = dbfDir + withExtension(dirFile, "DBF");
    DatabaseEnvironment& environment = *listing.environment;
    const bool report = environment.setCreateReports(false);
    try {
        listing.createLike(table);
    } catch (const Error& e) {
        (void)environment.setCreateReports(report);
        // The engine's own report of a create it refused (a layout it cannot write has none),
        // under the listing's name.
        if (report && environment.createRefused()) environment.reportCreateFailure(shownName.data());
        std::string text = e.message;
        const std::string temporary = listing.name.data();
        if (text.compare(0, temporary.size(), temporary) == 0) text = shownName.data() + text.substr(temporary.size());
        throw Error(text.c_str());
    }
    (void)environment.setCreateReports(report);
    try {
        // The records are copied in runs of consecutive records.
        RecordAppender sortedRecords(table, listing, table.name, shownName);
        eachSortedRun(sortTable, RecordReader(table, table.name).count(),
                      [&](long first, long last) { sortedRecords.copy(first, last); });
    } catch (...) {
        closeAll({&listing});
        throw;
    }
}

void FileArea::eachSortedRun(const SortTable& sortTable, long records,
                             const std::function<void(long, long)>& copyRun) {
    sortedOrigins.clear();
    sortedOrigins.reserve(static_cast<size_t>(records));
    auto run = [&](long first, long last) {
        copyRun(first, last);
        // Each record's origin, 0 for the records beyond the origins known (appended).
        const size_t from = static_cast<size_t>(first - 1), to = static_cast<size_t>(last);
        const size_t knownEnd = std::max(from, std::min(to, origins.size()));
        if (knownEnd > from)
            sortedOrigins.insert(sortedOrigins.end(), origins.begin() + static_cast<std::ptrdiff_t>(from),
                                 origins.begin() + static_cast<std::ptrdiff_t>(knownEnd));
        sortedOrigins.insert(sortedOrigins.end(), to - knownEnd, 0);
    };

    // The header block: every record above the first file entry, header lines and records of
    // types this program does not know (a listing whose type digits stand left-aligned has
    // nothing else), less the continuation lines that have no entry.
    const long headerEnd = sortTable.empty() ? records : sortTable.firstEntryRecord() - 1;
    const unsigned typeAt = fieldPlace(table, "ENTRYTYPE").offset + 1;
    long first = 0;  // the first record of the run of header records being collected
    auto header = [&](long recNo, const char* image) {
        const bool kept = image[typeAt] != typeDigit(EntryType::Continuation);
        if (kept && !first) first = recNo;
        if (!kept && first) {
            run(first, recNo - 1);
            first = 0;
        }
    };
    if (sortTable.hasImages()) {
        for (long r = 1; r <= headerEnd; ++r) header(r, sortTable.image(r));
    } else {
        RecordReader(table, table.name).each(1, headerEnd, header);
    }
    if (first) run(first, headerEnd);

    // The entries in sorted order, each with the records that follow it up to the next file
    // entry of the working copy (its continuation lines, and any other record there).
    // Entries that follow each other in the working copy as well are one run.
    for (size_t i = 0; i < sortTable.size();) {
        const long from = sortTable.at(i).recNum;
        long last;
        for (;;) {
            const long next = sortTable.nextEntryRecord(i);
            last = next ? next - 1 : records;
            ++i;
            if (i == sortTable.size() || static_cast<long>(sortTable.at(i).recNum) != last + 1) break;
        }
        run(from, last);
    }
}

std::optional<bool> FileArea::sortInPlace(SortTable& sortTable) {
    const RWCString shownName = dbfDir + withExtension(dirFile, "DBF");
    {
        const size_t width = static_cast<size_t>(table.recordWidth());
        runtime::ByteBuffer sorted;
        sorted.reserve(static_cast<size_t>(sortTable.imageRecords()) * width);
        // The records that the sorted order leaves where they stand (a listing sorted before,
        // up to the first new or dropped entry) are not written again.
        long lead = 0;
        bool leading = true;
        eachSortedRun(sortTable, sortTable.imageRecords(), [&](long first, long last) {
            if (leading && first == lead + 1) {
                lead = last;
                return;
            }
            leading = false;
            sortTable.appendImages(first, last, sorted);
        });
        // A layout that the engine does not write is left to the sorted listing's create,
        // which refuses it.
        if (!rewriteRecords(table, sorted.data(), lead + static_cast<long>(sorted.size() / width), lead, shownName))
            return std::nullopt;
        sortTable.clear();
    }
    // The sorted copy takes the listing's place with what the BBS wrote meanwhile; a failed
    // rename opens the retry box.
    bool put;
    try {
        put = replaceListing(table, sortedOrigins, false);
    } catch (...) {
        // In place already (a step after its rename failed), the copy is the listing now:
        // nothing of it may be removed as a working copy.
        if (placed) {
            table.closeQuietly();
            table.name = RWCString();
        }
        throw;
    }
    if (!put) {
        // Given up: the listing stays as it was, and the working copy goes while it is still
        // locked. Should it stay, the next pass removes it.
        (void)removeCopy(dbfDir + copyFileName());
        table.close();
        return false;
    }
    table.close();
    return true;
}
