/*
 * Gives a rectangle of the screen its own cursor, colours and optional log, and frames such a
 * rectangle for dialogs. The stream operators turn values into text and the pieces go to write,
 * which wraps them and calls newLine to move down or scroll. The window's column and row are the
 * position that counts: the console is moved there for a write or a key and then put back from
 * consoleState. That is a single slot, so one save and restore must not enclose another. With a
 * log file named, text gathers in logBuffer until flushLog appends it to the file.
 */
#include "textui/textwin.h"

#include <cstring>
#include <limits>
#include <memory>

#include "foundation/numtext.h"
#include "host/runtime/runtime.h"
#include "textui/inputfield.h"
#include "textui/keyboard.h"

namespace {

constexpr std::uint16_t underlineCursor = 0x0607;

bool isAsciiLetterOrDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

TextWindow::TextWindow(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
    : logLimit(1024), column(0), row(0), left(left), top(top), right(right), bottom(bottom),
      consoleState(), foreground(14), background(1) {}

TextWindow::TextWindow() : TextWindow(0, 0, Console::columns - 1, Console::rows - 1) {}

TextWindow::~TextWindow() {
    if (logFileName.isNull()) return;
    try {
        flushLog();
    } catch (const BaseError&) {
        // Nobody is left to show the failure to; the window is going away.
    }
}

// Row 4 in an area cut to rows 7 to 9 becomes row 2. The column is left alone: write starts a new
// line when it lies beyond the right edge.
void TextWindow::setArea(std::uint16_t newLeft, std::uint16_t newTop, std::uint16_t newRight, std::uint16_t newBottom) {
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    // Keep the cursor's row inside a smaller area, so the next line cannot leave it.
    if (bottom >= top && top + row > bottom) row = static_cast<std::uint16_t>(bottom - top);
}

void TextWindow::setTextColours(int newForeground, int newBackground) {
    foreground = newForeground;
    background = newBackground;
}

void TextWindow::saveConsole() { console->saveState(consoleState); }

void TextWindow::restoreConsole() { console->restoreState(consoleState); }

void TextWindow::useWindowColours() {
    console->setForeground(foreground & 0xFF);
    console->setBackground(background & 0xFF);
}

void TextWindow::logText(const char* text) {
    logBuffer += text;
    if (static_cast<long>(logBuffer.length()) <= logLimit || reportingLogFailure) return;
    try {
        flushLog();
    } catch (const SystemError& error) {
        // The report goes through write, which logs too: while it runs no further flush is
        // tried, so an unopenable log cannot start the report over and over.
        const RWCString reason(error.message);
        // A guard object clears the flag even when write throws; otherwise a full buffer would no
        // longer start a flush.
        struct Guard {
            bool& flag;
            explicit Guard(bool& f) : flag(f) { flag = true; }
            ~Guard() { flag = false; }
        } guard(reportingLogFailure);
        newLine();
        write((RWCString("Failed to log output to: ") + logFileName).data());
        newLine();
        write(reason.data());
    }
}

void TextWindow::write(const char* text) {
    if (!text) return;
    // Logging comes before saveConsole: a failed flush reports through write, whose own save would
    // overwrite the state kept here. It also comes before the area check, so text for an area
    // without cells is still logged.
    if (!logFileName.isNull()) logText(text);
    // An area whose right edge lies left of its left edge, or whose bottom lies above its
    // top, has no cell to write in: every line would be full before its first character.
    if (right < left || bottom < top) return;
    saveConsole();
    useWindowColours();
    const char* p = text;
    size_t length = std::strlen(p);
    for (;;) {
        // Cells left in the row, 0 or less when the column lies past the edge. With left 20, right
        // 59 and column 35 it is 5: of 7 characters 5 go here and 2 on the next row, while exactly
        // 5 also move the cursor on.
        const int room = right - (left + column) + 1;
        console->gotoXY(static_cast<std::uint16_t>(left + column), static_cast<std::uint16_t>(top + row));
        if (static_cast<long>(length) >= room) {
            // The rest of the line is filled: on to the next line, which may scroll.
            if (room > 0) {
                console->writeText(p, static_cast<std::uint16_t>(room));
                p += room;
                length -= static_cast<size_t>(room);
            }
            // The column is now 0 and the area at least one cell wide, so each further pass uses
            // up text and the loop ends.
            newLine();
        } else {
            console->writeText(p, static_cast<std::uint16_t>(length));
            column = static_cast<std::uint16_t>(column + length);
            break;
        }
    }
    restoreConsole();
}

TextWindow& TextWindow::newLine() {
    if (!logFileName.isNull()) logBuffer += "\n";
    if (top + row < bottom) {
        ++row;
    } else {
        // The row stays the last one. The blank line's colours are passed along, as newLine does
        // not set the console's own.
        console->scrollUp(left, top, right, bottom, 1,
                          makeAttribute(static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background), 0, 0));
    }
    column = 0;
    return *this;
}

TextWindow& TextWindow::pause() {
    write("Press any key...");
    readKey(new KeyReader());
    return *this;
}

void TextWindow::clear() {
    saveConsole();
    useWindowColours();
    console->clearRect(left, top, right, bottom);
    column = 0;
    row = 0;
    restoreConsole();
}

void TextWindow::setLogFile(const char* fileName) { logFileName = fileName ? fileName : ""; }

void TextWindow::flushLog() {
    runtime::OutputFile log(logFileName.data(), runtime::OutputFile::append);
    if (!log.isOpen()) throw SystemError();
    // Carriage returns can arrive through write or the single-character operator, which do not
    // drop them as the string operator does.
    RWCString lines;
    for (size_t i = 0; i < logBuffer.length(); ++i)
        if (logBuffer[i] != '\r') lines += logBuffer[i];
    log.write(lines.data(), static_cast<std::streamsize>(lines.length()));
    // A log that did not reach the disk keeps its text for the next attempt.
    if (!log.close()) throw SystemError();
    logBuffer = RWCString();
}

int TextWindow::readKey(KeyReader* reader) {
    std::unique_ptr<KeyReader> owned(reader ? reader : new KeyReader());
    saveConsole();
    useWindowColours();
    const std::uint16_t cursorX = static_cast<std::uint16_t>(left + column);
    console->gotoXY(cursorX, static_cast<std::uint16_t>(top + row));
    console->setCursorShape(underlineCursor);
    const int key = owned->edit(*getKeyboard());
    owned.reset();
    // A character key has its code in the low byte, while a scan code * 256 has 0 there: Up,
    // 0x4800, echoes nothing.
    const int character = key & 0xFF;
    // No echo when the reader has moved the cursor. The window's column stays as it was, so the
    // next write covers the echoed character.
    if (isAsciiLetterOrDigit(character) && console->whereX() == cursorX) {
        const char echo = static_cast<char>(character);
        console->writeText(&echo, 1);
    }
    restoreConsole();
    return key;
}

TextWindow& TextWindow::operator<<(const char* text) { return *this << RWCString(text); }

TextWindow& TextWindow::operator<<(const RWCString& text) {
    // Tab stops every 8 columns, counted from the window column where this text starts and
    // over the whole text, also past a line end.
    RWCString expanded;
    for (size_t i = 0; i < text.length(); ++i) {
        const char c = text[i];
        // At column 3, "ab" and a tab give 8 - (3 + 2) % 8 = 3 blanks, so the next character lands
        // in column 8; a tab already on a stop gives 8.
        if (c == '\t')
            expanded.append(' ', 8 - (column + expanded.length()) % 8);
        else
            expanded += c;
    }
    RWCString plain;
    for (size_t i = 0; i < expanded.length(); ++i)
        if (expanded[i] != '\r') plain += expanded[i];

    size_t start = 0;
    for (size_t end = plain.first('\n'); end != RW_NPOS; end = plain.index("\n", start)) {
        write(RWCString(plain.data() + start, end - start).data());
        newLine();
        start = end + 1;
    }
    write(plain.data() + start);
    return *this;
}

TextWindow& TextWindow::operator<<(char c) {
    if (c == '\t') {
        write(RWCString(' ', static_cast<size_t>(8 - column % 8)).data());
    } else {
        const char one[2] = {c, '\0'};
        write(one);
    }
    return *this;
}

TextWindow& TextWindow::operator<<(bool value) { return *this << (value ? "Y" : "N"); }

TextWindow& TextWindow::operator<<(int value) { return *this << intToText(value); }

TextWindow& TextWindow::operator<<(long value) {
    // Where long has 64 bits, a value such as 3000000000 would be changed by the cast to 32 bits,
    // so it goes through std::to_string.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return *this << intToText(static_cast<std::int32_t>(value));
    return *this << RWCString(std::to_string(value));
}

TextWindow& TextWindow::operator<<(double value) { return *this << doubleToText(value); }

TextWindow& TextWindow::operator<<(const RWTime& value) { return *this << value.asString(); }

TextWindow& TextWindow::operator<<(const RWDate& value) { return *this << value.asString('x'); }

BoxedTextWindow::BoxedTextWindow() : BoxedTextWindow(20, 7, 59, 11) {}

// left and top must be at least 1: the frame lies one cell further out, and 0 - 1 would become
// 65535 in 16 bits.
BoxedTextWindow::BoxedTextWindow(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
    : TextWindow(left, top, right, bottom),
      PopupBox(static_cast<std::uint16_t>(left - 1), static_cast<std::uint16_t>(top - 1),
               static_cast<std::uint16_t>(right + 1), static_cast<std::uint16_t>(bottom + 1)) {}

BoxedTextWindow::~BoxedTextWindow() = default;

void BoxedTextWindow::setColours(std::uint8_t foreground, std::uint8_t background) {
    Box::setColours(foreground, background);
    setTextColours(foreground, background);
}

void BoxedTextWindow::setPosition(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) {
    Box::setPosition(static_cast<std::uint16_t>(left - 1), static_cast<std::uint16_t>(top - 1),
                     static_cast<std::uint16_t>(right + 1), static_cast<std::uint16_t>(bottom + 1));
    setArea(left, top, right, bottom);
}

void showError(const BaseError& error) {
    BoxedTextWindow window;
    window.setTitle("ERROR");
    window.setColours(15, 4);
    window.show();
    window.clear();
    // Leaves the first row empty. The blanks before the message and the prompt indent them by one
    // column; a wrapped message continues at column 0.
    window.newLine();
    window << " " << error.message;
    window.newLine();
    window << " ";
    window.pause();
    window.hide();
}
