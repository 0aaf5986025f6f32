// The console on the headless screen, cell by cell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/headless.h"
#include "textui/console.h"
#include "textui/vioconsole.h"

namespace headless = terminal::headless;

namespace {

// 52 characters long, so one leading blank, 27 characters of text and this notice fill the 80
// columns exactly (1 + 27 + 52). A change of its length shifts the padding counted out in the
// expected status rows below.
const std::string notice = "  Varrel BBS file-library maintenance     Esc = Exit";

// Drives the global console and reads the outcome back through the headless functions, so a wrong
// cell, colour or cursor shows without a terminal. The console outlives a single test; SetUp
// therefore puts attribute, position and shape back to known values before the test body runs, and
// several expectations below build on them, such as 0x0F for text written without setting a
// colour.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::enable();
        console->attribute = 15;
        console->gotoXY(0, 0);
        console->setCursorShape(Console::underlineCursor);
    }

    // Every cell of rows 0-23 a light shade in light blue on light grey.
    static void expectDesktopRows() {
        // ASSERT stops at the first wrong cell, which keeps a wholly wrong desktop from printing
        // 1920 failures. It leaves just this helper; the calling test goes on with its next
        // statement.
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 80; ++column) {
                ASSERT_EQ(headless::character(column, row), 176) << column << "," << row;
                ASSERT_EQ(headless::attribute(column, row), 0x79) << column << "," << row;
            }
        }
    }
    static void expectStatusRow(const std::string& text) {
        // Catches a miscounted padding in the expected text before the comparison, where it would
        // look like a drawing error.
        ASSERT_EQ(text.size(), 80u);
        EXPECT_EQ(headless::rowText(24), text);
        for (int column = 0; column < 80; ++column) EXPECT_EQ(headless::attribute(column, 24), 0x74) << column;
    }
};

}  // namespace

TEST(ConsoleObjects, OneConsoleBuiltBeforeMain) {
    // The cast turns the derived object's address into a Console pointer, so both sides compare as
    // the same type.
    EXPECT_EQ(console, static_cast<Console*>(&defaultConsole));
    EXPECT_EQ(defaultConsole.handle, 0);
    // 7 bytes of state and 80 * 25 cells of two bytes: 7 + 4000.
    EXPECT_EQ(Console::saveBufferBytes, 4007);
}

// The first call of the run, so it comes first in this file and runs in its own process.
TEST_F(ConsoleTest, DesktopNullTextFirstGivesABlankStatusRowThenTexts) {
    // These three values differ from those of SetUp, so a drawDesktop that reset the console to
    // its starting state would fail the checks after the call.
    console->gotoXY(7, 3);
    console->setCursorShape(Console::hiddenCursor);
    console->attribute = 0x1E;
    // A null text repeats the line of the previous call, and before the first call that line is
    // blank. An earlier drawDesktop with a text in the same process would break the expectation of
    // 80 blanks.
    console->drawDesktop(nullptr);
    expectDesktopRows();
    expectStatusRow(std::string(80, ' '));
    // Cursor, shape and attribute stay as they were.
    EXPECT_EQ(headless::cursorColumn(), 7);
    EXPECT_EQ(headless::cursorRow(), 3);
    EXPECT_EQ(console->getCursorShape(), Console::hiddenCursor);
    EXPECT_EQ(console->attribute, 0x1E);

    // An empty text: one blank, the notice, 27 blanks.
    console->drawDesktop("");
    expectStatusRow(" " + notice + std::string(27, ' '));

    // Exactly 27 characters, the longest text shown whole; the row then ends with the notice and
    // has no trailing blanks.
    const std::string text27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1";
    console->drawDesktop(text27.c_str());
    expectStatusRow(" " + text27 + notice);

    // 28 or more characters show as their first 27; the notice follows right after.
    console->drawDesktop((text27 + "23456").c_str());
    expectStatusRow(" " + text27 + notice);

    // A shorter text pulls the notice left behind it instead of leaving it at a fixed column: 1 +
    // 13 + 52 leaves 14 blanks at the end.
    console->drawDesktop("Varrel v1.000");
    expectStatusRow(" Varrel v1.000" + notice + std::string(14, ' '));
    // A null text redraws the last line.
    console->writeText("x", 1);
    console->drawDesktop(nullptr);
    expectStatusRow(" Varrel v1.000" + notice + std::string(14, ' '));
    // The x went to the cursor at column 7, row 3, which drawDesktop had left in place. Finding
    // the shade there again shows that a null text repaints the desktop too, not just the status
    // row.
    expectDesktopRows();
}

