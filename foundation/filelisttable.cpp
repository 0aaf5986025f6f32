// The FileList constructor that reads a file table, apart from the directory scan so that
// only its users link the table layer.
#include "database/database.h"
#include "foundation/filelist.h"

namespace {

// SIZE as a whole number; a logical SIZE field reads 1 for Y or T, else 0.
std::int32_t sizeOf(DataField& field) {
    if (field.type() == 'L') {
        char c = field.toChar();
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return (c == 'Y' || c == 'T') ? 1 : 0;
    }
    return static_cast<std::int32_t>(field.toLong());
}

}  // namespace

FileList::FileList(const char* path, const RWCString& tableName) {
    Database table(tableName);
    table.open();
    try {
        RWCString wanted(path);
        while (!table.find("PATH", wanted, RWCString::ignoreCase)) {
            RWCString name, date;
            table.field("FILENAME").getText(name, RWCString::both);
            table.field("DATE").getText(date, RWCString::both);
            std::int32_t size = sizeOf(table.field("SIZE"));
            add(new FileInfo("", name, size, "", date));
            d4skip(table.handle, 1);
        }
    } catch (...) {
        list.clearAndDestroy();
        // The table is closed before the error passes on; a failing close must not replace
        // the error that brought us here.
        try {
            table.close();
        } catch (const BaseError&) {
        }
        throw;
    }
    table.close();
}
