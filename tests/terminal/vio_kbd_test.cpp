// The video and keyboard calls on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/os2api/os2.h"
#include "host/terminal/headless.h"
#include "host/terminal/screen.h"

namespace headless = terminal::headless;

// The tests drive the emulated Vio calls and check the result through the headless functions,
// which address a cell as (column, row) while the Vio calls take the row first. SetUp enables the
// headless screen before each test, and the tests count on starting with blank cells of attribute
// 0x07 and fullScreen() false. A second fixture does the same for the Kbd calls, feeding them from
// a scripted key queue that reads consume in order.
class VioCalls : public ::testing::Test {
protected:
    void SetUp() override { headless::enable(); }
};

TEST_F(VioCalls, CharactersWrapToTheNextRowAndStopAtTheEnd) {
    const BYTE attribute = 0x1E;
    // Row 0, column 78: two characters fit on the row, the other three continue at column 0 of row
    // 1, all with the one attribute byte.
    EXPECT_EQ(VioWrtCharStrAtt("abcde", 5, 0, 78, &attribute, 0), NO_ERROR);
    EXPECT_EQ(headless::text(78, 0, 2), "ab");
    EXPECT_EQ(headless::text(0, 1, 3), "cde");
    for (int column : {78, 79}) EXPECT_EQ(headless::attribute(column, 0), 0x1E);
    for (int column : {0, 1, 2}) EXPECT_EQ(headless::attribute(column, 1), 0x1E);
    // The cell just after the run keeps its attribute, so the colouring ends with the text.
    EXPECT_EQ(headless::attribute(3, 1), 0x07);
    EXPECT_TRUE(headless::fullScreen());

    // A run past the last cell is cut there.
    EXPECT_EQ(VioWrtCharStrAtt("xyz", 3, 24, 78, &attribute, 0), NO_ERROR);
    EXPECT_EQ(headless::text(78, 24, 2), "xy");
    // If the cut run wrapped round to the top, the 'z' would show up here.
    EXPECT_EQ(headless::character(0, 0), ' ');
    // A start outside the screen writes nothing.
    EXPECT_NE(VioWrtCharStrAtt("q", 1, 25, 0, &attribute, 0), NO_ERROR);
}

TEST_F(VioCalls, CellStringsWholeScreenAndShortenedReads) {
    // 80 x 25 cells of two bytes each, the character first and then its attribute.
    std::string image(4000, '\0');
    for (int i = 0; i < 2000; ++i) {
        image[i * 2] = static_cast<char>('A' + i % 26);
        // The cycles of 26 and 256 only coincide after 3328 cells, so all 2000 character and
        // attribute pairs differ and a misplaced cell shows up.
        image[i * 2 + 1] = static_cast<char>(i % 256);
    }
    EXPECT_EQ(VioWrtCellStr(image.data(), 4000, 0, 0, 0), NO_ERROR);
    EXPECT_EQ(headless::character(79, 24), 'A' + 1999 % 26);
    EXPECT_EQ(headless::attribute(79, 24), 1999 % 256);

    char back[4000];
    // The length goes both ways: the buffer size in bytes going in, the bytes delivered coming
    // out.
    USHORT length = 4000;
    EXPECT_EQ(VioReadCellStr(back, &length, 0, 0, 0), NO_ERROR);
    EXPECT_EQ(length, 4000);
    EXPECT_EQ(std::string(back, 4000), image);

    // Reading past the end of the screen reports the shorter length.
    length = 10;
    EXPECT_EQ(VioReadCellStr(back, &length, 24, 78, 0), NO_ERROR);
    // Only columns 78 and 79 are left on the last row: two cells, four bytes.
    EXPECT_EQ(length, 4);

    // Characters only, no attributes.
    char row3[80];
    // Must be set again, as the previous read left 4 in it.
    length = 80;
    EXPECT_EQ(VioReadCharStr(row3, &length, 3, 0, 0), NO_ERROR);
    EXPECT_EQ(length, 80);
    EXPECT_EQ(std::string(row3, 80), headless::rowText(3));
}

