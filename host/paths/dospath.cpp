#include "host/paths/dospath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/paths/dirnames.h"
#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace {

using Components = std::vector<std::string>;

constexpr int driveCount = 26;

struct State {
    bool ready = false;
    char drive = 'C';
    Components directory[driveCount];  // current directory of each drive, spelled as on disk
};

// Never destroyed: objects that are destroyed at exit (the application object restores the
// user's drive and directory) may still use it, whatever the order of destruction.
State& state() {
    static State* instance = new State;
    return *instance;
}

// The directories, as host paths spelled as the DOS paths gave them, that were not there in
// that spelling when last looked for: a hint for the walk, never an answer.
std::unordered_set<std::string>& notAsSpelled() {
    static auto* paths = new std::unordered_set<std::string>;
    return *paths;
}

// Directories found before, by their host path spelled as the DOS paths gave them (from the
// drive's root): their components as they stand on disk and the marks of the kept names of
// the directories on the way, the drive's root first. An entry serves only while
// spellingThrough trusts its marks.
struct FoundDirectory {
    Components onDisk;
    std::vector<KeptMark> chain;
};
std::unordered_map<std::string, FoundDirectory>& foundDirectories() {
    static auto* found = new std::unordered_map<std::string, FoundDirectory>;
    return *found;
}

bool isDriveLetter(char c) {
    char u = upperAscii(c);
    return u >= 'A' && u <= 'Z';
}

std::string processDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
}

// Splits on '/' and drops empty components.
Components splitHost(const std::string& path) {
    Components parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Absolute host path with "." and ".." removed by their text.
std::string lexicalAbsolute(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : processDirectory() + "/" + path;
    Components kept;
    for (const std::string& part : splitHost(full)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result;
    for (const std::string& part : kept) result += "/" + part;
    return result.empty() ? "/" : result;
}

// The same path with symbolic links followed where it exists, so that two spellings of one
// directory compare equal.
std::string canonical(const std::string& path) {
    std::string lexical = lexicalAbsolute(path);
    char buffer[PATH_MAX];
    if (::realpath(lexical.c_str(), buffer) != nullptr) return buffer;
    std::string::size_type slash = lexical.rfind('/');
    std::string parent = slash == 0 ? "/" : lexical.substr(0, slash);
    if (::realpath(parent.c_str(), buffer) != nullptr) {
        std::string base = buffer;
        return (base == "/" ? "" : base) + lexical.substr(slash);
    }
    return lexical;
}

std::string join(const std::string& root, const Components& parts) {
    std::string result = root == "/" ? "" : root;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}

bool isDirectory(const std::string& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) == 0;
}

// A name whose only dot is its last character names the file without an extension, as on
// DOS: "NOTES." is the file NOTES. Other names ("A.B.", ".", "..") stay as they are.
std::string withoutFinalDot(const std::string& name) {
    if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1)
        return name.substr(0, name.size() - 1);
    return name;
}

// The name as it stands in directory `base` (whose stat is `baseInfo`) for `name`: the exact
// spelling when it exists, else the first (in byte order) spelling that differs only in ASCII
// letter case. Empty when the directory holds no such name.
// `info` is then the found entry's stat, when `found` says it could be taken; `absent` says
// that the directory's kept names hold no spelling of it at all.
std::string findOnDisk(const std::string& base, const struct stat& baseInfo, const std::string& name,
                       struct stat& info, bool& found, bool& absent) {
    absent = false;
    // Where the directory's names are kept, they tell which spelling to stat: one stat, of
    // the entry itself, whether or not it is spelled as given.
    std::string kept;
    if (keptSpelling(base, baseInfo, name, kept)) {
        found = false;
        absent = kept.empty();
        if (absent) return kept;
        found = ::stat(join(base, {kept}).c_str(), &info) == 0;
        if (found) return kept;
    }
    found = ::stat(join(base, {name}).c_str(), &info) == 0;
    if (found) return name;
    return caseVariantIn(base, baseInfo, name);
}

// The entry of a directory found before whose marks still hold, or null.
const FoundDirectory* foundDirectory(const std::string& asSpelled, const std::string& root,
                                     const std::string& name, std::string& spelling) {
    auto it = foundDirectories().find(asSpelled);
    if (it == foundDirectories().end()) return nullptr;
    if (!spellingThrough(it->second.chain, join(root, it->second.onDisk), name, spelling)) {
        foundDirectories().erase(it);
        return nullptr;
    }
    return &it->second;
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
        if (!spellingThrough(it->second.chain, join(root, it->second.onDisk), std::string(), ignored)) continue;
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
        if (!last) {
            Components prefix(spelled.begin(), spelled.begin() + static_cast<std::ptrdiff_t>(i + 1));
            found[join(root, prefix)] = entry;
        }
    }
    found[join(root, spelled)] = std::move(entry);
}

