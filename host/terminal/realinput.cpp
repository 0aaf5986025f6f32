// Keys read from standard input for the real-terminal presenter, and single keys without echo
// in line mode.
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/internal/presenter.h"
#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {

// In line mode a terminal on standard input is switched to unbuffered input without echo for
// the time of one key wait, so that single keys arrive at once.
KeyWait::KeyWait() {
    Presenter& p = presenter();
    if (p.active || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &p.lineModeSaved) != 0) return;
    termios raw = p.lineModeSaved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    p.savedModes = p.lineModeSaved;
    p.modesFd = STDIN_FILENO;
    p.haveSavedModes = true;
    installHandlers(p);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    engaged = true;
}

KeyWait::~KeyWait() {
    if (!engaged) return;
    Presenter& p = presenter();
    tcsetattr(STDIN_FILENO, TCSANOW, &p.lineModeSaved);
    p.haveSavedModes = false;
    removeHandlers(p);
}

int presenterRead(char* buffer, int size, int timeoutMs) {
    Presenter& p = presenter();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (resizePending && p.active) showPicture(state());
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (ready == 0) return -1;
        const ssize_t got = read(STDIN_FILENO, buffer, static_cast<std::size_t>(size));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return 0;   // a hung-up terminal is the end of input
        }
        return static_cast<int>(got);
    }
}

}  // namespace detail
}  // namespace terminal
