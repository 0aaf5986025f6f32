// FileArea: the sort by file name, the listing written anew in the order of a sort table.
#include "sorter/filearea.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/datfield.h"
#include "database/numberfield.h"
#include "foundation/baseerror.h"
#include "host/xbase/xbase.h"
#include "sorter/areatools.h"

using areatools::boundField;
using areatools::closeAll;

bool FileArea::sortBy(const char* fieldName, SortCompare compare) {
    givenUp = false;
    placed = false;
    copyKnown = false;
    purge();

    RWCString sortPath = dbfDir + withExtension(dirFile, "SRT");
    RWCString newPath = dbfDir + withExtension(dirFile, "NEW");

    Database sortTable(sortPath, getDatabaseEnvironment());
    fillSortTable(sortTable);
    try {
        sortTable.sort(fieldName, compare);
    } catch (...) {
        closeAll({&sortTable});
        throw;
    }

    // The sorted listing is written beside the old one and takes its name only when it is
    // complete on disk; until then the old listing stays in place.
    Database sorted(newPath, getDatabaseEnvironment());
    try {
        writeSorted(sorted, sortTable);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched.
        (void)file4tableRemove(newPath);
        throw;
    }
    // The sorted listing takes the listing's place with what the BBS wrote meanwhile; a
    // failed rename opens the retry box.
    bool put;
    try {
        closeAll({&sortTable});
        put = replaceListing(sorted, sortedOrigins);
    } catch (...) {
        // On the way out with the first failure: a new table that stays behind is replaced by
        // the next sort, and the listing is untouched (unless it was placed).
        sorted.closeQuietly();
        if (!placed) (void)file4tableRemove(newPath);
        throw;
    }
    if (!put) {
        // Given up: the listing stays as it was, and the side files go (the working copy
        // while it is still locked). Whatever stays is removed by the next pass.
        sorted.closeQuietly();
        (void)file4tableRemove(newPath);
        (void)file4tableRemove(sortPath);
        (void)removeCopy(dbfDir + copyFileName());
        table.close();
        return false;
    }
    sorted.close();

    // The working copy goes while it is still locked, so that a load waiting for the lock
    // finds no copy under that name to take over.
    std::unique_ptr<SystemError> copyFailure;
    if (file4tableRemove(dbfDir + copyFileName()) != 0) copyFailure = std::make_unique<SystemError>();
    table.close();
    if (file4tableRemove(sortPath) != 0) throw SystemError();
    if (copyFailure) throw SystemError(*copyFailure);
    return true;
}

void FileArea::fillSortTable(Database& sortTable) {
    // RECNUM has room for every record number the engine holds (up to 4294967295).
    sortTable.addField("ENTRYTYPE", 'N', 2, 0);
    sortTable.addField("DOSNAME", 'C', 12, 0);
    sortTable.addField("DATE", 'D', 0, 0);
    sortTable.addField("RECNUM", 'N', 10, 0);
    sortTable.create();
    try {
        DATA4* data = table.handle;
        if (!data) table.field("ENTRYTYPE");
        DATA4* out = sortTable.handle;
        // Every step must succeed: an entry left out of the sort table, or written there
        // wrong, would be lost or written twice by the sort.
        auto written = [&](int rc) {
            if (rc != 0) throw Error(sortTable.name + " cannot be written.");
        };
        // The sort table is this pass's own file: locked as a whole, its appends need no
        // short lock and no header write each.
        written(d4lockAll(out));
        DataField type = boundField(table, "ENTRYTYPE"), name = boundField(table, "DOSNAME"),
                  date = boundField(table, "DATE");
        DataField sortType = boundField(sortTable, "ENTRYTYPE"), sortName = boundField(sortTable, "DOSNAME"),
                  sortDate = boundField(sortTable, "DATE"), sortNumber = boundField(sortTable, "RECNUM");
        int rc;
        for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
            if (type[1] != typeDigit(EntryType::File)) continue;
            written(d4appendStart(out, 0));
            sortType.assignFrom(type);
            sortName.assignFrom(name);
            sortDate.assignFrom(date);
            writeNumber(sortNumber, d4recNo(data));
            written(d4append(out));
        }
        if (rc < 0) throw Error(table.name + " cannot be read.");
    } catch (...) {
        closeAll({&sortTable});
        throw;
    }
}

