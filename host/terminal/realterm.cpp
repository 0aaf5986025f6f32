// The real-terminal presenter: the terminal taken over through the control strings of its
// terminfo entry and given back at exit. The presenter's state belongs to outputLock(): the
// held output's flusher draws too.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/internal/presenter.h"
#include "host/terminal/internal/state.h"
#include "host/terminal/internal/termstyle.h"

namespace terminal {
namespace detail {

Presenter& presenter() { return GlobalObject<Presenter>::lasting(); }

void writeAll(int fd, const std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void readSize(Presenter& p) {
    winsize size{};
    if (ioctl(p.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        p.lines = size.ws_row;
        p.cols = size.ws_col;
    }
}

namespace {

// A descriptor opened here goes above the standard ones: with standard input closed it would
// take descriptor 0, and the key reads would then wait on the terminal instead of reading the
// end of input.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return copy;
}

// The terminal the screen goes to: standard output, standard error, the terminal of standard
// input, the process's controlling terminal; -1 when there is none.
int openTerminal(bool& own) {
    own = false;
    if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
    if (isatty(STDERR_FILENO)) return STDERR_FILENO;
    own = true;
    if (isatty(STDIN_FILENO)) {
        if (const char* name = ttyname(STDIN_FILENO)) {
            const int fd = aboveStandard(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
            if (fd >= 0) return fd;
        }
    }
    const int fd = aboveStandard(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (fd < 0) own = false;
    return fd;
}

// The terminal type; without TERM a VT100 is assumed.
const char* terminalType() {
    const char* type = std::getenv("TERM");
    return type != nullptr && *type != '\0' ? type : "vt100";
}

// The terminal's description, under the locale's encoding; false when the screen cannot be
// shown on it.
bool describeTerminal(int fd, TerminalStrings& strings) {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    if (!readTerminalStrings(terminalType(), fd, strings) || strings.cup.empty()) return false;
    strings.utf8 = utf8;
    return true;
}

}  // namespace

Display presenterProbe() {
    Presenter& p = presenter();
    if (p.active) return Display::shown;
    if (p.probed < 0) {
        bool own = false;
        const int fd = openTerminal(own);
        if (fd < 0) {
            p.probed = static_cast<int>(Display::noTerminal);
        } else {
            TerminalStrings strings;
            p.probed = static_cast<int>(describeTerminal(fd, strings) ? Display::shown : Display::cannotShow);
            if (own) close(fd);
        }
    }
    return static_cast<Display>(p.probed);
}

void presenterStart(bool routeStandardOutput) {
    Presenter& p = presenter();
    if (p.active) return;
    bool own = false;
    const int fd = openTerminal(own);
    if (fd < 0) return;   // no terminal: the screen lives in memory only
    if (!describeTerminal(fd, p.strings)) {
        // A terminal without cursor addressing cannot show the screen.
        if (own) close(fd);
        return;
    }
    std::cout.flush();
    std::fflush(stdout);
    std::unique_lock<std::mutex> guard(outputLock());
    p.outFd = fd;
    p.ownFd = own;
    p.modesFd = fd;
    p.haveSavedModes = tcgetattr(fd, &p.savedModes) == 0;
    if (p.haveSavedModes) {
        // Single keys at once, without echo, CR as it is typed; Ctrl-C stays a signal.
        termios raw = p.savedModes;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSADRAIN, &raw);
    }
    // Keys typed before the screen is there would act on a screen nobody has seen.
    if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);

    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &p.oldWinch);
    const TerminalStrings& s = p.strings;
    p.restoreBytes = s.sgr0 + s.shapeReset + s.normalCursor + s.exitFullScreen + "\r\n";
    installHandlers(p);
    readSize(p);

    p.active = true;
    p.pending = s.enterFullScreen + s.enableAcs;
    p.shownValid = false;
    p.shapeValid = false;
    p.tooSmall = false;
    guard.unlock();
    routeStandardStreams(routeStandardOutput || isatty(STDOUT_FILENO));
}

void presenterClaim() {
    if (presenter().active) routeStandardStreams(true);
}

bool presenterShowsScreen() {
    const std::lock_guard<std::mutex> guard(outputLock());
    const Presenter& p = presenter();
    return !p.active || !p.tooSmall;
}

void presenterStop(bool leavePictureBehind) {
    Presenter& p = presenter();
    if (!p.active) return;
    unrouteStandardStreams();
    const std::lock_guard<std::mutex> guard(outputLock());
    const TerminalStrings& s = p.strings;
    writeAll(p.outFd, s.sgr0 + s.shapeReset + s.normalCursor + s.exitFullScreen);
    if (leavePictureBehind) {
        if (!p.tooSmall)
            leavePicture(p);
        else
            leaveTeletypeText(p);
    }
    if (p.haveSavedModes) tcsetattr(p.modesFd, TCSADRAIN, &p.savedModes);
    removeHandlers(p);
    sigaction(SIGWINCH, &p.oldWinch, nullptr);
    if (p.ownFd) close(p.outFd);
    p.outFd = -1;
    p.ownFd = false;
    p.active = false;
    p.haveSavedModes = false;
    p.restoreBytes.clear();
}

}  // namespace detail
}  // namespace terminal
