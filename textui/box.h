#pragma once
// Framed rectangles of the text screen.
//
// Box: a double-line frame with a cleared interior, an optional title set into the top edge
// and a drop shadow that darkens the cells right of and below the frame (their characters
// stay readable in dark grey). Frame, title, interior and shadow are built as one image of
// character/attribute cells and written with a single rectangle write.
//
// PopupBox: a Box that first saves the screen cells it and its shadow cover (show) and can
// write them back (hide), leaving the screen as it was.
//
// Typical use: construct; setTitle / setColours; show (or draw for a plain box); work inside;
// hide; destroy. Nothing reaches the screen before draw, show or spin.
#include <cstdint>
#include <vector>

#include "host/rwkit/cstring.h"

class Box {
public:
    // The frame (19,6)-(60,12), yellow on blue, no title.
    Box();
    // That frame, yellow on blue, no title.
    Box(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);
    ~Box();

    // Colours of frame, interior and title, used from the next draw.
    void setColours(std::uint8_t foreground, std::uint8_t background);
    // The title shown as char 181, blank, text, blank, char 198 from column left + 2; used from
    // the next draw. A title too long for the frame is cut at the top-right corner.
    void setTitle(const char* text);
    // Moves and resizes the box; draws nothing.
    void setPosition(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom);

    // Draws frame, title, interior and shadow over the current screen. A box narrower or
    // lower than 2 cells, or reaching beyond column 79 or row 24, is not drawn.
    void draw();
    // Steps the spinner in the title's trailing blank: '|', '/', '-', '\', '|', ...
    // Nothing without a title.
    void spin();

    // Geometry, readable by the dialogs built on a box.
    std::uint16_t boxLeft() const { return left; }
    std::uint16_t boxTop() const { return top; }
    std::uint16_t boxRight() const { return right; }
    std::uint16_t boxBottom() const { return bottom; }
    int shadowColumns() const { return shadowWidth; }
    int shadowRows() const { return shadowHeight; }

protected:
    // Frame inside the screen and at least 2x2: only then is an image kept and drawn.
    bool drawable() const { return imageSize > 0; }
    // Left-top and right-bottom of the box together with its shadow.
    std::uint16_t coveredRight() const { return static_cast<std::uint16_t>(right + shadowWidth); }
    std::uint16_t coveredBottom() const { return static_cast<std::uint16_t>(bottom + shadowHeight); }
    int imageBytes() const { return imageSize; }

private:
    void reset();

    std::uint16_t left, top, right, bottom;
    std::uint8_t foreground, background;
    std::uint8_t frameAttribute;
    std::uint8_t shadowAttribute;
    int width, height;
    int imageSize;
    int shadowWidth;
    int shadowHeight;
    // Screen cells under the right and bottom shadow; filled and emptied inside draw.
    std::vector<std::uint8_t> rightShadowCells, bottomShadowCells;
    // (height + shadowHeight) rows of (width + shadowWidth) cells, character then attribute.
    std::vector<std::uint8_t> image;
    RWCString title;
    int titleOffset;
    std::uint16_t spinnerCounter;
    int spinnerColumn;
    char spinnerChar;
    std::uint8_t spinnerAttribute;
};

class PopupBox : public Box {
public:
    PopupBox() = default;
    PopupBox(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom)
        : Box(left, top, right, bottom) {}
    ~PopupBox();

    // Saves the cells the box and its shadow will cover, then draws the box. A second show
    // without hide saves the screen with the box already on it.
    void show();
    // Writes the cells saved by the last show back; nothing when nothing was saved.
    void hide();

private:
    // The covered cells as show found them, and where; empty when nothing is saved.
    std::vector<std::uint8_t> savedCells;
    std::uint16_t savedLeft = 0, savedTop = 0, savedRight = 0, savedBottom = 0;
};
