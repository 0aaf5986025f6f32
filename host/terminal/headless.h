#pragma once
// The headless screen, for tests: the 80x25 screen kept in memory only, keys taken from a
// scripted queue, and every cell, the cursor and what went to the teletype readable.
//
// Call terminal::headless::enable() before anything is drawn (a test's SetUp, or the start of
// main in a test program); from then on nothing touches the real terminal and standard output
// stays as it is. enable() may be called again to start from a fresh screen. Keys read from
// an empty queue are Esc (0x1B, scan 0x01), like a closed input on the real terminal, so no
// test waits forever.
#include <cstdint>
#include <string>

namespace terminal {
namespace headless {

// Switches the process to the headless screen and resets it: every cell a blank in attribute
// 0x07, cursor (0,0) with the underline shape (scan lines 14-15 of a 16-line cell), cell
// height 16, empty key queue, empty teletype capture, line mode.
void enable();
bool enabled();

// Keys. queueKey gives the BIOS pair itself (character 0xE0 or 0 for extended keys);
// queueText queues each byte as a typed character with its US-layout scan code;
// queueInput runs terminal bytes (UTF-8 text, escape sequences of xterm or the Linux console)
// through the key decoder, as if typed on a real terminal.
void queueKey(std::uint8_t character, std::uint8_t scan);
void queueText(const std::string& cp437Text);
void queueInput(const std::string& terminalBytes);
std::size_t queuedKeys();

// Cells. Column 0-79, row 0-24.
std::uint8_t character(int column, int row);
std::uint8_t attribute(int column, int row);
// The characters of columns [column, column + length) of a row, as code page 437 bytes.
std::string text(int column, int row, int length);
std::string rowText(int row);

// Cursor.
int cursorColumn();
int cursorRow();
// First and last scan line and attribute (0xFFFF hidden) as the last VioSetCurType gave them.
std::uint16_t cursorStart();
std::uint16_t cursorEnd();
std::uint16_t cursorAttribute();
bool cursorHidden();

// The cell height (pixel rows per character) that VioGetMode reports: 16 by default, 8
// for an 8x8-font screen. The vertical resolution becomes 25 times it.
void setCellHeight(int pixels);

// Everything written in teletype mode since enable() or the last clearTeletype(), as code
// page 437 bytes, control characters included.
std::string teletype();
void clearTeletype();

// Whether a full-screen drawing (a cell or rectangle write, a scroll) has happened.
bool fullScreen();

}  // namespace headless
}  // namespace terminal
