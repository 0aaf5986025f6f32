// The DOS program's video and keyboard calls on the machine's BIOS and text memory, seen on
// the headless screen; the console's fixed cursor shapes of the DOS program.
#include "host/os2api/os2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/pc/textmemory.h"
#include "host/terminal/headless.h"
#include "textui/vioconsole.h"

namespace hl = terminal::headless;

namespace {

// Drives the video and keyboard calls and checks their effect on a headless screen of 80 by 25
// cells, which also supplies queued keys and records teletype output. Drawing calls put pairs of
// character and attribute bytes into the text memory, and the tests look at the result through the
// headless display or the matching read call. The screen is shared state that lasts between tests,
// so the fixture renews it before each one.
class DosScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh screen that the display has already seen, so that no earlier test's cells
        // count as a drawing of this one.
        hl::enable();
        pc::showTextMemory();
        hl::enable();
    }
};

TEST_F(DosScreen, CellsOfTheWholeScreen) {
    // 80 columns by 25 rows of two bytes make 4000: the character at even offsets, its attribute
    // at odd ones.
    std::vector<char> cells(4000);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<char>('A' + (i / 2) % 26);
        cells[i + 1] = static_cast<char>(0x1E);
    }
    EXPECT_EQ(VioWrtCellStr(cells.data(), 4000, 0, 0, 0), NO_ERROR);
    EXPECT_EQ(hl::character(0, 0), 'A');
    // The last cell is number 24 * 80 + 79 = 1999, and 1999 % 26 = 23, so it shows 'X'. A run that
    // is shifted or cut short would show a different letter.
    EXPECT_EQ(hl::character(79, 24), static_cast<std::uint8_t>('A' + 1999 % 26));
    EXPECT_EQ(hl::attribute(79, 24), 0x1E);
    // The caller's layout and the text memory's are the same, byte for byte.
    EXPECT_EQ(std::memcmp(pc::textMemory(), cells.data(), 4000), 0);

    std::vector<char> back(4000, 0);
    USHORT length = 4000;
    EXPECT_EQ(VioReadCellStr(back.data(), &length, 0, 0, 0), NO_ERROR);
    EXPECT_EQ(length, 4000) << "the length is not changed";
    EXPECT_EQ(back, cells);
}

TEST_F(DosScreen, RunsStopAtTheEndOfTheScreen) {
    // An unusual cursor position, checked again at the end, to reveal a run that writes on beyond
    // the cells.
    ASSERT_EQ(VioSetCurPos(5, 7, 0), NO_ERROR);
    std::vector<char> cells(400, 'z');
    // 400 bytes are 200 cells, but from column 70 of the last row just 10 fit. The bytes are all
    // 'z', which is why the attribute reads 'z' too.
    EXPECT_EQ(VioWrtCellStr(cells.data(), 400, 24, 70, 0), NO_ERROR);
    EXPECT_EQ(hl::rowText(24).substr(70), "zzzzzzzzzz");
    EXPECT_EQ(hl::attribute(79, 24), 'z');
    // Rows past the screen, and a column past row 24's end: nothing is written anywhere.
    EXPECT_EQ(VioWrtCellStr(cells.data(), 400, 25, 0, 0), NO_ERROR);
    // A start outside the screen is no error; the call succeeds and draws nothing.
    EXPECT_EQ(VioWrtCellStr(cells.data(), 400, 60000, 60000, 0), NO_ERROR);
    const BYTE attribute = 0x4F;
    EXPECT_EQ(VioWrtCharStrAtt("0123456789", 10, 24, 75, &attribute, 0), NO_ERROR);
    EXPECT_EQ(hl::rowText(24).substr(75), "01234");
    const BYTE cell[2] = {'#', 0x2A};
    // Here the count is in cells, not bytes: 500 are asked for and columns 78 and 79 take two. The
    // row's end then reads "01" and "2##" from column 75.
    EXPECT_EQ(VioWrtNCell(cell, 500, 24, 78, 0), NO_ERROR);
    EXPECT_EQ(hl::rowText(24).substr(76), "12##");
    EXPECT_EQ(VioWrtCharStr("abcdef", 6, 24, 77, 0), NO_ERROR);
    // From column 77 three of the six letters fit. They replace '2' and both '#', while column 76
    // keeps the '1'.
    EXPECT_EQ(hl::rowText(24).substr(76), "1abc");
    EXPECT_EQ(hl::attribute(78, 24), 0x2A) << "the character-only write keeps the attributes";
    // Reads stop there too and leave the rest of the buffer alone.
    char buffer[20];
    std::memset(buffer, '.', sizeof buffer);
    USHORT length = 20;
    EXPECT_EQ(VioReadCharStr(buffer, &length, 24, 75, 0), NO_ERROR);
    // Five characters lie between column 75 and the end of the screen, so 15 of the 20 bytes keep
    // their fill. The length still reads 20, so a caller cannot learn from it how much was read.
    EXPECT_EQ(std::string(buffer, 20), std::string("01abc") + std::string(15, '.'));
    EXPECT_EQ(length, 20);
    // What follows the text memory (the cursor) is untouched.
    EXPECT_EQ(hl::cursorRow(), 5);
    EXPECT_EQ(hl::cursorColumn(), 7);
}