TEST_F(ConsoleTest, ColourSetters) {
    console->attribute = 0x1F;
    // The colour carries its own blink bit: 0x8E is 0x80 for blink and 0x0E for yellow. With the
    // 0x10 kept from the old attribute that makes 0x9E.
    console->setForeground(0x8E);
    EXPECT_EQ(console->attribute, 0x9E);   // yellow, blink, background blue kept
    console->setBackground(9);
    EXPECT_EQ(console->attribute, 0x9E);   // background 1 (the low three bits), blink and yellow kept
    // Works on the three background bits alone: 0x80 and 0x0E stay, 4 goes in as 0x40, giving
    // 0xCE.
    console->setBackground(4);
    EXPECT_EQ(console->attribute, 0xCE);
    console->setForeground(7);
    EXPECT_EQ(console->attribute, 0x47);   // blink bit from the colour: cleared
    EXPECT_EQ(makeAttribute(14, 1, 0, 0), 0x1E);
    // The last two arguments are ready-made bits that are merged in, not flags: 0x07 | 0x40 | 0x80
    // | 0x08 = 0xCF.
    EXPECT_EQ(makeAttribute(7, 4, 0x80, 0x08), 0xCF);
}

TEST_F(ConsoleTest, WriteStringAndWriteCharInTemporaryColours) {
    console->attribute = 0x9F;
    console->gotoXY(5, 2);
    // A background of -1 means the current one. 0x9F holds background 1 plus blink; without the
    // blink bit, foreground 14 on 1 gives 0x1E.
    console->writeString("Hi", 14, -1);
    EXPECT_EQ(headless::text(5, 2, 2), "Hi");
    EXPECT_EQ(headless::attribute(5, 2), 0x1E);   // current background, blink dropped
    EXPECT_EQ(headless::attribute(6, 2), 0x1E);
    EXPECT_EQ(console->attribute, 0x9F);
    EXPECT_EQ(headless::cursorColumn(), 7);

    // Lands on column 7 because writeString left the cursor there, after the two characters
    // written from column 5.
    console->writeChar('!', 4, 7);
    EXPECT_EQ(headless::character(7, 2), '!');
    EXPECT_EQ(headless::attribute(7, 2), 0x74);
    EXPECT_EQ(console->attribute, 0x9F);
    EXPECT_EQ(headless::cursorColumn(), 8);
}

TEST_F(ConsoleTest, IsValidRect) {
    // Arguments are left, top, right, bottom, and both corners belong to the rectangle, so equal
    // corners are a valid single cell. Each refused case below breaks one rule: a column past 79,
    // right before left, rows past 24, bottom above top.
    EXPECT_TRUE(console->isValidRect(79, 24, 79, 24));
    EXPECT_TRUE(console->isValidRect(0, 0, 79, 24));
    EXPECT_FALSE(console->isValidRect(0, 0, 80, 24));
    EXPECT_FALSE(console->isValidRect(5, 0, 4, 0));
    EXPECT_FALSE(console->isValidRect(0, 25, 0, 25));
    EXPECT_FALSE(console->isValidRect(0, 3, 0, 2));
}

