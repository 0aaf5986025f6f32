// The walk of a DOS path down from its drive's root to the host path, names found ignoring
// ASCII letter case.
#include <sys/stat.h>

#include <cerrno>
#include <unordered_set>

#include "host/paths/dirnames.h"
#include "host/paths/internal/dospath.h"
#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace detail {

std::unordered_set<std::string>& notAsSpelled() {
    static auto* paths = new std::unordered_set<std::string>;
    return *paths;
}

namespace {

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

}  // namespace

// Walks a DOS path down from its drive's root. On success, `drive` is the drive, `parts` the
// components as they stand on disk (the last one as given when it does not exist) and
// `hostPath` the host path.
bool walk(const std::string& dosPath, char& drive, Components& parts, std::string& hostPath, PathStat& state,
          bool wantState, bool spelledMissing) {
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
        if (!directoryFirst && !spelledMissing && ::stat(full.c_str(), &state.info) == 0) {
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

}  // namespace detail
}  // namespace hostpaths
