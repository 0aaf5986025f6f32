#pragma once
// The colour text memory of the DOS program's machine: 25 rows of 80 cells, a cell being the
// character byte (code page 437) followed by the attribute byte, the cell of row r, column c at
// offset r * 160 + c * 2. These 4000 bytes are the cells of host/terminal's screen model, so
// the program's direct writes are the screen itself.
//
// Like a display adapter, the machine shows the memory without being asked: whenever the
// program calls an interrupt service (the cursor, a key, a DOS service), what changed in the
// memory since the last look is shown on the terminal, only the changed cells being sent.
// The first change is the program's first full-screen drawing.
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr std::size_t textMemorySize = 4000;

// The first byte of the text memory; the same address for the whole run.
std::uint8_t* textMemory();

// Shows what the program wrote into the text memory since the last look (done by every
// interrupt call; tests call it to see a picture without one).
void showTextMemory();

}  // namespace pc
