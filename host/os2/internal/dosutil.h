#pragma once
// What the control-program calls share: DOS paths to host paths with OS/2 results, errno to
// OS/2 error numbers, host file facts to OS/2 attributes and DOS date and time words.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "host/paths/dospath.h"

#include "host/os2api/os2types.h"

namespace os2host {

// The drive letter that a DOS path names, or the current drive.
char driveOf(const char* dosPath);
// 0 and the host path; 87 for a null or empty path, 15 for an unmapped drive, 3 when a
// directory on the way is missing. errno is set on failure.
APIRET toHost(const char* dosPath, std::string& hostPath);
// The same with the stat of the host path when the walk to it learnt it.
APIRET toHost(const char* dosPath, std::string& hostPath, hostpaths::PathStat& state);
// The OS/2 error number for an errno value.
APIRET fromErrno(int error);
// The attributes of a directory entry with that name and status.
ULONG attributesOf(const std::string& name, const struct stat& info);
// True for a file (not a directory) that its owner may not write.
bool isReadOnly(const struct stat& info);
// A moment as DOS date and time words in the local time zone, clamped to 1980-2107.
void toDosDateTime(std::time_t moment, USHORT& date, USHORT& time);

}  // namespace os2host
