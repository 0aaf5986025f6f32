// The real-terminal presenter: the screen model shown through ncursesw, keys read from
// standard input, standard output routed through the teletype while the full screen is up,
// and the terminal given back at exit and on the terminating signals.
#include <curses.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <langinfo.h>
#include <poll.h>
#include <streambuf>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/cp437.h"
#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {
namespace {

// std::cout's and C stdout's text while the full screen is up: a line end becomes CR LF, as a
// terminal would show it.
void toTeletype(const char* text, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            if (i > start) teletype(text + start, i - start);
            teletype("\r\n", 2);
            start = i + 1;
        }
    }
    if (count > start) teletype(text + start, count - start);
}

class TeletypeBuffer : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        toTeletype(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        toTeletype(text, static_cast<std::size_t>(count));
        return count;
    }
};

ssize_t cookieWrite(void*, const char* text, size_t count) {
    toTeletype(text, count);
    return static_cast<ssize_t>(count);
}

struct Presenter {
    bool active = false;        // curses is running
    int outFd = -1;
    FILE* outFile = nullptr;
    SCREEN* screen = nullptr;
    termios savedModes{};
    bool haveSavedModes = false;
    int modesFd = -1;

    std::array<std::uint8_t, screenBytes> shown{};
    bool shownValid = false;
    bool tooSmall = false;
    int colours = 0;            // 0: none, 8: bright as bold, 16: all sixteen
    CursorShape shownShape{0, 0, 0, 0};
    bool shapeValid = false;
    std::string setShapeBlock, setShapeUnderline, resetShape;
    bool hasAlternateScreen = false;

    // Written by the signal handlers; built before they are installed and not changed after.
    std::string restoreBytes;
    struct sigaction oldInt{}, oldTerm{}, oldHup{}, oldQuit{}, oldAbort{}, oldWinch{};
    bool handlersInstalled = false;

    termios lineModeSaved{};

    TeletypeBuffer teletypeBuffer;
    std::streambuf* savedCout = nullptr;
    FILE* savedStdout = nullptr;
    FILE* stdoutCookie = nullptr;
    FILE* savedStderr = nullptr;
    FILE* stderrCookie = nullptr;
};

Presenter& presenter() { return GlobalObject<Presenter>::lasting(); }

volatile std::sig_atomic_t resizePending = 0;

void onResize(int) { resizePending = 1; }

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

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

std::string capability(const char* name, int parameter) {
    const std::string format = capability(name);
    if (format.empty()) return {};
    const char* value = tiparm(format.c_str(), parameter);
    return value ? value : "";
}

// The curses colour of a text-mode colour 0-7 (blue and red, cyan and brown swap places).
short cursesColour(int pc) {
    static const short map[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    return map[pc & 7];
}

// Pair 0 is light grey on black, the terminal's usual default.
short pairOf(const Presenter& p, int foreground, int background) {
    if (p.colours == 16) return static_cast<short>(background * 16 + (foreground ^ 7));
    return static_cast<short>(background * 8 + ((foreground & 7) ^ 7));
}

void setUpColours(Presenter& p) {
    p.colours = 0;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
        p.colours = 16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64)
        p.colours = 8;
    else
        return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    const int foregrounds = p.colours == 16 ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            const short pair = pairOf(p, foreground, background);
            if (pair == 0) continue;
            const short fg = static_cast<short>(cursesColour(foreground) + (foreground & 8));
            init_pair(pair, fg, cursesColour(background));
        }
    }
}

attr_t cellAttributes(const Presenter& p, std::uint8_t attribute, short& pair) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    attr_t extra = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    if (p.colours == 0) {
        pair = 0;
        if (background != 0) extra |= A_REVERSE;
        if (foreground & 8) extra |= A_BOLD;
        return extra;
    }
    pair = pairOf(p, foreground, background);
    if (p.colours == 8 && (foreground & 8)) extra |= A_BOLD;
    return extra;
}

// A control string (one without padding) straight to the terminal, after what curses has
// sent; standard output may be routed through the teletype meanwhile, so putp will not do.
void sendControl(const std::string& control) {
    if (control.empty()) return;
    std::fputs(control.c_str(), presenter().outFile);
    std::fflush(presenter().outFile);
}

bool shapeHidden(const CursorShape& shape) { return shape.attribute == 0xFFFF || (shape.start & 0x20) != 0; }

bool shapeIsBlock(const CursorShape& shape) {
    const int height = shape.end >= shape.start ? shape.end - shape.start + 1 : 0;
    return height * 2 > state().cellHeight;
}

