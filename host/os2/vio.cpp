// The video calls on the screen of host/terminal.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/os2api/os2.h"
#include "host/terminal/screen.h"

namespace {

constexpr APIRET16 ERROR_VIO_ROW = 358;
constexpr APIRET16 ERROR_VIO_COL = 359;

// Cells are numbered row by row: with 80 columns, row 1, column 5 is cell 85. The caller has to
// check the position first, since a column of 80 would silently name the next row's first cell.
std::size_t cellOf(USHORT row, USHORT column) {
    return static_cast<std::size_t>(row) * terminal::columns + column;
}

// NO_ERROR for a cell of the screen, else the error for its row or column.
APIRET16 positionError(USHORT row, USHORT column) {
    // The row is tested first, so a position wrong in both gives 358. Both values are unsigned,
    // which leaves only the upper bound to test.
    if (row >= terminal::rows) return ERROR_VIO_ROW;
    if (column >= terminal::columns) return ERROR_VIO_COL;
    return NO_ERROR;
}

}  // namespace

// Either pointer may be null when the caller wants just one coordinate.
APIRET16 VioGetCurPos(PUSHORT pusRow, PUSHORT pusColumn, HVIO) {
    if (pusRow) *pusRow = static_cast<USHORT>(terminal::cursorRow());
    if (pusColumn) *pusColumn = static_cast<USHORT>(terminal::cursorColumn());
    return NO_ERROR;
}

APIRET16 VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO) {
    // NO_ERROR is 0, so the branch is taken only for an error, and the cursor then stays where it
    // was.
    if (APIRET16 rc = positionError(usRow, usColumn)) return rc;
    terminal::setCursor(usRow, usColumn);
    return NO_ERROR;
}

APIRET16 VioGetCurType(PVIOCURSORINFO pvci, HVIO) {
    if (pvci == nullptr) return ERROR_INVALID_PARAMETER;
    const terminal::CursorShape shape = terminal::cursorShape();
    pvci->yStart = shape.start;
    pvci->cEnd = shape.end;
    pvci->cx = shape.width;
    pvci->attr = shape.attribute;
    return NO_ERROR;
}

APIRET16 VioSetCurType(PVIOCURSORINFO pvci, HVIO) {
    if (pvci == nullptr) return ERROR_INVALID_PARAMETER;
    // The initialiser is positional: start, end, width and attribute must keep this order in
    // CursorShape.
    terminal::setCursorShape(terminal::CursorShape{pvci->yStart, pvci->cEnd, pvci->cx, pvci->attr});
    return NO_ERROR;
}

APIRET16 VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                     const BYTE* pCell, HVIO) {
    if (pCell == nullptr) return ERROR_INVALID_PARAMETER;
    // Only the top left corner is checked here; the other corner and cbLines go to the terminal as
    // given.
    if (APIRET16 rc = positionError(usTopRow, usLeftCol)) return rc;
    terminal::scrollUp(usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pCell[0], pCell[1]);
    return NO_ERROR;
}

APIRET16 VioWrtCharStrAtt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO) {
    if (APIRET16 rc = positionError(usRow, usColumn)) return rc;
    // A null pch is accepted when cb is 0, but the attribute is dereferenced even then, so pAttr
    // must not be null.
    if (pAttr == nullptr || (pch == nullptr && cb > 0)) return ERROR_INVALID_PARAMETER;
    terminal::writeChars(cellOf(usRow, usColumn), pch, cb, *pAttr);
    return NO_ERROR;
}

APIRET16 VioWrtTTY(PCCH pch, USHORT cb, HVIO) {
    if (pch == nullptr && cb > 0) return ERROR_INVALID_PARAMETER;
    if (cb > 0) terminal::teletype(pch, cb);
    return NO_ERROR;
}

APIRET16 VioReadCharStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO) {
    if (pcb == nullptr || (pchCellStr == nullptr && *pcb > 0)) return ERROR_INVALID_PARAMETER;
    // *pcb is the request on entry and the count on return; zeroing it keeps a caller from taking
    // its own request for characters read.
    if (APIRET16 rc = positionError(usRow, usColumn)) {
        *pcb = 0;
        return rc;
    }
    *pcb = static_cast<USHORT>(terminal::readChars(cellOf(usRow, usColumn), pchCellStr, *pcb));
    return NO_ERROR;
}

APIRET16 VioReadCellStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO) {
    if (pcb == nullptr || (pchCellStr == nullptr && *pcb > 0)) return ERROR_INVALID_PARAMETER;
    // Here *pcb counts bytes, two to a cell, and the offset is doubled to match: row 1, column 5
    // starts at byte 170.
    if (APIRET16 rc = positionError(usRow, usColumn)) {
        *pcb = 0;
        return rc;
    }
    *pcb = static_cast<USHORT>(terminal::readCells(cellOf(usRow, usColumn) * 2,
                                                   reinterpret_cast<std::uint8_t*>(pchCellStr), *pcb));
    return NO_ERROR;
}

APIRET16 VioWrtCellStr(PCCH pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO) {
    if (APIRET16 rc = positionError(usRow, usColumn)) return rc;
    if (pchCellStr == nullptr && cb > 0) return ERROR_INVALID_PARAMETER;
    terminal::writeCells(cellOf(usRow, usColumn) * 2, reinterpret_cast<const std::uint8_t*>(pchCellStr), cb);
    return NO_ERROR;
}

// Builds the whole record locally and copies only its first cb bytes, so nothing past the caller's
// size is written. With cb 8 the caller gets the fields up to row; fields not set here read as 0.
APIRET16 VioGetMode(PVIOMODEINFO pvioModeInfo, HVIO) {
    if (pvioModeInfo == nullptr) return ERROR_INVALID_PARAMETER;
    const USHORT wanted = pvioModeInfo->cb;
    // The copy begins with cb itself, so a smaller size could not hold even that field.
    if (wanted < sizeof(USHORT)) return ERROR_INVALID_PARAMETER;
    VIOMODEINFO mode{};
    // A request above 34 is cut to 34, and the caller reads that back in cb.
    mode.cb = std::min<USHORT>(wanted, sizeof(VIOMODEINFO));
    mode.fbType = 1;
    mode.color = 4;
    mode.col = terminal::columns;
    mode.row = terminal::rows;
    // 80 columns of 9 pixels make 720.
    mode.hres = static_cast<USHORT>(terminal::columns * 9);
    mode.vres = static_cast<USHORT>(terminal::rows * terminal::cellHeight());
    mode.full_length = terminal::screenBytes;
    mode.partial_length = terminal::screenBytes;
    std::memcpy(pvioModeInfo, &mode, mode.cb);
    return NO_ERROR;
}

APIRET16 VioSetMode(PVIOMODEINFO pvioModeInfo, HVIO) {
    if (pvioModeInfo == nullptr || pvioModeInfo->cb < sizeof(USHORT)) return ERROR_INVALID_PARAMETER;
    const std::size_t size = pvioModeInfo->cb;
    // The columns and rows are compared only when cb reaches the end of row, byte 8; with cb 4
    // those fields may lie beyond the caller's record and are not read.
    if (size >= offsetof(VIOMODEINFO, row) + sizeof(USHORT) &&
        (pvioModeInfo->col != terminal::columns || pvioModeInfo->row != terminal::rows))
        return ERROR_VIO_MODE;
    // Claimed last, so a request for another size is refused before the terminal is touched.
    switch (terminal::claimScreen()) {
        case terminal::Display::shown: return NO_ERROR;
        case terminal::Display::noTerminal: return ERROR_VIO_DETACHED;
        default: return ERROR_VIO_MODE;
    }
}
