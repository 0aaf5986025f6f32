#include "host/terminal/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "host/terminal/cp437.h"
#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {

State& state() { return GlobalObject<State>::lasting(); }

}  // namespace detail

namespace {

using detail::State;
using detail::state;

// Escape delay: how long a lone Esc byte waits for the rest of a key sequence.
constexpr int escapeDelayMs = 25;

// At exit, after the program's own static objects (their destructors may still draw): the
// terminal back to normal, or the open line on standard error ended.
// With VARREL_SCREEN_DUMP naming a file, the last picture is written there at exit as 25
// lines of UTF-8 text, so that tests of whole programs can look at their screens.
void dumpScreen(const State& s) {
    const char* path = std::getenv("VARREL_SCREEN_DUMP");
    if (path == nullptr || *path == '\0') return;
    std::string text;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            appendUtf8(text, cp437ToUnicode(s.cells[(static_cast<std::size_t>(row) * columns + column) * 2]));
        text += '\n';
    }
    if (FILE* file = std::fopen(path, "w")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void finish() {
    State& s = state();
    if (s.headless) return;
    dumpScreen(s);
    if (s.full) {
        detail::presenterStop(true);
    } else if (s.errorLineOpen) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
        s.errorLineOpen = false;
    }
}

struct FinishAtExit {
    FinishAtExit() {
        detail::standardOutputStart();
        std::atexit(finish);
        // A run ended by quick_exit (a failed assertion) gets its terminal back as well.
        std::at_quick_exit(finish);
    }
};
// Registered before the keyboard and the console (their priorities are higher), so it runs
// after their destruction; standard output is set up for line mode before anything writes.
FinishAtExit finishAtExit __attribute__((init_priority(startupPriority::standardOutput)));

// The first full-screen drawing takes the real terminal over.
void beginDrawing() {
    State& s = state();
    s.teletypeSinceDrawing.clear();
    if (s.full) return;
    s.full = true;
    if (!s.headless) {
        std::fflush(stderr);
        detail::presenterStart(s.claimed);
    }
}

void changed() { state().dirty = true; }

// The terminal brought up to date with what changed.
void present(State& s) {
    if (!s.dirty || !s.full || s.headless) return;
    s.dirty = false;
    detail::showPicture(s);
}

void scrollWhole(State& s, std::uint8_t attribute) {
    std::memmove(s.cells.data(), s.cells.data() + columns * 2, screenBytes - columns * 2);
    for (std::size_t i = screenBytes - columns * 2; i < screenBytes; i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = attribute;
    }
}

// One teletype byte on the model.
void teletypeByte(State& s, std::uint8_t c) {
    auto newLine = [&s] {
        if (s.row < rows - 1) {
            ++s.row;
        } else {
            const std::size_t at = (static_cast<std::size_t>(s.row) * columns + s.column) * 2;
            scrollWhole(s, s.cells[at + 1]);
        }
    };
    switch (c) {
        case '\r': s.column = 0; return;
        case '\n': newLine(); return;
        case '\b': if (s.column > 0) --s.column; return;
        case '\a': return;
        case '\t': {
            const int stop = std::min(columns, (s.column / 8 + 1) * 8);
            while (s.column < stop) teletypeByte(s, ' ');
            return;
        }
        default: break;
    }
    if (s.column >= columns) {
        s.column = 0;
        newLine();
    }
    s.cells[(static_cast<std::size_t>(s.row) * columns + s.column) * 2] = c;
    ++s.column;
    if (s.column >= columns) {
        s.column = 0;
        newLine();
    }
}

// Teletype text as plain UTF-8 for a terminal or a file: the controls a teletype acts on
// (CR, LF, backspace, tab, bell) stay, every other control character shows as its code page
// 437 glyph, as the teletype draws it, so that no text (a name out of a table, say) can send
// the terminal an escape sequence.
std::string plainTeletypeText(const char* text, std::size_t count) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const bool acted = byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == '\a';
        if ((byte >= 32 && byte < 127) || acted)
            out += static_cast<char>(byte);
        else
            appendUtf8(out, cp437ToUnicode(byte));
    }
    return out;
}

// The next key of the real terminal (or of whatever standard input is).
// A key is only taken while the terminal shows the screen: before that it would act on a
// picture that nobody has seen, so it is thrown away (the end of input is not).
bool realKey(State& s, Key& key, bool wait, bool* ended = nullptr) {
    present(s);
    if (!s.decodedKeys.empty()) {
        key = s.decodedKeys.front();
        s.decodedKeys.pop_front();
        return true;
    }
    const detail::KeyWait keyWait;
    for (;;) {
        if (s.decoder.next(key, s.inputEnded)) {
            if (detail::presenterShowsScreen()) return true;
            continue;
        }
        if (s.inputEnded) {
            // A closed input has an Esc ready for every wait, so no wait lasts forever.
            if (!wait) return false;
            key = keys::escape;
            if (ended) *ended = true;
            return true;
        }
        const bool partial = s.decoder.waiting();
        const int timeout = partial ? escapeDelayMs : (wait ? -1 : 0);
        char buffer[256];
        const int got = detail::presenterRead(buffer, sizeof buffer, timeout);
        if (got > 0) {
            s.decoder.feed(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            s.inputEnded = true;
        } else if (partial) {
            // The escape delay passed: what is held back is complete as it stands.
            if (s.decoder.next(key, true) && detail::presenterShowsScreen()) return true;
        } else {
            return false;
        }
    }
}

}  // namespace

std::size_t writeCells(std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    beginDrawing();
    State& s = state();
    if (offset >= screenBytes) return 0;
    count = std::min(count, screenBytes - offset);
    std::memcpy(s.cells.data() + offset, bytes, count);
    changed();
    return count;
}

