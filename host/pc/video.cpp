// Interrupt 10h, the video BIOS, on the screen model of host/terminal: set video mode (00h),
// cursor shape (01h), cursor position (02h), cursor position and shape (03h), display page
// (05h), scrolling up (06h), teletype output (0Eh) and get video mode (0Fh). There is one
// display page; the page numbers that the program passes are accepted and change nothing.
//
// The display is the terminal. Setting mode 3 (80x25 colour text) makes it the program's full
// screen, standard output included; the other modes change nothing. Getting the mode gives
// AL 3, AH 80 columns and BH page 0 while a terminal can show the screen; when none can, AH
// is 0 columns and AL 0 when the process has no terminal at all, 3 when its terminal cannot
// show the text mode (no cursor addressing, no terminfo entry).
#include "host/pc/internal/machine.h"
#include "host/terminal/screen.h"

namespace pc {
namespace detail {

void videoService(Registers& regs) {
    switch (regs.ax.high()) {
        case 0x00:
            if (regs.ax.low() == 0x03) terminal::claimScreen();
            break;
        case 0x01: {
            // CH: first scan line (bit 5 hides the cursor), CL: last scan line.
            const std::uint8_t start = regs.cx.high();
            const std::uint16_t hidden = (start & 0x20) != 0 ? 0xFFFF : 0;
            terminal::setCursorShape(terminal::CursorShape{start, regs.cx.low(), 0, hidden});
            break;
        }
        case 0x02:
            terminal::setCursor(regs.dx.high(), regs.dx.low());
            break;
        case 0x03: {
            const terminal::CursorShape shape = terminal::cursorShape();
            regs.cx.setHigh(static_cast<std::uint8_t>(shape.start));
            regs.cx.setLow(static_cast<std::uint8_t>(shape.end));
            regs.dx.setHigh(static_cast<std::uint8_t>(terminal::cursorRow()));
            regs.dx.setLow(static_cast<std::uint8_t>(terminal::cursorColumn()));
            break;
        }
        case 0x05:
            break;
        case 0x06: {
            // AL lines (0: the whole window), BH the attribute of the freed rows, CH/CL the top
            // left, DH/DL the bottom right corner.
            const int lines = regs.ax.low() == 0 ? terminal::rows : regs.ax.low();
            terminal::scrollUp(regs.cx.high(), regs.cx.low(), regs.dx.high(), regs.dx.low(), lines, ' ',
                               regs.bx.high());
            textMemoryShown();
            break;
        }
        case 0x0E: {
            const char character = static_cast<char>(regs.ax.low());
            terminal::teletype(&character, 1);
            textMemoryShown();
            break;
        }
        case 0x0F: {
            const terminal::Display display = terminal::display();
            regs.ax.setLow(display == terminal::Display::noTerminal ? 0 : 3);
            regs.ax.setHigh(display == terminal::Display::shown ? 80 : 0);
            regs.bx.setHigh(0);
            break;
        }
        default:
            break;
    }
}

}  // namespace detail
}  // namespace pc
