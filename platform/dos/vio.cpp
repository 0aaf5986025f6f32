// The video and keyboard calls of the DOS program: cursor, scrolling and teletype through
// the video BIOS, keys through the keyboard BIOS and DOS's input status, and every cell read
// and written straight in the colour text memory.
#include <cstddef>

#include "host/pc/registers.h"
#include "host/pc/textmemory.h"
#include "host/os2api/viocalls.h"

namespace {

// The colour text memory (segment B800), set once and never changed.
unsigned char* const videoMemory = pc::textMemory();
// Just after the last cell of row 24: every copy loop stops when its position reaches it.
constexpr std::size_t endOfScreen = pc::textMemorySize;

// The register blocks that every call shares and that keep their values between calls: a
// call sets only the registers its service reads (the low byte of BX is never set).
pc::Registers in;
pc::Registers out;

// The copy loops' screen position: an offset into the text memory, set at the start of each
// copy from the row and the column. Kept as an offset, so that a position past the end of
// the screen is never formed as an address.
std::size_t screenPosition = 0;

// A start outside the 80x25 screen (a column past 79 included, which would otherwise land on
// a later row) puts the position at the end of the screen: the copy then moves nothing.
void startCopy(USHORT row, USHORT column) {
    if (row >= 25 || column >= 80) {
        screenPosition = endOfScreen;
        return;
    }
    screenPosition = static_cast<std::size_t>(row) * 160 + static_cast<std::size_t>(column) * 2;
}

void video() { pc::callInterrupt(0x10, in, out); }

}  // namespace

APIRET16 VioGetCurType(PVIOCURSORINFO pvci, HVIO hvio) {
    in.ax.setHigh(0x03);
    in.bx.setHigh(static_cast<std::uint8_t>(hvio));
    video();
    if (pvci == nullptr) return NO_ERROR;
    pvci->yStart = out.cx.high();
    pvci->cEnd = out.cx.low();
    pvci->cx = 80;
    pvci->attr = out.cx.high() >= 8 ? 0xFFFF : 0;
    return NO_ERROR;
}

APIRET16 VioSetCurType(PVIOCURSORINFO pvci, HVIO /*hvio: not used*/) {
    if (pvci == nullptr) return NO_ERROR;
    in.ax.setHigh(0x01);
    in.cx.setHigh(static_cast<std::uint8_t>(pvci->yStart & 0xFF));
    in.cx.setLow(static_cast<std::uint8_t>(pvci->cEnd & 0xFF));
    video();
    return NO_ERROR;
}

APIRET16 VioGetCurPos(PUSHORT pusRow, PUSHORT pusColumn, HVIO hvio) {
    in.ax.setHigh(0x03);
    in.bx.setHigh(static_cast<std::uint8_t>(hvio));
    video();
    if (pusRow != nullptr) *pusRow = out.dx.high();
    if (pusColumn != nullptr) *pusColumn = out.dx.low();
    return NO_ERROR;
}

APIRET16 VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO hvio) {
    // A place outside the 80x25 screen is refused: the cursor stays where it is.
    if (usRow >= 25 || usColumn >= 80) return NO_ERROR;
    in.ax.setHigh(0x02);
    in.bx.setHigh(static_cast<std::uint8_t>(hvio));
    in.dx.setHigh(static_cast<std::uint8_t>(usRow));
    in.dx.setLow(static_cast<std::uint8_t>(usColumn));
    video();
    return NO_ERROR;
}

APIRET16 VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                     const BYTE* pCell, HVIO hvio) {
    in.ax.setHigh(0x05);
    in.ax.setLow(static_cast<std::uint8_t>(hvio));
    video();
    in.ax.setHigh(0x06);
    in.ax.setLow(static_cast<std::uint8_t>(cbLines & 0xFF));
    in.bx.setHigh(pCell != nullptr ? pCell[1] : 0x07);
    in.cx.setHigh(static_cast<std::uint8_t>(usTopRow));
    in.cx.setLow(static_cast<std::uint8_t>(usLeftCol));
    in.dx.setHigh(static_cast<std::uint8_t>(usBotRow));
    in.dx.setLow(static_cast<std::uint8_t>(usRightCol));
    video();
    return NO_ERROR;
}

APIRET16 VioWrtTTY(PCCH pch, USHORT cb, HVIO hvio) {
    if (pch == nullptr) return NO_ERROR;
    for (USHORT i = 0; i < cb; ++i) {
        in.ax.setHigh(0x0E);
        in.ax.setLow(static_cast<std::uint8_t>(pch[i]));
        in.bx.setHigh(static_cast<std::uint8_t>(hvio));
        video();
    }
    return NO_ERROR;
}

