#include "host/runtime/runtime.h"

#include <cctype>
#include <cerrno>

#include "host/paths/dospath.h"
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

}  // namespace

void NewNamesFirst::link(const std::string& fromDosPath, const std::string& toDosPath) {
    std::string from, to;
    if (driveOf(fromDosPath) != driveOf(toDosPath) || !hostpaths::namesEntry(toDosPath) ||
        !hostpaths::resolve(fromDosPath, from) || !hostpaths::resolve(toDosPath, to))
        return;
    const std::string directory = hostpaths::hostParent(to);
    if (directory == hostpaths::hostParent(from)) return;
    Move move{from, directory, 0};
    if (sysio::link(from.c_str(), to.c_str()) != 0) {
        if (ordinaryMoveDecides(errno)) return;
        move.error = errno;
    } else {
        directories_.emplace(directory, 0);
    }
    moves_[fromDosPath] = move;
}

void NewNamesFirst::flush() {
    flushed_ = true;
    for (auto& directory : directories_)
        if (sysio::fsyncParentDir((directory.first + "/.").c_str()) != 0) directory.second = errno;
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
    if (const int error = directories_.at(move.directory); error != 0) {
        errno = error;
        return Outcome::failed;
    }
    if (sysio::unlink(move.from.c_str()) != 0) return Outcome::failed;
    return sysio::fsyncRemovalDir(move.from.c_str()) == 0 ? Outcome::moved : Outcome::failed;
}

}  // namespace runtime