TEST_F(DosScreen, CharactersOfARow) {
    const BYTE attribute = 0x17;
    std::string row3;
    // 80 different characters, '!' to 'p', so that a read starting at the wrong column cannot pass
    // by chance.
    for (int i = 0; i < 80; ++i) row3 += static_cast<char>('!' + i);
    ASSERT_EQ(VioWrtCharStrAtt(row3.data(), 80, 3, 0, &attribute, 0), NO_ERROR);
    char buffer[82];
    std::memset(buffer, '.', sizeof buffer);
    USHORT length = 80;
    EXPECT_EQ(VioReadCharStr(buffer, &length, 3, 0, 0), NO_ERROR);
    EXPECT_EQ(std::string(buffer, 80), row3);
    // The read adds no terminator; a caller that wants a C string must add its own.
    EXPECT_EQ(buffer[80], '.');
}

// A run continues in the next row: columns 78 and 79 of row 0 take "HE" and row 1 begins with
// "LLO". The cells on either side of the run must keep the default attribute 0x07.
TEST_F(DosScreen, CharactersWrapFromColumn78) {
    const BYTE attribute = 0x5C;
    EXPECT_EQ(VioWrtCharStrAtt("HELLO", 5, 0, 78, &attribute, 0), NO_ERROR);
    EXPECT_EQ(hl::text(78, 0, 2), "HE");
    EXPECT_EQ(hl::text(0, 1, 3), "LLO");
    for (int column : {78, 79}) EXPECT_EQ(hl::attribute(column, 0), 0x5C);
    for (int column : {0, 1, 2}) EXPECT_EQ(hl::attribute(column, 1), 0x5C);
    EXPECT_EQ(hl::attribute(3, 1), 0x07);
    EXPECT_EQ(hl::attribute(77, 0), 0x07);
}

