// The command line: one sort pass for every "/S" argument.
#include "app/mainapp.h"
#include "sorter/areasorter.h"

bool MainApplication::parseCommandLine(int argc, char** argv) {
    bool ran = false;
    for (int i = 1; i < argc; ++i) {
        RWCString argument(argv[i]);
        argument.toUpper();
        if (argument.index("/S") != 0) continue;
        AreaSorter sorter;
        sorter.run();
        ran = true;
    }
    return ran;
}
