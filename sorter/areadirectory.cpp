/*
 * Cuts the drive prefix off a DIRPATH, closes it with "\", checks it component by component and
 * puts the disk's letter back in front; the first failed check throws through refuse.
 */
#include "sorter/areadirectory.h"

#include <cstring>

#include "foundation/baseerror.h"
#include "host/rwkit/ascii.h"

namespace {

// The range test comes first because strchr would also match NUL, its terminator; bytes from 0x80
// up pass.
bool isDosNameCharacter(unsigned char c) { return c >= 0x20 && c != 0x7F && std::strchr("\"*+,/:;<=>?[]|", c) == nullptr; }

[[noreturn]] void refuse(const RWCString& row, const RWCString& dirPath, const char* reason) {
    throw BaseError("The DIRPATH \"" + dirPath + "\" of " + row + " " + reason +
                    "; the area is not used.");
}

}  // namespace

RWCString areaDirectory(const RWCString& dirPath, char driveLetter, const RWCString& row) {
    if (dirPath.isNull()) refuse(row, dirPath, "is empty");
    std::string path = dirPath.str();
    if (path.size() >= 2 && path[1] == ':') {
        // A blank letter means a disk without one, so any drive prefix is refused.
        if (driveLetter == ' ' || upperAscii(path[0]) != upperAscii(driveLetter))
            refuse(row, dirPath, "names another drive than its disk's");
        path.erase(0, 2);
    }
    // "C:" on drive C is empty by now and becomes "\". The closing "\" also ensures that each find
    // below succeeds.
    if (path.empty() || path.back() != '\\') path += '\\';
    // Each component between two "\" (a leading one makes the path absolute).
    size_t from = path[0] == '\\' ? 1 : 0;
    // For "\" alone, from equals the size and no component is checked.
    while (from < path.size()) {
        size_t end = path.find('\\', from);
        std::string component = path.substr(from, end - from);
        if (component.empty()) refuse(row, dirPath, "has an empty component");
        if (component == "." || component == "..") refuse(row, dirPath, "has a \".\" or \"..\" component");
        for (unsigned char c : component)
            if (!isDosNameCharacter(c)) refuse(row, dirPath, "holds a character that a DOS directory name cannot have");
        from = end + 1;
    }
    RWCString directory(path);
    if (driveLetter != ' ') directory.prepend(RWCString(driveLetter) + ":");
    return directory;
}