TEST_F(DosScreen, CursorPositionAndType) {
    EXPECT_EQ(VioSetCurPos(12, 34, 0), NO_ERROR);
    USHORT row = 0, column = 0;
    EXPECT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 34);
    EXPECT_EQ(hl::cursorRow(), 12);
    // Places outside the screen are refused: the cursor stays, and a write starting there
    // (column 112 of row 5 would be column 32 of row 6) writes nothing.
    EXPECT_EQ(VioSetCurPos(25, 0, 0), NO_ERROR);
    EXPECT_EQ(VioSetCurPos(5, 80, 0), NO_ERROR);
    EXPECT_EQ((hl::cursorRow()) * 100 + hl::cursorColumn(), 1234);
    const BYTE attribute = 0x1F;
    EXPECT_EQ(VioWrtCharStrAtt("ABC", 3, 5, 112, &attribute, 0), NO_ERROR);
    EXPECT_EQ(hl::text(32, 6, 3), "   ");

    VIOCURSORINFO info{0x20, 0, 0, 0};
    EXPECT_EQ(VioSetCurType(&info, 0), NO_ERROR);
    VIOCURSORINFO back{1, 1, 1, 1};
    EXPECT_EQ(VioGetCurType(&back, 0), NO_ERROR);
    EXPECT_EQ(back.yStart, 0x20);
    EXPECT_EQ(back.cEnd, 0);
    EXPECT_EQ(back.cx, 80);
    EXPECT_EQ(back.attr, 0xFFFF);
    EXPECT_TRUE(hl::cursorHidden());

    info = VIOCURSORINFO{6, 7, 0, 1};
    ASSERT_EQ(VioSetCurType(&info, 0), NO_ERROR);
    ASSERT_EQ(VioGetCurType(&back, 0), NO_ERROR);
    EXPECT_EQ(back.yStart, 6);
    EXPECT_EQ(back.cEnd, 7);
    EXPECT_EQ(back.attr, 0);
    EXPECT_FALSE(hl::cursorHidden());
}

// The menu's text mode: the headless display always shows it; another mode is refused.
TEST_F(DosScreen, SetModeOfTheMenu) {
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    mode.col = 80;
    mode.row = 25;
    EXPECT_EQ(VioSetMode(&mode, 0), NO_ERROR);
    mode.col = 132;
    EXPECT_EQ(VioSetMode(&mode, 0), ERROR_VIO_MODE);
}

// Sets the console's named shapes and reads the scan lines they become: block 0 to 7, underline 6
// to 7. The console must also return the shape it was given, not the lines.
TEST_F(DosScreen, ConsoleCursorShapesOfAnEightLineCell) {
    struct Case {
        std::uint16_t shape, start, end;
    } cases[] = {{VioConsole::blockCursor, 0, 7}, {VioConsole::underlineCursor, 6, 7}, {VioConsole::hiddenCursor, 0x20, 0}};
    for (const Case& c : cases) {
        defaultConsole.setCursorShape(c.shape);
        EXPECT_EQ(hl::cursorStart(), c.start) << c.shape;
        EXPECT_EQ(hl::cursorEnd(), c.end) << c.shape;
        EXPECT_EQ(defaultConsole.getCursorShape(), c.shape);
    }
}

TEST_F(DosScreen, ScrollingAndTeletype) {
    const BYTE attribute = 0x07;
    ASSERT_EQ(VioWrtCharStrAtt("top", 3, 0, 0, &attribute, 0), NO_ERROR);
    ASSERT_EQ(VioWrtCharStrAtt("second", 6, 1, 0, &attribute, 0), NO_ERROR);
    const BYTE blank[2] = {'x', 0x1F};
    // One line up moves "second" from row 1 to row 0 and frees row 24. Of the fill cell, the
    // attribute colours the freed row while its 'x' is ignored in favour of a space.
    EXPECT_EQ(VioScrollUp(0, 0, 24, 79, 1, blank, 0), NO_ERROR);
    EXPECT_EQ(hl::text(0, 0, 6), "second");
    EXPECT_EQ(hl::character(0, 24), ' ') << "the cell's character is not used";
    EXPECT_EQ(hl::attribute(0, 24), 0x1F);
    // A line count beyond the window's height clears the whole window.
    EXPECT_EQ(VioScrollUp(0, 0, 24, 79, 0xFFFF, blank, 0), NO_ERROR);
    EXPECT_EQ(hl::rowText(0), std::string(80, ' '));

    hl::clearTeletype();
    ASSERT_EQ(VioSetCurPos(24, 78, 0), NO_ERROR);
    // 'a' and 'b' fill columns 78 and 79 of the last row, so going on means scrolling. After the
    // line end, 'c' stands in column 0 and the cursor in column 1, still on row 24.
    EXPECT_EQ(VioWrtTTY("ab\r\nc", 5, 0), NO_ERROR);
    EXPECT_EQ(hl::teletype(), "ab\r\nc");
    EXPECT_EQ(hl::cursorRow(), 24);
    EXPECT_EQ(hl::cursorColumn(), 1);
    EXPECT_EQ(hl::text(0, 24, 1), "c");
}

