// A new area for a tag that only a filebone list names: its table number, listing table,
// directory, area-list row and tag-table row.
#include "sorter/areasorter.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "app/mainapp.h"
#include "database/datfield.h"
#include "database/numberfield.h"
#include "foundation/baseerror.h"
#include "foundation/numtext.h"
#include "os2.h"
#include "host/runtime/runtime.h"
#include "sorter/bbstable.h"

namespace {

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
    // The table is made under a name of the program's own, which the sysop never sees: a
    // create that fails is reported under the table's own name.
    DatabaseEnvironment* code = getDatabaseEnvironment();
    const bool report = code->setCreateReports(false);
    try {
        created.create();
    } catch (Error&) {
        (void)code->setCreateReports(report);
        if (report && !code->errorReported()) code->reportCreateFailure((bucket + name).data());
        throw Error(((bucket + name) + " cannot be created.").data());
    }
    (void)code->setCreateReports(report);
    bool synced = created.sync();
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
            if (!settings.sync()) throw Error((settings.name + " cannot be closed.").data());
        }
    } catch (...) {
        settings.closeQuietly();
        throw;
    }
    settings.close();
}

}  // namespace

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

bool AreaSorter::newAreaPossible(const RWCString& tag, const RWCString& name) {
    if (!newAreaFits(tag)) {
        reportRefusal("The tag or the new area's directory is too long for the tag table; " + name +
                      " stays in DEFAULT.");
        return false;
    }
    // A DEFAULT directory named like the tag: the new area would be the DEFAULT directory
    // itself and could never receive a file.
    if (runtime::sameDirectory(newAreaDirectory(tag), defaultArea.dirPath)) {
        reportRefusal("The new area's directory would be the DEFAULT directory; " + name + " stays in DEFAULT.");
        return false;
    }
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
        reportRefusal("Cannot create the directory " + directory + " (" + obstacle + "); " + name +
                      " stays in DEFAULT.");
        return false;
    }
    // The new rows could not be put in place: nothing of the area is made. The area list is
    // only looked at when it is there (its open gives the error otherwise).
    RWCString areaList = Database((defaultArea.areasDir + defaultArea.ticArea).data(), getDatabaseEnvironment()).name;
    for (const RWCString& table : {tnames.name, areaList}) {
        if (!runtime::exists(table)) continue;
        try {
            bbstable::checkReplaceable(table, "no area can be added to it");
        } catch (BaseError& error) {
            std::cout << "ERROR: " << error.message << "; " << name << " stays in DEFAULT." << std::endl;
            return false;
        }
    }
    // The engine's create replaces an existing file: when HIGHDIR lags behind the tables in
    // use, the next number may name a listing table (or the working copy that is all that is
    // left of one) that another area still needs.
    RWCString taken = takenTablePath();
    if (!taken.isNull()) {
        reportRefusal("The new area's listing table " + taken +
                      " already exists (HIGHDIR in CTL\\_GSET lags behind the tables in use); " + name +
                      " stays in DEFAULT.");
        return false;
    }
    return true;
}

void AreaSorter::createArea(const RWCString& tag, const RWCString& description) {
    JournalArea area;
    area.tag = tag;
    area.description = description;
    area.number = nextTableNumber();
    area.table = tableName(area.number);
    area.directory = newAreaDirectory(tag);
    area.diskName = defaultArea.diskName;
    area.defaultListing = defaultArea.listingFileName();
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
    // the sort) would leave it with rows lost or twice over if the program stopped halfway:
    // the list is changed as a whole (sorter/bbstable.h).
    RWCString listPath = Database((defaultArea.areasDir + defaultArea.ticArea).data(), getDatabaseEnvironment()).name;
    {
        Database original(listPath, getDatabaseEnvironment());
        original.open();
        bool present = !FileArea::findLive(original, "DIRFILE", area.table, RWCString::ignoreCase);
        original.close();
        if (present) return;
    }
    bbstable::update(listPath, [&](Database& areas) {
        // The DEFAULT area's live row; a copy of one marked deleted would be born deleted.
        if (!FileArea::findLive(areas, "DIRFILE", area.defaultListing, RWCString::ignoreCase)) {
            // Copy the DEFAULT area's row, so that the BBS's further fields come along.
            unsigned width = areas.recordWidth();
            std::string image(areas.record(), width);
            areas.appendBlank();
            std::memcpy(areas.record(), image.data(), width);
            areas.markChanged();
        } else {
            areas.appendBlank();
        }
        RWCString stored = withoutDrive(area.directory + "\\");
        areas.field("DISKNAME").setText(area.diskName);
        areas.field("DIRPATH").setText(stored);
        areas.field("DIRDESC").setText(area.description);
        areas.field("DIRFILE").setText(area.table);
        areas.sort("DIRDESC", nullptr);
    });
}

void AreaSorter::addTagRow(const JournalArea& area) {
    if (findAreaRow(area.table) != 0) return;
    // As the area list. The pass's own handle on the tag table is let go meanwhile (nobody
    // else may have the table open while it is replaced, this process included), and then
    // opened on the new table.
    long row = tnames.recordNumber();
    RWCString tablePath = tnames.name;
    tnames.close();
    std::exception_ptr failure;
    try {
        bbstable::update(tablePath, [&](Database& copy) {
            // The row is built in the record buffer and appended complete.
            copy.appendStart();
            copy.blank();
            RWCString stored = withoutDrive(area.directory + "\\");
            copy.field("TICKAREA").setText(area.tag);
            copy.field("DISKNAME").setText(area.diskName);
            copy.field("DIRPATH").setText(stored);
            copy.field("DIRFILE").setText(area.table);
            copy.append();  // a failure is the table's, as every failed step of the change
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // Without its tag table the pass cannot go on: that error comes first.
    tnames.open();
    tnames.go(row);
    if (failure) std::rethrow_exception(failure);
}

long AreaSorter::findAreaRow(const RWCString& dirFile) {
    tnames.top();
    if (FileArea::findLive(tnames, "DIRFILE", dirFile, RWCString::ignoreCase)) return 0;
    return tnames.recordNumber();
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

long AreaSorter::nextTableNumber() {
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
    return takenPathOf(tableName(nextTableNumber()));
}

void AreaSorter::createAreaTable(RWCString& name) {
    // Takes the next table number and makes its empty listing table, never replacing one.
    JournalArea area;
    area.number = nextTableNumber();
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
