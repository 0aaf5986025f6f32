// The real-terminal presenter: the screen model shown on the terminal through the control
// strings of its terminfo entry, only the changed cells, all of one picture in one write; keys
// read from standard input; the terminal given back at exit and on the terminating signals.
// The presenter's state belongs to outputLock(): the held output's flusher draws too.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/internal/state.h"
#include "host/terminal/internal/termstyle.h"

namespace terminal {
namespace detail {
namespace {

struct Presenter {
    bool active = false;        // the terminal is taken over
    int outFd = -1;
    bool ownFd = false;         // opened here (standard input's terminal, /dev/tty)
    termios savedModes{};
    bool haveSavedModes = false;
    int modesFd = -1;
    TerminalStrings strings;
    int lines = rows;
    int cols = columns;

    std::array<std::uint8_t, screenBytes> shown{};
    bool shownValid = false;
    bool tooSmall = false;
    int shownAttribute = -1;    // the attribute the terminal writes in; -1 unknown
    CursorShape shownShape{0, 0, 0, 0};
    bool shapeValid = false;
    int shownRow = -1;
    int shownColumn = -1;
    std::string pending;        // control strings for the next write (entering the full screen)

    int probed = -1;            // the display, once looked at

    // Written by the signal handlers; built before they are installed and not changed after.
    std::string restoreBytes;
    struct sigaction oldInt{}, oldTerm{}, oldHup{}, oldQuit{}, oldAbort{}, oldWinch{};
    bool handlersInstalled = false;