APIRET16 VioReadCellStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
    if (pchCellStr == nullptr || pcb == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < *pcb && screenPosition < endOfScreen; ++i)
        pchCellStr[i] = static_cast<char>(videoMemory[screenPosition++]);
    return NO_ERROR;
}

APIRET16 VioWrtCellStr(PCCH pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
    if (pchCellStr == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < cb && screenPosition < endOfScreen; ++i)
        videoMemory[screenPosition++] = static_cast<unsigned char>(pchCellStr[i]);
    return NO_ERROR;
}

APIRET16 VioReadCharStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
    if (pchCellStr == nullptr || pcb == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < *pcb && screenPosition < endOfScreen; ++i, screenPosition += 2)
        pchCellStr[i] = static_cast<char>(videoMemory[screenPosition]);
    return NO_ERROR;
}

APIRET16 VioWrtCharStrAtt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO /*hvio*/) {
    if (pch == nullptr || pAttr == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < cb && screenPosition < endOfScreen; ++i, screenPosition += 2) {
        videoMemory[screenPosition] = static_cast<unsigned char>(pch[i]);
        videoMemory[screenPosition + 1] = *pAttr;
    }
    return NO_ERROR;
}

APIRET16 VioWrtCharStr(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
    if (pch == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < cb && screenPosition < endOfScreen; ++i, screenPosition += 2)
        videoMemory[screenPosition] = static_cast<unsigned char>(pch[i]);
    return NO_ERROR;
}

APIRET16 VioWrtNCell(const BYTE* pCell, USHORT usTimes, USHORT usRow, USHORT usColumn, HVIO /*hvio*/) {
    if (pCell == nullptr) return NO_ERROR;
    startCopy(usRow, usColumn);
    for (USHORT i = 0; i < usTimes && screenPosition < endOfScreen; ++i, screenPosition += 2) {
        videoMemory[screenPosition] = pCell[0];
        videoMemory[screenPosition + 1] = pCell[1];
    }
    return NO_ERROR;
}

APIRET16 VioSetMode(PVIOMODEINFO pvioModeInfo, HVIO /*hvio: not used*/) {
    if (pvioModeInfo == nullptr) return ERROR_VIO_MODE;
    if (pvioModeInfo->cb >= 8 && (pvioModeInfo->col != 80 || pvioModeInfo->row != 25)) return ERROR_VIO_MODE;
    in.ax.setHigh(0x00);
    in.ax.setLow(0x03);
    video();
    in.ax.setHigh(0x0F);
    video();
    if (out.ax.low() == 0x03 && out.ax.high() == 80) return NO_ERROR;
    return out.ax.low() == 0 ? ERROR_VIO_DETACHED : ERROR_VIO_MODE;
}

namespace {

void takeKey(PKBDKEYINFO info) {
    info->chChar = out.ax.low();
    info->chScan = out.ax.high();
    info->fbStatus = KBDTRF_FINAL_CHAR_IN;
}

// DOS's standard input status: true when a key is waiting.
bool keyWaiting() {
    in.ax.setHigh(0x0B);
    pc::callInterrupt(0x21, in, out);
    return out.ax.low() != 0;
}

}  // namespace

APIRET16 KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD /*hkbd: not used*/) {
    if (pkbci == nullptr) return NO_ERROR;
    if (fWait == IO_NOWAIT && !keyWaiting()) {
        pkbci->fbStatus = 0;
        return NO_ERROR;
    }
    in.ax.setHigh(0x00);
    pc::callInterrupt(0x16, in, out);
    takeKey(pkbci);
    // The Esc of an ended input: reported, so that a wait for one key out of a set that Esc
    // is not in gives up instead of waiting for ever.
    return out.carry ? ERROR_KBD_INPUT_ENDED : NO_ERROR;
}

APIRET16 KbdPeek(PKBDKEYINFO pkbci, HKBD /*hkbd*/) {
    if (pkbci == nullptr) return NO_ERROR;
    if (!keyWaiting()) {
        pkbci->fbStatus = 0;
        return NO_ERROR;
    }
    in.ax.setHigh(0x01);
    pc::callInterrupt(0x16, in, out);
    takeKey(pkbci);
    return NO_ERROR;
}

APIRET16 KbdFlushBuffer(HKBD /*hkbd*/) { return NO_ERROR; }
