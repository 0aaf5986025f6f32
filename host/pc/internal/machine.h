#pragma once
// Inside host/pc: the interrupt services that callInterrupt dispatches to, the look at the
// text memory, and what the services share.
#include "host/pc/registers.h"

namespace pc {
namespace detail {

// Interrupt 10h (video BIOS), 16h (keyboard BIOS), 21h (DOS).
void videoService(Registers& regs);
void keyboardService(Registers& regs);
void dosService(Registers& regs);

// Takes the current cells as what the display shows, after a service that changed them
// through the screen model itself (teletype, scrolling).
void textMemoryShown();

// The DOS error code for an errno value, and the errno value for a DOS error code.
unsigned dosErrorOf(int error);
int errnoOf(unsigned dosError);

}  // namespace detail
}  // namespace pc