// Which mapped drive holds an absolute, canonical host path, and the rest of the path below
// that drive's root. The longest root wins; 0 when none holds it.
char driveHolding(const std::string& path, Components& rest) {
    char best = 0;
    std::size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root;
        if (!driveRoot(letter, root)) continue;
        root = canonical(root);
        bool holds = root == "/" || path == root ||
                     (path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/');
        if (holds && (best == 0 || root.size() > bestLength)) {
            best = letter;
            bestLength = root.size();
        }
    }
    if (best != 0) {
        std::string root;
        driveRoot(best, root);
        root = canonical(root);
        rest = splitHost(root == "/" ? path : path.substr(root.size()));
    }
    return best;
}

State& ready() {
    State& s = state();
    if (s.ready) return s;
    s.ready = true;
    s.drive = 'C';
    for (Components& dir : s.directory) dir.clear();
    Components rest;
    char drive = driveHolding(canonical(processDirectory()), rest);
    if (drive != 0) {
        s.drive = drive;
        s.directory[drive - 'A'] = rest;
    }
    return s;
}

// A path into a directory found before (`asSpelled`), answered from its kept names alone when
// they hold the name as given or no spelling of it at all.
bool fromFound(const std::string& root, const std::string& asSpelled, const std::string& name, Components& parts,
               std::string& hostPath, PathStat& state) {
    std::string spelling;
    const FoundDirectory* found = foundDirectory(asSpelled, root, name, spelling);
    if (found == nullptr || !(spelling.empty() || spelling == name)) return false;
    parts = found->onDisk;
    parts.push_back(name);
    hostPath = join(root, parts);
    state.known = spelling.empty();
    return true;
}

// Walks a DOS path down from its drive's root. On success, `drive` is the drive, `parts` the
// components as they stand on disk (the last one as given when it does not exist) and
// `hostPath` the host path.
bool walk(const std::string& dosPath, char& drive, Components& parts, std::string& hostPath, PathStat& state,
          bool wantState) {
    state = PathStat{};
    State& s = ready();
    if (dosPath.empty() || dosPath.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    std::string rest = dosPath;
    drive = s.drive;
    if (rest.size() >= 2 && rest[1] == ':' && isDriveLetter(rest[0])) {
        drive = upperAscii(rest[0]);
        rest.erase(0, 2);
    }
    std::string root;
    if (!driveRoot(drive, root)) {
        errno = ENOENT;
        return false;
    }
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    parts = absolute ? Components{} : s.directory[drive - 'A'];

    Components given;
    std::string part;
    for (char c : rest) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) given.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) given.push_back(part);
    if (!given.empty()) given.back() = withoutFinalDot(given.back());

    // A path that is there as spelled (every component exists in exactly that spelling) is
    // what the walk below finds, component by component: one stat says so. So is one whose
    // directory is there as spelled, for its last component.
    bool plain = true;
    for (const std::string& name : given) plain = plain && name != "." && name != "..";
    // A directory that was not there as spelled the last time is walked to at once (the walk
    // finds what the two stats below would, spelled as given or not).
    std::string asSpelled;
    bool tryFound = false;  // the directory found before is still to be asked
    bool simple = false;    // spelledDirectory is the path's directory, components as given
    Components spelledDirectory;
    if (plain && !given.empty()) {
        Components spelled = parts;
        spelled.insert(spelled.end(), given.begin(), given.end() - 1);
        asSpelled = join(root, spelled);
        // A directory found before whose kept names (and those of every directory above it)
        // are current: they alone tell how the name stands there. Another spelling of it is
        // looked up as below. Where the caller wants the name's stat and the name is likely
        // there, the stat of the path as spelled below comes first: it answers without them.
        if ((!wantState || probablyAbsent(asSpelled, given.back())) &&
            fromFound(root, asSpelled, given.back(), parts, hostPath, state))
            return true;
        tryFound = wantState;
        simple = true;
        spelledDirectory = spelled;
        if (notAsSpelled().count(asSpelled) != 0) plain = false;
    }
    struct stat baseInfo;
    bool baseKnown = false;  // baseInfo is the stat of join(root, parts)
    if (plain && !given.empty()) {
        Components spelled = parts;
        spelled.insert(spelled.end(), given.begin(), given.end());
        const std::string last = spelled.back();
        const std::string full = join(root, spelled);
        spelled.pop_back();
        const std::string directory = join(root, spelled);
        // A name that the directory's kept names say is missing (a file about to be created
        // or moved in) is looked up in its directory alone: the stat of the directory below
        // and the kept names it leads to tell whether any spelling of it is there.
        const bool directoryFirst = probablyAbsent(directory, last);
        if (!directoryFirst && ::stat(full.c_str(), &state.info) == 0) {
            hostPath = full;
            if (foundDirectories().count(directory) == 0) recordDirectory(root, spelled, spelled);
            spelled.push_back(last);
            parts = spelled;
            state.known = state.exists = true;
            return true;
        }
        if (tryFound && !directoryFirst && fromFound(root, directory, last, parts, hostPath, state)) return true;
        if (::stat(directory.c_str(), &baseInfo) == 0 && S_ISDIR(baseInfo.st_mode)) {
            // Only another spelling may be there; or, looked up directory first, this one.
            std::string onDisk = caseVariantIn(directory, baseInfo, last);
            state.known = onDisk.empty();
            recordDirectory(root, spelled, spelled);
            parts = spelled;
            parts.push_back(onDisk.empty() ? last : onDisk);
            hostPath = join(root, parts);
            return true;
        }
        if (notAsSpelled().size() >= 4096) notAsSpelled().clear();
        notAsSpelled().insert(directory);
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& name = given[i];
        bool last = i + 1 == given.size();
        if (name == ".") continue;
        if (name == "..") {
            if (!parts.empty()) parts.pop_back();
            baseKnown = false;
            continue;
        }
        std::string base = join(root, parts);
        // The stat of the component found in the step before serves as this one's; each
        // step stats its directory once.
        if (!baseKnown && ::stat(base.c_str(), &baseInfo) != 0) {
            errno = exists(base) ? ENOTDIR : ENOENT;
            return false;
        }
        if (!S_ISDIR(baseInfo.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        struct stat entryInfo;
        bool absent;
        std::string onDisk = findOnDisk(base, baseInfo, name, entryInfo, baseKnown, absent);
        if (baseKnown) baseInfo = entryInfo;
        if (last) {
            state.known = baseKnown || absent;
            state.exists = baseKnown;
            if (baseKnown) state.info = entryInfo;
        }
        if (onDisk.empty()) {
            if (!last) {
                errno = ENOENT;
                return false;
            }
            onDisk = name;
        }
        if (last && !asSpelled.empty() && join(root, parts) == asSpelled) notAsSpelled().erase(asSpelled);
        parts.push_back(onDisk);
    }
    // A path that ends in ".." or "." still has to name a directory that is there.
    if (!given.empty() && (given.back() == "." || given.back() == "..") && !isDirectory(join(root, parts))) {
        errno = ENOENT;
        return false;
    }
    if (simple) recordDirectory(root, spelledDirectory, Components(parts.begin(), parts.end() - 1));
    hostPath = join(root, parts);
    return true;
}

}  // namespace

