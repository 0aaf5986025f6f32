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

// Keeps a copy of the text cells as the display last took them, so that what a program writes
// straight into the memory is noticed by comparison. textMemory hands out the live cells;
// showTextMemory compares them with the copy and reports a difference, which callInterrupt has
// done before it runs a service.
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
        if (shape.start == 14 && shape.end == 15) terminal::setCursorShape(terminal::CursorShape{6, 7, 0, 0});
        std::memcpy(d.seen.data(), terminal::cellMemory(), textMemorySize);
    }
    return d;
}

}  // namespace

// The copy must exist before the caller gets the pointer: taken later, it would already hold the
// first writes, and they would not show as a difference.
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
    showTextMemory();
    // The service works on a copy, so `in` and `out` may be the same block.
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

// Without this, the next showTextMemory would report the service's own changes as a program's
// writes.
void textMemoryShown() { std::memcpy(startedDisplay().seen.data(), terminal::cellMemory(), textMemorySize); }

// Several errno values share a code, so the way back through errnoOf is not exact: EEXIST gives 5,
// which returns as EACCES.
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
        // removeDirectory's refusal of a current directory, 16, thus reads as EACCES.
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