TEST_F(ConsoleTest, RectanglePrimitivesRefuseInvalidRectangles) {
    // The 0xAB filling makes a refused readCells that still touched the buffer visible in the
    // first byte.
    std::vector<std::uint8_t> cells(4000, 0xAB);
    EXPECT_FALSE(console->readCells(5, 0, 4, 0, cells.data()));
    EXPECT_FALSE(console->writeCells(0, 0, 79, 25, cells.data()));
    EXPECT_FALSE(console->writeChars(0, 0, 80, 0, "x"));
    EXPECT_FALSE(headless::fullScreen());   // nothing was drawn
    EXPECT_EQ(cells[0], 0xAB);

    // The whole screen: 25 rows of 160 bytes each way.
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7);
    // With byte i holding i * 7 modulo 256, a row starts 96 above the previous one (160 * 7 =
    // 1120), so neighbouring rows differ and a row copied to the wrong place shows up.
    ASSERT_TRUE(console->writeCells(0, 0, 79, 24, cells.data()));
    std::vector<std::uint8_t> back(4000, 0);
    ASSERT_TRUE(console->readCells(0, 0, 79, 24, back.data()));
    EXPECT_EQ(back, cells);

    // A part of a row: the buffer holds its cells one row after another.
    const std::uint8_t part[] = {'a', 0x11, 'b', 0x22, 'c', 0x33, 'd', 0x44};
    // The buffer's pitch is the width of the rectangle, not of the screen: two cells, four bytes a
    // row. The first four bytes go to row 3 and the next four to row 4, each cell as character,
    // then attribute.
    ASSERT_TRUE(console->writeCells(78, 3, 79, 4, part));
    EXPECT_EQ(headless::text(78, 3, 2), "ab");
    EXPECT_EQ(headless::text(78, 4, 2), "cd");
    EXPECT_EQ(headless::attribute(79, 4), 0x44);
    char characters[4];
    // One byte per cell and no terminator: the four cells fill the array completely, which is why
    // the string is built with an explicit length.
    ASSERT_TRUE(console->readChars(78, 3, 79, 4, characters));
    EXPECT_EQ(std::string(characters, 4), "abcd");
}

TEST_F(ConsoleTest, ClearAndCopyRectangles) {
    console->gotoXY(0, 0);
    console->writeText("abcdef", 6);
    console->gotoXY(0, 1);
    console->writeText("ghijkl", 6);
    console->attribute = 0x2E;
    // Clears columns 1-2 of rows 0-1 in the current attribute and leaves the cursor on the
    // rectangle's top-left cell. Column 3 keeps the 0x0F it was written in.
    console->clearRect(1, 0, 2, 1);
    EXPECT_EQ(headless::text(0, 0, 6), "a  def");
    EXPECT_EQ(headless::text(0, 1, 6), "g  jkl");
    EXPECT_EQ(headless::attribute(1, 0), 0x2E);
    EXPECT_EQ(headless::attribute(3, 0), 0x0F);
    EXPECT_EQ(headless::cursorColumn(), 1);
    EXPECT_EQ(headless::cursorRow(), 0);

    // Characters move, attributes come from the current one.
    console->attribute = 0x70;
    // The last two arguments are the target's left column and top row; the size comes from the
    // source, so three columns and two rows arrive at columns 10-12, rows 5-6.
    EXPECT_TRUE(console->copyRect(3, 0, 5, 1, 10, 5));
    EXPECT_EQ(headless::text(10, 5, 3), "def");
    EXPECT_EQ(headless::text(10, 6, 3), "jkl");
    EXPECT_EQ(headless::attribute(10, 5), 0x70);
    // The source is three columns wide, so from column 78 the copy would reach column 80.
    EXPECT_FALSE(console->copyRect(3, 0, 5, 1, 78, 5));   // target past column 79
    EXPECT_FALSE(console->copyRect(3, 0, 5, 25, 0, 0));

    // A rejected rectangle draws nothing, but the cursor still moves.
    console->clearRect(5, 5, 4, 5);
    EXPECT_EQ(headless::text(0, 5, 3), "   ");
    EXPECT_EQ(headless::cursorColumn(), 5);
    EXPECT_EQ(headless::cursorRow(), 5);
}

TEST_F(ConsoleTest, WriteTextWrapsButTheCursorStaysOnItsRow) {
    console->gotoXY(75, 3);
    // Five characters fit in columns 75-79, the other five continue on row 4. The column follows
    // the wrap, (75 + 10) modulo 80 = 5, while the row stays 3, so a caller that goes on writing
    // has to move down itself.
    console->writeText("0123456789", 10);
    EXPECT_EQ(headless::text(75, 3, 5), "01234");
    EXPECT_EQ(headless::text(0, 4, 5), "56789");
    EXPECT_EQ(console->whereX(), 5);
    EXPECT_EQ(console->whereY(), 3);
}

