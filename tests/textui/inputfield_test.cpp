// Key reader and input fields, key by key on the headless screen.
#include "textui/inputfield.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

using keycode::backspace;
using keycode::ctrlY;
using keycode::del;
using keycode::end;
using keycode::enter;
using keycode::escape;
using keycode::home;
using keycode::insert;
const int left = keycode::left;
const int right = keycode::right;
const int up = keycode::up;

// Origin of the fields run by this fixture: run() moves the console cursor here, shown() reads
// back from here, and the decimal trace subtracts fieldColumn to get a cursor offset. All three
// have to use the same cell.
constexpr int fieldColumn = 10, fieldRow = 5;

// Turns a script into text for failure messages. Codes 32 to 126 appear as characters and the rest
// in hex, so {'x', 0x3B00} gives "x 0x3b00 ".
std::string describe(const std::vector<int>& script) {
    std::ostringstream out;
    for (int k : script) {
        if (k >= 32 && k < 127) out << static_cast<char>(k) << ' ';
        else out << "0x" << std::hex << k << std::dec << ' ';
    }
    return out.str();
}

class FieldTest : public testing::Test {
protected:
    // The active keyboard is shared, so a setting such as insert mode would otherwise leak from
    // one script into the next. Bindings are not reset here: a test that binds a key has to unbind
    // it itself.
    void SetUp() override {
        hl::enable();
        Keyboard& k = *getKeyboard();
        k.insertMode = 0;
        k.upperCase = 0;
        k.exitAtEdges = 0;
        k.replaceOnFirstKey = 1;
    }
    // Restores the same settings for later tests that look at the shared keyboard.
    void TearDown() override { SetUp(); }

    // Runs the field at (10,5) with the keys queued on the real keyboard; every key must be used.
    static int run(InputField& field, const std::vector<int>& script) {
        queueKeys(script);
        // The field is drawn at the console cursor, so this has to come before edit().
        console->gotoXY(fieldColumn, fieldRow);
        const int key = field.edit(*getKeyboard());
        // A key still queued means the edit ended too early. A script that lacks an ending key
        // shows up differently: an exhausted queue reads as Esc, so the returned key is wrong.
        EXPECT_EQ(hl::queuedKeys(), 0u) << "keys left over";
        return key;
    }
    static std::string shown(int cells) { return hl::text(fieldColumn, fieldRow, cells); }
};

// ---------------------------------------------------------------- text fields

