// Numbered menus on the headless screen: the frame and its entries cell by cell, the
// highlight and its wrap-around, digits, Enter, and the full redraw after every action.
#include "textui/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "textui/inputfield.h"
#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

constexpr std::uint8_t entryAttribute = 0x1E;      // yellow on blue
constexpr std::uint8_t highlightAttribute = 0x7F;  // white on light grey
constexpr std::uint8_t desktopAttribute = 0x79;

// An entry that counts its runs and scribbles over the screen, as an action may.
class CountingItem : public MenuItem {
public:
    explicit CountingItem(const char* text) { label = text; }
    void run() override {
        ++runs;
        console->setForeground(2);
        console->setBackground(5);
        console->clearRect(0, 0, 79, 24);
        console->setCursorShape(Console::underlineCursor);
        if (onRun) onRun();
    }
    int runs = 0;
    std::function<void()> onRun;
};

class MenuTest : public testing::Test {
protected:
    void SetUp() override {
        patternedScreen();
        console->drawDesktop("Menu test");
        menu.box.setColours(14, 1);
        menu.box.setTitle("Varrel Main Menu");
        menu.addItem(&first);
        menu.addItem(&second);
    }

    // Runs the menu on the script; the screen as the operator sees it before each key.
    std::vector<Screen> run(const std::vector<int>& keys) {
        std::vector<Screen> seen;
        ScriptKeyboard keyboard(keys, [&seen] { seen.push_back(Screen::now()); });
        ActiveKeyboard active(keyboard);
        menu.run();
        return seen;
    }

    // The entry row from column 22: its highlighted cells (digit, ". ", label) and the rest.
    static void expectEntry(const Screen& s, int row, const std::string& text, bool highlighted) {
        const std::uint8_t attribute = highlighted ? highlightAttribute : entryAttribute;
        for (size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(s.ch[row][22 + i], static_cast<std::uint8_t>(text[i])) << row << "," << i;
            EXPECT_EQ(s.at[row][22 + i], attribute) << row << "," << i;
        }
        for (int c = 22 + static_cast<int>(text.size()); c < 59; ++c) {
            EXPECT_EQ(s.ch[row][c], ' ') << row << "," << c;
            EXPECT_EQ(s.at[row][c], entryAttribute) << row << "," << c;
        }
    }

    Menu menu{20, 8, 40, 14, 1};
    CountingItem first{"Edit Configuration"};
    CountingItem second{"Sort TICs"};
};

TEST_F(MenuTest, FrameEntriesShadowAndDesktop) {
    const std::vector<Screen> seen = run({27});
    ASSERT_EQ(seen.size(), 1u);
    const Screen& s = seen[0];
    // The frame (20,8)-(59,13) with its title.
    EXPECT_EQ(s.ch[8][20], 201);
    EXPECT_EQ(s.ch[8][59], 187);
    EXPECT_EQ(s.ch[13][20], 200);
    EXPECT_EQ(s.ch[13][59], 188);
    for (int r = 9; r <= 12; ++r) {
        EXPECT_EQ(s.ch[r][20], 186);
        EXPECT_EQ(s.ch[r][59], 186);
    }
    EXPECT_EQ(hl::text(22, 8, 20), cp({181}) + " Varrel Main Menu " + cp({198}));
    for (int c = 20; c <= 59; ++c)
        for (int r = 8; r <= 13; ++r)
            if (r != 10 || c < 22 || c >= 43) {
                EXPECT_EQ(s.at[r][c], entryAttribute) << c << "," << r;
            }
    // An empty row above and below the two entries; the first one highlighted.
    expectEntry(s, 9, "", false);
    expectEntry(s, 10, "1. Edit Configuration", true);
    expectEntry(s, 11, "2. Sort TICs", false);
    expectEntry(s, 12, "", false);
    // The shadow: columns 60-61 of rows 9-13, row 14 from column 21 to 61; the desktop's
    // characters stay under it, in dark grey.
    for (int r = 9; r <= 13; ++r)
        for (int c = 60; c <= 61; ++c) {
            EXPECT_EQ(s.at[r][c], 0x08) << c << "," << r;
            EXPECT_EQ(s.ch[r][c], 176) << c << "," << r;
        }
    for (int c = 21; c <= 61; ++c) EXPECT_EQ(s.at[14][c], 0x08) << c;
    EXPECT_EQ(s.at[8][60], desktopAttribute);
    EXPECT_EQ(s.at[14][20], desktopAttribute);
    EXPECT_EQ(s.at[14][62], desktopAttribute);
    EXPECT_EQ(s.ch[0][0], 176);
    EXPECT_EQ(s.at[23][79], desktopAttribute);
    EXPECT_EQ(hl::rowText(24).substr(0, 11), " Menu test ");
    EXPECT_TRUE(hl::cursorHidden());
}

