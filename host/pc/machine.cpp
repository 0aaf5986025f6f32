// callInterrupt, the text memory and the display's look at it.
#include <array>
#include <cerrno>
#include <cstring>

#include "host/pc/internal/machine.h"
#include "host/pc/registers.h"
#include "host/pc/textmemory.h"
#include "host/terminal/screen.h"

namespace pc {
namespace {

// The cell bytes as of the last look; comparing them with the live cells reveals writes that the
// program made directly through the pointer from textMemory.
struct Display {
    std::array<std::uint8_t, textMemorySize> seen{};
    bool started = false;
};

// Constant-initialised and trivially destructible: still there while the console's destructor
// sets the cursor at exit.
Display displayState;

Display& display() { return displayState; }

// The machine comes up in 80x25 colour text mode with 8-line character cells and the BIOS's
// underline cursor.
Display& startedDisplay() {
    Display& d = display();
    if (!d.started) {
        d.started = true;
        terminal::setCellHeight(8);
        const terminal::CursorShape shape = terminal::cursorShape();
        // Only a 14-15 cursor is replaced, by the bottom two lines of an 8-line cell (0 to 7);
        // another shape stays as it was set.
        if (shape.start == 14 && shape.end == 15) terminal::setCursorShape(terminal::CursorShape{6, 7, 0, 0});
        // The first snapshot makes cells that are already there count as shown, so only later
        // changes trigger an update.
        std::memcpy(d.seen.data(), terminal::cellMemory(), textMemorySize);
    }
    return d;
}

}  // namespace

std::uint8_t* textMemory() {
    startedDisplay();
    return terminal::cellMemory();
}

void showTextMemory() {
    Display& d = startedDisplay();
    if (std::memcmp(d.seen.data(), terminal::cellMemory(), textMemorySize) == 0) return;
    terminal::cellsWritten();
    std::memcpy(d.seen.data(), terminal::cellMemory(), textMemorySize);
}

void callInterrupt(int number, const Registers& in, Registers& out) {
    // Comes before the service runs, so a picture drawn just before a wait for a key is on the
    // terminal during the wait.
    showTextMemory();
    // Working on a copy lets a caller pass the same block as input and output. Carry starts clear
    // so that a stale flag is not taken for a failure; the zero flag passes through unless a
    // service sets it.
    Registers regs = in;
    regs.carry = false;
    switch (number) {
        case 0x10: detail::videoService(regs); break;
        case 0x16: detail::keyboardService(regs); break;
        case 0x21: detail::dosService(regs); break;
        default: regs.carry = true; break;
    }
    out = regs;
}

namespace detail {

// Without this, the next showTextMemory would find the service's own changes and report them as
// direct writes of the program.
void textMemoryShown() { std::memcpy(startedDisplay().seen.data(), terminal::cellMemory(), textMemorySize); }

// The date packs years since 1980, month and day from bits 9, 5 and 0; the time packs hours,
// minutes and two-second units from bits 11, 5 and 0. For 15 March 2024, 13:45:31, that gives
// 22639 and 28079, the odd second being lost.
void toDosDateTime(std::time_t moment, unsigned& date, unsigned& time) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr || local.tm_year < 80) {
        date = (1 << 5) | 1;  // 1 January 1980, midnight
        time = 0;
        return;
    }
    // The year field has 7 bits, so 1980 + 127 = 2107 is the last year; later moments become its
    // final two-second step, 23:59:58.
    if (local.tm_year > 207) {
        date = (127u << 9) | (12u << 5) | 31u;
        time = (23u << 11) | (59u << 5) | 29u;
        return;
    }
    const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    date = static_cast<unsigned>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<unsigned>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
}

// Fields are not range-checked: mktime normalises them, so a date word of 0 (month 0, day 0)
// becomes 30 November 1979.
std::time_t fromDosDateTime(unsigned date, unsigned time) {
    std::tm local{};
    local.tm_year = static_cast<int>(((date >> 9) & 0x7F) + 80);
    local.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    local.tm_mday = static_cast<int>(date & 0x1F);
    local.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    local.tm_min = static_cast<int>((time >> 5) & 0x3F);
    local.tm_sec = static_cast<int>((time & 0x1F) * 2);
    // Negative lets mktime work out whether daylight saving time applied at that moment; 0 would
    // shift summer times by an hour in zones that have it.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Several errno values share one code, so a round trip through errnoOf can change them: EEXIST
// becomes 5 and comes back as EACCES, ENOTDIR becomes 3 and comes back as ENOENT.
unsigned dosErrorOf(int error) {
    switch (error) {
        case 0: return 0;
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM:
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
        case EBUSY:
        case ETXTBSY:
        case EROFS: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case ENODEV: return 15;
        case EXDEV: return 17;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return 39;
        default: return 31;  // general failure
    }
}

int errnoOf(unsigned dosError) {
    switch (dosError) {
        case 0: return 0;
        case 2:
        case 3:
        case 18: return ENOENT;
        case 4: return EMFILE;
        case 5:
        case 16: return EACCES;
        case 6: return EBADF;
        case 8: return ENOMEM;
        case 15: return ENODEV;
        case 17: return EXDEV;
        case 39: return ENOSPC;
        default: return EIO;
    }
}

}  // namespace detail
}  // namespace pc
