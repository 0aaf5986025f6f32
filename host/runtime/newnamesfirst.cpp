#include "host/runtime/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>

#include "host/paths/dirnames.h"
#include "host/paths/dospath.h"
#include "host/runtime/filecopy.h"
#include "host/runtime/internal/hostpath.h"
#include "host/runtime/sysio.h"

namespace runtime {
namespace {

char driveOf(const std::string& dosPath) {
    if (dosPath.size() >= 2 && dosPath[1] == ':') return static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
    return static_cast<char>(std::toupper(static_cast<unsigned char>(hostpaths::currentDrive())));
}

// A link that fails for one of these leaves the move to the ordinary way: a taken name is
// replaced by a copy, a file system without second names gets a copy, a file that is gone
// is the caller's to look at.
bool ordinaryMoveDecides(int error) {
    return error == EEXIST || error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

// A link that fails for one of these was refused by a file system without second names (or by
// the kernel's protected links): a copy stands in for it.
bool noSecondNames(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

}  // namespace

NewNamesFirst::~NewNamesFirst() {
    for (auto& directory : directories_)
        if (directory.second.fd >= 0) sysio::close(directory.second.fd);
}

NewNamesFirst::Directory& NewNamesFirst::directoryOf(const std::string& dosDirectory) {
    auto known = directories_.find(dosDirectory);
    if (known != directories_.end()) return known->second;
    Directory& directory = directories_[dosDirectory];
    struct stat info;
    if (hostpaths::resolve(dosDirectory, directory.host) &&
        (directory.fd = sysio::open(directory.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0) {
        if (sysio::fstat(directory.fd, &info) == 0) {
            directory.identity.device = static_cast<unsigned long long>(info.st_dev);
            directory.identity.inode = static_cast<unsigned long long>(info.st_ino);
        } else {
            sysio::close(directory.fd);
            directory.fd = -1;
        }
    }
    return directory;
}

void NewNamesFirst::link(const std::string& fromDosPath, const std::string& toDosPath, const FileStamp& file) {
    std::string from;
    hostpaths::PathStat state;
    if (driveOf(fromDosPath) != driveOf(toDosPath) || !hostpaths::namesEntry(toDosPath) ||
        !hostpaths::resolve(fromDosPath, from, state))
        return;
    struct stat info;
    if (state.known ? !state.exists : sysio::stat(from.c_str(), &info) != 0) return;
    if (state.known) info = state.info;
    FileStamp now;
    now.identity.device = static_cast<unsigned long long>(info.st_dev);
    now.identity.inode = static_cast<unsigned long long>(info.st_ino);
    now.size = static_cast<long long>(info.st_size);
    now.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    now.regular = S_ISREG(info.st_mode);
    if (!now.holds(file)) return;

    // The new name's directory, found and opened once for all the step's files. The name is
    // made in the directory that was opened, and whether the name is free is asked of that
    // same directory's kept names (by its identity), current up to the kernel's last notice:
    // neither answer can be of another directory that took the path meanwhile.
    const std::string::size_type cut = toDosPath.find_last_of("\\/:");
    const std::string name = toDosPath.substr(cut + 1);
    Directory& directory = directoryOf(toDosPath.substr(0, cut + 1));
    if (directory.fd < 0 || directory.host == hostpaths::hostParent(from)) return;
    struct stat identity {};
    identity.st_dev = static_cast<dev_t>(directory.identity.device);
    identity.st_ino = static_cast<ino_t>(directory.identity.inode);
    std::string spelling;
    if (!detail::plainName(name) || !hostpaths::keptSpelling(directory.host, identity, name, spelling)) {
        // Names not kept for the directory (no notices), or a name that the lookup of a
        // path reads in a way of its own: the ordinary lookup of the path.
        std::string to;
        if (!hostpaths::resolve(toDosPath, to) || hostpaths::hostParent(to) != directory.host) return;
        spelling = to.substr(to.rfind('/') + 1);
    } else if (spelling.empty()) {
        spelling = name;
    }
    Move move{from, toDosPath.substr(0, cut + 1), 0};
    if (sysio::linkAt(from.c_str(), directory.fd, spelling.c_str()) != 0) {
        if (noSecondNames(errno) && S_ISREG(info.st_mode)) {
            // A file system without second names (FAT): a complete copy, its data flushed, is
            // the new name, and the directory's one flush serves it as it serves the links.
            // A copy that fails is left to the ordinary move, which makes it again.
            if (copyInto(from, directory, spelling) != 0) return;
        } else if (ordinaryMoveDecides(errno)) {
            return;
        } else {
            move.error = errno;
        }
    }
    if (move.error == 0) directory.linked = true;
    moves_[fromDosPath] = move;
}

int NewNamesFirst::copyInto(const std::string& from, const Directory& directory, const std::string& name) {
    const int input = sysio::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return -1;
    struct stat source;
    int copied = -1;
    if (sysio::fstat(input, &source) == 0 && S_ISREG(source.st_mode)) {
        CopyOptions options;
        options.attributes = &source;
        options.directory = directory.fd;
        copied = writeCopy(input, directory.host + "/" + name, options);
    }
    sysio::close(input);
    return copied;
}

void NewNamesFirst::flush() {
    flushed_ = true;
    for (auto& directory : directories_)
        if (directory.second.linked && sysio::fsync(directory.second.fd) != 0) directory.second.error = errno;
}

NewNamesFirst::Outcome NewNamesFirst::complete(const std::string& fromDosPath) {
    auto found = moves_.find(fromDosPath);
    if (found == moves_.end()) return Outcome::notLinked;
    const Move move = found->second;
    moves_.erase(found);
    if (move.error != 0) {
        errno = move.error;
        return Outcome::failed;
    }
    if (!flushed_) flush();
    // The old name goes only once the new one is on disk.
    if (const int error = directories_.at(move.directory).error; error != 0) {
        errno = error;
        return Outcome::failed;
    }
    if (sysio::unlink(move.from.c_str()) != 0) return Outcome::failed;
    return sysio::fsyncRemovalDir(move.from.c_str()) == 0 ? Outcome::moved : Outcome::failed;
}

}  // namespace runtime
