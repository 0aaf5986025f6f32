// FileArea: auto-cleaning, the working copy reconciled with the area's directory.
#include "sorter/filearea.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>

#include "database/datfield.h"
#include "database/numberfield.h"
#include "foundation/filelist.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"
#include "host/rwkit/rwtime.h"
#include "sorter/areatools.h"
#include "sorter/filekey.h"

using areatools::kilobytes;
using areatools::writeLine;

namespace {

// True when a number field already holds what the engine stores for a value too wide for it
// (the field filled with "*"): a size that the listing cannot hold is corrected once, not
// by every pass.
bool holdsTooWide(DataField& field, long value) {
    if (field.type() == 'L' || RWCString(std::to_string(value)).length() <= field.length()) return false;
    RWCString stored(field.rawText());
    for (size_t i = 0; i < stored.length(); ++i)
        if (stored[i] != '*') return false;
    return !stored.isNull();
}

}  // namespace

void FileArea::autoClean() {
    std::cout << "AUTO-CLEANING: " << RWTime() << std::endl;
    writeLine("  Directory: " + ticArea + " - " + dirFile);
    writeLine("  Disk: " + diskName);
    writeLine("  Scanning directory...");

    // Hidden and system files are listed too: a listed file that the scan left out would be
    // reported missing, and the purge would then delete it.
    std::unique_ptr<FileList> listing = std::make_unique<FileList>(dirPath, FileList::everyFile);
    fileList = listing.get();
    struct Reset {
        FileList*& list;
        ~Reset() { list = nullptr; }
    } reset{fileList};

    // What the files that entries have taken from the listing looked like, so that a further
    // entry of the same file is checked against it instead of being taken for missing (and
    // its file then deleted by the purge).
    struct Taken {
        std::int64_t size;
        RWCString dateText;
    };
    std::unordered_map<std::string, Taken> taken;

    if (!table.handle) table.field("ENTRYTYPE");
    for (table.top(); !table.eof(); table.skip()) {
        if (entryType(table) != typeDigit(EntryType::File)) continue;
        RWCString name = textOf(table, "DOSNAME");
        bool plain = isPlainFileName(name);
        if (plain && !fileList->find(name)) {
            runtime::FileStamp seen;
            if (table.deleted() && runtime::fileStamp(dirPath + name, seen) == 0)
                deletedEntryFiles[fileKey(name)] = seen;
            checkSize(name);
            checkDate(name);
            const FileInfo& file = *fileList->currentEntry();
            taken.emplace(fileKey(name), Taken{file.size, file.dateText});
            fileList->removeCurrent();
            continue;
        }
        auto again = plain ? taken.find(fileKey(name)) : taken.end();
        if (again != taken.end()) {
            correctSize(name, again->second.size);
            correctDate(name, again->second.dateText);
            continue;
        }
        // A file that is there although the listing lacks it (a directory that could not be
        // read, a read that failed midway) is not missing: marked so, the purge would delete
        // it. Its size and date stay as listed, since there is no listing to check them by.
        if (plain && runtime::isRegularFile(dirPath + name)) continue;
        writeLine("    " + name + " not found.");
        table.markDeleted();
    }
    addUnlistedFiles();
}

void FileArea::checkSize(const RWCString& name) { correctSize(name, fileList->currentEntry()->size); }

void FileArea::checkDate(const RWCString& name) { correctDate(name, fileList->currentEntry()->dateText); }

void FileArea::correctSize(const RWCString& name, std::int64_t bytes) {
    DataField& field = table.field("SIZE");
    long listed = readNumber(field);
    long actual = kilobytes(bytes);
    if (listed == actual || holdsTooWide(field, actual)) return;
    std::cout << "    " << name << ": " << " Listed Size: " << listed << std::endl;
    std::cout << "    " << RWCString(' ', name.length() + 3) << " Actual Size: " << actual << std::endl;
    writeNumber(field, actual);
}

void FileArea::correctDate(const RWCString& name, const RWCString& actual) {
    DataField& field = table.field("DATE");
    RWCString listed;
    field.getText(listed, 0);
    if (listed == actual) return;
    writeLine("    " + name + ": " + " Listed Date: " + listed);
    writeLine("    " + RWCString(' ', name.length() + 3) + " Actual Date: " + actual);
    field.setText(actual);
}

void FileArea::addUnlistedFiles() {
    for (bool end = fileList->first(); !end; end = fileList->next()) {
        const FileInfo& file = *fileList->currentEntry();
        table.appendBlank();
        writeNumber(table.field("ENTRYTYPE"), static_cast<long>(EntryType::Found));
        table.field("DOSNAME").setText(toUpper(file.name));
        table.field("SIZE").assignLong(kilobytes(file.size));
        table.field("DATE").setText(file.dateText);
        writeNumber(table.field("DLCOUNT"), 0);
    }
}
