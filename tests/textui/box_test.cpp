// Boxes and pop-ups on the headless screen, cell by cell.
#include "textui/box.h"

#include <gtest/gtest.h>

#include "tests/textui/uitest.h"

using namespace uitest;

namespace {

struct Geometry {
    std::uint16_t left, top, right, bottom;
    int shadowColumns, shadowRows;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << "(" << g.left << "," << g.top << ")-(" << g.right << "," << g.bottom << ")";
}

// Checks every cell of the screen after a box was drawn over `before`: frame, interior,
// shadow (characters kept, attribute 8, except the cells beside the top row and under the
// bottom-left corner) and everything else untouched.
void expectBoxDrawn(const Screen& before, const Geometry& g, std::uint8_t frame) {
    const Screen after = Screen::now();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            SCOPED_TRACE(testing::Message() << "cell (" << c << "," << r << ")");
            const bool inFrame = c >= g.left && c <= g.right && r >= g.top && r <= g.bottom;
            const bool rightShadow = c > g.right && c <= g.right + g.shadowColumns && r >= g.top && r <= g.bottom;
            const bool bottomShadow = g.shadowRows == 1 && r == g.bottom + 1 && c >= g.left &&
                                      c <= g.right + g.shadowColumns;
            if (inFrame) {
                int expected = ' ';
                const bool topRow = r == g.top, bottomRow = r == g.bottom;
                const bool leftCol = c == g.left, rightCol = c == g.right;
                if (topRow) expected = leftCol ? 201 : rightCol ? 187 : 205;
                else if (bottomRow) expected = leftCol ? 200 : rightCol ? 188 : 205;
                else if (leftCol || rightCol) expected = 186;
                EXPECT_EQ(after.ch[r][c], expected);
                EXPECT_EQ(after.at[r][c], frame);
            } else if (rightShadow || bottomShadow) {
                EXPECT_EQ(after.ch[r][c], before.ch[r][c]);
                const bool kept = (rightShadow && r == g.top) || (bottomShadow && c == g.left);
                EXPECT_EQ(after.at[r][c], kept ? before.at[r][c] : 8);
            } else {
                EXPECT_EQ(after.ch[r][c], before.ch[r][c]);
                EXPECT_EQ(after.at[r][c], before.at[r][c]);
            }
        }
}

class BoxGeometry : public testing::TestWithParam<Geometry> {};

TEST_P(BoxGeometry, FrameAndShadowAtTheScreenEdges) {
    const Geometry g = GetParam();
    patternedScreen();
    const Screen before = Screen::now();
    Box box(g.left, g.top, g.right, g.bottom);
    EXPECT_EQ(box.shadowColumns(), g.shadowColumns);
    EXPECT_EQ(box.shadowRows(), g.shadowRows);
    box.draw();
    expectBoxDrawn(before, g, 0x1E);

    // A second drawing gives the same picture: the shadowed cells are dark grey once more.
    const Screen once = Screen::now();
    box.draw();
    EXPECT_TRUE(Screen::now() == once);
}

INSTANTIATE_TEST_SUITE_P(Edges, BoxGeometry,
                         testing::Values(Geometry{60, 10, 77, 20, 2, 1}, Geometry{60, 10, 78, 20, 1, 1},
                                         Geometry{60, 10, 79, 20, 0, 1}, Geometry{10, 15, 40, 22, 2, 1},
                                         Geometry{10, 15, 40, 23, 2, 0}, Geometry{10, 15, 40, 24, 2, 0},
                                         Geometry{70, 20, 79, 24, 0, 0}, Geometry{0, 0, 1, 1, 2, 1}));

TEST(Box, DefaultBoxCoversColumns19To62AndRows6To13) {
    patternedScreen();
    const Screen before = Screen::now();
    Box box;
    box.draw();
    expectBoxDrawn(before, Geometry{19, 6, 60, 12, 2, 1}, 0x1E);
}

TEST(Box, ColoursTakeEffectAtTheNextDraw) {
    patternedScreen();
    const Screen before = Screen::now();
    Box box(5, 5, 20, 10);
    box.setColours(15, 4);
    EXPECT_TRUE(Screen::now() == before);  // nothing drawn by the setters
    box.draw();
    expectBoxDrawn(before, Geometry{5, 5, 20, 10, 2, 1}, 0x4F);
}