// Writes into the text memory are the program's full-screen drawing, taken up at its next
// interrupt; teletype output alone is not.
TEST_F(DosScreen, TheDisplayShowsTheTextMemory) {
    ASSERT_EQ(VioWrtTTY("line", 4, 0), NO_ERROR);
    USHORT row = 0, column = 0;
    // The query is made for the interrupt it causes; the position itself is not used. Without it
    // the following check would look before the display had compared the text memory.
    ASSERT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_FALSE(hl::fullScreen());
    const BYTE attribute = 0x70;
    ASSERT_EQ(VioWrtCharStrAtt("menu", 4, 10, 10, &attribute, 0), NO_ERROR);
    ASSERT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_TRUE(hl::fullScreen());
}

TEST_F(DosScreen, KeysWithAndWithoutWaiting) {
    KBDKEYINFO info{};
    // Values from an earlier key, to show that a poll without a key leaves them. The call returns
    // NO_ERROR in both cases, so callers must look at fbStatus to know whether a key came.
    info.chChar = 'q';
    info.chScan = 0x10;
    EXPECT_EQ(KbdCharIn(&info, IO_NOWAIT, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, 0);
    EXPECT_EQ(info.chChar, 'q') << "left as it was";
    EXPECT_EQ(info.chScan, 0x10);

    hl::queueKey('a', 0x1E);
    // The second key is an extended one: its character 0xE0 is a prefix and the scan code tells
    // which key it is.
    hl::queueKey(0xE0, 0x48);  // cursor up
    EXPECT_EQ(KbdCharIn(&info, IO_NOWAIT, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, KBDTRF_FINAL_CHAR_IN);
    EXPECT_EQ(info.chChar, 'a');
    EXPECT_EQ(info.chScan, 0x1E);
    EXPECT_EQ(hl::queuedKeys(), 1u) << "the key is taken from the queue";
    EXPECT_EQ(KbdCharIn(&info, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(info.chChar, 0xE0);
    EXPECT_EQ(info.chScan, 0x48);
    // A wait on an exhausted input reads Esc and says that the input ended; any flag but 1
    // waits.
    EXPECT_EQ(KbdCharIn(&info, 7, 0), ERROR_KBD_INPUT_ENDED);
    EXPECT_EQ(info.chChar, 0x1B);
    EXPECT_EQ(info.fbStatus, KBDTRF_FINAL_CHAR_IN);
}

TEST_F(DosScreen, PeekThenReadAndFlushKeepsKeys) {
    KBDKEYINFO info{};
    EXPECT_EQ(KbdPeek(&info, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, 0);
    hl::queueKey('x', 0x2D);
    hl::queueKey('y', 0x15);
    // The peek reports the first key but leaves it queued; both the count after the flush and the
    // read below depend on that.
    EXPECT_EQ(KbdPeek(&info, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, KBDTRF_FINAL_CHAR_IN);
    EXPECT_EQ(info.chChar, 'x');
    EXPECT_EQ(KbdFlushBuffer(0), NO_ERROR);
    EXPECT_EQ(hl::queuedKeys(), 2u) << "typed-ahead keys stay";
    // A fresh record, so that the 'x' found in it comes from this read and not from the peek.
    KBDKEYINFO next{};
    ASSERT_EQ(KbdCharIn(&next, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(next.chChar, 'x');
    EXPECT_EQ(next.chScan, 0x2D);
    ASSERT_EQ(KbdCharIn(&next, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(next.chChar, 'y');
}

}  // namespace
