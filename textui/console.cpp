/*
 * Builds the compound screen operations out of the primitives that the one console implementation
 * supplies. The current attribute is the state they share: the colour setters change it for good,
 * writeString and writeChar swap it for one write, and whatever is written or cleared through the
 * character primitives takes it on. saveState and restoreState bracket work that may disturb
 * attribute or cursor, and saveScreen and restoreScreen add the whole cell image to that snapshot.
 * KeyLegend draws through the same calls and so leaves cursor and colours as it found them.
 */
#include "textui/console.h"

#include <cstring>
#include <vector>

#include "textui/inputfield.h"

namespace {

// The notice that follows the text of the status line.
constexpr char statusNotice[] = "  Varrel BBS file-library maintenance     Esc = Exit";
// Together with the 28 columns of statusTextColumns this makes exactly the 80 columns of the row,
// so changing either length means changing the other.
static_assert(sizeof(statusNotice) - 1 == 52, "the notice fills 52 columns");
// One blank and at most 27 characters of the text.
constexpr std::size_t statusTextColumns = 28;
constexpr std::uint8_t desktopCharacter = 176;
constexpr std::uint8_t desktopAttribute = 0x79;
constexpr std::uint8_t statusAttribute = 0x74;

}  // namespace

Console::Console() : attribute(15), savedAttribute(15) {}

Console::~Console() = default;

void Console::setForeground(int colour) {
    // Bit 7 comes from the colour alone, so a plain colour ends blinking: 0x9E with colour 12
    // becomes 0x1C.
    attribute = static_cast<std::uint8_t>((attribute & 0x70) | (colour & 0x8F));
}

void Console::setBackground(int colour) {
    // The 0x7F mask keeps a background above 7 from reaching the blink bit: colour 9 on attribute
    // 0x0F gives 0x1F, the same as colour 1.
    attribute = static_cast<std::uint8_t>(((colour * 16) & 0x7F) | (attribute & 0x8F));
}

void Console::writeString(const char* text, int foreground, int background) {
    // The text must not be null, since its length is measured here.
    writeInColours(text, static_cast<std::uint16_t>(std::strlen(text)), foreground, background);
}

void Console::writeChar(char character, int foreground, int background) {
    writeInColours(&character, 1, foreground, background);
}

// Nothing is masked here, unlike in the two setters: foreground 15 on background 9 gives 0x9F,
// which blinks. There is one savedAttribute, so these writes cannot be nested.
void Console::writeInColours(const char* text, std::uint16_t length, int foreground, int background) {
    savedAttribute = attribute;
    if (background >= 0)
        attribute = static_cast<std::uint8_t>(foreground | (background * 16));
    else
        attribute = static_cast<std::uint8_t>((attribute & 0x70) | foreground);
    writeText(text, length);
    attribute = savedAttribute;
}

void Console::saveState(ConsoleState& state) {
    state.attribute = attribute;
    state.cursorShape = getCursorShape();
    state.row = whereY();
    state.column = whereX();
}

void Console::restoreState(const ConsoleState& state) {
    attribute = state.attribute;
    setCursorShape(state.cursorShape);
    gotoXY(state.column, state.row);
}

int Console::pause() {
    static const char prompt[] = "Press any key...";
    // The terminating NUL is left out of the count, so 16 characters are written.
    writeText(prompt, static_cast<std::uint16_t>(sizeof(prompt) - 1));
    return readKey();
}

void Console::clearRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) {
    // A rectangle that isValidRect rejects is not drawn; its size would make no sense.
    if (isValidRect(left, top, right, bottom)) {
        // One character per cell, 2000 for the full screen; writeChars supplies the attribute.
        const std::vector<char> blanks(static_cast<std::size_t>(right - left + 1) * (bottom - top + 1), ' ');
        writeChars(left, top, right, bottom, blanks.data());
    }
    // The cursor moves even when the rectangle was rejected and nothing was cleared.
    gotoXY(left, top);
}

bool Console::copyRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                       std::uint16_t newLeft, std::uint16_t newTop) {
    if (!isValidRect(left, top, right, bottom)) return false;
    // Both corners are inclusive, so columns 10-19 copied to column 70 end at 79, while column 71
    // would end at 80 and be refused. A sum that wraps in 16 bits is still caught, because newLeft
    // itself is then out of range.
    const auto newRight = static_cast<std::uint16_t>(newLeft + right - left);
    const auto newBottom = static_cast<std::uint16_t>(newTop + bottom - top);
    if (!isValidRect(newLeft, newTop, newRight, newBottom)) return false;
    std::vector<char> characters(static_cast<std::size_t>(right - left + 1) * (bottom - top + 1));
    // The whole source is read before anything is written, so the two rectangles may overlap.
    readChars(left, top, right, bottom, characters.data());
    writeChars(newLeft, newTop, newRight, newBottom, characters.data());
    return true;
}

