// The FileList constructor that reads a file table, apart from the directory scan so that
// only its users link the table layer.
#include "database/database.h"
#include "database/numberfield.h"
#include "foundation/filelist.h"

FileList::FileList(const char* path, const RWCString& tableName) {
    Database table(tableName);
    table.open();
    try {
        RWCString wanted(path);
        while (!table.find("PATH", wanted, RWCString::ignoreCase)) {
            RWCString name, date;
            table.field("FILENAME").getText(name, RWCString::both);
            table.field("DATE").getText(date, RWCString::both);
            // SIZE by the number-or-logical rule.
            std::int64_t size = readNumber(table.field("SIZE"));
            add(new FileInfo("", name, size, "", date));
            // A record that cannot be read must not end the list as if it were the last.
            if (d4skip(table.handle, 1) < 0) throw Error(table.name + " cannot be read.");
        }
    } catch (...) {
        list.clearAndDestroy();
        // The table is closed before the error passes on; a failing close must not replace
        // the error that brought us here.
        table.closeQuietly();
        throw;
    }
    table.close();
}
