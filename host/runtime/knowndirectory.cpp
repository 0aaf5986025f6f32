// A directory found once, and the names that its kept names lack.
#include "host/runtime/runtime.h"

#include <sys/stat.h>

#include "host/paths/dirnames.h"
#include "host/paths/dospath.h"
#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {

// found_ is cleared first, so after a failed search lacks() answers false for every name instead
// of speaking for the directory found earlier.
bool KnownDirectory::find(const char* dosDirectory) {
    found_ = false;
    struct stat info;
    if (!detail::hostOf(dosDirectory, host_) || sysio::stat(host_.c_str(), &info) != 0) return false;
    identity_.device = static_cast<unsigned long long>(info.st_dev);
    identity_.inode = static_cast<unsigned long long>(info.st_ino);
    found_ = S_ISDIR(info.st_mode);
    return found_;
}

// Two results are needed for true: keptSpelling succeeds, and the spelling it gives is empty. Its
// failure means "cannot tell" and must not be read as absence.
bool KnownDirectory::lacks(const std::string& name) const {
    if (!found_ || !detail::plainName(name)) return false;
    struct stat identity {};
    identity.st_dev = static_cast<dev_t>(identity_.device);
    identity.st_ino = static_cast<ino_t>(identity_.inode);
    std::string spelling;
    return hostpaths::keptSpelling(host_, identity, name, spelling) && spelling.empty();
}

}  // namespace runtime
