#pragma once
// Inside host/terminal: what the real terminal can do, read from its terminfo entry, and how a
// cell (character and attribute) is written on it. The mapping of attributes and characters
// is described in host/terminal/screen.h.
#include <cstdint>
#include <string>

namespace terminal {
namespace detail {

struct TerminalStrings {
    std::string cup;                    // cursor addressing; empty: the screen cannot be shown
    std::string home, clear, sgr0, bold, reverse, blink;
    std::string setForeground[16];      // per text-mode colour (16 only with sixteen colours)
    std::string setBackground[8];
    int colours = 0;                    // 0 (none), 8 (bright as bold) or 16
    std::string enableAcs, enterAcs, exitAcs;
    std::string acsLetters;             // the VT100 line-drawing letters the terminal has (acsc)
    std::string hideCursor, normalCursor, visibleCursor;
    std::string shapeBlock, shapeUnderline, shapeReset;
    std::string enterFullScreen, exitFullScreen;   // alternate screen
    // Writing the last cell of the screen would scroll it (automatic margins without the
    // VT100 glitch that holds the wrap back).
    bool lastCellScrolls = false;
    bool utf8 = true;                   // the locale's encoding is UTF-8
};

// Reads the entry of the terminal type on the open terminal fd; false when there is no such
// entry. Sets up and lets go of terminfo; nothing is sent to the terminal.
bool readTerminalStrings(const char* type, int fd, TerminalStrings& strings);

// The control string that sets the attribute of the cells that follow (after a reset).
std::string attributeControl(const TerminalStrings& strings, std::uint8_t attribute);

// Appends the glyph of a code page 437 byte: UTF-8 under a UTF-8 locale; else a frame or
// shade in the terminal's line-drawing set (or "+-|#"), any other character in the locale's
// encoding where it has it, else "?". inAcs says whether the line-drawing set is switched on.
void appendGlyph(std::string& out, const TerminalStrings& strings, std::uint8_t character, bool& inAcs);

// Appends text in the locale's encoding ("?" for what it cannot show), without line drawing.
void appendPlainGlyph(std::string& out, const TerminalStrings& strings, std::uint8_t character);

// The cursor-addressing string for (row, column).
std::string cursorTo(const TerminalStrings& strings, int row, int column);

}  // namespace detail
}  // namespace terminal