std::size_t readCells(std::size_t offset, std::uint8_t* bytes, std::size_t count) {
    State& s = state();
    if (offset >= screenBytes) return 0;
    count = std::min(count, screenBytes - offset);
    std::memcpy(bytes, s.cells.data() + offset, count);
    return count;
}

std::size_t writeChars(std::size_t cell, const char* text, std::size_t count, std::uint8_t attribute) {
    beginDrawing();
    State& s = state();
    const std::size_t cellCount = screenBytes / 2;
    if (cell >= cellCount) return 0;
    count = std::min(count, cellCount - cell);
    for (std::size_t i = 0; i < count; ++i) {
        s.cells[(cell + i) * 2] = static_cast<std::uint8_t>(text[i]);
        s.cells[(cell + i) * 2 + 1] = attribute;
    }
    changed();
    return count;
}

std::size_t readChars(std::size_t cell, char* text, std::size_t count) {
    State& s = state();
    const std::size_t cellCount = screenBytes / 2;
    if (cell >= cellCount) return 0;
    count = std::min(count, cellCount - cell);
    for (std::size_t i = 0; i < count; ++i) text[i] = static_cast<char>(s.cells[(cell + i) * 2]);
    return count;
}

void scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t fillCharacter,
              std::uint8_t fillAttribute) {
    beginDrawing();
    State& s = state();
    bottom = std::min(bottom, rows - 1);
    right = std::min(right, columns - 1);
    if (top < 0 || left < 0 || top > bottom || left > right || lines <= 0) {
        changed();
        return;
    }
    const int height = bottom - top + 1;
    const int shift = std::min(lines, height);
    const std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
    for (int r = top; r <= bottom; ++r) {
        std::uint8_t* to = s.cells.data() + (static_cast<std::size_t>(r) * columns + left) * 2;
        if (r + shift <= bottom) {
            const std::uint8_t* from = s.cells.data() + (static_cast<std::size_t>(r + shift) * columns + left) * 2;
            std::memcpy(to, from, width);
        } else {
            for (std::size_t i = 0; i < width; i += 2) {
                to[i] = fillCharacter;
                to[i + 1] = fillAttribute;
            }
        }
    }
    changed();
}

void teletype(const char* text, std::size_t count) {
    State& s = state();
    if (s.headless) s.teletypeCapture.append(text, count);
    constexpr std::size_t keptBytes = 4096;
    s.teletypeSinceDrawing.append(text, count);
    if (s.teletypeSinceDrawing.size() > keptBytes)
        s.teletypeSinceDrawing.erase(0, s.teletypeSinceDrawing.size() - keptBytes);
    for (std::size_t i = 0; i < count; ++i) teletypeByte(s, static_cast<std::uint8_t>(text[i]));
    if (!s.full && !s.headless && count > 0) {
        const std::string plain = plainTeletypeText(text, count);
        std::fflush(stdout);
        std::fwrite(plain.data(), 1, plain.size(), stderr);
        std::fflush(stderr);
        s.errorLineOpen = plain.back() != '\n';
    }
    changed();
    // Teletype output comes in bursts (a pass's progress lines): shown throttled, and held
    // never more than a few milliseconds, whatever the program does next.
    if (s.full && !s.headless) detail::showPictureSoon(s);
}

void setCursor(int row, int column) {
    State& s = state();
    s.row = std::clamp(row, 0, rows - 1);
    s.column = std::clamp(column, 0, columns - 1);
    changed();
}

int cursorRow() { return state().row; }
int cursorColumn() { return state().column; }

void setCursorShape(const CursorShape& shape) {
    state().shape = shape;
    changed();
}

CursorShape cursorShape() { return state().shape; }
int cellHeight() { return state().cellHeight; }
void setCellHeight(int pixels) { state().cellHeight = std::clamp(pixels, 1, 32); }

std::uint8_t* cellMemory() { return state().cells.data(); }

void cellsWritten() {
    beginDrawing();
    changed();
}

bool readKey(Key& key, bool wait, bool* ended) {
    State& s = state();
    if (ended) *ended = false;
    if (s.headless) {
        // An exhausted script is a closed input: Esc for a wait, nothing otherwise.
        if (s.scriptedKeys.empty()) {
            if (!wait) return false;
            key = keys::escape;
            if (ended) *ended = true;
            return true;
        }
        key = s.scriptedKeys.front();
        s.scriptedKeys.pop_front();
        return true;
    }
    return realKey(s, key, wait, ended);
}

bool peekKey(Key& key) {
    State& s = state();
    if (s.headless) {
        if (s.scriptedKeys.empty()) return false;
        key = s.scriptedKeys.front();
        return true;
    }
    if (!realKey(s, key, false)) return false;
    s.decodedKeys.push_front(key);
    return true;
}

void flushKeys() {
    State& s = state();
    if (s.headless) {
        s.scriptedKeys.clear();
        return;
    }
    s.decodedKeys.clear();
    Key key{};
    while (!s.inputEnded && realKey(s, key, false)) {
    }
    s.decodedKeys.clear();
}

bool fullScreen() { return state().full; }

Display display() {
    if (state().headless) return Display::shown;
    return detail::presenterProbe();
}

Display claimScreen() {
    State& s = state();
    const Display shown = display();
    if (shown != Display::shown) return shown;
    s.claimed = true;
    if (s.full) {
        // Already up: standard output joins it.
        if (!s.headless) detail::presenterClaim();
    } else {
        beginDrawing();
    }
    return shown;
}

}  // namespace terminal
