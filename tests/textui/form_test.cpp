// Forms on the headless screen: drawing, navigation with wrap-around, validators, keepColumn
// and the navigation keys bound only while a form runs.
#include "textui/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textui/inputfield.h"
#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

class FormTest : public testing::Test {
protected:
    void SetUp() override {
        patternedScreen();
        console->attribute = 0x3E;   // the prompts' colours: yellow on cyan
        values = {"first", "abcdefghij", "abc"};
        for (size_t i = 0; i < 3; ++i)
            items.push_back(form.addItem(new StringInput(&values[i], i == 0 ? 10 : 0), prompts[i],
                                         2, static_cast<std::int16_t>(5 + i)));
    }

    // Runs the form on the script; before each key, the row of the field being edited and
    // its cursor position (console column - field column).
    int run(const std::vector<int>& keys, FormItem* start = nullptr) {
        visits.clear();
        ScriptKeyboard keyboard(keys, [this] {
            visits.push_back({console->whereY() - 5, console->whereX() - fieldColumn});
        });
        ActiveKeyboard active(keyboard);
        return form.run(start);
    }

    struct Visit {
        int item;
        int cursor;
        bool operator==(const Visit& o) const { return item == o.item && cursor == o.cursor; }
    };
    std::vector<int> itemsVisited() const {
        std::vector<int> out;
        for (const Visit& v : visits) out.push_back(v.item);
        return out;
    }

    static constexpr int fieldColumn = 2 + 6;   // the prompts are 5 characters and a blank
    const char* prompts[3] = {"One: ", "Two: ", "Six: "};
    std::vector<RWCString> values;
    Form form{4, 7};
    std::vector<FormItem*> items;
    std::vector<Visit> visits;
};

TEST_F(FormTest, DrawShowsPromptsThenFieldAreasOneCellAfterThem) {
    const std::uint8_t attribute = console->attribute;
    form.draw();
    EXPECT_EQ(hl::text(2, 5, 16), "One:  first     ");
    for (int c = 2; c < 8; ++c) EXPECT_EQ(hl::attribute(c, 5), 0x3E) << c;
    // The width-limited field shows its whole area in the field colours (red on grey).
    for (int c = 8; c < 18; ++c) EXPECT_EQ(hl::attribute(c, 5), 0x74) << c;
    EXPECT_NE(hl::attribute(18, 5), 0x74);
    EXPECT_EQ(hl::text(2, 6, 16), "Two:  abcdefghij");
    EXPECT_EQ(hl::attribute(17, 6), 0x74);
    EXPECT_NE(hl::attribute(18, 6), 0x74);
    // The console keeps its colours.
    EXPECT_EQ(console->attribute, attribute);
}

TEST_F(FormTest, NavigationWrapsAroundAndEnterOnTheLastItemEnds) {
    // Up from the first goes to the last; Down and PgDn from the last to the first; PgUp
    // back; Enter moves on and ends on the last item.
    const int key = run({keycode::up, keycode::down, keycode::pageUp, keycode::pageDown, keycode::pageDown,
                         keycode::enter, keycode::enter});
    EXPECT_EQ(key, keycode::enter);
    EXPECT_EQ(itemsVisited(), (std::vector<int>{0, 2, 0, 2, 0, 1, 2}));
    EXPECT_EQ(form.current, items[2]);
    EXPECT_FALSE(getKeyboard()->dispatch(keycode::up));
    EXPECT_FALSE(getKeyboard()->dispatch(keycode::pageDown));
}

TEST_F(FormTest, EscEndsFromAnyItemWithTheTypedValueStored) {
    EXPECT_EQ(run({keycode::down, 'x', 'y', 27}), 27);
    EXPECT_EQ(std::string(values[1].data()), "xy");
    EXPECT_EQ(std::string(values[0].data()), "first");
    // Started on a given item.
    EXPECT_EQ(run({27}, items[2]), 27);
    EXPECT_EQ(itemsVisited(), (std::vector<int>{2}));
}

TEST(EmptyForm, ReturnsZeroAtOnce) {
    patternedScreen();
    Form form(4, 7);
    ScriptKeyboard keyboard({'x'});
    ActiveKeyboard active(keyboard);
    EXPECT_EQ(form.run(), 0);
    EXPECT_EQ(keyboard.used(), 0u);
}

TEST_F(FormTest, ValidatorKeepsTheOperatorForEveryMoveButEsc) {
    int calls = 0;
    // Refuses the first five moves; on the way it puts a mark on the value, which shows when
    // the field is edited again.
    items[0]->field->stringValidator = [&calls](RWCString& value) {
        ++calls;
        if (calls == 1) value = "marked";
        return calls <= 5;
    };
    Screen afterFirstRefusal{};
    int key = 0;
    {
        int seen = 0;
        ScriptKeyboard keyboard({keycode::enter, keycode::up, keycode::down, keycode::pageUp, keycode::pageDown,
                                 keycode::enter, 27},
                                [&] {
                                    if (++seen == 2) afterFirstRefusal = Screen::now();
                                    visits.push_back({console->whereY() - 5, 0});
                                });
        ActiveKeyboard active(keyboard);
        key = form.run();
    }
    EXPECT_EQ(key, 27);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(itemsVisited(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&afterFirstRefusal.ch[5][8]), 6), "marked");

    // Esc leaves without asking.
    calls = 0;
    items[0]->field->stringValidator = [&calls](RWCString&) { return ++calls > 0; };
    EXPECT_EQ(run({27}), 27);
    EXPECT_EQ(calls, 0);
}

TEST_F(FormTest, ValidateAllStopsAtTheFirstRefusingItem) {
    EXPECT_FALSE(form.validateAll());
    items[1]->field->stringValidator = [](RWCString&) { return true; };
    items[2]->field->stringValidator = [](RWCString&) { return true; };
    EXPECT_TRUE(form.validateAll());
    EXPECT_EQ(form.current, items[1]);
}

TEST_F(FormTest, CursorColumnWithAndWithoutKeepColumn) {
    // Without keepColumn each field keeps the position it was left at; Enter enters the next
    // field at 0.
    run({keycode::down, keycode::end, keycode::right, keycode::up, keycode::down, keycode::enter, 27});
    EXPECT_EQ(visits[1], (Visit{1, 0}));
    EXPECT_EQ(visits[4], (Visit{0, 0}));
    EXPECT_EQ(visits[5], (Visit{1, 10}));   // End, Right: position 10, kept when it comes back
    EXPECT_EQ(visits[6], (Visit{2, 0}));

    // With it, the column of the field left is carried over: position 7 of the second field
    // becomes the last character (2) of "abc", and 0 in an empty field of unlimited width;
    // the width-limited first field, whose text always fills its width, takes its last cell.
    form.keepColumn = true;
    values[2] = "abc";
    values[1] = "abcdefghijklmno";
    std::vector<int> keys = {keycode::down};
    for (int i = 0; i < 7; ++i) keys.push_back(keycode::right);
    keys.push_back(keycode::down);   // to "abc" at 2
    keys.push_back(keycode::up);     // back, at 2
    for (int i = 0; i < 12; ++i) keys.push_back(keycode::right);
    keys.push_back(keycode::up);     // from 14 to the first field of width 10: 9
    keys.push_back(27);
    run(keys);
    EXPECT_EQ(visits[9], (Visit{2, 2}));
    EXPECT_EQ(visits[10], (Visit{1, 2}));
    EXPECT_EQ(visits[23], (Visit{0, 9}));

    values[2] = "";
    run({keycode::down, keycode::end, keycode::down, 27});
    EXPECT_EQ(visits[3], (Visit{2, 0}));
}

}  // namespace