void showTooSmall() {
    erase();
    const char* lines[] = {"The screen needs a terminal", "of at least 80 columns and 25 rows.",
                           "Please enlarge the window."};
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, lines[i], COLS > 0 ? COLS : 1);
    curs_set(0);
    refresh();
}

void applyResize(Presenter& p) {
    resizePending = 0;
    winsize size{};
    if (ioctl(p.outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    p.shownValid = false;
    p.shapeValid = false;
    clearok(curscr, TRUE);
}

void draw(Presenter& p) {
    if (!p.active) return;
    if (resizePending) applyResize(p);
    if (LINES < rows || COLS < columns) {
        if (!p.tooSmall || !p.shownValid) showTooSmall();
        p.tooSmall = true;
        p.shownValid = true;
        p.shapeValid = false;
        return;
    }
    if (p.tooSmall) {
        p.tooSmall = false;
        p.shownValid = false;
        erase();
    }
    const State& s = state();
    for (std::size_t i = 0; i < screenBytes; i += 2) {
        if (p.shownValid && p.shown[i] == s.cells[i] && p.shown[i + 1] == s.cells[i + 1]) continue;
        short pair = 0;
        const attr_t attributes = cellAttributes(p, s.cells[i + 1], pair);
        wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(s.cells[i])), 0};
        cchar_t cell;
        setcchar(&cell, glyph, attributes, pair, nullptr);
        const int cellIndex = static_cast<int>(i / 2);
        mvadd_wch(cellIndex / columns, cellIndex % columns, &cell);
    }
    p.shown = s.cells;
    p.shownValid = true;

    const CursorShape& shape = s.shape;
    const std::string* style = nullptr;
    if (!p.shapeValid || std::memcmp(&shape, &p.shownShape, sizeof shape) != 0) {
        if (shapeHidden(shape)) {
            curs_set(0);
        } else {
            const bool block = shapeIsBlock(shape);
            style = block ? &p.setShapeBlock : &p.setShapeUnderline;
            curs_set(style->empty() && block ? 2 : 1);
        }
        p.shownShape = shape;
        p.shapeValid = true;
    }
    move(s.row, s.column);
    refresh();
    if (style != nullptr) sendControl(*style);
}

void redirectStandardOutput(Presenter& p) {
    if (!isatty(STDOUT_FILENO)) return;
    std::cout.flush();
    std::fflush(stdout);
    cookie_io_functions_t functions{};
    functions.write = cookieWrite;
    p.stdoutCookie = fopencookie(nullptr, "w", functions);
    if (p.stdoutCookie == nullptr) return;
    setvbuf(p.stdoutCookie, nullptr, _IOLBF, 1024);
    p.savedStdout = stdout;
    stdout = p.stdoutCookie;
    p.savedCout = std::cout.rdbuf(&p.teletypeBuffer);
}

// C stdio's standard error too (a failed assertion's report, say): written over the full
// screen it would vanish with it; through the teletype it stays in the picture left at exit.
void redirectStandardError(Presenter& p) {
    if (!isatty(STDERR_FILENO)) return;
    std::fflush(stderr);
    cookie_io_functions_t functions{};
    functions.write = cookieWrite;
    p.stderrCookie = fopencookie(nullptr, "w", functions);
    if (p.stderrCookie == nullptr) return;
    setvbuf(p.stderrCookie, nullptr, _IONBF, 0);
    p.savedStderr = stderr;
    stderr = p.stderrCookie;
}

void restoreStandardError(Presenter& p) {
    if (p.stderrCookie == nullptr) return;
    std::fflush(p.stderrCookie);
    stderr = p.savedStderr;
    std::fclose(p.stderrCookie);
    p.stderrCookie = nullptr;
}

void restoreStandardOutput(Presenter& p) {
    if (p.savedCout != nullptr) {
        std::cout.flush();
        std::cout.rdbuf(p.savedCout);
        p.savedCout = nullptr;
    }
    if (p.stdoutCookie != nullptr) {
        std::fflush(p.stdoutCookie);
        stdout = p.savedStdout;
        std::fclose(p.stdoutCookie);
        p.stdoutCookie = nullptr;
    }
}