void Console::drawDesktop(const char* statusText) {
    // Created at the first call, so it is destroyed at exit before the other static objects.
    static RWCString statusLine;
    if (statusText != nullptr) {
        statusLine = " ";
        statusLine += statusText;
        // Cutting comes before the notice is added, so a long text can never push the notice off
        // the row.
        if (statusLine.length() > statusTextColumns) statusLine.resize(statusTextColumns);
        statusLine += statusNotice;
    }
    // The cell loop below reads 80 characters, so a shorter line must be filled up. A five-letter
    // text gives 1 + 5 + 52 = 58 characters and gets 22 blanks; a null text at the very first call
    // gives a blank row.
    if (statusLine.length() < static_cast<std::size_t>(columns))
        statusLine.append(' ', columns - statusLine.length());

    std::uint8_t image[screenBytes];
    for (int i = 0; i < (rows - 1) * columns; ++i) {
        image[i * 2] = desktopCharacter;
        image[i * 2 + 1] = desktopAttribute;
    }
    for (int column = 0; column < columns; ++column) {
        // The status row starts after 24 * 80 = 1920 cells, at byte 3840.
        std::uint8_t* cell = image + ((rows - 1) * columns + column) * 2;
        cell[0] = static_cast<std::uint8_t>(statusLine[static_cast<std::size_t>(column)]);
        cell[1] = statusAttribute;
    }
    writeCells(0, 0, columns - 1, rows - 1, image);
}

void Console::newLines(std::uint16_t count) {
    // lineFeed keeps the column, so the return to column 0 has to be made separately.
    carriageReturn();
    lineFeed(count);
}

bool Console::isValidRect(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) const {
    // The coordinates are unsigned, so a negative value passed in arrives as a large one and fails
    // the upper bounds.
    return left < columns && right < columns && left <= right && top < rows && bottom < rows && top <= bottom;
}

std::uint8_t makeAttribute(std::uint8_t foreground, std::uint8_t background, std::uint8_t blink,
                           std::uint8_t intensity) {
    return static_cast<std::uint8_t>(foreground | (background * 16) | blink | intensity);
}

void saveScreen(std::uint8_t* buffer, Console* console) {
    ConsoleState state{};
    console->saveState(state);
    buffer[0] = state.attribute;
    const std::uint16_t words[3] = {state.cursorShape, state.row, state.column};
    for (int i = 0; i < 3; ++i) {
        // Splitting the words by hand fixes the layout whatever the padding of ConsoleState: shape
        // in bytes 1-2, row in 3-4, column in 5-6. The shape 0x0607 is stored as 07, 06.
        buffer[1 + i * 2] = static_cast<std::uint8_t>(words[i] & 0xFF);
        buffer[2 + i * 2] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    console->readCells(0, 0, Console::columns - 1, Console::rows - 1, buffer + ConsoleState::savedBytes);
}

void restoreScreen(const std::uint8_t* buffer, Console* console) {
    console->writeCells(0, 0, Console::columns - 1, Console::rows - 1, buffer + ConsoleState::savedBytes);
    // The offsets 1, 3 and 5 must stay in step with the order in which saveScreen writes its
    // words.
    auto word = [buffer](int at) { return static_cast<std::uint16_t>(buffer[at] | (buffer[at + 1] << 8)); };
    ConsoleState state{};
    state.attribute = buffer[0];
    state.cursorShape = word(1);
    state.row = word(3);
    state.column = word(5);
    console->restoreState(state);
}

KeyLegend::KeyLegend() : labelForeground(15), background(0), keyForeground(14) {}

KeyLegend::~KeyLegend() { clear(); }

void KeyLegend::add(const char* key, const char* label) { items.push_back(Item{key, label}); }

void KeyLegend::remove(const char* key) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->key == RWCString(key)) {
            // Erasing invalidates the iterator, so the search ends here and later items with the
            // same key remain.
            items.erase(it);
            return;
        }
    }
}

void KeyLegend::clear() { items.clear(); }

void KeyLegend::draw() {
    ConsoleState state{};
    console->saveState(state);
    bool firstItem = true;
    for (const Item& item : items) {
        // Only items after the first get a separating blank, as in "<F1>Help <Esc>Exit".
        console->writeString(firstItem ? "<" : " <", labelForeground, background);
        console->writeString(item.key.data(), keyForeground, background);
        console->writeString(">", labelForeground, background);
        console->writeString(item.label.data(), labelForeground, background);
        firstItem = false;
    }
    console->restoreState(state);
}
