// Interrupt 16h, the keyboard BIOS, on the keys of host/terminal: read a key, waiting for one
// (00h), and test for a key, leaving it queued (01h: zero flag set when none is waiting).
// Keys arrive as BIOS pairs, AL the character and AH the scan code; end of input reads as Esc
// with the carry flag set.
#include "host/pc/internal/machine.h"
#include "host/terminal/screen.h"

namespace pc {
namespace detail {
namespace {

void putKey(Registers& regs, const terminal::Key& key) {
    regs.ax.setLow(key.character);
    regs.ax.setHigh(key.scan);
}

}  // namespace

void keyboardService(Registers& regs) {
    terminal::Key key{};
    switch (regs.ax.high()) {
        case 0x00: {
            // A PC keyboard never ends; this one does when the input is closed, and then
            // delivers Esc with the carry flag set.
            bool ended = false;
            terminal::readKey(key, true, &ended);
            putKey(regs, key);
            regs.carry = ended;
            break;
        }
        case 0x01:
            regs.zero = !terminal::peekKey(key);
            if (!regs.zero) putKey(regs, key);
            break;
        default:
            break;
    }
}

}  // namespace detail
}  // namespace pc
