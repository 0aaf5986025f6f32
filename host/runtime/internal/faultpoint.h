#pragma once
// The seam of the fault injection in sysio.cpp. Each counted file operation asks allow()
// first. The shipped programs are built without VARREL_FAULT_HOOKS: there allow() is always
// true and compiles away, so no environment variable can change what a file operation does.
// The test build of sysio.cpp defines VARREL_FAULT_HOOKS and links faultinjection.cpp.

namespace sysio {
namespace faultpoint {

enum Kind { kOpen, kWrite, kFlush, kRename, kRemove, kMkdir, kRead, kKinds };

#ifdef VARREL_FAULT_HOOKS
// Counts one operation on a path; false when it must fail (errno is then EIO or ENOSPC).
bool allow(Kind kind, const char* path);
// The same for an operation on an open file.
bool allowFd(Kind kind, int fd);
#else
inline bool allow(Kind, const char*) { return true; }
inline bool allowFd(Kind, int) { return true; }
#endif

}  // namespace faultpoint
}  // namespace sysio
