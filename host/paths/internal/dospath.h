#pragma once
// What the pieces of the DOS path walk share: the drive state, host path text, the directories
// found before and the walk itself. Private to host/paths.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/paths/dirnames.h"
#include "host/paths/dospath.h"

namespace hostpaths {
namespace detail {

using Components = std::vector<std::string>;

constexpr int driveCount = 26;

struct State {
    bool ready = false;
    char drive = 'C';
    Components directory[driveCount];  // current directory of each drive, spelled as on disk
};

// The drive state, taken from the process's directory at its first use (dospath.cpp).
State& ready();
bool isDriveLetter(char c);

// Host path text (hosttext.cpp).
std::string processDirectory();
// Splits on '/' and drops empty components.
Components splitHost(const std::string& path);
// Absolute host path with "." and ".." removed by their text.
std::string lexicalAbsolute(const std::string& path);
// The same path with symbolic links followed where it exists.
std::string canonical(const std::string& path);
std::string join(const std::string& root, const Components& parts);
bool isDirectory(const std::string& hostPath);
bool exists(const std::string& hostPath);
// "NOTES." names the file NOTES, as on DOS.
std::string withoutFinalDot(const std::string& name);
// The same in place.
void dropFinalDot(std::string& name);

// Directories found before (founddirs.cpp).
// Directories found before, by their host path spelled as the DOS paths gave them (from the
// drive's root): their components as they stand on disk and the marks of the kept names of
// the directories on the way, the drive's root first. An entry serves only while
// spellingThrough trusts its marks.
struct FoundDirectory {
    Components onDisk;
    std::string host;  // join(root, onDisk)
    std::vector<KeptMark> chain;
};
std::unordered_map<std::string, FoundDirectory>& foundDirectories();
// Records how the directory `spelled` stands on disk (`onDisk`) with the marks on the way.
void recordDirectory(const std::string& root, const Components& spelled, const Components& onDisk);
// A path into a directory found before, answered from its kept names alone where they can.
bool fromFound(const std::string& root, const std::string& asSpelled, const std::string& name, Components& parts,
               std::string& hostPath, PathStat& state);

// The directories, as host paths spelled as the DOS paths gave them, that were not there in
// that spelling when last looked for: a hint for the walk, never an answer (pathwalk.cpp).
std::unordered_set<std::string>& notAsSpelled();

// A plain absolute path answered as the walk would answer it, without taking the path apart
// (quickpath.cpp): from the kept names of a directory found before, or by the stat of the path
// as spelled. Else the walk must answer: walkSpelledMissing when that stat just failed, so
// that the walk need not make it again.
enum class Quick { answered, walk, walkSpelledMissing };
Quick quickResolve(const std::string& dosPath, std::string& hostPath, PathStat& state, bool wantState);

// The walk of a DOS path down from its drive's root (pathwalk.cpp). spelledMissing: the path
// as spelled was just found missing.
bool walk(const std::string& dosPath, char& drive, Components& parts, std::string& hostPath, PathStat& state,
          bool wantState, bool spelledMissing = false);

}  // namespace detail
}  // namespace hostpaths