TEST_F(FieldTest, StringFieldKeyScripts) {
    struct Case {
        const char* initial;
        // Zero means unlimited; any other width also caps the stored text, as the twelve-letter
        // case shows.
        int width;
        std::vector<int> script;
        std::string screen;  // the field's cells afterwards (width, or 4 for unlimited)
        const char* stored;
        int key;
    };
    // Two traces: with "AB CD" the cursor goes to 2, 5 and then 9 on three End keys, so 'x' lands
    // in the tenth cell and the gap is kept as blanks. In the full-field case 'a' to 'j' fill the
    // cells, then 'k' and 'l' each overwrite the last one, which leaves "abcdefghil". Trailing
    // blanks are dropped on storing, leading ones stay. Ins counts as a first key, so the insert
    // cases keep the old text.
    const Case cases[] = {
        {"ABC", 10, {enter}, "ABC       ", "ABC", enter},
        {"ABCDEFGHIJKL", 10, {enter}, "ABCDEFGHIJ", "ABCDEFGHIJ", enter},
        {"  pad  ", 10, {enter}, "  pad     ", "  pad", enter},
        // The first typed key replaces the text; a movement first keeps it.
        {"HELLO", 10, {'x', enter}, "x         ", "x", enter},
        {"HELLO", 10, {right, 'x', 'y', enter}, "HxyLO     ", "HxyLO", enter},
        // A full field: the last cell takes every further character.
        {"", 10, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', enter}, "abcdefghil", "abcdefghil", enter},
        // End walks to the end of a word, then of the next, then to the last cell.
        {"AB CD", 10, {end, 'x', enter}, "ABxCD     ", "ABxCD", enter},
        {"AB CD", 10, {end, end, 'x', enter}, "AB CDx    ", "AB CDx", enter},
        {"AB CD", 10, {end, end, end, 'x', enter}, "AB CD    x", "AB CD    x", enter},
        {"ABCD", 10, {end, backspace, enter}, "ABC       ", "ABC", enter},
        {"ABCD", 10, {home, backspace, del, enter}, "BCD       ", "BCD", enter},
        {"ABC", 10, {right, right, left, 'q', home, 'p', enter}, "pqC       ", "pqC", enter},
        {"ABCD", 10, {ctrlY, 'z', enter}, "z         ", "z", enter},
        {"ABC", 10, {right, 'Q', escape}, "AQC       ", "AQC", escape},
        {"ABC", 10, {'!', 0x3B00, 0x4900, escape}, "!         ", "!", escape},  // unbound keys do nothing
        // Unlimited width.
        {"ABCD", 0, {end, backspace, enter}, "ABC ", "ABC", enter},
        {"AB", 0, {right, right, 'c', 'd', enter}, "ABcd", "ABcd", enter},
        {"ABCD", 0, {ctrlY, enter}, "    ", "", enter},
        {"ABC", 0, {insert, right, 'x', enter}, "AxBC", "AxBC", enter},
        // Insert mode: the last character of a full field falls off.
        {"ABCDEFGHIJ", 10, {insert, 'x', enter}, "xABCDEFGHI", "xABCDEFGHI", enter},
        {"ABCDEFGHIJ", 10, {insert, end, 'y', enter}, "ABCDEFGHIy", "ABCDEFGHIy", enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.initial << "\" width " << c.width << ": " << describe(c.script));
        // Needed for each case, not just each test: Ins toggles, so a second script starting with
        // Ins would otherwise switch insert mode off.
        SetUp();
        RWCString value(c.initial);
        StringInput field(&value, c.width);
        EXPECT_EQ(run(field, c.script), c.key);
        // The expected text sets how many cells are compared, which lets the unlimited fields,
        // with no width to go by, use the same check.
        EXPECT_EQ(shown(static_cast<int>(c.screen.size())), c.screen);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(field.lastKey, c.key);
        EXPECT_TRUE(hl::cursorHidden());
    }
}

// Checks screen and variable separately, because they may differ: typing 0, 0, 7 leaves "007" in
// the cells but stores 7.
TEST_F(FieldTest, IntegerFieldKeyScripts) {
    struct Case {
        int initial;
        int width;
        std::vector<int> script;
        std::string screen;  // 6 cells
        int stored;
        int key;
    };
    // In {4, 6, {'1', 'x', '2'}} the '1' replaces the old 4, 'x' is dropped and '2' is appended,
    // giving 12. With Home first the text stays, so '-' overwrites the '1' of "12" and gives -2.
    // Eleven nines exceed an int and are stored as 2147483647; only the first six cells are
    // compared there. The smallest int is written as -2147483647 - 1 because 2147483648 does not
    // fit an int, and its text needs all eleven cells.
    const Case cases[] = {
        {42, 6, {enter}, "42    ", 42, enter},
        {42, 6, {'7', enter}, "7     ", 7, enter},
        {42, 6, {'a', 'x', enter}, "42    ", 42, enter},         // letters are ignored
        {4, 6, {'1', 'x', '2', enter}, "12    ", 12, enter},
        {5, 6, {'-', '3', enter}, "-3    ", -3, enter},           // the sign at position 0
        {12, 6, {end, '-', enter}, "12    ", 12, enter},          // but nowhere else
        {12, 6, {home, '-', enter}, "-2    ", -2, enter},
        {12, 6, {'3', '-', '4', enter}, "34    ", 34, enter},
        {5, 6, {'0', '0', '7', enter}, "007   ", 7, enter},
        {5, 6, {'-', enter}, "-     ", 0, enter},               // a lone minus sign
        {5, 6, {ctrlY, enter}, "      ", 0, enter},               // an empty text
        {12, 6, {insert, '9', enter}, "912   ", 912, enter},      // read up to the padding blanks
        {0, 3, {'1', '2', '3', '4', enter}, "124   ", 124, enter},
        {-2147483647 - 1, 11, {enter}, "-2147483648", -2147483647 - 1, enter},
        {0, 0, {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', enter}, "999999", 2147483647, enter},
        {42, 6, {'1', escape}, "1     ", 1, escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " width " << c.width << ": " << describe(c.script));
        SetUp();
        int value = c.initial;
        // The field works on the variable through this pointer, so the variable has to outlive it.
        IntegerInput field(&value, c.width);
        EXPECT_EQ(run(field, c.script), c.key);
        EXPECT_EQ(shown(static_cast<int>(c.screen.size())), c.screen);
        EXPECT_EQ(value, c.stored);
    }
}

// The decimal field is checked after every key: cells of the field and the cursor's offset.
TEST_F(FieldTest, DecimalFieldKeyByKey) {
    struct Case {
        double initial;
        int width;
        std::int16_t decimals;
        std::vector<int> script;
        std::vector<std::string> trace;  // before each key: the field's cells, "|", cursor offset
        std::string final;               // after the edit
        double stored;
        int key;
    };
    // In the third case '1' replaces 3.50 and the decimals become zeros. The point key only steps
    // over the existing point, 5 and 7 overwrite the decimals, and 9 finds no place left, so the
    // text stays 1.57. In the second case "123.00" already fills six cells, so the 4 is refused.
    // Del on the point and Ctrl-Y both leave the text alone when the number of decimals is fixed.
    const Case cases[] = {
        {3.5, 6, 2, {'1', '2', enter}, {"3.50  |0", "1.00  |1", "12.00 |2"}, "12.00 ", 12.0, enter},
        {3.5, 6, 2, {'1', '2', '3', '4', enter}, {"3.50  |0", "1.00  |1", "12.00 |2", "123.00|3", "123.00|3"},
         "123.00", 123.0, enter},
        {3.5, 6, 2, {'1', '.', '5', '7', '9', enter}, {"3.50  |0", "1.00  |1", "1.00  |2", "1.50  |3", "1.57  |4", "1.57  |4"},
         "1.57  ", 1.57, enter},
        // Backspace on 1.25: the number of decimals stays (End then finds the new end).
        {1.25, 6, 2, {end, backspace, end, enter}, {"1.25  |0", "1.25  |4", "1.20  |3", "1.20  |4"}, "1.20  ", 1.2, enter},
        // Backspace right behind the point only moves onto it; a digit there goes in before it.
        {1.25, 6, 2, {right, right, backspace, '9', enter}, {"1.25  |0", "1.25  |1", "1.25  |2", "1.25  |1", "19.25 |2"},
         "19.25 ", 19.25, enter},
        {1.25, 6, 2, {right, del, ctrlY, enter}, {"1.25  |0", "1.25  |1", "1.25  |1", "1.25  |1"}, "1.25  ", 1.25, enter},
        {1.25, 6, 2, {right, right, del, enter}, {"1.25  |0", "1.25  |1", "1.25  |2", "1.50  |2"}, "1.50  ", 1.5, enter},
        {1.25, 6, 2, {del, enter}, {"1.25  |0", ".25   |0"}, "0.25  ", 0.25, enter},
        {3.5, 6, 2, {'-', '4', enter}, {"3.50  |0", "-.00  |1", "-4.00 |2"}, "-4.00 ", -4.0, enter},
        // Digits typed in before the point leave no blanks in the text: Backspace and Del
        // among the decimals still bring in the '0' right behind the last decimal.
        {3.5, 6, 2, {'1', '2', '.', '5', backspace, enter},
         {"3.50  |0", "1.00  |1", "12.00 |2", "12.00 |3", "12.50 |4", "12.00 |3"}, "12.00 ", 12.0, enter},
        {3.5, 6, 2, {'1', '.', '7', '5', left, del, enter},
         {"3.50  |0", "1.00  |1", "1.00  |2", "1.70  |3", "1.75  |4", "1.75  |3", "1.70  |3"}, "1.70  ", 1.7, enter},
        {3.5, 6, 2, {'8', escape}, {"3.50  |0", "8.00  |1"}, "8.00  ", 8.0, escape},
        // Without decimals the text is the number with its trailing zeros removed.
        {2.5, 8, 0, {'7', '.', '2', enter}, {"2.5     |0", "7       |1", "7.      |2", "7.2     |3"}, "7.2     ", 7.2, enter},
        {2.5, 8, 0, {end, backspace, backspace, enter}, {"2.5     |0", "2.5     |3", "2.      |2", "2.      |1"},
         "2.      ", 2.0, enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " width " << c.width << " decimals " << c.decimals << ": "
                                        << describe(c.script));
        hl::enable();
        const int cells = c.width;
        std::vector<std::string> trace;
        // The callback runs before each key is handed over, so entry i shows the effect of key i -
        // 1 and the first entry shows the untouched field. What the last key does is visible only
        // in the final cells.
        ScriptKeyboard keyboard(c.script, [&] {
            trace.push_back(shown(cells) + "|" + std::to_string(hl::cursorColumn() - fieldColumn));
        });
        double value = c.initial;
        DecimalInput field(&value, c.width, c.decimals);
        console->gotoXY(fieldColumn, fieldRow);
        EXPECT_EQ(field.edit(keyboard), c.key);
        // Takes the place of the queue check in run(), which this test bypasses because its keys
        // come from a ScriptKeyboard.
        EXPECT_EQ(keyboard.used(), c.script.size());
        EXPECT_EQ(trace, c.trace);
        // The final cells can differ from the last trace entry: ".25" is shown again as "0.25"
        // once the edit has ended.
        EXPECT_EQ(shown(cells), c.final);
        // Compares with a tolerance of a few units in the last place, as decimal fractions such as
        // 1.57 have no exact binary form.
        EXPECT_DOUBLE_EQ(value, c.stored);
    }
}

TEST_F(FieldTest, YesNoFieldKeyScripts) {
    struct Case {
        bool initial;
        std::vector<int> script;
        char screen;
        bool stored;
        int key;
    };
    // The last accepted letter wins, so 'Y', 'n', 'y' ends as yes. Lower case is accepted but
    // shown as a capital, and the third case sends only keys that must leave the answer unchanged.
    const Case cases[] = {
        {true, {'n', enter}, 'N', false, enter},
        {false, {'y', enter}, 'Y', true, enter},
        {false, {'x', '1', ' ', backspace, ctrlY, right, enter}, 'N', false, enter},
        {false, {'Y', 'n', 'y', enter}, 'Y', true, enter},
        {true, {escape}, 'Y', true, escape},
        {true, {'N', escape}, 'N', false, escape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.script));
        SetUp();
        bool value = c.initial;
        YesNoInput field(&value);
        EXPECT_EQ(run(field, c.script), c.key);
        EXPECT_EQ(hl::character(fieldColumn, fieldRow), static_cast<std::uint8_t>(c.screen));
        // The answer takes a single cell; a written-out word would show up here.
        EXPECT_EQ(hl::character(fieldColumn + 1, fieldRow), ' ');
        EXPECT_EQ(value, c.stored);
        EXPECT_TRUE(hl::cursorHidden());
    }
}

// Whatever key ends an edit - Enter, Esc through its binding, a key a form has bound - the
// text typed so far is stored.
TEST_F(FieldTest, EveryEditStoresWhateverKeyEndedIt) {
    Keyboard& keyboard = *getKeyboard();
    // Bound without a handler, Up has nothing to run, but the binding alone makes it end an edit.
    // Enter needs no binding for that.
    keyboard.bind(up);
    for (int ending : {enter, escape, up}) {
        SCOPED_TRACE(ending);
        RWCString text("old");
        StringInput s(&text, 8);
        EXPECT_EQ(run(s, {'n', 'e', 'w', ending}), ending);
        EXPECT_EQ(text, "new");

        int number = 1;
        IntegerInput i(&number, 5);
        EXPECT_EQ(run(i, {'4', '2', ending}), ending);
        EXPECT_EQ(number, 42);

        double decimal = 1.0;
        DecimalInput d(&decimal, 7, 1);
        EXPECT_EQ(run(d, {'2', '.', '5', ending}), ending);
        EXPECT_DOUBLE_EQ(decimal, 2.5);

        bool flag = false;
        YesNoInput y(&flag);
        EXPECT_EQ(run(y, {'y', ending}), ending);
        EXPECT_TRUE(flag);
    }
    // SetUp() does not touch bindings, so without this Up would go on ending edits in later tests.
    keyboard.unbind(up);
    // Unbound again, Up is an editing key that does nothing (and, being the first key,
    // keeps the old text).
    RWCString text("old");
    StringInput s(&text, 8);
    EXPECT_EQ(run(s, {up, 'x', enter}), enter);
    EXPECT_EQ(text, "xld");
}

TEST_F(FieldTest, ExitAtEdgesEndsAtTheFieldsEdges) {
    struct Case {
        const char* initial;
        std::vector<int> script;
        const char* stored;
        int key;
    };
    // The field is three cells wide. Typing 'c' fills the last one and ends the edit without
    // Enter, and 'c' itself is the key returned. In the last case Right moves to 1, the first Left
    // returns to 0, and the second has nowhere to go and ends the edit.
    const Case cases[] = {
        {"", {'a', 'b', 'c'}, "abc", 'c'},          // typed at the last position
        {"xyz", {left}, "xyz", left},                // Left at the first position
        {"xyz", {right, right, right}, "xyz", right},  // Right at the end
        {"xyz", {right, left, left}, "xyz", left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.script));
        SetUp();
        // Has to follow SetUp(), which clears the flag.
        getKeyboard()->exitAtEdges = 1;
        RWCString value(c.initial);
        StringInput field(&value, 3);
        EXPECT_EQ(run(field, c.script), c.key);
        EXPECT_EQ(value, c.stored);
    }
}

TEST_F(FieldTest, UpperCaseAndNoReplaceOnFirstKey) {
    getKeyboard()->upperCase = 1;
    RWCString value("hello");
    StringInput upper(&value, 6);
    run(upper, {'a', 'b', enter});
    EXPECT_EQ(value, "AB");

    // Switches upper case off again before the second half changes a different setting.
    SetUp();
    // The first key now overwrites a single character: 'x' turns HELLO into xELLO, and '7' turns
    // 42 into 72.
    getKeyboard()->replaceOnFirstKey = 0;
    value = "HELLO";
    StringInput keep(&value, 6);
    run(keep, {'x', enter});
    EXPECT_EQ(value, "xELLO");
    int number = 42;
    IntegerInput integer(&number, 4);
    run(integer, {'7', enter});
    EXPECT_EQ(number, 72);
}

TEST_F(FieldTest, InsKeyTogglesTheModeAndTheCursorShape) {
    std::vector<std::uint16_t> shapes;
    // Records the cursor shape before each key, so a change made by Ins appears in the entry after
    // it: underline, block, block, underline.
    ScriptKeyboard keyboard({insert, 'a', insert, enter}, [&] { shapes.push_back(console->getCursorShape()); });
    RWCString value("xy");
    StringInput field(&value, 4);
    console->gotoXY(fieldColumn, fieldRow);
    field.edit(keyboard);
    const std::vector<std::uint16_t> expected = {Console::underlineCursor, Console::blockCursor, Console::blockCursor,
                                                 Console::underlineCursor};
    EXPECT_EQ(shapes, expected);
    EXPECT_EQ(value, "axy");
    EXPECT_EQ(console->getCursorShape(), Console::hiddenCursor);

    // The mode belongs to the keyboard and carries over to the next field.
    ScriptKeyboard second({insert, enter}, [&] { shapes.push_back(console->getCursorShape()); });
    field.edit(second);
    EXPECT_EQ(second.insertMode, 1);
    EXPECT_EQ(shapes.back(), Console::blockCursor);
}

// The field object remembers its cursor between edits. The first edit leaves it at 2, so Del in
// the second removes the 'C'.
TEST_F(FieldTest, CursorIsKeptFromOneEditToTheNext) {
    RWCString value("ABCD");
    StringInput field(&value, 6);
    run(field, {right, right, enter});
    EXPECT_EQ(field.cursor, 2);
    run(field, {del, enter});
    EXPECT_EQ(value, "ABD");

    // A kept cursor beyond a text that has since become shorter starts at its end.
    int number = 12345;
    IntegerInput integer(&number, 6);
    run(integer, {end, enter});
    EXPECT_EQ(integer.cursor, 5);
    // The variable changes behind the field's back; the next edit reads it afresh. Right as first
    // key keeps the 7, and the 3 lands directly behind it.
    number = 7;
    run(integer, {right, '3', enter});
    EXPECT_EQ(number, 73);
}

TEST_F(FieldTest, ValidatorsSeeAndMayChangeTheVariable) {
    RWCString text("abc");
    StringInput field(&text, 5);
    // Without a validator validate() returns false, so a caller cannot read false as proof that a
    // check was run and failed.
    EXPECT_FALSE(field.validate());
    field.stringValidator = [](RWCString& v) {
        v.toUpper();
        return v == "ABC";
    };
    EXPECT_TRUE(field.validate());
    EXPECT_EQ(text, "ABC");

    int number = 3;
    IntegerInput integer(&number, 2);
    integer.integerValidator = [](int& v) { return v < 5; };
    EXPECT_TRUE(integer.validate());
    double decimal = 2.0;
    DecimalInput d(&decimal, 5, 1);
    EXPECT_FALSE(d.validate());
    d.decimalValidator = [](double& v) { return v > 1.0; };
    EXPECT_TRUE(d.validate());
    bool flag = true;
    YesNoInput y(&flag);
    // A change made by the validator stays in the variable even when it returns false.
    y.yesNoValidator = [](bool& v) { v = false; return false; };
    EXPECT_FALSE(y.validate());
    EXPECT_FALSE(flag);
    EXPECT_FALSE(KeyReader().validate());
}

// ---------------------------------------------------------------- key reader

TEST_F(FieldTest, KeyReaderWithASetSwallowsEveryOtherKeyEscIncluded) {
    const Screen before = Screen::now();
    // Matching is by exact character, hence both cases of each letter.
    KeyReader reader("YNyn");
    queueKeys({escape, 'x', enter, 0x4800, 'y', 'N'});
    EXPECT_EQ(reader.edit(*getKeyboard()), 'y');
    EXPECT_EQ(reader.lastKey, 'y');
    // The reader stops at the first accepted key and leaves the 'N' queued for the next edit.
    EXPECT_EQ(hl::queuedKeys(), 1u);
    EXPECT_EQ(reader.edit(*getKeyboard()), 'N');
    EXPECT_TRUE(Screen::now() == before);  // writes nothing
}

TEST_F(FieldTest, ReadKeyWithoutASetTakesTheFirstKey) {
    queueKeys({escape, 'a', 0x4800});
    EXPECT_EQ(readKey(), escape);
    EXPECT_EQ(readKey(nullptr), 'a');
    EXPECT_EQ(readKey(), 0x4800);

    const int accepted[] = {enter, 0x5000};
    queueKeys({'a', escape, 0x5000});
    // A null set behaves like no set, while this one drops 'a' and Esc until 0x5000 arrives. The
    // array length is passed separately and has to match.
    EXPECT_EQ(readKey(std::make_unique<KWArray<int>>(accepted, 2)), 0x5000);

    KeyReader any;
    any.lastKey = 5;
    queueKeys({'q'});
    EXPECT_EQ(any.edit(*getKeyboard()), 'q');
    EXPECT_EQ(any.lastKey, 5);  // an any-key reader leaves lastKey alone
}

// These helpers take no position, so the cursor is set before each call; separate rows keep the
// results apart. Esc stores the typed 10 just as Enter would.
TEST_F(FieldTest, OneShotEditsWorkAtTheConsoleCursor) {
    RWCString text("abc");
    queueKeys({end, 'd', enter});
    console->gotoXY(4, 2);
    EXPECT_EQ(editString(text, 5), enter);
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(hl::text(4, 2, 5), "abcd ");

    int number = 9;
    queueKeys({'1', '0', escape});
    console->gotoXY(4, 3);
    EXPECT_EQ(editInteger(number, 3), escape);
    EXPECT_EQ(number, 10);

    double decimal = 0.5;
    // Replaces the whole "0.5", and the single decimal is filled with a zero, giving "2.0".
    queueKeys({'2', enter});
    console->gotoXY(4, 4);
    EXPECT_EQ(editDecimal(decimal, 5, 1), enter);
    EXPECT_DOUBLE_EQ(decimal, 2.0);
    EXPECT_EQ(hl::text(4, 4, 5), "2.0  ");

    bool flag = false;
    queueKeys({'y', enter});
    console->gotoXY(4, 5);
    EXPECT_EQ(editYesNo(flag), enter);
    EXPECT_TRUE(flag);
    EXPECT_EQ(hl::character(4, 5), 'Y');
}

}  // namespace
