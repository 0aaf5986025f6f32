#pragma once
// What the run-time's calls share: a DOS path's host path (and its stat), and errno-setting
// failure. Private to host/runtime.
#include <sys/stat.h>

#include <string>

namespace runtime {
namespace detail {

// The host path of a DOS path; false with errno set (ENOENT) when it has none.
bool hostOf(const char* dosPath, std::string& hostPath);
// The same with the stat of the host path: 0, or -1 with errno set when the path has no
// host path or nothing is there. The walk's own stat of the path serves when it has one.
int statOf(const char* dosPath, std::string& hostPath, struct stat& info);
// True for a file (not a directory) without its owner's write permission: DOS's read-only.
inline bool readOnlyFile(const struct stat& info) { return !S_ISDIR(info.st_mode) && (info.st_mode & S_IWUSR) == 0; }
// True when a path's last component names the entry of that spelling (ASCII letter case
// aside), so that a directory's kept names can tell whether it is there: not empty, without a
// final dot ("NOTES." names the file NOTES; "." and ".." name no file) and without NUL.
bool plainName(const std::string& name);
// Sets errno and gives -1.
int fail(int error);

}  // namespace detail
}  // namespace runtime
