// The directories found before: how each stands on disk and the kept-names marks of the
// directories on the way, so that a path into one needs no stat while the marks hold.
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "host/paths/dirnames.h"
#include "host/paths/internal/dospath.h"

namespace hostpaths {
namespace detail {
namespace {

// The entry of a directory found before whose marks still hold, or null.
const FoundDirectory* foundDirectory(const std::string& asSpelled, const std::string& name, std::string& spelling) {
    auto it = foundDirectories().find(asSpelled);
    if (it == foundDirectories().end()) return nullptr;
    if (!spellingThrough(it->second.chain, it->second.host, name, spelling)) {
        foundDirectories().erase(it);
        return nullptr;
    }
    return &it->second;
}

}  // namespace

std::unordered_map<std::string, FoundDirectory>& foundDirectories() {
    static auto* found = new std::unordered_map<std::string, FoundDirectory>;
    return *found;
}

// Records how the directory `spelled` (components as the DOS path gave them) stands on disk
// (`onDisk`, as the walk just found it), with the marks of the kept names of every directory
// from the drive's root down to it, so that the next path into it needs no stat. Directories
// above it whose names are not kept yet are read once; the directory itself must have its
// names kept already (a large incoming directory is not read for this). Nothing is recorded
// where any of them has no kept names or does not stand as the walk found it.
void recordDirectory(const std::string& root, const Components& spelled, const Components& onDisk) {
    if (spelled.size() != onDisk.size() || !probablyKept(join(root, onDisk))) return;
    auto& found = foundDirectories();
    if (found.size() >= 4096) found.clear();
    FoundDirectory entry;
    std::size_t from = 0;
    // The longest directory on the way recorded already, if its marks still hold.
    for (std::size_t n = spelled.size(); n > 0 && from == 0; --n) {
        Components prefix(spelled.begin(), spelled.begin() + static_cast<std::ptrdiff_t>(n));
        auto it = found.find(join(root, prefix));
        std::string ignored;
        if (it == found.end() || !std::equal(it->second.onDisk.begin(), it->second.onDisk.end(), onDisk.begin()))
            continue;
        if (!spellingThrough(it->second.chain, it->second.host, std::string(), ignored)) continue;
        entry = it->second;
        from = n;
    }
    if (from == spelled.size()) return;
    if (from == 0) {
        struct stat info;
        KeptMark mark;
        if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !keepNames(root, info, mark)) return;
        entry.chain.push_back(mark);
    }
    for (std::size_t i = from; i < spelled.size(); ++i) {
        const std::string parent = join(root, entry.onDisk);
        KeptMark& above = entry.chain.back();
        struct stat parentInfo {};
        parentInfo.st_dev = above.device;
        parentInfo.st_ino = above.inode;
        // The directory above as its names stand now (a change of them since its own entry
        // was recorded leaves that entry in force, not this one's).
        KeptMark now;
        if (!keepNames(parent, parentInfo, now) || now.keptAt != above.keptAt) return;
        above = now;
        std::string spelling;
        if (!keptSpelling(parent, parentInfo, spelled[i], spelling) || spelling != onDisk[i]) return;
        entry.onDisk.push_back(onDisk[i]);
        const std::string directory = join(root, entry.onDisk);
        struct stat info;
        KeptMark mark;
        if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        bool last = i + 1 == spelled.size();
        std::string ignored;
        if (last ? !keptSpelling(directory, info, std::string(), ignored) : false) return;
        if (!keepNames(directory, info, mark)) return;
        // The directory above must not have changed since its mark was taken.
        KeptMark again;
        if (!keepNames(parent, parentInfo, again) || again.changedAt != above.changedAt) return;
        entry.chain.push_back(mark);
        entry.host = directory;
        if (!last) {
            Components prefix(spelled.begin(), spelled.begin() + static_cast<std::ptrdiff_t>(i + 1));
            found[join(root, prefix)] = entry;
        }
    }
    found[join(root, spelled)] = std::move(entry);
}

// A path into a directory found before (`asSpelled`), answered from its kept names alone when
// they hold the name as given or no spelling of it at all.
bool fromFound(const std::string& root, const std::string& asSpelled, const std::string& name, Components& parts,
               std::string& hostPath, PathStat& state) {
    std::string spelling;
    const FoundDirectory* found = foundDirectory(asSpelled, name, spelling);
    if (found == nullptr || !(spelling.empty() || spelling == name)) return false;
    parts = found->onDisk;
    parts.push_back(name);
    hostPath = join(root, parts);
    state.known = spelling.empty();
    return true;
}

}  // namespace detail
}  // namespace hostpaths