    termios lineModeSaved{};
};

Presenter& presenter() { return GlobalObject<Presenter>::lasting(); }

// Set by the signal handler, taken by whichever thread draws next.
std::atomic<bool> resizePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the resize flag is set in a signal handler");

void onResize(int) { resizePending = true; }

void onTerminate(int signalNumber) {
    Presenter& p = presenter();
    if (!p.restoreBytes.empty() && p.outFd >= 0) {
        ssize_t ignored = write(p.outFd, p.restoreBytes.data(), p.restoreBytes.size());
        (void)ignored;
    }
    if (p.haveSavedModes) tcsetattr(p.modesFd, TCSANOW, &p.savedModes);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// A signal the program was started with ignored (nohup, a background job) stays ignored.
void catchSignal(int signalNumber, struct sigaction& old) {
    sigaction(signalNumber, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action{};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void installHandlers(Presenter& p) {
    if (p.handlersInstalled) return;
    catchSignal(SIGINT, p.oldInt);
    catchSignal(SIGTERM, p.oldTerm);
    catchSignal(SIGHUP, p.oldHup);
    // Ctrl-\ on the terminal, and an abort (an uncaught exception ends up there too).
    catchSignal(SIGQUIT, p.oldQuit);
    catchSignal(SIGABRT, p.oldAbort);
    p.handlersInstalled = true;
}

void removeHandlers(Presenter& p) {
    if (!p.handlersInstalled) return;
    sigaction(SIGINT, &p.oldInt, nullptr);
    sigaction(SIGTERM, &p.oldTerm, nullptr);
    sigaction(SIGHUP, &p.oldHup, nullptr);
    sigaction(SIGQUIT, &p.oldQuit, nullptr);
    sigaction(SIGABRT, &p.oldAbort, nullptr);
    p.handlersInstalled = false;
}

void writeAll(int fd, const std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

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

bool shapeHidden(const CursorShape& shape) { return shape.attribute == 0xFFFF || (shape.start & 0x20) != 0; }

bool shapeIsBlock(const CursorShape& shape, int cellHeight) {
    const int height = shape.end >= shape.start ? shape.end - shape.start + 1 : 0;
    return height * 2 > cellHeight;
}

void readSize(Presenter& p) {
    winsize size{};
    if (ioctl(p.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        p.lines = size.ws_row;
        p.cols = size.ws_col;
    }
}

void tooSmallPicture(Presenter& p, std::string& out) {
    const TerminalStrings& s = p.strings;
    out += s.sgr0 + s.clear;
    const char* text[] = {"The screen needs a terminal", "of at least 80 columns and 25 rows.",
                          "Please enlarge the window."};
    for (int i = 0; i < 3 && i < p.lines; ++i) {
        out += cursorTo(s, i, 0);
        out.append(text[i], std::min<std::size_t>(std::strlen(text[i]), static_cast<std::size_t>(p.cols)));
    }
    out += s.hideCursor;
    p.shownAttribute = -1;
}

// The changed cells of one row, in runs: a gap of up to three unchanged cells is written over
// again, which is shorter than a cursor move.
void drawRow(Presenter& p, const Picture& st, std::string& out, int row, bool& inAcs) {
    const TerminalStrings& s = p.strings;
    auto changed = [&](int column) {
        const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 2;
        return !p.shownValid || p.shown[i] != st.cells[i] || p.shown[i + 1] != st.cells[i + 1];
    };
    int column = 0;
    while (column < columns) {
        if (!changed(column)) {
            ++column;
            continue;
        }
        int end = column;
        for (int j = column + 1, gap = 0; j < columns && gap <= 3; ++j) {
            if (changed(j)) {
                end = j;
                gap = 0;
            } else {
                ++gap;
            }
        }
        out += cursorTo(s, row, column);
        for (int c = column; c <= end; ++c) {
            if (row == rows - 1 && c == columns - 1 && s.lastCellScrolls) break;
            const std::size_t i = (static_cast<std::size_t>(row) * columns + c) * 2;
            if (st.cells[i + 1] != p.shownAttribute) {
                if (inAcs) out += s.exitAcs;
                inAcs = false;
                out += attributeControl(s, st.cells[i + 1]);
                p.shownAttribute = st.cells[i + 1];
            }
            appendGlyph(out, s, st.cells[i], inAcs);
        }
        p.shownRow = -1;
        column = end + 1;
    }
}

// The cursor's shape and place. A terminal that cannot hide its cursor gets it parked in
// the bottom right corner while it is hidden.
void drawCursor(Presenter& p, const Picture& st, std::string& out) {
    const TerminalStrings& s = p.strings;
    const CursorShape& shape = st.shape;
    const bool hidden = shapeHidden(shape);
    if (!p.shapeValid || std::memcmp(&shape, &p.shownShape, sizeof shape) != 0) {
        if (hidden) {
            out += s.hideCursor;
        } else {
            const bool block = shapeIsBlock(shape, st.cellHeight);
            const std::string& style = block ? s.shapeBlock : s.shapeUnderline;
            out += style.empty() && block && !s.visibleCursor.empty() ? s.visibleCursor : s.normalCursor;
            out += style;
        }
        p.shownShape = shape;
        p.shapeValid = true;
    }
    const bool parked = hidden && s.hideCursor.empty();
    const int row = parked ? rows - 1 : st.row;
    const int column = parked ? columns - 1 : st.column;
    if (row != p.shownRow || column != p.shownColumn) {
        out += cursorTo(s, row, column);
        p.shownRow = row;
        p.shownColumn = column;
    }
}

void draw(Presenter& p, const Picture& picture) {
    if (!p.active) return;
    std::string out;
    out.swap(p.pending);
    if (resizePending.exchange(false)) {
        readSize(p);
        p.shownValid = false;
        p.shapeValid = false;
    }
    if (p.lines < rows || p.cols < columns) {
        if (!p.tooSmall || !p.shownValid) tooSmallPicture(p, out);
        p.tooSmall = true;
        p.shownValid = true;
        p.shapeValid = false;
        p.shownRow = -1;
        writeAll(p.outFd, out);
        return;
    }
    if (p.tooSmall) {
        p.tooSmall = false;
        p.shownValid = false;
    }
    if (!p.shownValid) {
        out += p.strings.sgr0 + p.strings.clear;
        p.shownAttribute = -1;
        p.shownRow = -1;
    }
    bool inAcs = false;
    for (int row = 0; row < rows; ++row) drawRow(p, picture, out, row, inAcs);
    if (inAcs) out += p.strings.exitAcs;
    p.shown = picture.cells;
    p.shownValid = true;
    drawCursor(p, picture, out);
    if (!out.empty()) writeAll(p.outFd, out);
}

// The last picture written out once more after the terminal is given back, so that it stays
// visible after the program: on the normal screen of a terminal whose full screen lived on its
// alternate screen, else over itself.
void leavePicture(const Presenter& p) {
    const TerminalStrings& s = p.strings;
    std::string out = s.enableAcs;
    if (s.enterFullScreen.empty()) out += s.cup.empty() ? s.home : cursorTo(s, 0, 0);
    const State& st = state();
    bool inAcs = false;
    for (int row = 0; row < rows; ++row) {
        int last = -1;
        for (int column = 0; column < columns; ++column) {
            const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 2;
            if (st.cells[i + 1] != last) {
                if (inAcs) out += s.exitAcs;
                inAcs = false;
                out += attributeControl(s, st.cells[i + 1]);
                last = st.cells[i + 1];
            }
            appendGlyph(out, s, st.cells[i], inAcs);
        }
        if (inAcs) out += s.exitAcs;
        inAcs = false;
        out += s.sgr0;
        out += "\r\n";
    }
    writeAll(p.outFd, out);
}

// A terminal too small for the picture gets, on a new line, only what the teletype wrote
// since the last other drawing (an error's text), as plain text.
void leaveTeletypeText(const Presenter& p) {
    std::string out = "\r\n";
    for (char c : state().teletypeSinceDrawing) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n')
            out += "\r\n";
        else if (byte != '\r')
            appendPlainGlyph(out, p.strings, byte);
    }
    if (out.size() > 2) out += "\r\n";
    writeAll(p.outFd, out);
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

void presenterUpdate(const Picture& picture) { draw(presenter(), picture); }

bool presenterShowsScreen() {
    const std::lock_guard<std::mutex> guard(outputLock());
    const Presenter& p = presenter();
    return !p.active || !p.tooSmall;
}

// In line mode a terminal on standard input is switched to unbuffered input without echo for
// the time of one key wait, so that single keys arrive at once.
KeyWait::KeyWait() {
    Presenter& p = presenter();
    if (p.active || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &p.lineModeSaved) != 0) return;
    termios raw = p.lineModeSaved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    p.savedModes = p.lineModeSaved;
    p.modesFd = STDIN_FILENO;
    p.haveSavedModes = true;
    installHandlers(p);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    engaged = true;
}

KeyWait::~KeyWait() {
    if (!engaged) return;
    Presenter& p = presenter();
    tcsetattr(STDIN_FILENO, TCSANOW, &p.lineModeSaved);
    p.haveSavedModes = false;
    removeHandlers(p);
}

int presenterRead(char* buffer, int size, int timeoutMs) {
    Presenter& p = presenter();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (resizePending && p.active) showPicture(state());
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (ready == 0) return -1;
        const ssize_t got = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return 0;   // a hung-up terminal is the end of input
        }
        return static_cast<int>(got);
    }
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
