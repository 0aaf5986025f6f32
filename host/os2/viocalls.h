#pragma once
// The video and keyboard calls of the OS/2-style system interface: cursor position and shape,
// rectangles of characters and cells, scrolling, teletype output, the video mode, and keys
// as PC BIOS character/scan-code pairs. On Linux they work on the one 80x25 screen of
// host/terminal (shown on the terminal, or kept in memory by the headless screen of tests).
//
// Every call returns NO_ERROR; handles are accepted and ignored (there is one screen and one
// keyboard). Positions outside the screen are cut: a run that passes column 79 continues on
// the next row and stops at the end of row 24.
#include "host/os2/os2types.h"

using PCCH = const char*;

#pragma pack(push, 1)

// Cursor shape: first and last scan line of the character cell, width (0 = default) and
// attribute (0xFFFF = hidden, anything else visible).
struct VIOCURSORINFO {
    USHORT yStart;
    USHORT cEnd;
    USHORT cx;
    USHORT attr;
};
using PVIOCURSORINFO = VIOCURSORINFO*;

// Video mode. Set cb to the number of bytes wanted (34 for the whole record) before
// VioGetMode. The host reports an 80x25 colour text mode of 720x400 pixels (16-pixel cells).
struct VIOMODEINFO {
    USHORT cb;
    UCHAR fbType;        // 1 = text mode, colour
    UCHAR color;         // bits of colour: 4 (16 colours)
    USHORT col;          // text columns
    USHORT row;          // text rows
    USHORT hres;         // horizontal resolution in pixels
    USHORT vres;         // vertical resolution in pixels
    UCHAR fmt_ID;
    UCHAR attrib;
    ULONG buf_addr;
    ULONG buf_length;
    ULONG full_length;
    ULONG partial_length;
    ULONG ext_data_addr;
};
using PVIOMODEINFO = VIOMODEINFO*;
static_assert(sizeof(VIOMODEINFO) == 34, "VIOMODEINFO is 34 bytes");

// One key: character and scan code as the PC BIOS gives them (character 0 or 0xE0 for
// extended keys), fbStatus 0x40 for a final character (0 when no key was returned).
struct KBDKEYINFO {
    UCHAR chChar;
    UCHAR chScan;
    UCHAR fbStatus;
    UCHAR bNlsShift;
    USHORT fsState;
    ULONG time;
};
using PKBDKEYINFO = KBDKEYINFO*;

#pragma pack(pop)

constexpr UCHAR KBDTRF_FINAL_CHAR_IN = 0x40;
constexpr UCHAR KBDTRF_INTERIM_CHAR_IN = 0x80;
constexpr USHORT IO_WAIT = 0;
constexpr USHORT IO_NOWAIT = 1;
// KbdCharIn's result when the input has ended (a closed standard input, a hung-up terminal):
// the key delivered is Esc, so that no wait lasts for ever, and this result lets a wait for
// one key out of a set give up. The number is OS/2's ERROR_BROKEN_PIPE.
constexpr APIRET16 ERROR_KBD_INPUT_ENDED = 109;

// Cursor position (row and column from 0).
[[nodiscard]] APIRET16 VioGetCurPos(PUSHORT pusRow, PUSHORT pusColumn, HVIO hvio);
[[nodiscard]] APIRET16 VioSetCurPos(USHORT usRow, USHORT usColumn, HVIO hvio);
// Cursor shape.
[[nodiscard]] APIRET16 VioGetCurType(PVIOCURSORINFO pvci, HVIO hvio);
[[nodiscard]] APIRET16 VioSetCurType(PVIOCURSORINFO pvci, HVIO hvio);
// Scrolls the rectangle up by cbLines rows (0xFFFF or more than its height: all of it); the
// freed rows are filled with the cell pCell points to (character, attribute).
[[nodiscard]] APIRET16 VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                     USHORT cbLines, const BYTE* pCell, HVIO hvio);
// cb characters from (row, column) on, each in the attribute pAttr points to.
[[nodiscard]] APIRET16 VioWrtCharStrAtt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO hvio);
// Teletype output at the cursor: CR, LF, backspace and bell act, the cursor advances and the
// screen scrolls up at the bottom (new rows in the attribute of the cell at the cursor).
[[nodiscard]] APIRET16 VioWrtTTY(PCCH pch, USHORT cb, HVIO hvio);
// Reads *pcb characters (VioReadCharStr) or *pcb bytes of cells (VioReadCellStr) from
// (row, column) on; *pcb is set to the amount actually read (cut at the end of the screen).
[[nodiscard]] APIRET16 VioReadCharStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
[[nodiscard]] APIRET16 VioReadCellStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes cb bytes of cells (character, attribute, character, ...) from (row, column) on.
[[nodiscard]] APIRET16 VioWrtCellStr(PCCH pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
// The video mode; fills at most vioMode->cb bytes of the record.
[[nodiscard]] APIRET16 VioGetMode(PVIOMODEINFO pvioModeInfo, HVIO hvio);

// Reads one key. fWait IO_WAIT waits; IO_NOWAIT returns at once with fbStatus 0 (character
// and scan code untouched) when no key is waiting. End of input reads as Esc, with the result
// ERROR_KBD_INPUT_ENDED.
[[nodiscard]] APIRET16 KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);
// Reports the next key without taking it (fbStatus 0 when none is waiting).
[[nodiscard]] APIRET16 KbdPeek(PKBDKEYINFO pkbci, HKBD hkbd);
// Discards every key waiting to be read.
[[nodiscard]] APIRET16 KbdFlushBuffer(HKBD hkbd);
