/*
 * Runs the shared screen state without a terminal, so that a test can drive and inspect it.
 * enable() switches the mode over and resets screen, cursor, keys and captured text. The queue
 * functions append to one key script, from single keys, characters or raw terminal bytes, and the
 * others work directly on fields of the same state. Call enable() before queueing keys, since it
 * empties the script.
 */
#include "host/terminal/headless.h"

#include <algorithm>

#include "host/terminal/internal/state.h"
#include "host/terminal/keys.h"

namespace terminal {
namespace headless {
namespace {

detail::State& s() { return detail::state(); }

// Byte index of a cell's character; its attribute is the next byte. Clamping keeps the index
// inside the array, so column 80 reads column 79.
std::size_t at(int column, int row) {
    column = std::clamp(column, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
    return (static_cast<std::size_t>(row) * columns + column) * 2;
}

}  // namespace

void enable() {
    detail::State& st = s();
    // Must come before the flags change, because full is what tells that a presenter may be
    // running.
    if (st.full && !st.headless) detail::presenterStop(false);
    st.headless = true;
    st.full = false;
    st.clearCells();
    st.row = 0;
    st.column = 0;
    st.shape = CursorShape{14, 15, 0, 1};
    st.cellHeight = 16;
    st.scriptedKeys.clear();
    st.teletypeCapture.clear();
    st.decoder.clear();
    st.decodedKeys.clear();
    st.inputEnded = false;
    st.errorLineOpen = false;
}

bool enabled() { return s().headless; }

void queueKey(std::uint8_t character, std::uint8_t scan) { s().scriptedKeys.push_back(Key{character, scan}); }

void queueText(const std::string& cp437Text) {
    for (char c : cp437Text) s().scriptedKeys.push_back(keyForCharacter(static_cast<std::uint8_t>(c)));
}

void queueInput(const std::string& terminalBytes) {
    for (const Key& key : decodeKeys(terminalBytes)) s().scriptedKeys.push_back(key);
}

std::size_t queuedKeys() { return s().scriptedKeys.size(); }

std::uint8_t character(int column, int row) { return s().cells[at(column, row)]; }
std::uint8_t attribute(int column, int row) { return s().cells[at(column, row) + 1]; }

// Only the start is clamped: a longer run goes on into the next row and stops at the last cell, so
// text(78, 24, 5) gives two characters.
std::string text(int column, int row, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        const std::size_t cell = at(column, row) / 2 + static_cast<std::size_t>(i);
        if (cell >= screenBytes / 2) break;
        out += static_cast<char>(s().cells[cell * 2]);
    }
    return out;
}

std::string rowText(int row) { return text(0, row, columns); }

int cursorColumn() { return s().column; }
int cursorRow() { return s().row; }
std::uint16_t cursorStart() { return s().shape.start; }
std::uint16_t cursorEnd() { return s().shape.end; }
std::uint16_t cursorAttribute() { return s().shape.attribute; }
bool cursorHidden() { return s().shape.attribute == 0xFFFF; }

void setCellHeight(int pixels) { s().cellHeight = std::clamp(pixels, 1, 32); }

std::string teletype() { return s().teletypeCapture; }
void clearTeletype() { s().teletypeCapture.clear(); }

bool fullScreen() { return s().full; }

}  // namespace headless
}  // namespace terminal
