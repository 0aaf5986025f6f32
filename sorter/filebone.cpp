// The lookup of an unknown tag in the filebone lists of the DEFAULT directory.
#include "sorter/areasorter.h"

#include <cerrno>
#include <iostream>

#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"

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
