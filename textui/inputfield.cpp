/*
 * Edits one variable as a line of text: load turns the variable into text, a key loop changes text
 * and screen together, and the end of the loop converts the text back. Each key first goes to
 * handleKey, and only one that does not end the field is typed or applied as an editing key. The
 * position x, y stays fixed during an edit, while text, cursor and the console cursor have to move
 * in step. DecimalInput overrides typing and editing to hold its point in place. An edit does not
 * call the validator; the caller runs validate afterwards, on the stored variable.
 */
#include "textui/inputfield.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/numtext.h"
#include "host/rwkit/ascii.h"
#include "textui/console.h"

namespace {

constexpr std::uint16_t blockCursor = 7;
constexpr std::uint16_t underlineCursor = 0x0607;
constexpr std::uint16_t hiddenCursor = 0x2000;

bool isTypable(int key) { return key >= 32 && key <= 255; }
bool isDigit(int key) { return key >= '0' && key <= '9'; }
bool startsNumber(int key) { return isDigit(key) || key == '-'; }

void writeBlanks(int count) {
    if (count <= 0) return;
    const std::string blanks(static_cast<size_t>(count), ' ');
    console->writeText(blanks.data(), static_cast<std::uint16_t>(count));
}

// The number at the start of a text: leading blanks, an optional sign, digits; for a
// decimal also a point and decimals. Returns the characters that make it up ("" for none).
std::string numberPrefix(const RWCString& text, bool withDecimals) {
    size_t i = 0;
    const size_t n = text.length();
    while (i < n && text[i] == ' ') ++i;
    std::string number;
    if (i < n && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool digits = false;
    while (i < n && isDigit(static_cast<unsigned char>(text[i]))) {
        number += text[i++];
        digits = true;
    }
    if (withDecimals && i < n && text[i] == '.') {
        number += text[i++];
        while (i < n && isDigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            digits = true;
        }
    }
    return digits ? number : std::string();
}

// The integer at the start of the text; 0 without digits. A number beyond the range of int
// is held at the nearest end of the range.
int readInteger(const RWCString& text) {
    const std::string number = numberPrefix(text, false);
    if (number.empty()) return 0;
    errno = 0;
    // A number too long even for long long comes back as the nearest end of that range, so the two
    // comparisons below still hold it at the end of int.
    const long long parsed = std::strtoll(number.c_str(), nullptr, 10);
    if (parsed > INT_MAX) return INT_MAX;
    if (parsed < INT_MIN) return INT_MIN;
    return static_cast<int>(parsed);
}

double readDecimal(const RWCString& text) {
    const std::string number = numberPrefix(text, true);
    if (number.empty()) return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace

// ---------------------------------------------------------------- InputField

InputField::~InputField() = default;

// A range that starts outside the text writes nothing, and one that runs past its end is cut, so
// callers may pass a count of 0 when the cursor stands behind the last character.
void InputField::show(int from, int count) {
    if (count <= 0 || from < 0 || from >= textLength()) return;
    if (from + count > textLength()) count = textLength() - from;
    console->writeText(text.data() + from, static_cast<std::uint16_t>(count));
}

void InputField::moveToCursor() { console->gotoXY(static_cast<std::uint16_t>(x + cursor), y); }

void InputField::setShapeForMode(const Keyboard& keyboard) {
    console->setCursorShape(keyboard.insertMode ? blockCursor : underlineCursor);
}

// The position has to be taken before the text is shown, since writing moves the console cursor.
// The first key is read here but not applied, so that the caller can still decide whether it
// replaces the old text.
void InputField::beginLineEdit(Keyboard& keyboard) {
    load();
    x = console->whereX();
    y = console->whereY();
    // The cursor kept from an earlier edit may lie beyond a text that has since become shorter.
    if (cursor < 0) cursor = 0;
    if (cursor > textLength()) cursor = textLength();
    showText();
    moveToCursor();
    setShapeForMode(keyboard);
    lastKey = keyboard.getKey(0);
}

void InputField::dropText() {
    console->gotoXY(x, y);
    // The blanks are counted from the old text, so they have to be written before it is emptied.
    writeBlanks(textLength());
    text = RWCString();
    cursor = 0;
}

bool InputField::handleKey(Keyboard& keyboard) {
    if (lastKey == keycode::enter) return true;
    // Left ends the field at its first cell and Right at its last. A character typed into the last
    // cell is still entered before the field ends. With width 0 the right edge never matches,
    // because cursor + 1 is at least 1.
    if (keyboard.exitAtEdges) {
        if (lastKey == keycode::left && cursor == 0) return true;
        if (lastKey == keycode::right && cursor + 1 == width) return true;
        if (isTypable(lastKey) && cursor + 1 == width) {
            insertChar(lastKey, keyboard);
            return true;
        }
    }
    return keyboard.dispatch(lastKey);
}

void InputField::insertChar(int character, Keyboard& keyboard) {
    // With a width the cursor has to stand on a cell of the field; beyond the last one the
    // character is ignored.
    if (width > 0 && cursor >= width) return;
    if (cursor > textLength()) cursor = textLength();
    char c = static_cast<char>(character);
    if (keyboard.upperCase) c = upperAscii(c);
    if (cursor == textLength()) {
        text += c;
    } else if (keyboard.insertMode) {
        // A full field makes room by dropping its last character.
        if (width > 0) text.resize(static_cast<size_t>(width - 1));
        text.insert(static_cast<size_t>(cursor), RWCString(c));
        // The tail is written from the cursor on, then the console goes back, so that the common
        // write below leaves it just behind the new character. In a field of width 5, typing x at
        // position 1 of "abcde" gives "axbcd".
        show(cursor, textLength() - cursor);
        moveToCursor();
    } else {
        text[static_cast<size_t>(cursor)] = c;
    }
    console->writeText(&c, 1);
    if (width > 0 && cursor + 1 >= width)
        moveToCursor();  // the last cell takes every further character
    else
        ++cursor;
}

// The cursor must stand on a character. With '0' as the fill, removing the 3 from "12.34" gives
// "12.40"; with a blank the text gets one character shorter and only the screen cell is cleared.
void InputField::removeAtCursor(char fill) {
    text.remove(static_cast<size_t>(cursor), 1);
    moveToCursor();
    show(cursor, textLength() - cursor);
    if (fill == ' ') {
        writeBlanks(1);
    } else {
        text += fill;
        console->writeText(&fill, 1);
    }
}

void InputField::editKey(Keyboard& keyboard) {
    switch (lastKey) {
    case keycode::backspace:
        if (cursor > 0) {
            --cursor;
            removeAtCursor();
        }
        break;
    case keycode::ctrlY: {
        // Without a width only the old text tells how many cells to clear, so the count is taken
        // before the text is emptied.
        const int blanks = width > 0 ? width : textLength();
        text = RWCString();
        cursor = 0;
        console->gotoXY(x, y);
        writeBlanks(blanks);
        break;
    }
    case keycode::home:
        cursor = 0;
        break;
    case keycode::left:
        if (cursor > 0) --cursor;
        break;
    case keycode::right:
        // The cursor may go one position behind the text to append there, but with a width it
        // stops on the last cell.
        if (cursor < textLength() && (width == 0 || cursor + 1 < width)) ++cursor;
        break;
    case keycode::end: {
        // To the end of the current word; from a blank, to the end of the next one.
        while (cursor < textLength() && text[static_cast<size_t>(cursor)] == ' ') ++cursor;
        if (cursor < textLength()) {
            // In "ab cd" the first End goes from 0 to 2, the blank behind "ab"; the next one skips
            // that blank and goes to 5, which a field of width 5 then holds at 4.
            const size_t next = text.index(" ", static_cast<size_t>(cursor) + 1);
            cursor = next == RW_NPOS ? textLength() : static_cast<int>(next);
        }
        if (width > 0 && cursor >= width) cursor = width - 1;
        break;
    }
    case keycode::insert:
        keyboard.insertMode = !keyboard.insertMode;
        setShapeForMode(keyboard);
        break;
    case keycode::del:
        if (cursor < textLength()) removeAtCursor();
        break;
    default:
        // A key without a meaning here returns at once and leaves the console cursor where it is.
        return;
    }
    moveToCursor();
}

// ---------------------------------------------------------------- KeyReader

KeyReader::KeyReader(std::unique_ptr<KWArray<int>> keys) : allowedKeys(std::move(keys)) {}

KeyReader::KeyReader(const char* keys) {
    if (!keys) return;
    try {
        allowedKeys = std::make_unique<KWArray<int>>(keys);
    } catch (const std::bad_alloc&) {
        allowedKeys.reset();  // without its set the reader takes any key
    }
}

KeyReader::~KeyReader() = default;

void KeyReader::load() {}

// Without a set the first key is taken, whatever it is.
int KeyReader::edit(Keyboard& keyboard) {
    if (!allowedKeys) return keyboard.getKey(0);
    do {
        lastKey = keyboard.getKey(0);
        // An ended input brings no accepted key any more: the reader returns the key it got
        // (Esc) instead of waiting for ever.
        if (keyboard.inputEnded) break;
    } while (allowedKeys->find(lastKey));
    return lastKey;
}

bool KeyReader::validate() { return false; }

// ---------------------------------------------------------------- StringInput

StringInput::StringInput(RWCString* value, int width) : value(value) { this->width = width > 0 ? width : 0; }

StringInput::~StringInput() = default;

void StringInput::load() {
    text = value ? *value : RWCString();
    // Padding lets the cursor reach every cell of the field; a value longer than the width is cut,
    // and the cut text is what the edit stores.
    if (width > 0) text.resize(static_cast<size_t>(width));
}

int StringInput::edit(Keyboard& keyboard) {
    beginLineEdit(keyboard);
    if (keyboard.replaceOnFirstKey && isTypable(lastKey)) {
        dropText();
        // dropText leaves the text empty, so the full width of blanks has to be put back before
        // the first key is typed into it.
        if (width > 0) text = RWCString(' ', static_cast<size_t>(width));
        // Clearing moved the console cursor to the right; the loop below types the same first key
        // at the start of the field.
        console->gotoXY(x, y);
    }
    while (!handleKey(keyboard)) {
        if (isTypable(lastKey)) {
            insertChar(lastKey, keyboard);
        } else {
            editKey(keyboard);
            // Del and Backspace shorten the text by one and Ctrl-Y empties it; this brings it back
            // to the full width.
            if (width > 0) text.resize(static_cast<size_t>(width));
        }
        lastKey = keyboard.getKey(0);
    }
    if (value) *value = RWCString(text.strip(RWCString::trailing));
    console->setCursorShape(hiddenCursor);
    return lastKey;
}

bool StringInput::validate() { return stringValidator && value ? stringValidator(*value) : false; }

// ---------------------------------------------------------------- IntegerInput

IntegerInput::IntegerInput(int* value, int width) : value(value) { this->width = width > 0 ? width : 0; }

IntegerInput::~IntegerInput() = default;

void IntegerInput::load() { text = intToText(value ? *value : 0); }

int IntegerInput::edit(Keyboard& keyboard) {
    beginLineEdit(keyboard);
    if (keyboard.replaceOnFirstKey && startsNumber(lastKey)) {
        dropText();
        console->gotoXY(x, y);
    }
    while (!handleKey(keyboard)) {
        // A minus counts only at the first position; elsewhere it goes to editKey, which ignores
        // it.
        if (isDigit(lastKey) || (lastKey == '-' && cursor == 0))
            insertChar(lastKey, keyboard);
        else
            editKey(keyboard);
        lastKey = keyboard.getKey(0);
    }
    // A text without digits, such as a lone minus or one emptied by Ctrl-Y, is stored as 0.
    if (value) *value = readInteger(text);
    console->setCursorShape(hiddenCursor);
    return lastKey;
}

bool IntegerInput::validate() { return integerValidator && value ? integerValidator(*value) : false; }

// ---------------------------------------------------------------- DecimalInput

DecimalInput::DecimalInput(double* value, int width, std::int16_t decimals) : value(value), decimals(decimals) {
    this->width = width > 0 ? width : 0;
}

DecimalInput::~DecimalInput() = default;

void DecimalInput::load() {
    const double v = value ? *value : 0.0;
    text = decimals > 0 ? doubleToText(v, decimals) : doubleToText(v);
}

// Without a point the end of the text stands in for it, so all digits then count as lying before
// the point.
int DecimalInput::pointPosition() const {
    const size_t p = text.first('.');
    return p == RW_NPOS ? textLength() : static_cast<int>(p);
}

// Borrows the keyboard's insert flag for one character and puts it back, so that the operator's
// own choice of mode stays as it was.
void DecimalInput::typeWithMode(int character, Keyboard& keyboard, bool insert) {
    const unsigned char saved = keyboard.insertMode;
    keyboard.insertMode = insert;
    InputField::insertChar(character, keyboard);
    keyboard.insertMode = saved;
    // An insert pads a width-limited text with blanks up to the field's last cell. A number
    // keeps no blanks after its last decimal, or the '0' that Backspace and Del bring in
    // among the decimals would land behind them.
    if (insert) text = RWCString(text.strip(RWCString::trailing));
}

void DecimalInput::insertChar(int character, Keyboard& keyboard) {
    if (decimals <= 0) {
        InputField::insertChar(character, keyboard);
        return;
    }
    const int p = pointPosition();
    // The text before the point may grow only while the point and all decimals still fit: with
    // width 8 and 2 decimals the point may move up to position 5.
    const bool roomBeforePoint = p < width - decimals - 1;
    if (cursor > p) {
        // Decimals are overwritten even in insert mode, and a digit behind the last one is
        // ignored. In "123.45" with 2 decimals positions 4 and 5 take a digit, position 6 does
        // not.
        if (cursor - p <= decimals) typeWithMode(character, keyboard, false);
    } else if (cursor == p) {
        // On the point a digit is inserted even in overwrite mode, or it would replace the point.
        // In a field of width 8 a 7 typed at position 3 of "123.45" gives "1237.45", with the
        // cursor on the point again.
        if (roomBeforePoint) typeWithMode(character, keyboard, true);
    } else if (keyboard.insertMode) {
        if (roomBeforePoint) typeWithMode(character, keyboard, true);
    } else {
        typeWithMode(character, keyboard, false);
    }
}

void DecimalInput::editKey(Keyboard& keyboard) {
    const int p = pointPosition();
    switch (lastKey) {
    case '-':
        // edit passes only digits to insertChar, so a minus arrives here as an editing key.
        if (cursor == 0) insertChar('-', keyboard);
        return;
    case '.':
        if (text.first('.') == RW_NPOS) {
            InputField::insertChar('.', keyboard);
        } else {
            cursor = p + 1;
            moveToCursor();
        }
        return;
    case keycode::backspace: {
        if (cursor == 0) return;
        if (cursor > textLength()) cursor = textLength();
        // Backspace steps back over the point without removing it, so the digits on both sides
        // stay apart.
        if (text[static_cast<size_t>(cursor - 1)] == '.') {
            --cursor;
            moveToCursor();
            return;
        }
        // Decided before the cursor moves. At the end of "12.34" Backspace gives "12.30"; at
        // position 2 it gives "1.34", where the number really gets shorter.
        const bool afterPoint = decimals > 0 && p < cursor;
        --cursor;
        // After the point the number of decimals stays: a '0' comes in at the end.
        removeAtCursor(afterPoint ? '0' : ' ');
        moveToCursor();
        return;
    }
    case keycode::ctrlY:
        // Ignored, so the base class cannot empty the text and take the point away.
        return;
    case keycode::del: {
        if (cursor >= textLength()) return;
        // Del on the point does nothing, as removing it would join the decimals to the whole
        // number.
        if (decimals > 0 && cursor == p) return;
        // Behind the point a '0' comes in at the end, as with Backspace; before it the rest moves
        // left.
        removeAtCursor(decimals > 0 && cursor > p ? '0' : ' ');
        moveToCursor();
        return;
    }
    default:
        InputField::editKey(keyboard);
    }
}

int DecimalInput::edit(Keyboard& keyboard) {
    beginLineEdit(keyboard);
    if (keyboard.replaceOnFirstKey && startsNumber(lastKey)) {
        dropText();
        if (decimals > 0) {
            // With 2 decimals the text starts as ".00" and the cursor at 0 stands on the point, so
            // a first digit 7 is inserted before it and gives "7.00", given room in the width.
            text = ".";
            text.append('0', static_cast<size_t>(decimals));
            console->gotoXY(x, y);
            showText();
        }
        console->gotoXY(x, y);
    }
    while (!handleKey(keyboard)) {
        if (isDigit(lastKey))
            insertChar(lastKey, keyboard);
        else
            editKey(keyboard);
        lastKey = keyboard.getKey(0);
    }
    // The length has to be taken before load puts the newly formatted number into text. For an
    // unlimited field, ten characters shown and seven afterwards leave three cells to blank.
    const int shownLength = textLength();
    if (value) *value = readDecimal(text);
    load();
    // The number shown again in its own format; blanks to the end of the field (or over
    // whatever the edit left beyond it, for a field of unlimited width).
    console->gotoXY(x, y);
    showText();
    const int fieldEnd = width > 0 ? width : shownLength;
    // A count of zero or less writes nothing, so a number that fills the field needs no check of
    // its own.
    writeBlanks(fieldEnd - textLength());
    console->setCursorShape(hiddenCursor);
    return lastKey;
}

bool DecimalInput::validate() { return decimalValidator && value ? decimalValidator(*value) : false; }

// ---------------------------------------------------------------- YesNoInput

YesNoInput::YesNoInput(bool* value) : value(value) { width = 1; }

YesNoInput::~YesNoInput() = default;

// A missing variable shows as "N", the same as false.
void YesNoInput::load() { text = (value && *value) ? "Y" : "N"; }

int YesNoInput::edit(Keyboard& keyboard) {
    load();
    x = console->whereX();
    y = console->whereY();
    showText();
    setShapeForMode(keyboard);
    console->gotoXY(x, y);
    cursor = 0;
    for (;;) {
        lastKey = keyboard.getKey(0);
        if (handleKey(keyboard)) break;
        if (lastKey == 'Y' || lastKey == 'N' || lastKey == 'y' || lastKey == 'n') {
            // With width 1 both insert and overwrite mode leave exactly one character, and the
            // cursor stays on it. Other keys that do not end the field are dropped, as editKey is
            // not called here.
            insertChar(upperAscii(static_cast<char>(lastKey)), keyboard);
            console->gotoXY(x, y);
            cursor = 0;
        }
    }
    // The text is compared with the capital letter only, which is why the loop converts a typed y
    // first.
    if (value) *value = !text.isNull() && text[0] == 'Y';
    console->setCursorShape(hiddenCursor);
    return lastKey;
}

bool YesNoInput::validate() { return yesNoValidator && value ? yesNoValidator(*value) : false; }

// ---------------------------------------------------------------- one-shot functions

int readKey(std::unique_ptr<KWArray<int>> allowedKeys) {
    KeyReader reader(std::move(allowedKeys));
    return reader.edit(*getKeyboard());
}

// The field lives only for this call and has no validator; the edit has written the result into
// the caller's variable before it returns, also when Esc ended it.
int editString(RWCString& value, int width) {
    StringInput field(&value, width);
    return field.edit(*getKeyboard());
}

int editInteger(int& value, int width) {
    IntegerInput field(&value, width);
    return field.edit(*getKeyboard());
}

int editDecimal(double& value, int width, std::int16_t decimals) {
    DecimalInput field(&value, width, decimals);
    return field.edit(*getKeyboard());
}

int editYesNo(bool& value) {
    YesNoInput field(&value);
    return field.edit(*getKeyboard());
}
