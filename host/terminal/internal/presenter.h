#pragma once
// Inside host/terminal: the real-terminal presenter's state and what its sources share
// (realterm.cpp takes the terminal over and gives it back, realdraw.cpp draws, realsignals.cpp
// handles the signals, realinput.cpp reads keys). The presenter's state belongs to
// outputLock(): the held output's flusher draws too.
#include <array>
#include <atomic>
#include <csignal>
#include <string>
#include <termios.h>

#include "host/terminal/internal/state.h"
#include "host/terminal/internal/termstyle.h"

namespace terminal {
namespace detail {

struct Presenter {
    bool active = false;        // the terminal is taken over
    int outFd = -1;
    bool ownFd = false;         // opened here (standard input's terminal, /dev/tty)
    termios savedModes{};
    bool haveSavedModes = false;
    int modesFd = -1;
    TerminalStrings strings;
    int lines = rows;
    int cols = columns;

    std::array<std::uint8_t, screenBytes> shown{};
    bool shownValid = false;
    bool tooSmall = false;
    int shownAttribute = -1;    // the attribute the terminal writes in; -1 unknown
    CursorShape shownShape{0, 0, 0, 0};
    bool shapeValid = false;
    int shownRow = -1;
    int shownColumn = -1;
    std::string pending;        // control strings for the next write (entering the full screen)

    int probed = -1;            // the display, once looked at

    // Written by the signal handlers; built before they are installed and not changed after.
    std::string restoreBytes;
    struct sigaction oldInt{}, oldTerm{}, oldHup{}, oldQuit{}, oldAbort{}, oldWinch{};
    bool handlersInstalled = false;

    termios lineModeSaved{};
};

// The one presenter; never destroyed (GlobalObject::lasting).
Presenter& presenter();

// Set by the signal handler, taken by whichever thread draws next (realsignals.cpp).
extern std::atomic<bool> resizePending;
void onResize(int);
void installHandlers(Presenter& p);
void removeHandlers(Presenter& p);

// The whole text written to the descriptor (realterm.cpp).
void writeAll(int fd, const std::string& out);
// The terminal's size into lines and cols (realterm.cpp).
void readSize(Presenter& p);

// Drawing (realdraw.cpp).
void draw(Presenter& p, const Picture& picture);
void leavePicture(const Presenter& p);
void leaveTeletypeText(const Presenter& p);

}  // namespace detail
}  // namespace terminal
