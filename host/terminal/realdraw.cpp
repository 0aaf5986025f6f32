// The real-terminal presenter's drawing: only the changed cells, all of one picture in one
// write; and the last picture left on the terminal when it is given back.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/terminal/internal/presenter.h"
#include "host/terminal/internal/state.h"
#include "host/terminal/internal/termstyle.h"

namespace terminal {
namespace detail {
namespace {

bool shapeHidden(const CursorShape& shape) { return shape.attribute == 0xFFFF || (shape.start & 0x20) != 0; }

bool shapeIsBlock(const CursorShape& shape, int cellHeight) {
    const int height = shape.end >= shape.start ? shape.end - shape.start + 1 : 0;
    return height * 2 > cellHeight;
}

void tooSmallPicture(Presenter& p, std::string& out) {
    const TerminalStrings& s = p.strings;
    out += s.sgr0 + s.clear;
    const char* text[] = {"The screen needs a terminal", "of at least 80 columns and 25 rows.",
                          "Please enlarge the window."};
    for (int i = 0; i < 3 && i < p.lines; ++i) {
        out += cursorTo(s, i, 0);
        out.append(text[i], std::min<std::size_t>(std::strlen(text[i]), static_cast<std::size_t>(p.cols)));
    }
    out += s.hideCursor;
    p.shownAttribute = -1;
}

// The changed cells of one row, in runs: a gap of up to three unchanged cells is written over
// again, which is shorter than a cursor move.
void drawRow(Presenter& p, const Picture& st, std::string& out, int row, bool& inAcs) {
    const TerminalStrings& s = p.strings;
    auto changed = [&](int column) {
        const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 2;
        return !p.shownValid || p.shown[i] != st.cells[i] || p.shown[i + 1] != st.cells[i + 1];
    };
    int column = 0;
    while (column < columns) {
        if (!changed(column)) {
            ++column;
            continue;
        }
        int end = column;
        for (int j = column + 1, gap = 0; j < columns && gap <= 3; ++j) {
            if (changed(j)) {
                end = j;
                gap = 0;
            } else {
                ++gap;
            }
        }
        out += cursorTo(s, row, column);
        for (int c = column; c <= end; ++c) {
            if (row == rows - 1 && c == columns - 1 && s.lastCellScrolls) break;
            const std::size_t i = (static_cast<std::size_t>(row) * columns + c) * 2;
            if (st.cells[i + 1] != p.shownAttribute) {
                if (inAcs) out += s.exitAcs;
                inAcs = false;
                out += attributeControl(s, st.cells[i + 1]);
                p.shownAttribute = st.cells[i + 1];
            }
            appendGlyph(out, s, st.cells[i], inAcs);
        }
        p.shownRow = -1;
        column = end + 1;
    }
}

// The cursor's shape and place. A terminal that cannot hide its cursor gets it parked in
// the bottom right corner while it is hidden.
void drawCursor(Presenter& p, const Picture& st, std::string& out) {
    const TerminalStrings& s = p.strings;
    const CursorShape& shape = st.shape;
    const bool hidden = shapeHidden(shape);
    if (!p.shapeValid || std::memcmp(&shape, &p.shownShape, sizeof shape) != 0) {
        if (hidden) {
            out += s.hideCursor;
        } else {
            const bool block = shapeIsBlock(shape, st.cellHeight);
            const std::string& style = block ? s.shapeBlock : s.shapeUnderline;
            out += style.empty() && block && !s.visibleCursor.empty() ? s.visibleCursor : s.normalCursor;
            out += style;
        }
        p.shownShape = shape;
        p.shapeValid = true;
    }
    const bool parked = hidden && s.hideCursor.empty();
    const int row = parked ? rows - 1 : st.row;
    const int column = parked ? columns - 1 : st.column;
    if (row != p.shownRow || column != p.shownColumn) {
        out += cursorTo(s, row, column);
        p.shownRow = row;
        p.shownColumn = column;
    }
}

}  // namespace

void draw(Presenter& p, const Picture& picture) {
    if (!p.active) return;
    std::string out;
    out.swap(p.pending);
    if (resizePending.exchange(false)) {
        readSize(p);
        p.shownValid = false;
        p.shapeValid = false;
    }
    if (p.lines < rows || p.cols < columns) {
        if (!p.tooSmall || !p.shownValid) tooSmallPicture(p, out);
        p.tooSmall = true;
        p.shownValid = true;
        p.shapeValid = false;
        p.shownRow = -1;
        writeAll(p.outFd, out);
        return;
    }
    if (p.tooSmall) {
        p.tooSmall = false;
        p.shownValid = false;
    }
    if (!p.shownValid) {
        out += p.strings.sgr0 + p.strings.clear;
        p.shownAttribute = -1;
        p.shownRow = -1;
    }
    bool inAcs = false;
    for (int row = 0; row < rows; ++row) drawRow(p, picture, out, row, inAcs);
    if (inAcs) out += p.strings.exitAcs;
    p.shown = picture.cells;
    p.shownValid = true;
    drawCursor(p, picture, out);
    if (!out.empty()) writeAll(p.outFd, out);
}

// The last picture written out once more after the terminal is given back, so that it stays
// visible after the program: on the normal screen of a terminal whose full screen lived on its
// alternate screen, else over itself.
void leavePicture(const Presenter& p) {
    const TerminalStrings& s = p.strings;
    std::string out = s.enableAcs;
    if (s.enterFullScreen.empty()) out += s.cup.empty() ? s.home : cursorTo(s, 0, 0);
    const State& st = state();
    bool inAcs = false;
    for (int row = 0; row < rows; ++row) {
        int last = -1;
        for (int column = 0; column < columns; ++column) {
            const std::size_t i = (static_cast<std::size_t>(row) * columns + column) * 2;
            if (st.cells[i + 1] != last) {
                if (inAcs) out += s.exitAcs;
                inAcs = false;
                out += attributeControl(s, st.cells[i + 1]);
                last = st.cells[i + 1];
            }
            appendGlyph(out, s, st.cells[i], inAcs);
        }
        if (inAcs) out += s.exitAcs;
        inAcs = false;
        out += s.sgr0;
        out += "\r\n";
    }
    writeAll(p.outFd, out);
}

// A terminal too small for the picture gets, on a new line, only what the teletype wrote
// since the last other drawing (an error's text), as plain text.
void leaveTeletypeText(const Presenter& p) {
    std::string out = "\r\n";
    for (char c : state().teletypeSinceDrawing) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n')
            out += "\r\n";
        else if (byte != '\r')
            appendPlainGlyph(out, p.strings, byte);
    }
    if (out.size() > 2) out += "\r\n";
    writeAll(p.outFd, out);
}

void presenterUpdate(const Picture& picture) { draw(presenter(), picture); }

}  // namespace detail
}  // namespace terminal