bool driveRoot(char drive, std::string& hostRoot) {
    if (!isDriveLetter(drive)) return false;
    drive = upperAscii(drive);
    std::string name = std::string("VARREL_DRIVE_") + drive;
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') {
        if (drive != 'C') return false;
        hostRoot = "/";
        return true;
    }
    hostRoot = lexicalAbsolute(value);
    return true;
}

bool resolve(const std::string& dosPath, std::string& hostPath) {
    PathStat state;
    char drive;
    Components parts;
    return walk(dosPath, drive, parts, hostPath, state, false);
}

bool resolve(const std::string& dosPath, std::string& hostPath, PathStat& state) {
    char drive;
    Components parts;
    return walk(dosPath, drive, parts, hostPath, state, true);
}

bool toDosPath(const std::string& hostPath, std::string& dosPath) {
    Components rest;
    char drive = driveHolding(canonical(hostPath.empty() ? "." : hostPath), rest);
    if (drive == 0) return false;
    std::string result = std::string(1, drive) + ":";
    for (const std::string& part : rest) {
        if (part.find('\\') != std::string::npos) return false;
        result += "\\" + part;
    }
    if (rest.empty()) result += "\\";
    dosPath = result;
    return true;
}

std::string hostParent(const std::string& hostPath) {
    std::string::size_type slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string respelled(const std::string& hostPath, const std::string& dosPath) {
    std::string::size_type cut = dosPath.find_last_of("\\/:");
    return hostParent(hostPath) + "/" + withoutFinalDot(cut == std::string::npos ? dosPath : dosPath.substr(cut + 1));
}

bool namesEntry(const std::string& dosPath) {
    std::string::size_type cut = dosPath.find_last_of("\\/:");
    std::string last = cut == std::string::npos ? dosPath : dosPath.substr(cut + 1);
    return !last.empty() && last != "." && last != "..";
}

char currentDrive() { return ready().drive; }

bool setCurrentDrive(char drive) {
    State& s = ready();
    std::string root;
    if (!driveRoot(drive, root)) return false;
    s.drive = upperAscii(drive);
    return true;
}

std::string currentDirectory(char drive) {
    State& s = ready();
    if (drive == 0) drive = s.drive;
    std::string root;
    if (!driveRoot(drive, root)) return "";
    std::string result;
    for (const std::string& part : s.directory[upperAscii(drive) - 'A']) {
        if (!result.empty()) result += "\\";
        result += part;
    }
    return result;
}

bool setCurrentDirectory(const std::string& dosPath) {
    char drive;
    Components parts;
    std::string hostPath;
    PathStat state;
    if (!walk(dosPath, drive, parts, hostPath, state, false)) return false;
    if (!isDirectory(hostPath)) {
        errno = exists(hostPath) ? ENOTDIR : ENOENT;
        return false;
    }
    ready().directory[drive - 'A'] = parts;
    return true;
}

void reset() { state().ready = false; }

}  // namespace hostpaths