TEST_F(MenuTest, UpAndDownWrapAroundAndRunNothing) {
    const std::vector<Screen> seen = run({keycode::up, keycode::up, keycode::down, keycode::down, 27});
    ASSERT_EQ(seen.size(), 5u);
    const bool highlightOnSecond[] = {false, true, false, true, false};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        expectEntry(seen[i], 10, "1. Edit Configuration", !highlightOnSecond[i]);
        expectEntry(seen[i], 11, "2. Sort TICs", highlightOnSecond[i]);
    }
    EXPECT_EQ(first.runs + second.runs, 0);
    // Only the two entry lines were repainted.
    for (int r = 0; r < 25; ++r) {
        if (r == 10 || r == 11) continue;
        for (int c = 0; c < 80; ++c) EXPECT_EQ(seen[0].at[r][c], seen[1].at[r][c]) << c << "," << r;
    }
}

TEST_F(MenuTest, OtherDigitsAndKeysDoNothing) {
    const std::vector<Screen> seen =
        run({'0', '3', '4', '5', '6', '7', '8', '9', keycode::home, keycode::end, ' ', 'a', 27});
    EXPECT_EQ(first.runs + second.runs, 0);
    for (const Screen& s : seen) EXPECT_TRUE(s == seen[0]);
}

TEST_F(MenuTest, DigitsAndEnterRunTheirEntryAndTheScreenIsRedrawn) {
    // The second entry runs by its digit while the first is highlighted; the highlight then
    // stays on it, and Enter runs it again.
    Screen whileRunning{};
    second.onRun = [&whileRunning] { whileRunning = Screen::now(); };
    const std::vector<Screen> seen = run({'2', keycode::enter, keycode::up, keycode::enter, '1', 27});
    EXPECT_EQ(second.runs, 2);
    EXPECT_EQ(first.runs, 2);
    EXPECT_EQ(whileRunning.at[10][22], 0x52);   // the action's own picture
    ASSERT_EQ(seen.size(), 6u);
    expectEntry(seen[1], 11, "2. Sort TICs", true);
    expectEntry(seen[1], 10, "1. Edit Configuration", false);
    // After an action the desktop, the frame and the entries are back, and the status line
    // that was last set.
    Screen expected = seen[1];
    EXPECT_TRUE(seen[2] == expected);
    expectEntry(seen[4], 10, "1. Edit Configuration", true);
    EXPECT_EQ(hl::rowText(24).substr(0, 11), " Menu test ");
    EXPECT_TRUE(hl::cursorHidden());
}

TEST_F(MenuTest, EndOfInputLeavesTheMenu) {
    // An empty script is a closed input: Esc for every wait.
    const std::vector<Screen> seen = run({});
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(first.runs + second.runs, 0);
}

TEST(MenuLimits, EmptyMenuIgnoresEnterAndArrowsAndAtMostNineEntries) {
    patternedScreen();
    Menu empty(10, 2, 30, 14, 1);
    ScriptKeyboard keyboard({keycode::enter, keycode::up, keycode::down, '1', 27});
    ActiveKeyboard active(keyboard);
    empty.run();
    EXPECT_EQ(keyboard.used(), 5u);

    Menu full(10, 2, 30, 14, 1);
    std::vector<std::unique_ptr<CountingItem>> entries;
    for (int i = 0; i < 10; ++i) {
        entries.push_back(std::make_unique<CountingItem>("entry"));
        full.addItem(entries.back().get());
    }
    // Down from the ninth entry wraps to the first.
    ScriptKeyboard nine({'9', keycode::down, keycode::enter, 27});
    ActiveKeyboard activeNine(nine);
    full.run();
    EXPECT_EQ(entries[8]->runs, 1);
    EXPECT_EQ(entries[0]->runs, 1);
    EXPECT_EQ(entries[9]->runs, 0);
    EXPECT_FALSE(entries[9]->isLinked());
}

}  // namespace
