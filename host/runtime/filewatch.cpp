// The change notices on one host file.
#include "host/runtime/runtime.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "host/paths/dirnames.h"
#include "host/paths/dospath.h"
#include "host/rwkit/ascii.h"

namespace runtime {
namespace {

bool sameNameIgnoringCase(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return a[i] == '\0' && i == b.size();
}

}  // namespace

FileWatch::~FileWatch() { stop(); }

void FileWatch::stop() {
    if (notices_ >= 0) {
        // The watches go before the notices close: a close that has to end watches itself
        // waits for the kernel to retire them, often some 15 ms, where this returns at once.
        // A watch that the kernel ended already (its file gone) cannot be removed again, and
        // the close ends whatever is left: the results tell nothing to act on.
        if (file_ >= 0) (void)::inotify_rm_watch(notices_, file_);
        if (directory_ >= 0) (void)::inotify_rm_watch(notices_, directory_);
        (void)::close(notices_);
    }
    notices_ = file_ = directory_ = -1;
}

bool FileWatch::watch(const char* hostPath) {
    stop();
    if (hostPath == nullptr || *hostPath == '\0') return false;
    const std::string path = hostPath;
    name_ = path.substr(path.rfind('/') + 1);
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ >= 0 && notices_ <= STDERR_FILENO) {
        // Started with standard input, output or error closed: the notices must not take
        // their place.
        const int moved = ::fcntl(notices_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(notices_);
        notices_ = moved;
    }
    if (notices_ < 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool local = fd >= 0 && hostpaths::notifiesEveryChange(fd);
    if (fd >= 0) ::close(fd);
    if (local) {
        // The directory first: a file put under the name after the file's own watch is set
        // shows in the directory's notices.
        directory_ = ::inotify_add_watch(notices_, hostpaths::hostParent(path).c_str(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                             IN_MOVE_SELF | IN_ONLYDIR);
        file_ = directory_ < 0 ? -1
                               : ::inotify_add_watch(notices_, path.c_str(),
                                                     IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF |
                                                         IN_DELETE_SELF | IN_DONT_FOLLOW);
    }
    if (file_ < 0) {
        stop();
        return false;
    }
    return true;
}

bool FileWatch::changed() {
    if (notices_ < 0) return true;
    alignas(struct inotify_event) char buffer[4096];
    bool change = false;
    for (;;) {
        const ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) break;
        if (got <= 0) {
            change = true;  // notices that cannot be read tell nothing
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // Every notice on the file itself is a change, as is the loss of notices, or the
            // directory moved or gone; in the directory, a name like the file's.
            if (event->wd == file_ || (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) ||
                (event->wd == directory_ && event->len > 0 && sameNameIgnoringCase(event->name, name_)))
                change = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        // A read that left room for the largest notice took every one there was.
        if (sizeof buffer - static_cast<size_t>(got) >= sizeof(struct inotify_event) + NAME_MAX + 1) break;
    }
    if (change) stop();
    return change;
}

}  // namespace runtime
