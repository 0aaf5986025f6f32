#pragma once
// The 80x25 colour text screen through which every screen operation passes.
//
// Console implements what can be said through other console operations (colours, temporary
// colours, state snapshots, clearing and copying rectangles, the desktop, new lines) and
// leaves the fourteen screen primitives to its one implementation, VioConsole.
//
// Positions are (column, row) from (0,0) at the top left; rows 0-23 are the desktop and row 24
// the status line. A rectangle (left, top, right, bottom) includes both corners. A cell is two
// bytes, character then attribute; an attribute is background * 16 + foreground, bit 7 blinks.
//
// The one console is the static object defaultConsole, reached everywhere through console.
// It is built after the keyboard and before the database environment and the application
// object, and goes at exit in the reverse order (host/rwkit/globalobject.h holds the order).
#include <cstdint>
#include <vector>

#include "host/rwkit/cstring.h"
#include "textui/keyboard.h"

// A snapshot of the console: attribute, cursor shape, cursor row and column. At the head of
// the whole-screen save buffer it takes 7 bytes, the fields one after another without gaps
// (the 16-bit values low byte first); in memory its fields are aligned as usual.
struct ConsoleState {
    std::uint8_t attribute;
    std::uint16_t cursorShape;
    std::uint16_t row;
    std::uint16_t column;
    static constexpr int savedBytes = 7;
};

class Console {
public:
    // The three cursor shapes (first scan line in the high byte, last in the low byte).
    static constexpr std::uint16_t blockCursor = 7;
    static constexpr std::uint16_t underlineCursor = 0x0607;
    static constexpr std::uint16_t hiddenCursor = 0x2000;
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    // Bytes of a whole-screen image and of the saveScreen buffer.
    static constexpr int screenBytes = columns * rows * 2;
    static constexpr int saveBufferBytes = ConsoleState::savedBytes + screenBytes;

    // Attribute and saved attribute 15 (white on black); touches nothing on the screen.
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console();

    // Foreground bits and the blink bit from the colour; the background stays.
    virtual void setForeground(int colour);
    // The low three bits of the colour become the background; foreground and blink stay.
    virtual void setBackground(int colour);
    // Writes the NUL-terminated text at the cursor in foreground/background, then restores
    // the attribute. A negative background keeps the current one and drops the blink bit.
    virtual void writeString(const char* text, int foreground, int background);
    virtual void writeChar(char character, int foreground, int background);
    virtual void saveState(ConsoleState& state);
    // Attribute, then cursor shape, then cursor position from the record.
    virtual void restoreState(const ConsoleState& state);
    // "Press any key..." at the cursor; waits for a key and returns its code.
    virtual int pause();
    // Blanks in the current attribute over the rectangle; cursor to (left, top).
    virtual void clearRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    // Characters (not attributes) of the rectangle to the same-sized one at (newLeft, newTop),
    // in the current attribute; false when either rectangle is invalid.
    virtual bool copyRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                          std::uint16_t newLeft, std::uint16_t newTop);
    // The light-shade desktop on rows 0-23 and the status line on row 24: a blank, at most 27
    // characters of the text and the notice. A null text redraws the last status line.
    virtual void drawDesktop(const char* statusText);
    // carriageReturn, then lineFeed(count).
    virtual void newLines(std::uint16_t count);

    virtual void carriageReturn() = 0;
    // Down count rows; on row 24 the whole screen scrolls up instead. The column stays.
    virtual void lineFeed(std::uint16_t count) = 0;
    // length characters at the cursor in the current attribute (wrapping to the next row);
    // the cursor goes to column (column + length) mod 80 of its row.
    virtual void writeText(const char* text, std::uint16_t length) = 0;
    // NUL-terminated text in teletype mode (control characters act, the screen scrolls).
    virtual void writeTTY(const char* text) = 0;
    virtual void gotoXY(std::uint16_t column, std::uint16_t row) = 0;
    virtual std::uint16_t whereX() = 0;
    virtual std::uint16_t whereY() = 0;
    // One of blockCursor, underlineCursor, hiddenCursor.
    virtual void setCursorShape(std::uint16_t shape) = 0;
    virtual std::uint16_t getCursorShape() = 0;
    // Rectangles of characters (one byte each) or cells (two bytes each), row by row; false,
    // touching nothing, for a rectangle that isValidRect rejects.
    virtual bool readChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                           char* buffer) = 0;
    virtual bool writeChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                            const char* buffer) = 0;
    virtual bool readCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                           std::uint8_t* buffer) = 0;
    virtual bool writeCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                            const std::uint8_t* buffer) = 0;
    // Scrolls the rectangle up by lines rows; the freed rows are blanks in attribute.
    virtual void scrollUp(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                          std::uint16_t lines, std::uint8_t attribute) = 0;

    // left < 80, right < 80, left <= right, top < 25, bottom < 25, top <= bottom.
    bool isValidRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) const;

    // The attribute in which text, blanks and cleared areas are written.
    std::uint8_t attribute;
    // The attribute kept while writeString or writeChar write in a temporary one.
    std::uint8_t savedAttribute;

private:
    // What writeString and writeChar share: length characters in the temporary attribute.
    void writeInColours(const char* text, std::uint16_t length, int foreground, int background);
};

// foreground | background * 16 | blink | intensity, kept to 8 bits (the last two are masks).
std::uint8_t makeAttribute(std::uint8_t foreground, std::uint8_t background, std::uint8_t blink,
                           std::uint8_t intensity);
// The console state into the first 7 bytes of buffer, then the 4000 bytes of the screen
// (buffer holds Console::saveBufferBytes bytes).
void saveScreen(std::uint8_t* buffer, Console* console);
// The screen image back, then the state, so the saved cursor is in force at the end.
void restoreScreen(const std::uint8_t* buffer, Console* console);

// A legend bar "<key>label <key>label ...", written at the cursor. Nothing in the program
// builds one.
class KeyLegend {
public:
    KeyLegend();
    virtual ~KeyLegend();
    // Appends an item.
    void add(const char* key, const char* label);
    // Removes the first item whose key text equals key.
    void remove(const char* key);
    void clear();
    // Writes the items at the cursor; the console state is restored afterwards.
    void draw();

private:
    struct Item {
        RWCString key;
        RWCString label;
    };
    std::vector<Item> items;
    std::uint8_t labelForeground;
    std::uint8_t background;
    std::uint8_t keyForeground;
};

class VioConsole;
// The one console object; built before main by the console's static initialiser.
extern VioConsole& defaultConsole;
// The active console: the address of defaultConsole for the whole run.
extern Console* console;
