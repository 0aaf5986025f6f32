/*
 * Turns a DOS path into its host path for the run-time's calls, with the failure left in errno.
 * statOf adds the file's stat, taken from the path walk where that already knows it.
 */
#include "host/runtime/internal/hostpath.h"

#include <cerrno>

#include "host/paths/dospath.h"
#include "host/runtime/sysio.h"

namespace runtime {
namespace detail {

bool hostOf(const char* dosPath, std::string& hostPath) {
    if (dosPath == nullptr || *dosPath == '\0') {
        errno = ENOENT;
        return false;
    }
    if (!hostpaths::resolve(dosPath, hostPath)) {
        // An error that is already in errno is kept; ENOENT only fills in for a zero, so no
        // failure reaches the caller without a reason.
        if (errno == 0) errno = ENOENT;
        return false;
    }
    return true;
}

int statOf(const char* dosPath, std::string& hostPath, struct stat& info) {
    if (dosPath == nullptr || *dosPath == '\0') {
        errno = ENOENT;
        return -1;
    }
    hostpaths::PathStat state;
    if (!hostpaths::resolve(dosPath, hostPath, state)) {
        if (errno == 0) errno = ENOENT;
        return -1;
    }
    if (!state.known) return sysio::stat(hostPath.c_str(), &info);
    if (!state.exists) {
        errno = ENOENT;
        return -1;
    }
    info = state.info;
    return 0;
}

// The emptiness test must come first, since back() on an empty string is undefined.
bool plainName(const std::string& name) {
    return !name.empty() && name.back() != '.' && name.find('\0') == std::string::npos;
}

int fail(int error) {
    errno = error;
    return -1;
}

}  // namespace detail
}  // namespace runtime
