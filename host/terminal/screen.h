#pragma once
// The one 80x25 text screen of the program: 2000 cells of character and attribute (code page
// 437, attribute = background * 16 + foreground, bit 7 blink), the cursor position and shape,
// and the keyboard. host/os2's video and keyboard calls work on it.
//
// Presentation: by default the screen belongs to the real terminal, in line mode: nothing
// touches the terminal and teletype output goes to standard error as plain text (UTF-8),
// so a run that never draws stays an ordinary command-line program. The first full-screen
// drawing (a cell or character write, a scroll) takes the terminal over: standard output if it
// is a terminal, else standard error, the terminal of standard input, or /dev/tty. From then on
// the terminal is brought up to date, only the changed cells, in one write, whenever the
// program is about to wait for a key (or looks for one); teletype output (a pass's progress
// lines) is shown at most every few milliseconds, and what it wrote is never held back longer
// than that, however long the program then works or blocks without a word (a thread of the
// terminal's own writes it). Keys that arrive while the terminal is too small for the screen
// are thrown away. What the program writes to standard output (std::cout and C stdio)
// is shown through the screen's teletype when standard output is that terminal or the screen
// was claimed (claimScreen). At exit and on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT the
// terminal is given back in its normal mode with the cursor visible, and at a normal exit the
// last picture is left on it. When no terminal that can show the screen is at hand (none
// open, or a terminal type without cursor addressing or without a terminfo entry; no TERM is
// taken as vt100), the screen lives in memory only.
//
// Cells on the terminal. Characters: under a UTF-8 locale each byte as its Unicode glyph;
// under any other locale frames and shades in the terminal's line-drawing set (double lines
// as single ones, the three shades as its checkerboard), or as "+", "-", "|" and "#" where it
// has none, and every other character in the locale's encoding where it has it, else "?".
// Attributes: with sixteen colours as they are; with eight, a bright foreground as bold; with
// fewer, a light grey background as reverse video, a bright foreground as bold, all else
// normal (so the menu's highlight, 15 on 7, is reverse and bold beside its entries' bold, and
// input fields, 4 on 7, are reverse beside their bold prompts); the blink bit as blinking.
// A terminal that cannot hide its cursor has it parked in the bottom right corner instead.
//
// Standard output in line mode: a write to a closed standard output fails (the stream goes
// bad) instead of ending the process; on a terminal, what std::cout writes shows every byte
// but the printable ASCII characters and the line end as its code page 437 glyph (UTF-8),
// to a file or a pipe the bytes go out as they are.
//
// Tests switch to the headless screen instead (host/terminal/headless.h). Tests of whole
// programs can set VARREL_SCREEN_DUMP to a file name: at exit the last picture is written
// there as 25 lines of UTF-8 text.  Keys for such runs come from standard input.
#include <cstddef>
#include <cstdint>

#include "host/terminal/keys.h"

namespace terminal {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr std::size_t screenBytes = columns * rows * 2;

struct CursorShape {
    std::uint16_t start;       // first scan line
    std::uint16_t end;         // last scan line
    std::uint16_t width;       // 0 = default
    std::uint16_t attribute;   // 0xFFFF = hidden
};

// Bytes of cells (character, attribute, ...) from byte offset on (row * 160 + column * 2),
// cut at the end of the screen. Return the number of bytes moved.
std::size_t writeCells(std::size_t offset, const std::uint8_t* bytes, std::size_t count);
std::size_t readCells(std::size_t offset, std::uint8_t* bytes, std::size_t count);
// Characters from cell index on (row * 80 + column): written each with attribute, or read
// without attributes. Cut at the end of the screen; return the number of characters moved.
std::size_t writeChars(std::size_t cell, const char* text, std::size_t count, std::uint8_t attribute);
std::size_t readChars(std::size_t cell, char* text, std::size_t count);
// Scrolls rows top..bottom, columns left..right up by lines (all of them when lines is at
// least the height); freed rows take the fill cell. Coordinates beyond the screen are cut.
void scrollUp(int top, int left, int bottom, int right, int lines, std::uint8_t fillCharacter,
              std::uint8_t fillAttribute);
// Teletype output at the cursor: CR, LF, backspace, tab and bell act; other bytes are written
// in the attribute of the cell they land on; the cursor wraps and the screen scrolls up.
void teletype(const char* text, std::size_t count);

void setCursor(int row, int column);
int cursorRow();
int cursorColumn();
void setCursorShape(const CursorShape& shape);
CursorShape cursorShape();
// Pixel rows of one character cell (16 on the terminal, unless a program's machine sets
// the height its cursor shapes are given in).
int cellHeight();
void setCellHeight(int pixels);

// The cells themselves, 4000 bytes in text-memory order (row * 160 + column * 2), for a
// machine whose program writes its screen memory directly. cellsWritten() tells the screen
// that they were written: the first time counts as a full-screen drawing, and every time
// the changed cells are shown.
std::uint8_t* cellMemory();
void cellsWritten();

// Keys. readKey with wait blocks until a key comes; without, returns false at once when none
// is waiting. End of input reads as Esc, again and again; ended (when given) tells whether the
// key is such an Esc of an ended input. peekKey leaves the key queued.
bool readKey(Key& key, bool wait, bool* ended = nullptr);
bool peekKey(Key& key);
void flushKeys();

// Whether a full-screen drawing has happened (the terminal is taken over, or would be).
bool fullScreen();

// Whether a terminal can show the screen (the headless screen always can).
enum class Display { shown, noTerminal, cannotShow };
Display display();
// The program's screen from now on (its menu): when a terminal can show it, the terminal is
// taken over at once and standard output goes through the teletype, also when it leads to a
// file or a pipe. Changes nothing when no terminal can show it.
Display claimScreen();

}  // namespace terminal
