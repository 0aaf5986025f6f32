#pragma once
// The video and keyboard calls of the DOS program, with OS/2's names, arguments and results,
// on the video BIOS (interrupt 10h), the keyboard BIOS (interrupt 16h), DOS's input status
// (interrupt 21h function 0Bh) and the colour text memory. Every call returns 0, except a
// KbdCharIn that meets the end of the input. The video
// handle is the BIOS display page of the cursor, teletype and page-select services; the
// keyboard handle is not used.
//
// The memory calls address the 80x25 text memory directly: a run that passes column 79
// continues on the next row, and every run stops at the end of row 24; nothing is read or
// written outside the 4000 bytes. Lengths are never shortened.
#include "platform/dos/os2types.h"

using PCCH = const char*;

#pragma pack(push, 1)

// Cursor shape: first and last scan line of the 8-line character cell, width and attribute
// (0xFFFF = hidden).
struct VIOCURSORINFO {
    USHORT yStart;
    USHORT cEnd;
    USHORT cx;
    USHORT attr;
};
using PVIOCURSORINFO = VIOCURSORINFO*;

// One key: character and scan code as the BIOS gives them (character 0 or 0xE0 for extended
// keys), fbStatus 0x40 for a final character (0 when no key was returned).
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
// Cursor shape: VioGetCurType reports width 80 and the attribute 0xFFFF when the first scan
// line is 8 or more (below the cell: hidden).
[[nodiscard]] APIRET16 VioGetCurType(PVIOCURSORINFO pvci, HVIO hvio);
[[nodiscard]] APIRET16 VioSetCurType(PVIOCURSORINFO pvci, HVIO hvio);
// Selects the display page hvio, then scrolls the rectangle up by the low 8 bits of cbLines
// (0 or at least its height: all of it); the freed rows are blanks in the attribute of the
// cell pCell points to.
[[nodiscard]] APIRET16 VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
                     USHORT cbLines, const BYTE* pCell, HVIO hvio);
// cb characters from (row, column) on, each in the attribute pAttr points to.
[[nodiscard]] APIRET16 VioWrtCharStrAtt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, const BYTE* pAttr, HVIO hvio);
// Teletype output at the cursor, one BIOS call per character.
[[nodiscard]] APIRET16 VioWrtTTY(PCCH pch, USHORT cb, HVIO hvio);
// Reads *pcb characters (VioReadCharStr, the attributes skipped) or *pcb bytes of cells
// (VioReadCellStr) from (row, column) on.
[[nodiscard]] APIRET16 VioReadCharStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
[[nodiscard]] APIRET16 VioReadCellStr(PCH pchCellStr, PUSHORT pcb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes cb bytes of cells (character, attribute, character, ...) from (row, column) on.
[[nodiscard]] APIRET16 VioWrtCellStr(PCCH pchCellStr, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes cb characters into the character bytes from (row, column) on, the attributes kept.
[[nodiscard]] APIRET16 VioWrtCharStr(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, HVIO hvio);
// Writes the cell pCell points to (character, attribute) usTimes times from (row, column) on.
[[nodiscard]] APIRET16 VioWrtNCell(const BYTE* pCell, USHORT usTimes, USHORT usRow, USHORT usColumn, HVIO hvio);

// Reads one key. fWait IO_NOWAIT (1) first asks DOS whether a key is waiting and returns at
// once with fbStatus 0 (character and scan code untouched) when none is; any other flag
// waits. End of input reads as Esc, with the result ERROR_KBD_INPUT_ENDED (a PC keyboard
// never ends; the machine's keyboard service reports an ended input with the carry flag).
[[nodiscard]] APIRET16 KbdCharIn(PKBDKEYINFO pkbci, USHORT fWait, HKBD hkbd);
// Reports the next key and leaves it queued (fbStatus 0 when none is waiting).
[[nodiscard]] APIRET16 KbdPeek(PKBDKEYINFO pkbci, HKBD hkbd);
// Does nothing: keys typed ahead stay queued.
[[nodiscard]] APIRET16 KbdFlushBuffer(HKBD hkbd);