TEST_F(ConsoleTest, LineFeedAndNewLinesScrollOnTheLastRow) {
    // Marks the rows with A to Y in column 0, so that the letter found in a row afterwards tells
    // how far the screen has scrolled.
    for (std::uint16_t row = 0; row < 25; ++row) {
        console->gotoXY(0, row);
        const char text[2] = {static_cast<char>('A' + row), 0};
        console->writeText(text, 1);
    }
    console->attribute = 0x1F;
    console->gotoXY(7, 23);
    // The first of the three steps moves from row 23 to 24, the other two scroll. That puts C on
    // top, moves Y from row 24 to 22 and fills the freed rows with blanks in the current
    // attribute.
    console->lineFeed(3);
    EXPECT_EQ(console->whereY(), 24);
    EXPECT_EQ(console->whereX(), 7);
    EXPECT_EQ(headless::character(0, 0), 'C');    // scrolled up twice
    EXPECT_EQ(headless::character(0, 22), 'Y');
    EXPECT_EQ(headless::rowText(23), std::string(80, ' '));
    EXPECT_EQ(headless::attribute(0, 24), 0x1F);

    console->gotoXY(9, 24);
    // Unlike lineFeed it also returns to column 0. On the last row it scrolls by one, so D
    // replaces C at the top.
    console->newLines(1);
    EXPECT_EQ(console->whereX(), 0);
    EXPECT_EQ(console->whereY(), 24);
    EXPECT_EQ(headless::character(0, 0), 'D');
    EXPECT_EQ(headless::rowText(24), std::string(80, ' '));

    console->gotoXY(9, 10);
    console->carriageReturn();
    EXPECT_EQ(console->whereX(), 0);
    EXPECT_EQ(console->whereY(), 10);
    console->newLines(2);
    EXPECT_EQ(console->whereY(), 12);
}

TEST_F(ConsoleTest, ScrollUpARectangle) {
    console->gotoXY(10, 5);
    console->writeText("top", 3);
    console->gotoXY(10, 6);
    console->writeText("low", 3);
    // The last two arguments are the number of rows and the attribute of the freed row, which is
    // taken from the call and not from the console's current 15.
    console->scrollUp(10, 5, 12, 6, 1, 0x4F);
    EXPECT_EQ(headless::text(10, 5, 3), "low");
    EXPECT_EQ(headless::text(10, 6, 3), "   ");
    EXPECT_EQ(headless::attribute(10, 6), 0x4F);
}

TEST_F(ConsoleTest, SaveAndRestoreTheWholeScreen) {
    console->drawDesktop("Saved");
    console->gotoXY(12, 7);
    console->setCursorShape(Console::blockCursor);
    console->attribute = 0x3A;
    std::vector<std::uint8_t> before(4000);
    console->readCells(0, 0, 79, 24, before.data());

    std::vector<std::uint8_t> buffer(Console::saveBufferBytes);
    saveScreen(buffer.data(), console);
    // Attribute, shape, row and column in the first 7 bytes, then the screen image.
    const std::vector<std::uint8_t> head(buffer.begin(), buffer.begin() + 7);
    // Two-byte values are stored low byte first: attribute 3A, shape 07 00, row 07 00, column 0C
    // 00. The row comes before the column, the reverse of gotoXY.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x3A, 0x07, 0x00, 7, 0, 12, 0}));
    EXPECT_EQ(0, std::memcmp(buffer.data() + 7, before.data(), 4000));

    // Everything the buffer holds is changed before the restore: attribute, cells, shape and
    // position. A part that restoreScreen skipped would keep its new value and fail below.
    console->attribute = 0x07;
    console->clearRect(0, 0, 79, 24);
    console->setCursorShape(Console::hiddenCursor);
    console->gotoXY(0, 24);
    console->writeTTY("scribble\r\n");

    restoreScreen(buffer.data(), console);
    std::vector<std::uint8_t> after(4000);
    console->readCells(0, 0, 79, 24, after.data());
    EXPECT_EQ(after, before);
    EXPECT_EQ(console->attribute, 0x3A);
    EXPECT_EQ(console->getCursorShape(), Console::blockCursor);
    EXPECT_EQ(console->whereX(), 12);
    EXPECT_EQ(console->whereY(), 7);
}

