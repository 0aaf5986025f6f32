// Text windows, boxed text windows and the error box on the headless screen.
#include "textui/textwin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "textui/inputfield.h"
#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

constexpr std::uint8_t windowAttribute = 0x1E;  // yellow on blue

// The console state a window must leave as it found it.
struct ConsoleLook {
    std::uint8_t attribute;
    std::uint16_t shape;
    std::uint16_t column, row;
    static ConsoleLook now() {
        return {console->attribute, console->getCursorShape(), console->whereX(), console->whereY()};
    }
    bool operator==(const ConsoleLook& o) const {
        return attribute == o.attribute && shape == o.shape && column == o.column && row == o.row;
    }
};

class TextWindowTest : public testing::Test {
protected:
    void SetUp() override {
        patternedScreen();
        console->attribute = 0x2A;
        console->gotoXY(3, 22);
        console->setCursorShape(Console::hiddenCursor);
        look = ConsoleLook::now();
    }
    // Row `row` of a window at column `left`, `width` cells.
    static std::string area(int left, int row, int width) { return hl::text(left, row, width); }
    ConsoleLook look{};
};

TEST_F(TextWindowTest, WritesWrapAtTheRightEdgeAndScrollOnTheLastRow) {
    TextWindow w(10, 5, 19, 7);  // 10 columns, 3 rows
    w.clear();
    w.write("abcdefghi");  // one less than the room: stays on the line
    EXPECT_EQ(w.cursorColumn(), 9);
    EXPECT_EQ(w.cursorRow(), 0);
    w.write("j");  // exactly fills it: column 0 of the next line
    EXPECT_EQ(w.cursorColumn(), 0);
    EXPECT_EQ(w.cursorRow(), 1);
    w.write("0123456789ABCDEFGHIJklm");  // two full lines and a part: scrolls once
    EXPECT_EQ(w.cursorRow(), 2);
    EXPECT_EQ(w.cursorColumn(), 3);
    EXPECT_EQ(area(10, 5, 10), "0123456789");
    EXPECT_EQ(area(10, 6, 10), "ABCDEFGHIJ");
    EXPECT_EQ(area(10, 7, 10), "klm       ");
    for (int c = 10; c <= 19; ++c) EXPECT_EQ(hl::attribute(c, 7), windowAttribute) << c;
    // Nothing outside the window moved.
    EXPECT_EQ(hl::character(9, 5), 'a' + (9 * 7 + 5 * 3) % 26);
    EXPECT_EQ(hl::character(20, 7), 'a' + (20 * 7 + 7 * 3) % 26);
    EXPECT_EQ(hl::character(10, 4), 'a' + (10 * 7 + 4 * 3) % 26);
    EXPECT_EQ(hl::character(10, 8), 'a' + (10 * 7 + 8 * 3) % 26);

    // A full line on the last row scrolls and leaves the cursor at column 0 of that row.
    w.write("nopqrst");
    EXPECT_EQ(w.cursorRow(), 2);
    EXPECT_EQ(w.cursorColumn(), 0);
    EXPECT_EQ(area(10, 5, 10), "ABCDEFGHIJ");
    EXPECT_EQ(area(10, 6, 10), "klmnopqrst");
    EXPECT_EQ(area(10, 7, 10), "          ");
    EXPECT_TRUE(ConsoleLook::now() == look);
    EXPECT_EQ(hl::cursorColumn(), 3);
    EXPECT_EQ(hl::cursorRow(), 22);
}

TEST_F(TextWindowTest, EmptyWriteChangesNothing) {
    TextWindow w(10, 5, 19, 7);
    w.write("abc");
    const Screen before = Screen::now();
    w.write("");
    EXPECT_TRUE(Screen::now() == before);
    EXPECT_EQ(w.cursorColumn(), 3);
    EXPECT_TRUE(ConsoleLook::now() == look);
}

TEST_F(TextWindowTest, WriteGivesNoCharacterASpecialMeaning) {
    TextWindow w(10, 5, 29, 7);
    w.write("a\tb\rc\n");
    EXPECT_EQ(area(10, 5, 6), "a\tb\rc\n");
    EXPECT_EQ(w.cursorColumn(), 6);
}