// The last picture written out once more after curses has let go of the terminal, so that it
// stays visible after the program: on the normal screen of a terminal whose full screen lived
// on its alternate screen, else over itself (curses clears the bottom row when it ends).
void leavePicture(const Presenter& p) {
    const std::string plain = capability("sgr0");
    const std::string bold = capability("bold");
    const std::string blink = capability("blink");
    std::string out;
    if (!p.hasAlternateScreen) {
        const std::string cup = capability("cup");
        const char* home = cup.empty() ? nullptr : tiparm(cup.c_str(), 0, 0);
        out += home ? std::string(home) : capability("home");
    }
    const State& s = state();
    int last = -1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 2;
            const int attribute = s.cells[i + 1];
            if (attribute != last) {
                out += plain;
                const int foreground = attribute & 0x0F;
                const int background = (attribute >> 4) & 0x07;
                if (p.colours != 0) {
                    const int fg = cursesColour(foreground) + (p.colours == 16 ? (foreground & 8) : 0);
                    out += capability("setaf", fg);
                    out += capability("setab", cursesColour(background));
                }
                if ((foreground & 8) && p.colours != 16) out += bold;
                if (attribute & 0x80) out += blink;
                last = attribute;
            }
            appendUtf8(out, cp437ToUnicode(s.cells[i]));
        }
        out += plain;
        last = -1;
        out += "\r\n";
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(p.outFd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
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
            appendUtf8(out, cp437ToUnicode(byte));
    }
    if (out.size() > 2) out += "\r\n";
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(p.outFd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void ensureUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

void presenterStart() {
    Presenter& p = presenter();
    if (p.active) return;
    if (isatty(STDOUT_FILENO))
        p.outFd = STDOUT_FILENO;
    else if (isatty(STDERR_FILENO))
        p.outFd = STDERR_FILENO;
    else
        return;   // no terminal: the screen lives in memory only

    std::cout.flush();
    std::fflush(stdout);
    ensureUtf8Locale();
    p.haveSavedModes = tcgetattr(p.outFd, &p.savedModes) == 0;
    p.modesFd = p.outFd;

    // Our own resize handler, installed first so that curses leaves SIGWINCH to us.
    struct sigaction action{};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &p.oldWinch);

    // Above the standard descriptors: with standard input closed a plain dup would take
    // descriptor 0, and the key reads would then wait on the terminal instead of reading the
    // end of input.
    const int copy = fcntl(p.outFd, F_DUPFD_CLOEXEC, 3);
    p.outFile = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (p.outFile == nullptr) {
        if (copy >= 0) close(copy);
        sigaction(SIGWINCH, &p.oldWinch, nullptr);
        return;
    }
    installHandlers(p);
    const char* type = std::getenv("TERM");
    if (type != nullptr && *type != '\0') p.screen = newterm(type, p.outFile, stdin);
    if (p.screen == nullptr) p.screen = newterm("vt100", p.outFile, stdin);
    if (p.screen != nullptr && capability("cup").empty()) {
        // A terminal without cursor addressing cannot show the screen.
        endwin();
        delscreen(p.screen);
        p.screen = nullptr;
    }
    if (p.screen == nullptr) {
        std::fclose(p.outFile);
        p.outFile = nullptr;
        removeHandlers(p);
        sigaction(SIGWINCH, &p.oldWinch, nullptr);
        return;
    }
    p.active = true;
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    typeahead(-1);
    setUpColours(p);

    p.setShapeBlock = capability("Ss", 2);
    p.setShapeUnderline = capability("Ss", 4);
    // Shape 0 is the terminal's own default; "Se" of many descriptions sets a steady block
    // instead, which is not what the user had.
    p.resetShape = capability("Ss", 0);
    if (p.resetShape.empty()) p.resetShape = capability("Se");
    p.hasAlternateScreen = !capability("rmcup").empty();
    p.restoreBytes = capability("sgr0") + p.resetShape + capability("cnorm") + capability("rmcup") + "\r\n";

    redirectStandardOutput(p);
    redirectStandardError(p);
    p.shownValid = false;
    p.shapeValid = false;
    clearok(curscr, TRUE);
    draw(p);
}

void presenterUpdate() { draw(presenter()); }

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
        if (resizePending && p.active) draw(p);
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
    restoreStandardOutput(p);
    restoreStandardError(p);
    curs_set(1);
    refresh();
    sendControl(p.resetShape);
    endwin();
    const bool tooSmall = p.tooSmall;
    if (leavePictureBehind) {
        if (!tooSmall) {
            leavePicture(p);
        } else {
            leaveTeletypeText(p);
        }
    }
    if (p.haveSavedModes) tcsetattr(p.modesFd, TCSANOW, &p.savedModes);
    removeHandlers(p);
    sigaction(SIGWINCH, &p.oldWinch, nullptr);
    delscreen(p.screen);
    p.screen = nullptr;
    std::fclose(p.outFile);
    p.outFile = nullptr;
    p.active = false;
    p.haveSavedModes = false;
    p.restoreBytes.clear();
}

}  // namespace detail
}  // namespace terminal
