// The common DOS path answered without the walk: an absolute path into a directory found
// before, which a pass asks for every file it looks at, moves or removes. The answers are the
// walk's own (see pathwalk.cpp and founddirs.cpp); any other path is left to the walk.
#include <sys/stat.h>

#include "host/paths/dirnames.h"
#include "host/paths/internal/dospath.h"
#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace detail {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "X:\A\B\NAME", or "\A\B\NAME" on the current drive (either separator, empty components
// dropped), with no "." or ".." component: the host directory that its components up to the
// last one spell from the drive's root (as join gives it) and its last component (without a
// final dot, as the walk takes it).
bool plainAbsolute(const std::string& dosPath, std::string& root, std::string& directory, std::string& last) {
    char drive;
    std::size_t at;
    if (dosPath.size() >= 3 && dosPath[1] == ':' && isDriveLetter(dosPath[0]) && isSeparator(dosPath[2])) {
        drive = upperAscii(dosPath[0]);
        at = 3;
    } else if (!dosPath.empty() && isSeparator(dosPath[0])) {
        drive = ready().drive;
        at = 1;
    } else {
        return false;
    }
    if (dosPath.find('\0') != std::string::npos || !driveRoot(drive, root)) return false;
    if (root == "/") directory.clear();
    else directory.assign(root);
    last.clear();
    const std::size_t size = dosPath.size();
    while (at <= size) {
        std::size_t end = at;
        while (end < size && !isSeparator(dosPath[end])) ++end;
        if (end > at) {
            const std::size_t length = end - at;
            if ((length == 1 && dosPath[at] == '.') || (length == 2 && dosPath.compare(at, 2, "..") == 0)) return false;
            if (!last.empty()) {
                directory += '/';
                directory += last;
            }
            last.assign(dosPath, at, length);
        }
        at = end + 1;
    }
    if (last.empty()) return false;
    if (directory.empty()) directory = "/";
    dropFinalDot(last);
    return true;
}

// `directory` + "/" + `name` into `path` (the root "/" gives "/name").
void joinInto(std::string& path, const std::string& directory, const std::string& name) {
    path.clear();
    path.reserve(directory.size() + 1 + name.size());
    if (directory != "/") path += directory;
    path += '/';
    path += name;
}

// The texts that one answer takes apart, kept from one answer to the next so that their room
// is had once: a pass asks for several paths of every file it looks at.
struct Scratch {
    std::string root, directory, last, full;
};

}  // namespace

Quick quickResolve(const std::string& dosPath, std::string& hostPath, PathStat& state, bool wantState) {
    state = PathStat{};
    thread_local Scratch scratch;
    std::string& directory = scratch.directory;
    std::string& last = scratch.last;
    if (!plainAbsolute(dosPath, scratch.root, directory, last)) return Quick::walk;
    auto found = foundDirectories().find(directory);
    if (found != foundDirectories().end() && (!wantState || probablyAbsent(directory, last))) {
        // The directory's kept names answer, when they hold the name as given or no spelling
        // of it at all.
        std::string spelling;
        if (!spellingThrough(found->second.chain, found->second.host, last, spelling)) {
            foundDirectories().erase(found);
            found = foundDirectories().end();
        } else if (spelling.empty() || spelling == last) {
            joinInto(hostPath, found->second.host, last);
            state.known = spelling.empty();
            return Quick::answered;
        }
    }
    // A name likely there, in a directory there as spelled: the stat of the path as spelled
    // answers. A directory whose names are kept but that is not found yet is left to the
    // walk, which records it.
    if (notAsSpelled().count(directory) != 0 || probablyAbsent(directory, last)) return Quick::walk;
    if (found == foundDirectories().end() && probablyKept(directory)) return Quick::walk;
    std::string& full = scratch.full;
    joinInto(full, directory, last);
    if (::stat(full.c_str(), &state.info) != 0) {
        state = PathStat{};
        return Quick::walkSpelledMissing;
    }
    hostPath.assign(full);
    state.known = state.exists = true;
    return Quick::answered;
}

}  // namespace detail
}  // namespace hostpaths
