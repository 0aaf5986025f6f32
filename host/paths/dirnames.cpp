#include "host/paths/dirnames.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "host/paths/internal/casenames.h"
#include "host/rwkit/ascii.h"

namespace hostpaths {
namespace {

// The room that one notice may take: its header and the longest name.
constexpr size_t largestNotice = sizeof(struct inotify_event) + NAME_MAX + 1;

using namespace detail;

long scans = 0;

std::string upperText(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = upperAscii(c);
    return result;
}

std::string inDirectory(const std::string& directory, const std::string& name) {
    return (directory == "/" ? "" : directory) + "/" + name;
}

bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// The names of the directories looked in, each kept while the kernel's change notices for it
// come in. One per process, used by one thread.
class KeptDirectories {
public:
    KeptDirectories() {
        // A child made by fork shares the notices with its parent: what one reads the other
        // never sees, so the child drops them and starts its own.
        ::pthread_atfork(nullptr, nullptr, [] { instance().forked_ = true; });
    }

    // Never destroyed, as the path state: objects destroyed at exit may still look up paths.
    static KeptDirectories& instance() {
        static KeptDirectories* kept = new KeptDirectories;
        return *kept;
    }

    std::string find(const std::string& directory, const struct stat& info, const std::string& name) {
        if (ready()) {
            drain();
            auto id = byIdentity_.find({info.st_dev, info.st_ino});
            if (id != byIdentity_.end()) {
                Kept& kept = byWatch_.at(id->second);
                kept.lastUse = ++clock_;
                hint(directory, id->first);
                std::string spelling = firstSpelling(kept.names, name);
                if (spelling.empty() || exists(inDirectory(directory, spelling))) return spelling;
                // A name that is gone although no notice said so (it went while this
                // lookup ran): the directory is read again.
                drop(id->second);
            }
        }
        // The all-upper spelling, where it is there, is the first spelling in byte order.
        std::string upper = upperText(name);
        if (upper != name && exists(inDirectory(directory, upper))) return upper;
        auto hit = remembered_.find(inDirectory(directory, upper));
        if (hit != remembered_.end() && exists(inDirectory(directory, hit->second))) return hit->second;
        return scan(directory, info, name);
    }

    bool keptSpelling(const std::string& directory, const struct stat& info, const std::string& name,
                      std::string& spelling) {
        if (!ready()) return false;
        drain();
        auto id = byIdentity_.find({info.st_dev, info.st_ino});
        if (id == byIdentity_.end()) return false;
        Kept& kept = byWatch_.at(id->second);
        kept.lastUse = ++clock_;
        hint(directory, id->first);
        spelling = spellingOf(kept.names, name);
        return true;
    }

    bool keepNames(const std::string& directory, const struct stat& info, KeptMark& mark) {
        if (!ready()) return false;
        drain();
        if (!markOf({info.st_dev, info.st_ino}, mark)) {
            scan(directory, info, std::string());
            if (!markOf({info.st_dev, info.st_ino}, mark)) return false;
        }
        return true;
    }

    bool spellingThrough(const std::vector<KeptMark>& chain, const std::string& directory, const std::string& name,
                         std::string& spelling) {
        if (chain.empty() || !ready()) return false;
        drain();
        Kept* last = nullptr;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const KeptMark& mark = chain[i];
            auto id = byIdentity_.find({mark.device, mark.inode});
            if (id == byIdentity_.end()) return false;
            Kept& kept = byWatch_.at(id->second);
            if (kept.keptAt != mark.keptAt || (i + 1 < chain.size() && kept.changedAt != mark.changedAt)) return false;
            kept.lastUse = ++clock_;
            last = &kept;
        }
        hint(directory, last->identity);
        spelling = spellingOf(last->names, name);
        return true;
    }

    bool probablyAbsent(const std::string& directory, const std::string& name) {
        // No drain: what came in since is applied by the lookup that the hint leads to.
        if (notices_ < 0 || forked_) return false;
        auto path = hints_.find(directory);
        if (path == hints_.end()) return false;
        auto id = byIdentity_.find(path->second);
        if (id == byIdentity_.end()) return false;
        return firstSpelling(byWatch_.at(id->second).names, name).empty();
    }

    bool probablyKept(const std::string& directory) {
        if (notices_ < 0 || forked_) return false;
        auto path = hints_.find(directory);
        return path != hints_.end() && byIdentity_.count(path->second) != 0;
    }

