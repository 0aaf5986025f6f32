#include "sorter/areasorter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/mainapp.h"
#include "database/datfield.h"
#include "database/numberfield.h"
#include "foundation/baseerror.h"
#include "foundation/numtext.h"
#include "host/os2/os2.h"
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

// A field's text with blanks stripped at both ends.
RWCString textOf(Database& table, const char* fieldName) {
    RWCString text;
    table.field(fieldName).getText(text, 3);
    return text;
}

// A field's stored text, its full width with its blanks.
RWCString storedTextOf(Database& table, const char* fieldName) {
    return RWCString(table.field(fieldName).rawText());
}

// Copies the source's current record image (deletion flag included) over the target's
// current record, as many bytes as the target's record width, and marks it changed.
void copyRecordImage(DATA4* from, DATA4* to) {
    unsigned width = d4recWidth(to);
    unsigned available = d4recWidth(from);
    std::memcpy(d4record(to), d4record(from), std::min(width, available));
    d4changed(to, 1);
}

bool isOpen(Database& table) { return table.handle != nullptr; }

// Database::find from the current row on, passing over rows marked deleted: the BBS has
// removed them. True when no live row matches.
bool findLive(Database& table, const char* fieldName, const RWCString& value, RWCString::caseCompare compare) {
    bool missing = table.find(fieldName, value, compare);
    while (!missing && d4deleted(table.handle)) {
        d4skip(table.handle, 1);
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

// A DOS directory path in one spelling for comparisons: the drive letter in front (the
// current drive when it names none), upper case, "/" as "\", "." and ".." components
// resolved, no empty components, ending in "\".
RWCString canonicalDirectory(const RWCString& path) {
    RWCString text = toUpper(path);
    char drive;
    size_t start = 0;
    if (text.length() >= 2 && text[1] == ':') {
        drive = text[0];
        start = 2;
    } else {
        ULONG disk = 0;
        DosQueryCurrentDisk(&disk, nullptr);
        drive = static_cast<char>('A' + disk - 1);
    }
    bool absolute = start < text.length() && (text[start] == '\\' || text[start] == '/');
    RWCString result(drive);
    result += ':';
    if (!absolute) {
        // A relative path starts at the drive's current directory.
        char current[CCHMAXPATH + 1] = {0};
        ULONG length = CCHMAXPATH;
        DosQueryCurrentDir(static_cast<ULONG>(drive - 'A' + 1), current, &length);
        RWCString base(current);
        base.toUpper();
        text = base + "\\" + RWCString(text.data() + start);
        start = 0;
    }
    // Walk the components.
    RWTValDlist<RWCString> parts;
    RWCString part;
    for (size_t i = start; i <= text.length(); ++i) {
        char c = i < text.length() ? text[i] : '\\';
        if (c == '\\' || c == '/') {
            if (part == "..") {
                if (!parts.isEmpty()) parts.removeLast();
            } else if (!part.isNull() && part != ".") {
                parts.append(part);
            }
            part = "";
        } else {
            part += c;
        }
    }
    result += '\\';
    for (const RWCString& p : parts) result += p + "\\";
    return result;
}

// True when two DOS directories are one: the same in one spelling, or the same directory
// on disk reached another way (a second drive letter on it, a linked directory).
bool sameDirectory(const RWCString& a, const RWCString& b) {
    return canonicalDirectory(a) == canonicalDirectory(b) || runtime::sameFile(a, b);
}

}  // namespace

bool equalRecordNumbers(const long* a, const long* b) { return *a == *b; }

// ---------------------------------------------------------------------------------------

AreaSorter::AreaSorter()
    : tnames(getDatabaseEnvironment()), defaultRow(0) {
    tnames.setName(application.setupPath + "CTL\\_TNAMES");
    try {
        tnames.open();
        if (findLive(tnames, "TICKAREA", RWCString("DEFAULT"), RWCString::ignoreCase))
            throw BaseError("Cannot sort TICs, no \"DEFAULT\" TIC area.");
        defaultRow = d4recNo(tnames.handle);
        defaultArea.load(tnames);
    } catch (...) {
        // The destructor does not run for a failed construction: leave nothing open.
        releaseArea(defaultArea);
        try {
            tnames.close();
        } catch (...) {
        }
        throw;
    }
}

AreaSorter::~AreaSorter() {
    // After a completed pass the DEFAULT commit has closed its working copy; after a pass
    // that ended by an exception it is still open and locked, and a later pass of this run
    // would have to work around it. The DEFAULT listing table itself was never touched.
    releaseArea(defaultArea);
    try {
        tnames.close();
    } catch (...) {
    }
    changedAreas.clear();
}

void AreaSorter::releaseArea(FileArea& area) noexcept {
    if (!isOpen(area.table)) return;
    try {
        area.discard();
    } catch (...) {
        // The close failed (the engine had already reported an error); the handle is gone
        // either way, only the working copy may stay on disk, where the next load replaces it.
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
    for (d4top(data); !d4eof(data); d4skip(data, 1)) {
        if (FileArea::entryType(defaultArea.table) != typeDigit(EntryType::File)) continue;
        long record = d4recNo(data);
        sortEntry();
        d4go(data, record);
    }

    defaultArea.commit();
    sortChangedAreas();
}

void AreaSorter::sortEntry() {
    RWCString tag = textOf(defaultArea.table, "DESCRIPTIO");
    if (extractAreaTag(tag)) {
        std::cout << "  SKIPPING: " << storedTextOf(defaultArea.table, "DOSNAME") << std::endl;
        return;
    }
    std::cout << storedTextOf(defaultArea.table, "DOSNAME") << " - " << tag << std::endl;
    RWCString name = textOf(defaultArea.table, "DOSNAME");

    // The tag comes from the network and may name a new directory.
    if (!isSafeTag(tag)) {
        std::cout << "ERROR: The area tag cannot name a directory (it is empty, \".\" or "
                     "\"..\", or holds \"\\\", \"/\", \":\", \"*\", \"?\", \"\"\", \"<\", \">\", \"|\" "
                     "or a control character); "
                  << name << " stays in DEFAULT." << std::endl;
        return;
    }

    d4top(tnames.handle);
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
    if (!newAreaFits(tag)) {
        std::cout << "ERROR: The tag or the new area's directory is too long for the tag table; "
                  << name << " stays in DEFAULT." << std::endl;
        return;
    }
    // A DEFAULT directory named like the tag: the new area would be the DEFAULT directory
    // itself and could never receive a file.
    if (sameDirectory(newAreaDirectory(tag), defaultArea.dirPath)) {
        std::cout << "ERROR: The new area's directory would be the DEFAULT directory; " << name
                  << " stays in DEFAULT." << std::endl;
        return;
    }
    // The engine's create replaces an existing file: when HIGHDIR lags behind the tables in
    // use, the next number may name a listing table (or the working copy that is all that is
    // left of one) that another area still needs.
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
    MoveState state;
    DATA4* from = defaultArea.table.handle;
    state.defaultRecord = d4recNo(from);
    state.wasDeleted = d4deleted(from) != 0;
    try {
        moveInto(target, state);
    } catch (BaseError& error) {
        // After its commit the target lists the file: taking the file back now would leave
        // that listing describing a file that is not there.
        if (committedAnyway(target, state)) {
            releaseArea(target);
            finishMove(state);
        } else {
            undoMove(target, state);
        }
        std::cout << "ERROR: " << error.message << std::endl;
    } catch (...) {
        if (committedAnyway(target, state)) {
            releaseArea(target);
            finishMove(state);
        } else {
            undoMove(target, state);
        }
        throw;
    }
}

bool AreaSorter::committedAnyway(FileArea& target, const MoveState& state) noexcept {
    try {
        return state.committing && target.commitPlaced();
    } catch (...) {
        return false;
    }
}

void AreaSorter::moveInto(FileArea& target, MoveState& state) {
    DATA4* from = defaultArea.table.handle;

    // A row that names the DEFAULT listing table is the DEFAULT area itself, whose working
    // copy this pass holds open: loading it as a target would copy over that working copy.
    RWCString defaultListing = FileArea::withExtension(defaultArea.dirFile, "DBF");
    if (d4recNo(tnames.handle) == defaultRow ||
        textOf(tnames, "DIRFILE").compareTo(defaultListing, RWCString::ignoreCase) == 0)
        throw BaseError("The tag names the DEFAULT area itself; the file stays in DEFAULT.");

    target.load(tnames);
    RWCString name = textOf(defaultArea.table, "DOSNAME");
    std::cout << "  Moving: " << name << " to " << target.dirPath << std::endl;

    if (!FileArea::isPlainFileName(name))
        throw BaseError("The listed file name is not a plain file name; the file stays in DEFAULT.");
    if (sameDirectory(target.dirPath, defaultArea.dirPath))
        throw BaseError("The target area's directory is the DEFAULT directory; the file stays in DEFAULT.");

    state.source = defaultArea.dirPath + name;
    state.destination = target.dirPath + name;
    DATA4* to = target.table.handle;

    // A move that ended without its commit (the program was stopped) has left the file in
    // the target directory, listed there by no entry, and the entry in DEFAULT: only the
    // listing is left to do.
    bool arrived = false;
    if (!runtime::exists(state.source) && runtime::exists(state.destination)) {
        d4top(to);
        arrived = findLive(target.table, "DOSNAME", name, RWCString::ignoreCase);
    }

    // A file of that name in the target is replaced by the new one. It is kept under a side
    // name until the move is complete, so that a failed move can put everything back. A file
    // that already has the side name is not ours: another name is taken.
    if (!arrived && runtime::exists(state.destination)) {
        RWCString aside = state.destination + "~";
        for (int tries = 1; runtime::exists(aside) && tries < 16; ++tries) aside += "~";
        if (runtime::exists(aside) || DosMove(state.destination, aside) != NO_ERROR)
            throw BaseError((RWCString("Cannot copy to file: ") + state.destination).data());
        state.setAside = aside;
    }
    if (!arrived) {
        if (DosMove(state.source, state.destination) != NO_ERROR) {
            if (DosCopy(state.source, state.destination, DCPY_EXISTING) != NO_ERROR)
                throw BaseError((RWCString("Cannot copy to file: ") + state.destination).data());
        }
        state.fileMoved = true;
        if (runtime::exists(state.source)) DosDelete(state.source);
    }

    // Overwrite the live entry of the same name (case counts), else append. An entry of the
    // name that the BBS marked deleted stays as it is and goes with the commit's purge.
    d4top(to);
    bool overwrite = !findLive(target.table, "DOSNAME", name, RWCString::exact);
    if (overwrite) std::cout << "  " << name << " already exists - overwriting description." << std::endl;

    d4delete(from);
    state.marked = true;

    for (;;) {
        if (!overwrite) d4appendBlank(to);
        copyRecordImage(from, to);
        d4recall(to);
        d4skip(from, 1);
        if (d4eof(from) || FileArea::entryType(defaultArea.table) != typeDigit(EntryType::Continuation)) break;
        if (overwrite) {
            d4skip(to, 1);
            if (d4eof(to) || FileArea::entryType(target.table) != typeDigit(EntryType::Continuation)) target.table.insertBlank();
        }
    }
    if (overwrite) {
        d4skip(to, 1);
        while (!d4eof(to) && FileArea::entryType(target.table) == typeDigit(EntryType::Continuation)) {
            d4delete(to);
            d4skip(to, 1);
        }
    }

    state.committing = true;
    target.commit();
    state.committing = false;
    // A commit that the operator gave up in its retry box leaves the working copy on disk and
    // the listing table as it was: the file is then listed nowhere, so the move has failed.
    // The discard deletes that copy only while it is still this area's own.
    if (target.commitGivenUp()) {
        target.discard();
        throw BaseError((RWCString("Cannot update the listing of ") + target.dbfDir +
                         FileArea::withExtension(target.dirFile, "DBF")).data());
    }
    finishMove(state);
}

void AreaSorter::finishMove(MoveState& state) {
    state.fileMoved = false;
    if (!state.setAside.isNull()) {
        DosDelete(state.setAside);
        state.setAside = "";
    }

    long row = d4recNo(tnames.handle);
    bool listed = false;
    for (const long& number : changedAreas)
        if (equalRecordNumbers(&number, &row)) listed = true;
    if (!listed) changedAreas.append(row);
}

void AreaSorter::undoMove(FileArea& target, MoveState& state) noexcept {
    releaseArea(target);
    try {
        if (state.fileMoved) {
            if (DosMove(state.destination, state.source) != NO_ERROR &&
                DosCopy(state.destination, state.source, DCPY_EXISTING) == NO_ERROR)
                DosDelete(state.destination);
        }
        if (!state.setAside.isNull()) DosMove(state.setAside, state.destination);
        if (state.marked && !state.wasDeleted) {
            DATA4* from = defaultArea.table.handle;
            d4go(from, state.defaultRecord);
            d4recall(from);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------

void AreaSorter::sortChangedAreas() {
    FileArea area;
    for (const long& row : changedAreas) {
        d4go(tnames.handle, row);
        try {
            area.load(tnames);
            std::cout << "Sorting: " << area.dbfDir << area.dirFile << std::endl;
            area.sortBy("DOSNAME", nullptr);
        } catch (...) {
            releaseArea(area);
            throw;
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
    std::cout << "*NEW AREA*  " << tag << std::endl;

    RWCString tableName;
    createAreaTable(tableName);

    // The BBS reads its area list at any time, and rewriting it in place (the new row, then
    // the sort) would leave it with rows lost or twice over if the program stopped halfway.
    // The new list is made in a copy beside it and takes its name in one rename once it is
    // complete on disk; until then the old list stays as it was.
    Database original((defaultArea.areasDir + defaultArea.ticArea).data(), getDatabaseEnvironment());
    RWCString listPath = original.name;
    RWCString copyPath = sideName(listPath, "NEW");
    if (DosCopy(listPath, copyPath, DCPY_EXISTING) != NO_ERROR) {
        // A missing or unreadable list gets the open's own error.
        original.open();
        original.close();
        throw Error((copyPath + " cannot be created.").data());
    }
    Database areas(copyPath.data(), getDatabaseEnvironment());
    try {
        areas.open();
        RWCString key = FileArea::withExtension(defaultArea.dirFile, "DBF");
        DATA4* list = areas.handle;
        // The DEFAULT area's live row; a copy of one marked deleted would be born deleted.
        if (!findLive(areas, "DIRFILE", key, RWCString::ignoreCase)) {
            // Copy the DEFAULT area's row, so that the BBS's further fields come along.
            unsigned width = d4recWidth(list);
            std::string image(d4record(list), width);
            d4appendBlank(list);
            std::memcpy(d4record(list), image.data(), width);
            d4changed(list, 1);
        } else {
            d4appendBlank(list);
        }

        RWCString directory = newAreaDirectory(tag);
        std::cout << "  Creating: " << directory << std::endl;
        DosCreateDir(directory, nullptr);
        directory += "\\";
        RWCString stored = withoutDrive(directory);

        areas.field("DISKNAME").setText(defaultArea.diskName);
        areas.field("DIRPATH").setText(stored);
        areas.field("DIRDESC").setText(description);
        areas.field("DIRFILE").setText(tableName);

        d4appendBlank(tnames.handle);
        tnames.field("TICKAREA").setText(tag);
        tnames.field("DISKNAME").setText(defaultArea.diskName);
        tnames.field("DIRPATH").setText(stored);
        tnames.field("DIRFILE").setText(tableName);

        areas.sort("DIRDESC", nullptr);
        // After an error that the engine reported (a failed write, a sort that could not
        // start) the copy is not the list to keep.
        if (d4sync(areas.handle) < 0 || getDatabaseEnvironment()->errorCode < 0)
            throw Error((copyPath + " cannot be closed.").data());
        areas.close();
        // One rename puts the new list in place and flushes the directory.
        if (runtime::rename(copyPath, listPath) != 0) throw SystemError();
    } catch (...) {
        try {
            areas.close();
        } catch (...) {
        }
        if (runtime::exists(copyPath)) DosDelete(copyPath);
        throw;
    }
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
        try {
            settings.close();
        } catch (...) {
        }
        throw;
    }
    return takenPathOf(tableName(number));
}

void AreaSorter::createAreaTable(RWCString& name) {
    Database settings((application.setupPath + "CTL\\_GSET").data(), getDatabaseEnvironment());
    try {
        settings.open();
        long number = nextTableNumber(settings);
        name = tableName(number);
        // Never replace a table in use; HIGHDIR stays as it was.
        RWCString taken = takenPathOf(name);
        if (!taken.isNull())
            throw BaseError((RWCString("The new area's listing table ") + taken +
                             " already exists (HIGHDIR in CTL\\_GSET lags behind the tables in use).")
                                .data());
        writeNumber(settings.field("HIGHDIR"), number);
        settings.close();
    } catch (...) {
        try {
            settings.close();
        } catch (...) {
        }
        throw;
    }

    RWCString bucket = bucketOf(name);
    std::cout << "  Creating: " << bucket << name << std::endl;

    Database listing((bucket + name).data(), getDatabaseEnvironment());
    for (const ListingField& f : listingFields) listing.addField(f.name, f.type, f.width, f.decimals);
    listing.create();
    listing.close();
}
