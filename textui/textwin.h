#pragma once
// Text windows: a rectangle of the screen used like a small terminal, and the error box.
//
// TextWindow: text written to it starts at the window's own cursor, wraps at its right edge
// and scrolls the window up a line when a new line is needed on its last row. Around every
// screen operation it saves the console state (attribute, cursor shape and position) and
// restores it afterwards. Everything written can also be copied into a log file.
//
// BoxedTextWindow: a TextWindow framed by a PopupBox one cell outside the text area; every
// dialog is one. Use: construct; setTitle / setColours; show; clear; text through << and
// newLine; readKey or pause; hide; destroy.
//
// showError: the red "ERROR" box with the text of a caught error, until a key is pressed.
#include <cstdint>

#include "foundation/baseerror.h"
#include "host/rwkit/cstring.h"
#include "host/rwkit/date.h"
#include "host/rwkit/rwtime.h"
#include "textui/box.h"
#include "textui/console.h"

class KeyReader;

class TextWindow {
public:
    // Text area (left,top)-(right,bottom); cursor (0,0); yellow on blue; no log file.
    TextWindow(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    // The whole screen.
    TextWindow();
    // A copy would write the same log twice.
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;
    // Writes out a pending log (a failure there is dropped: a destructor cannot report it).
    virtual ~TextWindow();

    // Next line: down one row, or the area scrolls up one line on the last row; column 0.
    // The console cursor does not move.
    virtual TextWindow& newLine();
    // "Press any key..." at the window cursor, then waits for any key.
    virtual TextWindow& pause();
    // Blanks the area in the window colours; cursor to (0,0).
    virtual void clear();
    // Copies all later output into the named file (appended); null or "" stops logging.
    virtual void setLogFile(const char* fileName);
    // Appends the buffered output to the log file; SystemError when it cannot be written
    // (the buffer then keeps its text).
    virtual void flushLog();
    // Waits for a key the reader accepts and returns it. The window owns the reader and
    // deletes it; null waits for any key. A letter or digit is echoed at the window cursor.
    virtual int readKey(KeyReader* reader);
    // Writes the text at the window cursor, wrapping at the right edge; no character has a
    // special meaning here (see the stream operators).
    virtual void write(const char* text);

    // Tabs expanded to the next multiple of 8, carriage returns dropped, "\n" as newLine.
    TextWindow& operator<<(const char* text);
    TextWindow& operator<<(const RWCString& text);
    // A tab gives 1 to 8 blanks; any other character is written as it is.
    TextWindow& operator<<(char c);
    // "Y" or "N".
    TextWindow& operator<<(bool value);
    TextWindow& operator<<(int value);
    TextWindow& operator<<(long value);
    // Six decimals, trailing zeros removed.
    TextWindow& operator<<(double value);
    // The kit's default texts: "MM/DD/YY HH:MM:SS" and "MM/DD/YY".
    TextWindow& operator<<(const RWTime& value);
    TextWindow& operator<<(const RWDate& value);

    std::uint16_t cursorColumn() const { return column; }
    std::uint16_t cursorRow() const { return row; }

protected:
    void setArea(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    void setTextColours(int foreground, int background);

private:
    void saveConsole();
    void restoreConsole();
    void useWindowColours();
    void logText(const char* text);

    int logLimit;
    std::uint16_t column, row;
    std::uint16_t left, top, right, bottom;
    RWCString logFileName;
    RWCString logBuffer;
    ConsoleState consoleState;
    int foreground, background;
    // Set while a failed flush is being reported, so that the report's own text does not
    // start another flush.
    bool reportingLogFailure = false;
};

class BoxedTextWindow : public TextWindow, public PopupBox {
public:
    // Text area (20,7)-(59,11), frame (19,6)-(60,12), yellow on blue.
    BoxedTextWindow();
    // That text area; the frame lies one cell outside it on every side.
    BoxedTextWindow(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    ~BoxedTextWindow() override;

    // Frame and text share the colours.
    void setColours(std::uint8_t foreground, std::uint8_t background);
    // Moves the text area and its frame; the window cursor stays.
    void setPosition(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
};

// The red "ERROR" box: the error's text on its second row, "Press any key..." below it;
// waits for a key and restores the screen under the box.
void showError(const BaseError& error);