void FileArea::writeSorted(Database& listing, Database& sortTable) {
    // The new listing gets the working copy's header and field list exactly (its dialect,
    // version byte and widths), so that every record image fits it byte for byte; a layout
    // that the engine cannot write raises before anything is written.
    // It is written under the extension "NEW" and takes the listing's name only when complete:
    // its errors name the listing, the table the sysop knows, never that temporary name.
    const RWCString shownName = dbfDir + withExtension(dirFile, "DBF");
    CODE4* code = getDatabaseEnvironment();
    const int report = code->errCreate;
    code->errCreate = 0;
    try {
        listing.createLike(table);
    } catch (const Error& e) {
        code->errCreate = report;
        // The engine's own report of a create it refused (a layout it cannot write has none),
        // under the listing's name.
        if (report && code->errorCode == r4noCreate) {
            (void)error4set(code, 0);  // the refusal's code, replaced by the report's
            error4describe(code, e4create, 0, "File Name:", shownName.data(), nullptr);
        }
        std::string text = e.message;
        const std::string temporary = listing.name.data();
        if (text.compare(0, temporary.size(), temporary) == 0) text = shownName.data() + text.substr(temporary.size());
        throw Error(text.c_str());
    }
    code->errCreate = report;
    try {
        DATA4* data = table.handle;
        DATA4* out = listing.handle;
        auto written = [&](int rc) {
            if (rc != 0) throw Error(shownName + " cannot be written.");
        };
        auto read = [&](int rc) {
            if (rc < 0) throw Error(table.name + " cannot be read.");
            return rc;
        };
        written(d4lockAll(out));
        // The memo texts go into the new table's own memo file: the block numbers in the
        // record images point into the working copy's.
        std::vector<int> memoFields;
        for (int j = 1; j <= d4numFields(data); ++j)
            if (f4memoIsMemo(d4fieldJ(data, j))) memoFields.push_back(j);
        // Appends a copy of the working copy's current record, deletion mark included, and
        // notes which record of the listing it stands for.
        sortedOrigins.clear();
        auto copyRecord = [&] {
            long from = d4recNo(data);
            sortedOrigins.push_back(static_cast<size_t>(from) <= origins.size() ? origins[static_cast<size_t>(from - 1)] : 0);
            written(d4appendStart(out, 0));
            std::memcpy(d4record(out), d4record(data), d4recWidth(out));
            for (int j : memoFields) {
                FIELD4* from = d4fieldJ(data, j);
                unsigned length = f4memoLen(from);
                const char* text = f4memoPtr(from);
                if (getDatabaseEnvironment()->errorCode < 0) throw Error(table.name + " cannot be read.");
                written(f4memoAssign(d4fieldJ(out, j), text, length));
            }
            written(d4append(out));
        };
        // The record number that a sort-table record names, every digit checked.
        DataField numberField = boundField(sortTable, "RECNUM");
        DataField typeField = boundField(table, "ENTRYTYPE");
        auto recordNumber = [&]() -> long {
            // The field's text, blanks stripped at both ends, read in place.
            const char* bytes = numberField.data();
            size_t first = 0, last = numberField.length();
            while (first < last && bytes[first] == ' ') ++first;
            while (last > first && bytes[last - 1] == ' ') --last;
            unsigned long long number = 0;
            bool digits = last > first && last - first <= 10;
            for (size_t i = first; digits && i < last; ++i) {
                digits = bytes[i] >= '0' && bytes[i] <= '9';
                number = number * 10 + static_cast<unsigned>(bytes[i] - '0');
            }
            if (!digits || number == 0 || number > 0xFFFFFFFFull)
                throw Error(sortTable.name + ": RECNUM holds no record number.");
            return static_cast<long>(number);
        };

        // The header block: every record above the first file entry, header lines and
        // records of types this program does not know (a listing whose type digits stand
        // left-aligned has nothing else), less the continuation lines that have no entry.
        int rc;
        for (rc = d4top(data); rc == 0; rc = d4skip(data, 1)) {
            char type = typeField[1];
            if (type == typeDigit(EntryType::File)) break;
            if (type != typeDigit(EntryType::Continuation)) copyRecord();
        }
        read(rc);
        DATA4* order = sortTable.handle;
        for (rc = d4top(order); rc == 0; rc = d4skip(order, 1)) {
            long recNo = recordNumber();
            if (d4go(data, recNo) != 0)
                throw Error(table.name + ": record " + RWCString(std::to_string(recNo).c_str()) + " cannot be read.");
            do {
                copyRecord();
            } while (read(d4skip(data, 1)) == 0 && typeField[1] != typeDigit(EntryType::File));
        }
        if (rc < 0) throw Error(sortTable.name + " cannot be read.");
    } catch (...) {
        closeAll({&listing, &sortTable});
        throw;
    }
}