TEST(Box, TitleIsSetIntoTheTopEdge) {
    struct Case {
        const char* title;
        std::string topRow;  // columns 19-60 of row 6 for the default box
    };
    const std::string edge(1, static_cast<char>(205));
    auto edges = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += edge;
        return s;
    };
    const std::string open = cp({181, ' '}), close = cp({' ', 198});
    const std::string thirtyFive(35, 'T'), forty(40, 'L');
    const Case cases[] = {
        {"ERROR", cp({201, 205}) + open + "ERROR" + close + edges(30) + cp({187})},
        {"", cp({201, 205}) + open + close + edges(35) + cp({187})},
        // width - 7 characters: the closing 198 lands just left of the top-right corner.
        {thirtyFive.c_str(), cp({201, 205}) + open + thirtyFive + close + cp({187})},
        // Too long for the edge: cut before the corner, which stays.
        {forty.c_str(), cp({201, 205}) + open + std::string(37, 'L') + cp({187})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        patternedScreen();
        const Screen before = Screen::now();
        Box box;
        box.setTitle(c.title);
        box.draw();
        EXPECT_EQ(uitest::hl::text(19, 6, 42), c.topRow);
        for (int col = 19; col <= 60; ++col) EXPECT_EQ(uitest::hl::attribute(col, 6), 0x1E);
        // The shadow beside the top row keeps its cells.
        EXPECT_EQ(uitest::hl::character(61, 6), before.ch[6][61]);
        EXPECT_EQ(uitest::hl::attribute(61, 6), before.at[6][61]);
    }
}

TEST(Box, SpinnerTurnsInTheBlankBeforeTheTitleEnd) {
    patternedScreen();
    Box box(10, 5, 30, 10);
    box.spin();  // no title: nothing happens
    EXPECT_EQ(uitest::hl::character(15, 5), 'a' + (15 * 7 + 5 * 3) % 26);
    box.setTitle("X");
    box.draw();
    const char expected[] = {'|', '/', '-', '\\', '|'};
    for (char e : expected) {
        box.spin();
        EXPECT_EQ(uitest::hl::character(15, 5), static_cast<std::uint8_t>(e));
        EXPECT_EQ(uitest::hl::attribute(15, 5), 0x1E);
    }
    EXPECT_EQ(uitest::hl::character(14, 5), 'X');
    EXPECT_EQ(uitest::hl::character(16, 5), 198);

    // Moved, the spinner follows the title.
    box.setPosition(40, 2, 60, 8);
    box.draw();
    box.spin();
    EXPECT_EQ(uitest::hl::character(45, 2), '/');
}

TEST(PopupBox, HideRestoresTheScreenExactly) {
    patternedScreen();
    console->gotoXY(3, 4);
    const Screen before = Screen::now();
    PopupBox box(50, 15, 78, 22);
    box.setTitle("Popup");
    box.show();
    EXPECT_FALSE(Screen::now() == before);
    // Drawing inside the box meanwhile is discarded by hide.
    console->gotoXY(52, 17);
    console->writeText("scribble", 8);
    box.hide();
    EXPECT_TRUE(Screen::now() == before);

    // Shown twice, the second save holds the box itself: hide leaves it on the screen.
    box.show();
    const Screen shown = Screen::now();
    box.show();
    box.hide();
    EXPECT_TRUE(Screen::now() == shown);
}

TEST(PopupBox, HideWithoutShowAndOffScreenBoxesTouchNothing) {
    patternedScreen();
    const Screen before = Screen::now();
    PopupBox never(10, 10, 20, 12);
    never.hide();
    PopupBox tooWide(70, 10, 80, 12);
    tooWide.show();
    tooWide.hide();
    PopupBox tooLow(10, 23, 20, 25);
    tooLow.show();
    tooLow.spin();
    Box flat(10, 10, 10, 12);
    flat.draw();
    EXPECT_TRUE(Screen::now() == before);
}

}  // namespace
