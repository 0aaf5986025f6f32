#include "textui/vioconsole.h"

#include <cstring>

#include "host/rwkit/globalobject.h"
#include "os2.h"

namespace {

// The video calls that draw or move the cursor work on the one screen and answer NO_ERROR; a
// call that failed would leave the screen (or the cursor position last read) as it was,
// which the user sees and no caller could mend. Their results are not looked at, and this
// says so at every such call.
inline void onScreen(APIRET16 result) { (void)result; }

}  // namespace

VioConsole::VioConsole() : handle(0), row(0), column(0) {}

VioConsole::~VioConsole() { setCursorShape(underlineCursor); }

void VioConsole::carriageReturn() {
    onScreen(VioGetCurPos(&row, &column, handle));
    onScreen(VioSetCurPos(row, 0, handle));
}

void VioConsole::lineFeed(std::uint16_t count) {
    onScreen(VioGetCurPos(&row, &column, handle));
    const BYTE blank[2] = {' ', attribute};
    for (std::uint16_t i = 0; i < count; ++i) {
        if (row == rows - 1)
            onScreen(VioScrollUp(0, 0, rows - 1, columns - 1, 1, blank, handle));
        else
            ++row;
    }
    onScreen(VioSetCurPos(row, column, handle));
}

void VioConsole::writeText(const char* text, std::uint16_t length) {
    onScreen(VioGetCurPos(&row, &column, handle));
    onScreen(VioWrtCharStrAtt(text, length, row, column, &attribute, handle));
    onScreen(VioSetCurPos(row, static_cast<USHORT>((column + length) % columns), handle));
}

void VioConsole::writeTTY(const char* text) {
    onScreen(VioWrtTTY(text, static_cast<USHORT>(std::strlen(text)), handle));
}

void VioConsole::gotoXY(std::uint16_t newColumn, std::uint16_t newRow) { onScreen(VioSetCurPos(newRow, newColumn, handle)); }

std::uint16_t VioConsole::whereX() {
    onScreen(VioGetCurPos(&row, &column, handle));
    return column;
}

std::uint16_t VioConsole::whereY() {
    onScreen(VioGetCurPos(&row, &column, handle));
    return row;
}

void VioConsole::setCursorShape(std::uint16_t shape) {
    VIOCURSORINFO info{};
    info.cx = 0;
#if VARREL_DOS
    // Fixed scan lines of the 8-line character cell; a first line of 0x20 hides the cursor.
    switch (shape) {
        case hiddenCursor:
            info.yStart = 0x20;
            info.cEnd = 0;
            info.attr = 0xFFFF;
            break;
        case blockCursor:
            info.yStart = 0;
            info.cEnd = 7;
            info.attr = 1;
            break;
        default:   // underline
            info.yStart = 6;
            info.cEnd = 7;
            info.attr = 1;
            break;
    }
#else
    // The scan lines follow the height of a character cell in the current video mode.
    VIOMODEINFO mode{};
    mode.cb = sizeof(VIOMODEINFO);
    // A mode that cannot be read leaves the record zero: the usual 16-line cell is taken.
    if (VioGetMode(&mode, 0) != NO_ERROR) mode = VIOMODEINFO{};
    const USHORT height = mode.row != 0 ? static_cast<USHORT>(mode.vres / mode.row) : 16;

    switch (shape) {
        case hiddenCursor:
            info.yStart = 0;
            info.cEnd = 0;
            info.attr = 0xFFFF;
            break;
        case blockCursor:
            info.yStart = 0;
            info.cEnd = static_cast<USHORT>(height - 1);
            info.attr = 1;
            break;
        default:   // underline
            info.yStart = static_cast<USHORT>(height > 8 ? height - 2 : height - 1);
            info.cEnd = static_cast<USHORT>(height - 1);
            info.attr = 1;
            break;
    }
#endif
    onScreen(VioSetCurType(&info, handle));
}

std::uint16_t VioConsole::getCursorShape() {
    VIOCURSORINFO info{};
    if (VioGetCurType(&info, handle) != NO_ERROR) return underlineCursor;
    if (info.cEnd == 0) return hiddenCursor;
    if (info.yStart == 0) return blockCursor;
    return underlineCursor;
}

bool VioConsole::readChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                           char* buffer) {
    if (!isValidRect(left, top, right, bottom)) return false;
    for (USHORT r = top; r <= bottom; ++r) {
        USHORT width = static_cast<USHORT>(right - left + 1);
        if (VioReadCharStr(buffer, &width, r, left, handle) != NO_ERROR) return false;
        buffer += width;
    }
    return true;
}

bool VioConsole::writeChars(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                            const char* buffer) {
    if (!isValidRect(left, top, right, bottom)) return false;
    const USHORT width = static_cast<USHORT>(right - left + 1);
    for (USHORT r = top; r <= bottom; ++r) {
        onScreen(VioWrtCharStrAtt(buffer, width, r, left, &attribute, handle));
        buffer += width;
    }
    return true;
}

bool VioConsole::readCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                           std::uint8_t* buffer) {
    if (!isValidRect(left, top, right, bottom)) return false;
    for (USHORT r = top; r <= bottom; ++r) {
        USHORT width = static_cast<USHORT>(2 * (right - left + 1));
        if (VioReadCellStr(reinterpret_cast<PCH>(buffer), &width, r, left, handle) != NO_ERROR) return false;
        buffer += width;
    }
    return true;
}

bool VioConsole::writeCells(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                            const std::uint8_t* buffer) {
    if (!isValidRect(left, top, right, bottom)) return false;
    const USHORT width = static_cast<USHORT>(2 * (right - left + 1));
    for (USHORT r = top; r <= bottom; ++r) {
        onScreen(VioWrtCellStr(reinterpret_cast<PCCH>(buffer), width, r, left, handle));
        buffer += width;
    }
    return true;
}

void VioConsole::scrollUp(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                          std::uint16_t lines, std::uint8_t fillAttribute) {
    const BYTE blank[2] = {' ', fillAttribute};
    onScreen(VioScrollUp(top, left, bottom, right, lines, blank, handle));
}

// The one console: built by its static initialiser after the keyboard, destroyed at exit
// before it; only a completed construction is undone.
namespace {

void initConsole() { GlobalObject<VioConsole>::build(); }

StartUp<initConsole> consoleStartUp __attribute__((init_priority(startupPriority::console)));

}  // namespace

VioConsole& defaultConsole = GlobalObject<VioConsole>::object();
Console* console = &GlobalObject<VioConsole>::object();