TEST_F(TextWindowTest, StreamOperatorsExpandTabsAndHandleLineEnds) {
    struct Case {
        const char* text;
        int startColumn;  // window column where the text starts
        std::string row0, row1;
        int column, row;  // window cursor afterwards
    };
    const Case cases[] = {
        {"a\tb", 0, "a       b", "", 9, 0},
        {"xy\tz", 3, "   xy   z", "", 9, 0},           // stops count from the window column
        {"ab\n\tc", 0, "ab", "     c", 6, 1},          // positions count over the whole text
        {"\t", 8, "        ", "", 16, 0},
        {"x\r\ny", 0, "x", "y", 1, 1},                 // carriage return dropped
        {"\r\n", 0, "", "", 0, 1},                     // only the new line
        {"x\ry", 0, "xy", "", 2, 0},
        {"end\n", 0, "end", "", 0, 1},                 // new line, then an empty write
        {"one\ntwo\n\nthree", 0, "two", "", 5, 2},     // (row 0 scrolled away below)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        patternedScreen();
        TextWindow w(10, 5, 29, 7);
        w.clear();
        w.write(std::string(static_cast<size_t>(c.startColumn), ' ').c_str());
        w << c.text;
        if (std::string(c.text) == "one\ntwo\n\nthree") {
            EXPECT_EQ(area(10, 5, 20), "two                 ");
            EXPECT_EQ(area(10, 6, 20), "                    ");
            EXPECT_EQ(area(10, 7, 20), "three               ");
        } else {
            EXPECT_EQ(area(10, 5, 20), c.row0 + std::string(20 - c.row0.size(), ' '));
            EXPECT_EQ(area(10, 6, 20), c.row1 + std::string(20 - c.row1.size(), ' '));
        }
        EXPECT_EQ(w.cursorColumn(), c.column);
        EXPECT_EQ(w.cursorRow(), c.row);
    }
}

TEST_F(TextWindowTest, CharacterAndValueOperators) {
    TextWindow w(0, 5, 59, 7);
    w.clear();
    w << 'a' << '\t';  // a tab from column 1: seven blanks
    EXPECT_EQ(w.cursorColumn(), 8);
    w << '\t';  // at column 8: eight blanks
    EXPECT_EQ(w.cursorColumn(), 16);
    w << 42 << ' ' << -7 << ' ' << 12L << ' ' << true << false << ' ' << 2.5 << ' ' << 3.0;
    w << ' ' << RWDate(15, 3, 1995) << ' ' << RWCString("rw");
    EXPECT_EQ(area(0, 5, 47), "a               42 -7 12 YN 2.5 3. 03/15/95 rw ");
}

TEST_F(TextWindowTest, ClearBlanksTheAreaInTheWindowColours) {
    TextWindow w(10, 5, 19, 7);
    w.write("abcdefghijkl");
    w.clear();
    EXPECT_EQ(w.cursorColumn(), 0);
    EXPECT_EQ(w.cursorRow(), 0);
    for (int r = 5; r <= 7; ++r)
        for (int c = 10; c <= 19; ++c) {
            EXPECT_EQ(hl::character(c, r), ' ');
            EXPECT_EQ(hl::attribute(c, r), windowAttribute);
        }
    EXPECT_EQ(hl::character(20, 5), 'a' + (20 * 7 + 5 * 3) % 26);
    EXPECT_TRUE(ConsoleLook::now() == look);
}