TEST_F(ConsoleTest, CursorShapesScaledToTheCellHeight) {
    struct Expected {
        int cellHeight;
        std::uint16_t shape;
        std::uint16_t start, end, attribute;
    };
    const Expected cases[] = {
        {16, Console::underlineCursor, 14, 15, 1},
        {16, Console::blockCursor, 0, 15, 1},
        {16, Console::hiddenCursor, 0, 0, 0xFFFF},
        {8, Console::underlineCursor, 7, 7, 1},
        {8, Console::blockCursor, 0, 7, 1},
        {8, Console::hiddenCursor, 0, 0, 0xFFFF},
    };
    for (const Expected& e : cases) {
        headless::setCellHeight(e.cellHeight);
        console->setCursorShape(e.shape);
        EXPECT_EQ(headless::cursorStart(), e.start) << e.cellHeight << " " << e.shape;
        EXPECT_EQ(headless::cursorEnd(), e.end) << e.cellHeight << " " << e.shape;
        EXPECT_EQ(headless::cursorAttribute(), e.attribute) << e.cellHeight << " " << e.shape;
        // The shape reads back as it was set, not as the scaled lines, so a saved shape can be set
        // again at another cell height.
        EXPECT_EQ(console->getCursorShape(), e.shape) << e.cellHeight;
    }
}

TEST_F(ConsoleTest, StateSnapshotCarriesTheShape) {
    console->attribute = 0x5B;
    console->gotoXY(33, 11);
    console->setCursorShape(Console::hiddenCursor);
    ConsoleState state{};
    console->saveState(state);
    // Moves all three values away from the snapshot, so that the checks below can pass only if
    // restoreState sets them back.
    console->attribute = 0;
    console->gotoXY(0, 0);
    console->setCursorShape(Console::blockCursor);
    console->restoreState(state);
    EXPECT_EQ(console->attribute, 0x5B);
    EXPECT_EQ(console->getCursorShape(), Console::hiddenCursor);
    EXPECT_EQ(headless::cursorColumn(), 33);
    EXPECT_EQ(headless::cursorRow(), 11);
}

TEST_F(ConsoleTest, TeletypeWritesAndPauseWaitsForAKey) {
    console->gotoXY(0, 2);
    console->writeTTY("Error text");
    // The text arrives twice, in the teletype record and in the screen cells, and the cursor moves
    // along with it.
    EXPECT_EQ(headless::teletype(), "Error text");
    EXPECT_EQ(headless::text(0, 2, 10), "Error text");
    EXPECT_EQ(console->whereX(), 10);

    // Queued before the call because pause waits for a key, and nothing else in this test could
    // supply one once it is waiting.
    headless::queueText("k");
    console->gotoXY(0, 4);
    EXPECT_EQ(console->pause(), 'k');
    EXPECT_EQ(headless::text(0, 4, 16), "Press any key...");
}

TEST_F(ConsoleTest, KeyLegendDrawsItsItems) {
    KeyLegend legend;
    legend.add("F1", "Help");
    legend.add("Esc", "Quit");
    legend.add("F2", "Save");
    // An entry is removed by its key name. The blanks expected after Quit show that F2 leaves no
    // trace in the drawn line.
    legend.remove("F2");
    console->gotoXY(0, 24);
    console->attribute = 0x2A;
    legend.draw();
    EXPECT_EQ(headless::text(0, 24, 20), "<F1>Help <Esc>Quit  ");
    // The legend uses its own colours whatever the console's attribute is: 0x0F for the brackets,
    // 0x0E for the key name between them. Afterwards attribute and column are back at their old
    // values.
    EXPECT_EQ(headless::attribute(0, 24), 0x0F);
    EXPECT_EQ(headless::attribute(1, 24), 0x0E);
    EXPECT_EQ(headless::attribute(3, 24), 0x0F);
    EXPECT_EQ(console->whereX(), 0);
    EXPECT_EQ(console->attribute, 0x2A);
}
