#pragma once
// Input fields: one variable of the owner edited on a single line of the screen.
//
// An edit takes its position from the console cursor, shows the variable as text, lets the
// operator change it with the editing keys (Backspace, Del, Ins, Home, End, Left, Right,
// Ctrl-Y) and, when an ending key arrives (Enter, or a key bound on the keyboard such as
// Esc), stores the text into the variable - whatever key ended it - and returns that key.
// The keyboard's flags decide insert or overwrite, upper-casing, ending at the field's edges
// and whether the first typed key replaces the old text.
//
// KeyReader shows nothing and waits for a key out of a set (or any key).
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/kwarray.h"
#include "host/rwkit/cstring.h"
#include "textui/keyboard.h"

class InputField {
public:
    InputField() = default;
    InputField(const InputField&) = delete;
    InputField& operator=(const InputField&) = delete;
    virtual ~InputField();

    // Sets text from the bound variable.
    virtual void load() = 0;
    // Runs the field until an ending key, stores the result and returns the key.
    virtual int edit(Keyboard& keyboard) = 0;
    // The class's validator applied to the bound variable (false when none is set);
    // true means the operator has to stay in the field.
    virtual bool validate() = 0;
    // True when lastKey ends the field.
    virtual bool handleKey(Keyboard& keyboard);
    // Types one character at the cursor.
    virtual void insertChar(int character, Keyboard& keyboard);
    // Applies lastKey as an editing key; other keys do nothing.
    virtual void editKey(Keyboard& keyboard);

    // Validators, set by the owner; each may change the variable it is given.
    std::function<bool(RWCString&)> stringValidator;
    std::function<bool(int&)> integerValidator;
    std::function<bool(double&)> decimalValidator;
    std::function<bool(bool&)> yesNoValidator;

    int lastKey = 0;            // the key read last; after an edit the one that ended it
    std::uint16_t x = 1;        // screen position of the first cell, taken at each edit
    std::uint16_t y = 1;
    int cursor = 0;             // position in text; kept from one edit to the next
    int width = 0;              // cells of the field; 0 = unlimited
    RWCString text;

protected:
    // Start of an edit of the line fields: load, position from the console cursor, show the
    // text, cursor shape by the insert mode, read the first key.
    void beginLineEdit(Keyboard& keyboard);
    // The old text dropped for a first key that replaces it: blanks over it, text empty.
    void dropText();
    // Writes part of text (from position, count characters) at the console cursor.
    void show(int from, int count);
    void showText() { show(0, static_cast<int>(text.length())); }
    void moveToCursor();
    // Takes out the character at the cursor and shows the rest of the text moved left. The
    // freed cell at the end shows a blank, or the fill character, which then also ends the
    // text (so that its length stays).
    void removeAtCursor(char fill = ' ');
    void setShapeForMode(const Keyboard& keyboard);
    int textLength() const { return static_cast<int>(text.length()); }
};

class KeyReader : public InputField {
public:
    // Any key.
    KeyReader() = default;
    // A key out of the set; null for any key.
    explicit KeyReader(std::unique_ptr<KWArray<int>> allowedKeys);
    // One key code per character (0-255): "YNyn" accepts Y, N, y and n. Null for any key.
    explicit KeyReader(const char* keys);
    ~KeyReader() override;

    void load() override;
    // Waits for an accepted key and returns it; writes nothing, leaves the cursor alone.
    int edit(Keyboard& keyboard) override;
    bool validate() override;

private:
    std::unique_ptr<KWArray<int>> allowedKeys;
};

class StringInput : public InputField {
public:
    // With a width the text is always exactly that many characters; the value is stored
    // without trailing blanks.
    StringInput(RWCString* value, int width);
    ~StringInput() override;
    void load() override;
    int edit(Keyboard& keyboard) override;
    bool validate() override;

private:
    RWCString* value;
};

class IntegerInput : public InputField {
public:
    // The width is an upper limit only.
    IntegerInput(int* value, int width);
    ~IntegerInput() override;
    void load() override;
    int edit(Keyboard& keyboard) override;
    bool validate() override;

private:
    int* value;
};

class DecimalInput : public InputField {
public:
    // decimals places after the point (0: six places, trailing zeros removed).
    DecimalInput(double* value, int width, std::int16_t decimals);
    ~DecimalInput() override;
    void load() override;
    int edit(Keyboard& keyboard) override;
    bool validate() override;
    // Digits keep the point's place: at most width - decimals - 1 characters before the
    // point, the decimals overwritten in place.
    void insertChar(int character, Keyboard& keyboard) override;
    // Also '-' (at position 0 only) and '.' (to the first decimal).
    void editKey(Keyboard& keyboard) override;

private:
    int pointPosition() const;
    void typeWithMode(int character, Keyboard& keyboard, bool insert);

    double* value;
    std::int16_t decimals;
};

class YesNoInput : public InputField {
public:
    explicit YesNoInput(bool* value);
    ~YesNoInput() override;
    void load() override;
    // Only Y, N, y, n (stored upper-cased) and the ending keys count.
    int edit(Keyboard& keyboard) override;
    bool validate() override;

private:
    bool* value;
};

// Waits for a key out of the set (any key without one) and returns it.
int readKey(std::unique_ptr<KWArray<int>> allowedKeys = nullptr);

// One-shot edits at the console cursor; each returns the key that ended it.
int editString(RWCString& value, int width);
int editInteger(int& value, int width);
int editDecimal(double& value, int width, std::int16_t decimals);
int editYesNo(bool& value);
