// The hidden partial copies of moved files that a stopped pass left in a target directory
// when its journal was refused and then removed by the sysop: the next pass moves those
// files anew, and once a file is in place its old copies only take room.
#include "sorter/areasorter.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "host/runtime/runtime.h"
#include "host/rwkit/ascii.h"

std::string AreaSorter::partialCopyName(const std::string& file) {
    // ".~NAME.PID.tmp", as a file copy names the copy it writes beside its target.
    std::string u = file;
    for (char& c : u) c = upperAscii(c);
    const std::string start = ".~", end = ".TMP";
    if (u.size() <= start.size() + end.size() || u.compare(0, start.size(), start) != 0 ||
        u.compare(u.size() - end.size(), end.size(), end) != 0)
        return std::string();
    std::string name = u.substr(start.size(), u.size() - start.size() - end.size());
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string();
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return std::string();
    return name.substr(0, dot);
}

void AreaSorter::removeStaleCopies(const RWCString& directory, const std::vector<RWCString>& placed) {
    if (placed.empty()) return;
    std::unordered_set<std::string> names;
    for (const RWCString& name : placed) names.insert(toUpper(name).data());
    std::vector<std::string> entries;
    // A directory that cannot be listed keeps its copies: they cost room, never a file.
    if (runtime::listDirectory(directory, entries) != 0) return;
    for (const std::string& entry : entries) {
        std::string name = partialCopyName(entry);
        if (!name.empty() && names.count(name) != 0) removeLeftover(directory + entry.c_str());
    }
}
