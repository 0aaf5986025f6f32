// The command line: one sort pass for every "/S" argument.
#include "app/mainapp.h"
#include "sorter/areasorter.h"

namespace {

// Upper-casing a copy lets "/s" count too, and index 0 demands the match at the start: "/sort"
// passes, "X/S" does not.
bool isSortArgument(const char* text) {
    RWCString argument(text);
    argument.toUpper();
    return argument.index("/S") == 0;
}

}  // namespace

bool MainApplication::hasSortArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (isSortArgument(argv[i])) return true;
    return false;
}

bool MainApplication::parseCommandLine(int argc, char** argv) {
    bool ran = false;
    for (int i = 1; i < argc; ++i) {
        if (!isSortArgument(argv[i])) continue;
        // Each matching argument gets a sorter of its own, destroyed before the next argument.
        AreaSorter sorter;
        sorter.run();
        ran = true;
    }
    return ran;
}