TEST_F(TextWindowTest, ReadKeyEchoesLettersAndDigitsOnly) {
    struct Case {
        int key;
        int echoed;  // the character at the window cursor afterwards
    };
    const Case cases[] = {{'7', '7'}, {'q', 'q'}, {'Z', 'Z'}, {'!', ' '}, {13, ' '}, {27, ' '}, {0x4800, ' '},
                          {0x3B00, ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TextWindow w(10, 5, 29, 7);
        w.clear();
        w << "Key? ";
        std::uint16_t shapeWhileWaiting = 0;
        int xWhileWaiting = -1, yWhileWaiting = -1;
        ScriptKeyboard keys({c.key}, [&] {
            shapeWhileWaiting = console->getCursorShape();
            xWhileWaiting = hl::cursorColumn();
            yWhileWaiting = hl::cursorRow();
        });
        ActiveKeyboard active(keys);
        EXPECT_EQ(w.readKey(new KeyReader()), c.key);
        EXPECT_EQ(shapeWhileWaiting, Console::underlineCursor);
        EXPECT_EQ(xWhileWaiting, 15);
        EXPECT_EQ(yWhileWaiting, 5);
        EXPECT_EQ(hl::character(15, 5), c.echoed);
        EXPECT_EQ(hl::attribute(15, 5), windowAttribute);
        EXPECT_EQ(w.cursorColumn(), 5);  // the echo does not move the window cursor
        EXPECT_TRUE(ConsoleLook::now() == look);
    }
}

TEST_F(TextWindowTest, ReadKeyWithASetWaitsForAnAcceptedKey) {
    TextWindow w(10, 5, 29, 7);
    w.clear();
    ScriptKeyboard keys({27, 'x', 13, 'n', 'Y'});
    ActiveKeyboard active(keys);
    EXPECT_EQ(w.readKey(new KeyReader("YNyn")), 'n');
    EXPECT_EQ(keys.used(), 4u);
    EXPECT_EQ(hl::character(10, 5), 'n');
}

TEST_F(TextWindowTest, PauseWritesThePromptAndTakesAnyKey) {
    TextWindow w(10, 5, 39, 7);
    w.clear();
    ScriptKeyboard keys({0x4B00, 'z'});
    ActiveKeyboard active(keys);
    w.pause();
    EXPECT_EQ(keys.used(), 1u);
    EXPECT_EQ(area(10, 5, 17), "Press any key... ");
    EXPECT_EQ(w.cursorColumn(), 16);
}

// The screen while showError waits for its key, and after it.
void checkErrorBox(const std::string& message, int promptRow) {
    patternedScreen();
    console->gotoXY(7, 3);
    const Screen before = Screen::now();
    Screen waiting{};
    int cursorX = -1, cursorY = -1;
    std::uint16_t shape = 0;
    ScriptKeyboard keys({'k'}, [&] {
        waiting = Screen::now();
        cursorX = hl::cursorColumn();
        cursorY = hl::cursorRow();
        shape = console->getCursorShape();
    });
    ActiveKeyboard active(keys);
    showError(BaseError(message.c_str()));

    auto rowText = [&](int row, int from, int length) {
        return std::string(reinterpret_cast<const char*>(&waiting.ch[row][from]), static_cast<size_t>(length));
    };
    EXPECT_EQ(rowText(6, 19, 13), cp({201, 205, 181}) + " ERROR " + cp({198, 205, 205}));
    EXPECT_EQ(rowText(7, 20, 40), std::string(40, ' '));
    const std::string line = " " + message;
    EXPECT_EQ(rowText(8, 20, 40), line + std::string(40 - line.size(), ' '));
    for (int row = 9; row < promptRow; ++row) EXPECT_EQ(rowText(row, 20, 40), std::string(40, ' '));
    EXPECT_EQ(rowText(promptRow, 20, 17), " Press any key...");
    EXPECT_EQ(cursorX, 37);
    EXPECT_EQ(cursorY, promptRow);
    EXPECT_EQ(shape, Console::underlineCursor);
    for (int row = 6; row <= 12; ++row)
        for (int col = 19; col <= 60; ++col) EXPECT_EQ(waiting.at[row][col], 0x4F) << col << "," << row;
    EXPECT_EQ(waiting.at[13][21], 8);
    EXPECT_EQ(waiting.at[9][62], 8);
    // Taken off again: the screen and the cursor as they were.
    EXPECT_TRUE(Screen::now() == before);
    EXPECT_EQ(hl::cursorColumn(), 7);
    EXPECT_EQ(hl::cursorRow(), 3);
}

TEST(ShowError, MessageOf38CharactersLeavesThePromptOnTheNextRow) {
    checkErrorBox("Attempt to access invalid database.xyz", 9);
}

TEST(ShowError, MessageOf39CharactersFillsItsRowAndPushesThePromptDown) {
    checkErrorBox("Attempt to access invalid database.wxyz", 10);
}

TEST(BoxedTextWindow, FrameLiesOneCellOutsideTheTextArea) {
    patternedScreen();
    const Screen before = Screen::now();
    BoxedTextWindow w(28, 4, 50, 6);
    w.setColours(15, 2);
    w.show();
    w.clear();
    w.newLine();
    w << " Save changes (Y/N)? ";
    EXPECT_EQ(hl::character(27, 3), 201);
    EXPECT_EQ(hl::character(51, 7), 188);
    EXPECT_EQ(hl::attribute(27, 3), 0x2F);
    EXPECT_EQ(hl::text(28, 5, 23), " Save changes (Y/N)?   ");
    EXPECT_EQ(hl::attribute(40, 5), 0x2F);
    EXPECT_EQ(hl::attribute(52, 4), 8);    // right shadow, columns 52-53
    EXPECT_EQ(hl::attribute(53, 7), 8);
    EXPECT_EQ(hl::attribute(28, 8), 8);    // bottom shadow from column 28 to 53
    EXPECT_EQ(hl::attribute(53, 8), 8);
    EXPECT_EQ(hl::attribute(27, 8), before.at[8][27]);
    w.hide();
    EXPECT_TRUE(Screen::now() == before);
}

TEST(BoxedTextWindow, DefaultGeometryAndMoving) {
    patternedScreen();
    const Screen before = Screen::now();
    BoxedTextWindow w;
    w.show();
    w.clear();
    w << "x";
    EXPECT_EQ(hl::character(19, 6), 201);
    EXPECT_EQ(hl::character(60, 12), 188);
    EXPECT_EQ(hl::character(20, 7), 'x');
    EXPECT_EQ(hl::attribute(20, 7), 0x1E);
    w.hide();
    EXPECT_TRUE(Screen::now() == before);

    w.setPosition(2, 3, 77, 9);
    w.show();
    EXPECT_EQ(hl::character(1, 2), 201);
    EXPECT_EQ(hl::character(78, 10), 188);
    EXPECT_EQ(hl::attribute(79, 3), 8);
    w << "y";  // the window cursor stayed at column 1 of row 0
    EXPECT_EQ(hl::character(3, 3), 'y');
    w.hide();
    EXPECT_TRUE(Screen::now() == before);
}

// ---------------------------------------------------------------- log file

class LogFile : public testing::Test {
protected:
    void SetUp() override {
        patternedScreen();
        char pattern[] = "/tmp/varrel-textwin-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        hostDir = pattern;
        // Drive L: is the test's directory.
        ::setenv("VARREL_DRIVE_L", hostDir.c_str(), 1);
        dosDir = "L:";
    }
    void TearDown() override {
        ::unsetenv("VARREL_DRIVE_L");
        std::remove((hostDir + "/OUT.LOG").c_str());
        rmdir(hostDir.c_str());
    }
    std::string contents() const {
        std::ifstream in(hostDir + "/OUT.LOG", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string hostDir, dosDir;
};

TEST_F(LogFile, OutputIsCopiedWithoutCarriageReturnsAndFlushedPastTheLimit) {
    const std::string name = dosDir + "\\OUT.LOG";
    {
        TextWindow w(0, 0, 79, 9);
        w.setLogFile(name.c_str());
        w << "one\r\ntwo";
        w.write("a\rb");
        w.newLine();
        EXPECT_EQ(contents(), "");  // still buffered
        w.write(std::string(1020, 'x').c_str());  // past 1024 characters: written out
        EXPECT_EQ(contents(), "one\ntwoab\n" + std::string(1020, 'x'));
        w.write("tail");
    }
    // The rest goes out when the window is destroyed, appended; the 1020 characters wrapped
    // twelve times in the 80 columns, and the log holds those line ends too.
    EXPECT_EQ(contents(), "one\ntwoab\n" + std::string(1020, 'x') + std::string(12, '\n') + "tail");
}

TEST_F(LogFile, AFailedFlushIsReportedInTheWindowOnceForEachWrite) {
    const std::string name = dosDir + "\\MISSING\\OUT.LOG";
    errno = ENOENT;
    const std::string reason = SystemError().message;
    TextWindow w;  // the whole screen
    w.setLogFile(name.c_str());
    w.write(std::string(1000, 'a').c_str());
    w.clear();
    w.write(std::string(30, 'x').c_str());  // the buffer passes the limit: the flush fails
    const std::string report = "Failed to log output to: " + name;
    EXPECT_EQ(hl::text(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(hl::text(0, 1, static_cast<int>(report.size())), report);
    EXPECT_EQ(hl::text(0, 2, static_cast<int>(reason.size() + 30)), reason + std::string(30, 'x'));
    // Still past the limit: the next write tries again and reports again, once.
    w.write("y");
    EXPECT_EQ(hl::text(0, 3, static_cast<int>(report.size())), report);
    EXPECT_EQ(hl::text(0, 4, static_cast<int>(reason.size() + 1)), reason + "y");
    EXPECT_EQ(hl::text(0, 5, 80), std::string(80, ' '));
    w.setLogFile(nullptr);  // nothing left to flush at the end
}

}  // namespace

namespace {

// A window whose right edge lies left of its left edge, or whose bottom lies above its top,
// has no cell: writing to it changes nothing and returns.
TEST(TextWindowWithoutCells, WriteReturnsAndDrawsNothing) {
    patternedScreen();
    const Screen before = Screen::now();
    for (const auto& area : {std::array<std::uint16_t, 4>{20, 5, 10, 7}, std::array<std::uint16_t, 4>{10, 7, 20, 5}}) {
        TextWindow w(area[0], area[1], area[2], area[3]);
        w.write("some text that would have to wrap");
        w << "and\nmore";
        EXPECT_TRUE(Screen::now() == before);
    }
}

}  // namespace
