// The child process of the crash tests. It runs one piece of a sort pass on one area of a BBS
// library and ends; the parent arms the file-system fault through VARREL_FAULT_AT and
// VARREL_FAULT_MODE, so that the run ends or fails at one chosen file operation.
//
//   sorter_crash_driver SETUPPATH TAG commit   load, auto-clean, commit
//   sorter_crash_driver SETUPPATH TAG sort     load, sort by file name
//
// Exit status: 0 done, 1 an error (its text on standard output), 2 bad use, 3 a commit
// given up in its retry box (Esc: the headless keyboard has no keys); a fault in exit mode
// ends the process with its own code.
#include <cstring>
#include <iostream>

#include "app/mainapp.h"
#include "database/database.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/terminal/headless.h"
#include "sorter/filearea.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: sorter_crash_driver SETUPPATH TAG commit|sort\n";
        return 2;
    }
    // No real terminal: the retry box draws in memory and reads Esc from the empty key queue.
    terminal::headless::enable();
    application.setupPath = argv[1];
    try {
        Database tnames(application.setupPath + "CTL\\_TNAMES", getDatabaseEnvironment());
        tnames.open();
        if (tnames.find("TICKAREA", argv[2], RWCString::ignoreCase)) {
            std::cout << "no area " << argv[2] << std::endl;
            return 2;
        }
        FileArea area;
        area.load(tnames);
        if (std::strcmp(argv[3], "commit") == 0) {
            area.autoClean();
            area.commit();
            // A commit that its retry box gave up returns normally and leaves the copy.
            if (runtime::exists(area.dbfDir + area.dirFile)) {
                std::cout << "given up" << std::endl;
                return 3;
            }
        } else if (!area.sortBy("DOSNAME")) {
            // Given up in its retry box: the listing as it was, the side files gone.
            std::cout << "given up" << std::endl;
            return 3;
        }
        tnames.close();
    } catch (const BaseError& e) {
        std::cout << "ERROR: " << e.message << std::endl;
        return 1;
    }
    return 0;
}
