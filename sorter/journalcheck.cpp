// The journal checked against the library's tables before the repair acts on any of it: the
// repair moves, copies and deletes files and creates directories and rows by the paths that
// the journal holds, so every path must be the one that the tables give for its record.
#include "sorter/areasorter.h"

#include <map>
#include <string>

#include "foundation/baseerror.h"
#include "host/rwkit/ascii.h"

namespace {

bool sameText(const RWCString& a, const RWCString& b) { return a.compareTo(b, RWCString::ignoreCase) == 0; }

// A listing table's name as the pass composes paths from it: "XXXXXXXX.DBF".
bool isListingName(const RWCString& name) {
    return name.length() == 12 && name[8] == '.' && FileArea::isPlainFileName(name) &&
           sameText(RWCString(name.data() + 9), "DBF");
}

}  // namespace

void AreaSorter::checkJournal() {
    auto refuse = [&](const RWCString& what) {
        throw BaseError("The journal " + journal.path() + " is damaged (" + what + "); it is left as it is.");
    };
    RWCString defaultListing = defaultArea.listingFileName();

    // The directory (with its closing "\") of each listing that a record names: a new area's
    // as the journal records it, once checked, else that of the area's tag-table row.
    std::map<std::string, RWCString> directories;
    for (const JournalArea& area : journal.areas) {
        RWCString which = "the new area " + area.tag;
        if (!isSafeTag(area.tag)) refuse(which + " has a tag that cannot name a directory");
        if (area.number < 1 || area.number > 999999 || area.table != tableName(area.number))
            refuse(which + " has a table number or name that do not match");
        if (!sameText(area.directory, newAreaDirectory(area.tag)))
            refuse(which + " has a directory that is not beside the DEFAULT directory");
        if (!sameText(area.diskName, defaultArea.diskName) || !sameText(area.defaultListing, defaultListing))
            refuse(which + " is not of the DEFAULT area's disk and listing");
        directories[toUpper(area.table).data()] = area.directory + "\\";
    }
    auto directoryOf = [&](const RWCString& listing) -> RWCString {
        std::string key(toUpper(listing).data());
        auto known = directories.find(key);
        if (known != directories.end()) return known->second;
        if (findAreaRow(listing) == 0) refuse("the listing " + listing + " is in no row of the tag table");
        FileArea area;
        try {
            area.readRow(tnames);
        } catch (BaseError& error) {
            refuse("the area of the listing " + listing + " cannot be used: " + error.message);
        }
        return directories[key] = area.dirPath;
    };

    for (const JournalCommit& commit : journal.commits) {
        if (!isListingName(commit.area)) refuse("a commit names no listing table");
        if (sameText(commit.area, defaultListing)) refuse("a commit names the DEFAULT listing");
        RWCString directory = directoryOf(commit.area);
        for (const JournalMove& move : commit.moves) {
            if (!FileArea::isPlainFileName(move.name)) refuse("a move names no plain file name");
            RWCString which = "the move of " + move.name;
            if (!sameText(move.source, defaultArea.dirPath + move.name))
                refuse(which + " has a source that is not its file in the DEFAULT directory");
            if (!sameText(move.destination, directory + move.name))
                refuse(which + " has a destination that is not its file in the directory of " + commit.area);
        }
    }
    for (const RWCString& sort : journal.sorts)
        if (!isListingName(sort)) refuse("a sort names no listing table");
}
