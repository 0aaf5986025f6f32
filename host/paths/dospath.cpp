/*
 * Maps DOS paths to host paths and back, and holds the current drive and a current directory per
 * drive. Resolving tries quickResolve first and falls back to the full walk; the way back picks
 * the mapped drive whose root lies deepest above the host path. Drive roots are looked up in the
 * environment at each call, so a changed variable counts from the next one. The current drive and
 * directories are filled in on first use, so code that needs them goes through ready().
 */
#include "host/paths/dospath.h"

#include <cerrno>
#include <cstdlib>

#include "host/paths/internal/dospath.h"
#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace detail {
namespace {

// Never destroyed: objects that are destroyed at exit (the application object restores the
// user's drive and directory) may still use it, whatever the order of destruction.
State& state() {
    static State* instance = new State;
    return *instance;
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
        // The character after the root must be a slash: "/srv/d" holds "/srv/d/x" but not
        // "/srv/data".
        bool holds = root == "/" || path == root ||
                     (path.compare(0, root.size(), root) == 0 && path.size() > root.size() && path[root.size()] == '/');
        // Strictly longer, so of two drives with the same root the earlier letter wins.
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

}  // namespace

bool isDriveLetter(char c) {
    char u = upperAscii(c);
    return u >= 'A' && u <= 'Z';
}

// Sets the state up on first use and after a reset: drive C with every directory at its root,
// unless a mapped drive holds the process's directory, which then supplies both the drive and its
// directory.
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

}  // namespace detail

using namespace detail;

// An unset or empty variable leaves a drive unmapped, except C, which then shows the whole host
// from "/". On false, hostRoot is left as it was.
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
    // An absolute directory maps the same way while the variable keeps its value: the last
    // one is kept per drive (each path of a pass asks).
    // (Never destroyed: the application's own global objects map paths while they end.)
    struct Kept {
        std::string value, root;
    };
    static auto* kept = new Kept[26];
    Kept& last = kept[drive - 'A'];
    // A relative value is worked out anew each time, since the process's directory may have
    // changed. A slot not yet filled holds an empty value, which cannot equal one that begins with
    // a slash.
    if (value[0] == '/' && last.value == value) {
        hostRoot = last.root;
        return true;
    }
    hostRoot = lexicalAbsolute(value);
    if (value[0] == '/') last = Kept{value, hostRoot};
    return true;
}

bool resolve(const std::string& dosPath, std::string& hostPath) {
    PathStat state;
    const Quick quick = quickResolve(dosPath, hostPath, state, false);
    if (quick == Quick::answered) return true;
    char drive;
    Components parts;
    // The drive and components that the walk also yields are dropped here; setCurrentDirectory is
    // the caller that needs them.
    return walk(dosPath, drive, parts, hostPath, state, false, quick == Quick::walkSpelledMissing);
}

bool resolve(const std::string& dosPath, std::string& hostPath, PathStat& state) {
    const Quick quick = quickResolve(dosPath, hostPath, state, true);
    if (quick == Quick::answered) return true;
    char drive;
    Components parts;
    return walk(dosPath, drive, parts, hostPath, state, true, quick == Quick::walkSpelledMissing);
}

bool toDosPath(const std::string& hostPath, std::string& dosPath) {
    Components rest;
    char drive = driveHolding(canonical(hostPath.empty() ? "." : hostPath), rest);
    if (drive == 0) return false;
    std::string result = std::string(1, drive) + ":";
    for (const std::string& part : rest) {
        // DOS would read a backslash inside a host name as a separator, so such a path has no DOS
        // form.
        if (part.find('\\') != std::string::npos) return false;
        result += "\\" + part;
    }
    // A bare "D:" would mean the drive's current directory; the root needs its backslash.
    if (rest.empty()) result += "\\";
    dosPath = result;
    return true;
}

std::string hostParent(const std::string& hostPath) {
    std::string::size_type slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Joins the host directory already found to the last name as the DOS path spells it:
// "/srv/d/readme.txt" with "D:\README.TXT" gives "/srv/d/README.TXT".
std::string respelled(const std::string& hostPath, const std::string& dosPath) {
    std::string::size_type cut = dosPath.find_last_of("\\/:");
    return hostParent(hostPath) + "/" + withoutFinalDot(cut == std::string::npos ? dosPath : dosPath.substr(cut + 1));
}

// False where the path ends in a separator, a drive colon, "." or "..", as in "D:\" or "D:".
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

// Gives the path without drive or leading backslash, so a drive at its root and an unmapped drive
// both give an empty string. The driveRoot test also keeps a non-letter from indexing the array.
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
    // Stored only once the directory is known to exist. The current drive stays as it is: "D:\X"
    // given while on C changes D's directory alone. The process's own directory is not moved.
    ready().directory[drive - 'A'] = parts;
    return true;
}

// Takes effect at the next ready(), which reads the process's directory afresh. The roots kept in
// driveRoot need no clearing, being compared with the variable at each call.
void reset() { state().ready = false; }

}  // namespace hostpaths
