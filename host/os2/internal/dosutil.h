#pragma once
// What the control-program calls share: DOS paths to host paths with OS/2 results, errno to
// OS/2 error numbers. How a host file looks in a directory entry is host/paths/dosentry.h.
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

}  // namespace os2host
