#pragma once
// The video and keyboard calls: cursor position and shape, rectangles of characters and
// cells, scrolling, teletype output, the video mode, and keys as PC BIOS character/scan-code
// pairs. vrel_os2 (host/os2) works on the one 80x25 screen of host/terminal (shown on the
// terminal, or kept in memory by the headless screen of tests); its handles are accepted and
// ignored (there is one screen and one keyboard). vrel_dos (platform/dos) works on the video
// BIOS (interrupt 10h), the keyboard BIOS (interrupt 16h), DOS's input status (interrupt 21h
// function 0Bh) and the colour text memory of host/pc; its video handle is the BIOS display
// page of the cursor, teletype and page-select services, its keyboard handle is not used.
//
// Every call returns NO_ERROR, except a KbdCharIn that meets the end of the input and a
// VioSetMode that finds no terminal to show the screen. Positions
// outside the screen are cut: a run that passes column 79 continues on the next row and
// stops at the end of row 24; nothing is read or written outside the screen.
#include "host/os2api/os2types.h"

using PCCH = const char*;

#pragma pack(push, 1)

// Cursor shape: first and last scan line of the character cell (vrel_dos: of the 8-line
// cell), width (0 = default) and attribute (0xFFFF = hidden, anything else visible).
struct VIOCURSORINFO {
    USHORT yStart;
    USHORT cEnd;
    USHORT cx;
    USHORT attr;
};
using PVIOCURSORINFO = VIOCURSORINFO*;

// Video mode. Set cb to the number of bytes wanted (34 for the whole record) before
// VioGetMode. vrel_os2 reports an 80x25 colour text mode of 720x400 pixels (16-pixel cells).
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
// Cursor shape. vrel_dos's VioGetCurType reports width 80 and the attribute 0xFFFF when the
// first scan line is 8 or more (below the cell: hidden).
[[nodiscard]] APIRET16 VioGetCurType(PVIOCURSORINFO pvci, HVIO hvio);
[[nodiscard]] APIRET16 VioSetCurType(PVIOCURSORINFO pvci, HVIO hvio);
// Scrolls the rectangle up by cbLines rows; the freed rows are filled with the cell pCell
// points to. vrel_os2: 0xFFFF or more than its height scrolls all of it, and the freed rows
// take the cell's character and attribute. vrel_dos: selects the display page hvio first and
// scrolls by the low 8 bits of cbLines (0 or at least its height: all of it); the freed rows
// are blanks in the cell's attribute.
[[nodiscard]] APIRET16 VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                     USHORT cbLines, const BYTE* pCell, HVIO hvio);
// cb characters from (row, column) on, each in the attribute pAttr points to.
[[nodiscard]] APIRET16 VioWrtCharStrAtt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO hvio);
// Teletype output at the cursor: CR, LF, backspace and bell act, the cursor advances and the
// screen scrolls up at the bottom (vrel_os2: new rows in the attribute of the cell at the
// cursor; vrel_dos: one BIOS call per character).
[[nodiscard]] APIRET16 VioWrtTTY(PCCH pch, USHORT cb, HVIO hvio);
// Reads *pcb characters (VioReadCharStr, the attributes skipped) or *pcb bytes of cells
// (VioReadCellStr) from (row, column) on. vrel_os2 sets *pcb to the amount actually read (cut
// at the end of the screen); vrel_dos never shortens it.
[[nodiscard]] APIRET16 VioReadCharStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
[[nodiscard]] APIRET16 VioReadCellStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes cb bytes of cells (character, attribute, character, ...) from (row, column) on.
[[nodiscard]] APIRET16 VioWrtCellStr(PCCH pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
// The video mode; fills at most vioMode->cb bytes of the record (vrel_os2 only).
[[nodiscard]] APIRET16 VioGetMode(PVIOMODEINFO pvioModeInfo, HVIO hvio);
// Writes cb characters into the character bytes from (row, column) on, the attributes kept
// (vrel_dos only).
[[nodiscard]] APIRET16 VioWrtCharStr(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes the cell pCell points to (character, attribute) usTimes times from (row, column) on
// (vrel_dos only).
[[nodiscard]] APIRET16 VioWrtNCell(const BYTE* pCell, USHORT usTimes, USHORT usRow, USHORT usColumn, HVIO hvio);
// Sets the 80x25 colour text mode (the record's columns and rows, when cb covers them, must
// be 80 and 25): the terminal is the program's full screen from now on, standard output
// included. ERROR_VIO_DETACHED when the process has no terminal, ERROR_VIO_MODE when its
// terminal cannot show the screen (no cursor addressing, no terminfo entry) or another mode
// is asked for; nothing changes then. vrel_dos: the video BIOS's set video mode (00h, mode 3),
// then its get video mode (0Fh) tells which.
[[nodiscard]] APIRET16 VioSetMode(PVIOMODEINFO pvioModeInfo, HVIO hvio);
constexpr APIRET16 ERROR_VIO_MODE = 355;
constexpr APIRET16 ERROR_VIO_DETACHED = 465;

// Reads one key. fWait IO_NOWAIT returns at once with fbStatus 0 (character and scan code
// untouched) when no key is waiting (vrel_dos asks DOS first); any other flag waits. End of
// input reads as Esc, with the result ERROR_KBD_INPUT_ENDED (vrel_dos: the machine's keyboard
// service reports an ended input with the carry flag; a real PC keyboard never ends).
[[nodiscard]] APIRET16 KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);
// Reports the next key and leaves it queued (fbStatus 0 when none is waiting).
[[nodiscard]] APIRET16 KbdPeek(PKBDKEYINFO pkbci, HKBD hkbd);
// vrel_os2 discards every key waiting to be read; vrel_dos does nothing: keys typed ahead
// stay queued.
[[nodiscard]] APIRET16 KbdFlushBuffer(HKBD hkbd);
