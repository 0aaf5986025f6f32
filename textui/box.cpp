#include "textui/box.h"

#include <cstring>

#include "textui/console.h"

namespace {

constexpr std::uint8_t topLeft = 201;
constexpr std::uint8_t horizontal = 205;
constexpr std::uint8_t topRight = 187;
constexpr std::uint8_t vertical = 186;
constexpr std::uint8_t bottomLeft = 200;
constexpr std::uint8_t bottomRight = 188;
constexpr char titleOpen = static_cast<char>(181);
constexpr char titleClose = static_cast<char>(198);
constexpr std::uint8_t blank = 32;

constexpr int lastColumn = Console::columns - 1;
constexpr int lastRow = Console::rows - 1;  // the status line, below the desktop

// Appends cells to an image while it is being built, row after row.
class CellWriter {
public:
    explicit CellWriter(std::vector<std::uint8_t>& image) : out(image.data()), end(image.data() + image.size()) {}
    void put(std::uint8_t character, std::uint8_t attribute) {
        if (out + 2 > end) return;
        *out++ = character;
        *out++ = attribute;
    }

private:
    std::uint8_t* out;
    std::uint8_t* end;
};

}  // namespace

Box::Box() : Box(19, 6, 60, 12) {}

Box::Box(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom) {
    reset();
    setColours(14, 1);
    setPosition(left, top, right, bottom);
}

Box::~Box() = default;

void Box::reset() {
    left = top = right = bottom = 0;
    foreground = background = 0;
    frameAttribute = 0;
    shadowAttribute = 8;
    width = height = 0;
    imageSize = 0;
    shadowWidth = shadowHeight = 0;
    image.clear();
    title = RWCString();
    titleOffset = -1;
    spinnerCounter = 0;
    spinnerColumn = -1;
    spinnerChar = '\\';
    spinnerAttribute = 0;
}

void Box::setColours(std::uint8_t newForeground, std::uint8_t newBackground) {
    foreground = newForeground;
    background = newBackground;
    frameAttribute = static_cast<std::uint8_t>(background * 16 + foreground);
    spinnerAttribute = frameAttribute;
}

void Box::setTitle(const char* text) {
    title = RWCString(titleOpen);
    title += ' ';
    title += text ? text : "";
    title += ' ';
    title += titleClose;
    titleOffset = 1;
    spinnerColumn = left + static_cast<int>(title.length());
}

void Box::setPosition(std::uint16_t newLeft, std::uint16_t newTop, std::uint16_t newRight, std::uint16_t newBottom) {
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    // The shadow takes two columns right of the frame, as far as the screen goes, and the row
    // below it unless that is the status line.
    shadowWidth = right + 2 > lastColumn ? lastColumn - right : 2;
    shadowHeight = bottom + 1 < lastRow ? 1 : 0;
    width = right - left + 1;
    height = bottom - top + 1;
    // A frame that does not fit the screen, or has no room for its two edges, keeps no image
    // and is never drawn.
    bool fits = left <= right && right <= lastColumn && top <= bottom && bottom <= lastRow && width >= 2 &&
                height >= 2;
    if (!fits) shadowWidth = shadowHeight = 0;
    imageSize = fits ? (width + shadowWidth) * (height + shadowHeight) * 2 : 0;
    image.assign(static_cast<size_t>(imageSize), 0);
    if (!title.isNull()) spinnerColumn = left + titleOffset + static_cast<int>(title.length()) - 1;
}

void Box::draw() {
    if (!drawable()) return;
    const std::uint16_t shadowRight = coveredRight();
    if (shadowWidth > 0) {
        rightShadowCells.assign(static_cast<size_t>(shadowWidth * height * 2), 0);
        console->readCells(static_cast<std::uint16_t>(right + 1), top, shadowRight, bottom, rightShadowCells.data());
    }
    if (shadowHeight > 0) {
        bottomShadowCells.assign(static_cast<size_t>((width + shadowWidth) * 2), 0);
        const std::uint16_t below = static_cast<std::uint16_t>(bottom + 1);
        console->readCells(left, below, shadowRight, below, bottomShadowCells.data());
    }

    CellWriter cells(image);
    // The cells of the right shadow on one row of the frame: kept as they are on the top
    // row, darkened below it.
    auto rightShadow = [&](int frameRow) {
        for (int i = 0; i < shadowWidth; ++i) {
            const std::uint8_t* under = &rightShadowCells[static_cast<size_t>((frameRow * shadowWidth + i) * 2)];
            cells.put(under[0], frameRow == 0 ? under[1] : shadowAttribute);
        }
    };

    // Top edge, with the title set into it; a title longer than the edge is cut.
    cells.put(topLeft, frameAttribute);
    const int inner = width - 2;
    for (int i = 0; i < inner;) {
        if (i == titleOffset) {
            for (size_t t = 0; t < title.length() && i < inner; ++t, ++i)
                cells.put(static_cast<std::uint8_t>(title[t]), frameAttribute);
        } else {
            cells.put(horizontal, frameAttribute);
            ++i;
        }
    }
    cells.put(topRight, frameAttribute);
    rightShadow(0);

    for (int r = 1; r < height - 1; ++r) {
        cells.put(vertical, frameAttribute);
        for (int i = 0; i < inner; ++i) cells.put(blank, frameAttribute);
        cells.put(vertical, frameAttribute);
        rightShadow(r);
    }

    cells.put(bottomLeft, frameAttribute);
    for (int i = 0; i < inner; ++i) cells.put(horizontal, frameAttribute);
    cells.put(bottomRight, frameAttribute);
    rightShadow(height - 1);

    if (shadowHeight > 0) {
        // The cell under the bottom-left corner keeps its look; the rest of the row darkens.
        cells.put(bottomShadowCells[0], bottomShadowCells[1]);
        for (int i = 1; i < width + shadowWidth; ++i)
            cells.put(bottomShadowCells[static_cast<size_t>(i * 2)], shadowAttribute);
    }

    rightShadowCells.clear();
    bottomShadowCells.clear();
    console->writeCells(left, top, shadowRight, coveredBottom(), image.data());
}

void Box::spin() {
    if (spinnerColumn < 0) return;
    spinnerCounter = static_cast<std::uint16_t>((spinnerCounter + 1) % 4);
    static const char steps[] = {'\\', '|', '/', '-'};
    spinnerChar = steps[spinnerCounter];
    // Only a spinner inside the top edge of a drawable box is shown.
    if (!drawable() || spinnerColumn >= right) return;
    std::uint8_t cell[2] = {static_cast<std::uint8_t>(spinnerChar), spinnerAttribute};
    const std::uint16_t column = static_cast<std::uint16_t>(spinnerColumn);
    console->writeCells(column, top, column, top, cell);
}

PopupBox::~PopupBox() = default;

void PopupBox::show() {
    savedCells.assign(static_cast<size_t>(imageBytes()), 0);
    if (!drawable()) {
        savedCells.clear();
        return;
    }
    savedLeft = boxLeft();
    savedTop = boxTop();
    savedRight = coveredRight();
    savedBottom = coveredBottom();
    console->readCells(savedLeft, savedTop, savedRight, savedBottom, savedCells.data());
    draw();
}

void PopupBox::hide() {
    if (savedCells.empty()) return;
    console->writeCells(savedLeft, savedTop, savedRight, savedBottom, savedCells.data());
}
