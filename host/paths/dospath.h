#pragma once
// DOS paths on the host file system.
//
// A drive letter maps to a host directory through the environment variable
// VARREL_DRIVE_<letter> (VARREL_DRIVE_C=/srv/bbs); drive C: is the host root "/" when nothing
// maps it, every other unmapped drive does not exist. "\" (and "/") separate components. Each
// component that exists is found ignoring ASCII letter case, the exact spelling first; a last
// component that does not exist keeps the spelling given, so that files and directories can be
// created under it. ".." never climbs above the drive's mapped root. As on DOS, a last
// component whose only dot is its final character names the file without an extension:
// "NOTES." is the file NOTES.
//
// DOS keeps one current drive and one current directory per drive. Both start from the
// process's working directory: the drive whose root holds it becomes current, with the rest of
// the working directory as its current directory; every other drive starts at its root.
#include <sys/stat.h>

#include <string>

namespace hostpaths {

// The host directory that a drive letter (either case) maps to; false for an unmapped drive.
bool driveRoot(char drive, std::string& hostRoot);

// DOS path -> host path. False for an unmapped drive, a missing or non-directory middle
// component, or a name that cannot be on disk (an empty path, a NUL character).
bool resolve(const std::string& dosPath, std::string& hostPath);
// The same, with what the walk learnt of the host path itself: whether it is there (and its
// stat) when known, so that the caller need not ask the file system again.
struct PathStat {
    bool known = false;   // exists and info tell the state of hostPath
    bool exists = false;
    struct stat info {};
};
bool resolve(const std::string& dosPath, std::string& hostPath, PathStat& state);

// Host path -> "D:\DIR\NAME" through the drive map (the longest mapped root that holds it).
// Relative host paths are taken against the process's working directory. False when no
// mapped drive holds the path.
bool toDosPath(const std::string& hostPath, std::string& dosPath);

// The directory part of a host path: "/a/b" -> "/a", "/a" -> "/", "a" -> ".".
std::string hostParent(const std::string& hostPath);
// The host path of an existing name with its last component spelled as the DOS path's last
// component (after its last "\", "/" or ":"): the target of a rename that changes only the
// letter case of a name.
std::string respelled(const std::string& hostPath, const std::string& dosPath);
// True when the DOS path's last component (after its last "\", "/" or ":") can name an entry
// of a directory: not empty (a path ending in "\"), not "." and not "..". A rename onto a
// path that fails this would name a directory itself, never a new name for a file.
bool namesEntry(const std::string& dosPath);

// The current drive as an upper-case letter.
char currentDrive();
// Makes a mapped drive current; false (nothing changed) for an unmapped one.
bool setCurrentDrive(char drive);

// A drive's current directory without the drive and without the leading "\" ("BBS\CTL";
// "" at the root), spelled as on disk. drive 0 means the current drive. Empty for an
// unmapped drive.
std::string currentDirectory(char drive = 0);
// Makes an existing directory the current directory of the drive that the path names (or of
// the current drive); the current drive does not change. False when the path does not name
// an existing directory.
bool setCurrentDirectory(const std::string& dosPath);

// Forgets the current drive and directories; the next use starts them again from the
// process's working directory and the environment. For tests that change either.
void reset();

}  // namespace hostpaths