    void forgetAll() {
        if (notices_ >= 0) ::close(notices_);  // closing the notices ends their watches
        notices_ = -1;
        byWatch_.clear();
        byIdentity_.clear();
        keptNames_ = 0;
        remembered_.clear();
        hints_.clear();
    }

private:
    struct Kept {
        std::pair<dev_t, ino_t> identity;
        Names names;
        unsigned long lastUse;
        unsigned long keptAt;     // when these names were read
        unsigned long changedAt;  // the last notice of a name made, removed or renamed in it
    };
    static constexpr std::size_t maxDirectories = 256;
    static constexpr std::size_t maxNames = 200000;  // about 14 MB
    static constexpr std::uint32_t watched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                             IN_MOVE_SELF | IN_ONLYDIR;

    bool ready() {
        if (forked_) {
            // The parent's notices and watches stay the parent's: closing this process's
            // descriptor leaves them alone, a removal of a watch would not.
            forked_ = false;
            if (notices_ >= 0) ::close(notices_);
            notices_ = -1;
            byWatch_.clear();
            byIdentity_.clear();
            keptNames_ = 0;
        }
        if (notices_ >= 0) return true;
        if (unavailable_) return false;
        notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notices_ >= 0 && notices_ <= STDERR_FILENO) {
            // Started with standard input, output or error closed: the notices must not take
            // their place, where the keyboard would wait on them for a key.
            int moved = ::fcntl(notices_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(notices_);
            notices_ = moved;
        }
        unavailable_ = notices_ < 0;  // then every lookup reads its directory, as it must
        return !unavailable_;
    }

    // Applies every notice that has come in. They arrive in the order of the changes, each
    // queued before the call that made the change returned, so after a drain the kept names
    // hold every change that finished before it.
    void drain() {
        alignas(struct inotify_event) char buffer[16 * 1024];
        while (notices_ >= 0) {
            ssize_t got = ::read(notices_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return;
            if (got <= 0) {
                forgetAll();  // notices that cannot be read: nothing kept can be trusted
                return;
            }
            for (ssize_t at = 0; at < got && notices_ >= 0;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                apply(*event);
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
            // A read that left room for the largest notice took every one there was.
            if (sizeof buffer - static_cast<size_t>(got) >= largestNotice) return;
        }
    }

    void apply(const struct inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            forgetAll();  // notices were lost
            return;
        }
        auto it = byWatch_.find(event.wd);
        if (it == byWatch_.end()) return;  // a watch already dropped (watch numbers are not reused)
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
            unkeep(it);  // the directory is gone, or its watch is
            return;
        }
        if (event.mask & IN_MOVE_SELF) {
            drop(event.wd);  // the directory has another path now: what led to it no longer does
            return;
        }
        if (event.len == 0) return;
        it->second.changedAt = ++clock_;
        std::string name = event.name;  // NUL-padded
        if (event.mask & (IN_CREATE | IN_MOVED_TO))
            keptNames_ += addName(it->second.names, name);
        else if (event.mask & (IN_DELETE | IN_MOVED_FROM))
            keptNames_ += removeName(it->second.names, name);
    }

    void unkeep(std::unordered_map<int, Kept>::iterator it) {
        keptNames_ -= it->second.names.size();
        byIdentity_.erase(it->second.identity);
        byWatch_.erase(it);
    }

    void drop(int watch) {
        auto it = byWatch_.find(watch);
        if (it == byWatch_.end()) return;
        unkeep(it);
        // Its last notice (IN_IGNORED) finds no kept directory: the kernel hands out watch
        // numbers cyclically, so a new watch does not take this one's number meanwhile.
        ::inotify_rm_watch(notices_, watch);
    }

    // Keeps what a read of a directory found, under the watch that was set before the read.
    void keep(int watch, const struct stat& info, Names&& names) {
        if (names.size() > maxNames) {
            ::inotify_rm_watch(notices_, watch);
            return;
        }
        // A directory watched already gets its own watch number again: what was kept under
        // it gives way to what was just read.
        auto again = byWatch_.find(watch);
        if (again != byWatch_.end()) unkeep(again);
        while (!byWatch_.empty() && (byWatch_.size() >= maxDirectories || keptNames_ + names.size() > maxNames)) {
            auto oldest = byWatch_.begin();
            for (auto it = byWatch_.begin(); it != byWatch_.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse) oldest = it;
            drop(oldest->first);
        }
        std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
        keptNames_ += names.size();
        byIdentity_[identity] = watch;
        unsigned long now = ++clock_;
        byWatch_[watch] = Kept{identity, std::move(names), now, now, now};
        drain();  // the changes made while the names were read
    }

