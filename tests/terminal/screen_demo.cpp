// A small program for the terminal tests, not shipped: draws through the console as the
// application does and reports the keys it reads.
//
//   screen_demo full     desktop, a few cells, a progress line on std::cout; then shows the
//                        code of every key as "KEY=xxxx" until 'x'
//   screen_demo line     a progress line on std::cout, then an error text in teletype mode,
//                        as main's error handler writes it; exit code 1
//   screen_demo keys N   reads N keys without drawing and prints their codes on std::cout
//   screen_demo tty TEXT writes TEXT in teletype mode without drawing
//   screen_demo assert   draws the desktop, then fails a field accessor's index check
//   screen_demo burst    draws the desktop, writes a burst of progress lines on std::cout
//                        and then waits for a signal without a word more, as a pass that
//                        waits for a lock
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "database/datfield.h"
#include "textui/console.h"
#include "textui/keyboard.h"

namespace {

int full() {
    // The tests that signal the program learn its process id from this file.
    if (const char* pidFile = std::getenv("SCREEN_DEMO_PID_FILE")) {
        if (FILE* f = std::fopen(pidFile, "w")) {
            std::fprintf(f, "%ld\n", static_cast<long>(getpid()));
            std::fclose(f);
        }
    }
    console->drawDesktop("Terminal demo");
    console->gotoXY(10, 5);
    console->setForeground(14);
    console->setBackground(1);
    console->writeText("Hello \x82t\x82", 9);          // "Hello été" in code page 437
    const std::uint8_t frame[] = {0xC9, 0x1F, 0xCD, 0x1F, 0xBB, 0x1F, 0xB1, 0x4E, 0xB2, 0x4E};
    console->writeCells(10, 6, 14, 6, frame);
    std::cout << "progress line" << std::endl;
    console->gotoXY(10, 9);
    std::printf("stdio line\n");
    std::fflush(stdout);
    console->gotoXY(10, 8);
    console->setCursorShape(Console::blockCursor);
    // Each key's code is shown until 'x' ends the program (or twenty keys, as a closed input
    // gives Esc for ever).
    for (int count = 0, key = getKeyboard()->getKey(0); key != 'x' && count < 20;
         key = getKeyboard()->getKey(0), ++count) {
        char text[32];
        std::snprintf(text, sizeof text, "KEY=%04X", key);
        console->gotoXY(10, 7);
        console->writeText(text, static_cast<std::uint16_t>(std::strlen(text)));
        console->gotoXY(10, 8);
    }
    return 0;
}

int line() {
    std::cout << "progress line" << std::endl;
    console->newLines(1);
    console->writeTTY("Failure: CTL\\_GSET.DBF cannot be opened.");
    return 1;
}

int tty(const char* text) {
    console->writeTTY(text);
    return 0;
}

int keys(int count) {
    for (int i = 0; i < count; ++i) std::cout << getKeyboard()->getKey(0) << "\n";
    return 0;
}

int failedCheck() {
    console->drawDesktop("Terminal demo");
    datfieldAssertionFailed("i < len()", "datfield.h", 1);
}

int burst() {
    console->drawDesktop("Terminal demo");
    for (int i = 1; i <= 200; ++i) std::cout << "Sorting: line " << i << std::endl;
    std::cout << "Waiting for the last line" << std::endl;
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "full") return full();
    if (mode == "line") return line();
    if (mode == "keys" && argc > 2) return keys(std::atoi(argv[2]));
    if (mode == "tty" && argc > 2) return tty(argv[2]);
    if (mode == "assert") return failedCheck();
    if (mode == "burst") return burst();
    std::cerr << "usage: screen_demo full|line|keys N|tty TEXT|assert|burst\n";
    return 2;
}