TEST_F(VioCalls, ScrollUpRectangleAndWhole) {
    const BYTE attribute = 0x07;
    for (USHORT row = 0; row < 25; ++row) {
        // Rows 0 to 24 become 'a' to 'y', so a letter tells which row a cell came from.
        const std::string line(80, static_cast<char>('a' + row % 26));
        EXPECT_EQ(VioWrtCharStrAtt(line.data(), 80, row, 0, &attribute, 0), NO_ERROR);
    }
    const BYTE blank[2] = {' ', 0x4F};
    // Rows 2-4, columns 10-19, up by one: row 2 receives the 'd' of row 3, row 3 the 'e' of row 4,
    // and row 4 is filled with the blank cell.
    EXPECT_EQ(VioScrollUp(2, 10, 4, 19, 1, blank, 0), NO_ERROR);
    EXPECT_EQ(headless::text(10, 2, 10), std::string(10, 'd'));
    EXPECT_EQ(headless::text(10, 3, 10), std::string(10, 'e'));
    EXPECT_EQ(headless::text(10, 4, 10), std::string(10, ' '));
    EXPECT_EQ(headless::attribute(10, 4), 0x4F);
    // Columns 9 and 20 border the rectangle and must not move with it.
    EXPECT_EQ(headless::character(9, 2), 'c');
    EXPECT_EQ(headless::character(20, 2), 'c');

    // 0xFFFF lines blank the whole rectangle.
    EXPECT_EQ(VioScrollUp(0, 0, 24, 79, 0xFFFF, blank, 0), NO_ERROR);
    EXPECT_EQ(headless::rowText(0), std::string(80, ' '));
    EXPECT_EQ(headless::rowText(24), std::string(80, ' '));
}

TEST_F(VioCalls, CursorPositionShapeAndMode) {
    EXPECT_EQ(VioSetCurPos(24, 79, 0), NO_ERROR);
    USHORT row = 0, column = 0;
    EXPECT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 79);
    EXPECT_NE(VioSetCurPos(25, 0, 0), NO_ERROR);
    EXPECT_NE(VioSetCurPos(0, 80, 0), NO_ERROR);
    EXPECT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    // The refused positions left the cursor where it was.
    EXPECT_EQ(row, 24);

    // The 0xFFFF in attr is what hides the cursor.
    VIOCURSORINFO hidden{0x20, 0, 0, 0xFFFF};
    EXPECT_EQ(VioSetCurType(&hidden, 0), NO_ERROR);
    VIOCURSORINFO info{};
    EXPECT_EQ(VioGetCurType(&info, 0), NO_ERROR);
    EXPECT_EQ(info.cEnd, 0);
    EXPECT_EQ(info.attr, 0xFFFF);
    EXPECT_TRUE(headless::cursorHidden());
    EXPECT_FALSE(headless::fullScreen());   // cursor calls draw nothing

    VIOMODEINFO mode{};
    // cb tells the call how many bytes it may fill, so it is set before the call.
    mode.cb = sizeof mode;
    EXPECT_EQ(VioGetMode(&mode, 0), NO_ERROR);
    EXPECT_EQ(mode.cb, 34);
    EXPECT_EQ(mode.row, 25);
    EXPECT_EQ(mode.col, 80);
    // Pixel rows divided by text rows give the cell height, for example 400 / 25 = 16.
    EXPECT_EQ(mode.vres / mode.row, 16);
    headless::setCellHeight(8);
    EXPECT_EQ(VioGetMode(&mode, 0), NO_ERROR);
    EXPECT_EQ(mode.vres / mode.row, 8);
    // Setting the menu's 80x25 text mode takes the (headless) screen; another mode is refused.
    EXPECT_EQ(VioSetMode(&mode, 0), NO_ERROR);
    EXPECT_TRUE(headless::fullScreen());
    mode.row = 50;
    EXPECT_EQ(VioSetMode(&mode, 0), ERROR_VIO_MODE);
    // Only the bytes asked for are filled.
    VIOMODEINFO part{};
    // The pattern makes members the call did not write recognisable.
    std::memset(&part, 0xAA, sizeof part);
    // Six bytes reach through col but stop before row, which therefore still reads 0xAAAA.
    part.cb = 6;
    EXPECT_EQ(VioGetMode(&part, 0), NO_ERROR);
    EXPECT_EQ(part.col, 80);
    EXPECT_EQ(part.row, 0xAAAA);
}