    bool markOf(const std::pair<dev_t, ino_t>& identity, KeptMark& mark) {
        auto id = byIdentity_.find(identity);
        if (id == byIdentity_.end()) return false;
        Kept& kept = byWatch_.at(id->second);
        kept.lastUse = ++clock_;
        mark = KeptMark{identity.first, identity.second, kept.keptAt, kept.changedAt};
        return true;
    }

    // Which directory a host path led to when it was last looked in (a hint only).
    void hint(const std::string& directory, const std::pair<dev_t, ino_t>& identity) {
        if (hints_.size() >= 4 * maxDirectories && hints_.count(directory) == 0) hints_.clear();
        hints_[directory] = identity;
    }

    std::string scan(const std::string& directory, const struct stat& info, const std::string& name) {
        ++scans;
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::string();
        // The watch goes on the very directory that is read (through its open descriptor)
        // and before it is read, so that a change made meanwhile is among its notices.
        int watch = -1;
        struct stat opened;
        if (ready() && ::fstat(fd, &opened) == 0 && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino &&
            notifiesEveryChange(fd))
            watch = ::inotify_add_watch(notices_, ("/proc/self/fd/" + std::to_string(fd)).c_str(), watched);
        DIR* listing = ::fdopendir(fd);
        if (listing == nullptr) {
            ::close(fd);
            if (watch >= 0) ::inotify_rm_watch(notices_, watch);
            return std::string();
        }
        Names names;
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            std::string candidate = entry->d_name;
            if (candidate != "." && candidate != "..") names.insert(candidate);
            errno = 0;
        }
        bool complete = errno == 0;
        ::closedir(listing);
        std::string spelling = firstSpelling(names, name);
        if (watch >= 0 && complete) {
            keep(watch, info, std::move(names));
            hint(directory, {info.st_dev, info.st_ino});
        } else {
            if (watch >= 0) ::inotify_rm_watch(notices_, watch);
            remember(directory, names);
        }
        return spelling;
    }

    // For a directory without notices, what one read found: a remembered spelling is used
    // only while it still exists, anything else reads the directory again.
    void remember(const std::string& directory, const Names& names) {
        if (remembered_.size() + names.size() > maxNames) remembered_.clear();
        if (names.size() > maxNames) return;
        for (const std::string& spelling : names) {
            std::string key = inDirectory(directory, upperText(spelling));
            auto found = remembered_.find(key);
            if (found == remembered_.end())
                remembered_.emplace(std::move(key), spelling);
            else if (spelling < found->second)
                found->second = spelling;
        }
    }

    int notices_ = -1;
    bool unavailable_ = false;
    bool forked_ = false;
    std::unordered_map<int, Kept> byWatch_;
    std::map<std::pair<dev_t, ino_t>, int> byIdentity_;
    std::size_t keptNames_ = 0;
    unsigned long clock_ = 0;
    std::unordered_map<std::string, std::string> remembered_;  // directory "/" upper name -> spelling
    std::unordered_map<std::string, std::pair<dev_t, ino_t>> hints_;  // host path -> kept directory
};

}  // namespace

std::string caseVariantIn(const std::string& directory, const struct stat& info, const std::string& name) {
    int saved = errno;
    std::string spelling = KeptDirectories::instance().find(directory, info, name);
    errno = saved;
    return spelling;
}

bool keptSpelling(const std::string& directory, const struct stat& info, const std::string& name,
                  std::string& spelling) {
    int saved = errno;
    bool kept = KeptDirectories::instance().keptSpelling(directory, info, name, spelling);
    errno = saved;
    return kept;
}

bool keepNames(const std::string& directory, const struct stat& info, KeptMark& mark) {
    int saved = errno;
    bool kept = KeptDirectories::instance().keepNames(directory, info, mark);
    errno = saved;
    return kept;
}

bool spellingThrough(const std::vector<KeptMark>& chain, const std::string& directory, const std::string& name,
                     std::string& spelling) {
    int saved = errno;
    bool kept = KeptDirectories::instance().spellingThrough(chain, directory, name, spelling);
    errno = saved;
    return kept;
}

bool probablyAbsent(const std::string& directory, const std::string& name) {
    return KeptDirectories::instance().probablyAbsent(directory, name);
}

bool probablyKept(const std::string& directory) { return KeptDirectories::instance().probablyKept(directory); }

long directoryScans() { return scans; }

void forgetDirectories() { KeptDirectories::instance().forgetAll(); }

}  // namespace hostpaths