TEST_F(VioCalls, TeletypeActsOnControlsAndScrolls) {
    EXPECT_EQ(VioSetCurPos(24, 0, 0), NO_ERROR);
    const BYTE attribute = 0x1F;
    EXPECT_EQ(VioWrtCharStrAtt("bottom", 6, 24, 0, &attribute, 0), NO_ERROR);
    EXPECT_EQ(VioSetCurPos(24, 6, 0), NO_ERROR);
    // The '!' lands at column 6, and the line feed on the bottom row scrolls the text up to row
    // 23. After "next" the tab moves to column 8, 'T' is written there, the backspace steps back
    // and 'X' replaces it, leaving the cursor at 9.
    const char text[] = "!\r\nnext\tT\bX";
    EXPECT_EQ(VioWrtTTY(text, static_cast<USHORT>(std::strlen(text)), 0), NO_ERROR);
    EXPECT_EQ(headless::text(0, 23, 7), "bottom!");
    EXPECT_EQ(headless::text(0, 24, 10), "next    X ");
    USHORT row = 0, column = 0;
    EXPECT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 9);
    // The log keeps the raw bytes, control characters included.
    EXPECT_EQ(headless::teletype(), text);

    // A character in the last column wraps the cursor to the next line.
    EXPECT_EQ(VioSetCurPos(10, 79, 0), NO_ERROR);
    EXPECT_EQ(VioWrtTTY("Z", 1, 0), NO_ERROR);
    EXPECT_EQ(VioGetCurPos(&row, &column, 0), NO_ERROR);
    EXPECT_EQ(headless::character(79, 10), 'Z');
    EXPECT_EQ(row, 11);
    EXPECT_EQ(column, 0);
}

TEST_F(VioCalls, TeletypeAloneIsLineMode) {
    EXPECT_EQ(VioWrtTTY("text", 4, 0), NO_ERROR);
    // Unlike the cell writes, teletype output reaches the screen without switching fullScreen()
    // on.
    EXPECT_FALSE(headless::fullScreen());
    EXPECT_EQ(headless::text(0, 0, 4), "text");
}

class KbdCalls : public ::testing::Test {
protected:
    void SetUp() override { headless::enable(); }
};

TEST_F(KbdCalls, NoWaitPeekAndRead) {
    KBDKEYINFO info{};
    // Preset values show whether the call writes to them.
    info.chChar = 'q';
    info.chScan = 0x10;
    EXPECT_EQ(KbdCharIn(&info, IO_NOWAIT, 0), NO_ERROR);
    // The call succeeds even without a key, so only fbStatus tells the caller that none came.
    EXPECT_EQ(info.fbStatus, 0);
    EXPECT_EQ(info.chChar, 'q');   // untouched when no key came
    EXPECT_EQ(info.chScan, 0x10);

    // The three bytes of this sequence make one key, cursor up, read as 0xE0 with scan code 0x48.
    headless::queueInput("\x1b[A");
    headless::queueText("y");
    EXPECT_EQ(KbdPeek(&info, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, KBDTRF_FINAL_CHAR_IN);
    EXPECT_EQ(info.chChar, 0xE0);
    EXPECT_EQ(info.chScan, 0x48);
    // Peeking removed nothing: the cursor key and 'y' are both still queued.
    EXPECT_EQ(headless::queuedKeys(), 2u);

    EXPECT_EQ(KbdCharIn(&info, IO_NOWAIT, 0), NO_ERROR);
    EXPECT_EQ(info.chScan, 0x48);
    EXPECT_EQ(KbdCharIn(&info, IO_WAIT, 0), NO_ERROR);
    EXPECT_EQ(info.chChar, 'y');
    EXPECT_EQ(info.chScan, 0x15);
    EXPECT_EQ(info.fbStatus, KBDTRF_FINAL_CHAR_IN);

    // The script is used up: a wait reads Esc, like a closed input, and says so.
    EXPECT_EQ(KbdCharIn(&info, IO_WAIT, 0), ERROR_KBD_INPUT_ENDED);
    EXPECT_EQ(info.chChar, 27);
    EXPECT_EQ(info.chScan, 1);
    EXPECT_EQ(KbdPeek(&info, 0), NO_ERROR);
    // The Esc of the ended input is not queued, so a peek still finds no key.
    EXPECT_EQ(info.fbStatus, 0);
}

TEST_F(KbdCalls, FlushDiscardsWaitingKeys) {
    headless::queueText("abc");
    EXPECT_EQ(KbdFlushBuffer(0), NO_ERROR);
    EXPECT_EQ(headless::queuedKeys(), 0u);
    KBDKEYINFO info{};
    // IO_NOWAIT matters here, since a wait on the empty queue would return the ended-input error.
    EXPECT_EQ(KbdCharIn(&info, IO_NOWAIT, 0), NO_ERROR);
    EXPECT_EQ(info.fbStatus, 0);
}
