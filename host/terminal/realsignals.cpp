// The real-terminal presenter's signals: a resize is noted for the next drawing; the
// terminating signals give the terminal back before they end the process.
#include <atomic>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/internal/presenter.h"

namespace terminal {
namespace detail {

// Set by the signal handler, taken by whichever thread draws next.
std::atomic<bool> resizePending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the resize flag is set in a signal handler");

void onResize(int) { resizePending = true; }

namespace {

void onTerminate(int signalNumber) {
    Presenter& p = presenter();
    if (!p.restoreBytes.empty() && p.outFd >= 0) {
        ssize_t ignored = write(p.outFd, p.restoreBytes.data(), p.restoreBytes.size());
        (void)ignored;
    }
    if (p.haveSavedModes) tcsetattr(p.modesFd, TCSANOW, &p.savedModes);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// A signal the program was started with ignored (nohup, a background job) stays ignored.
void catchSignal(int signalNumber, struct sigaction& old) {
    sigaction(signalNumber, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction action{};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installHandlers(Presenter& p) {
    if (p.handlersInstalled) return;
    catchSignal(SIGINT, p.oldInt);
    catchSignal(SIGTERM, p.oldTerm);
    catchSignal(SIGHUP, p.oldHup);
    // Ctrl-\ on the terminal, and an abort (an uncaught exception ends up there too).
    catchSignal(SIGQUIT, p.oldQuit);
    catchSignal(SIGABRT, p.oldAbort);
    p.handlersInstalled = true;
}

void removeHandlers(Presenter& p) {
    if (!p.handlersInstalled) return;
    sigaction(SIGINT, &p.oldInt, nullptr);
    sigaction(SIGTERM, &p.oldTerm, nullptr);
    sigaction(SIGHUP, &p.oldHup, nullptr);
    sigaction(SIGQUIT, &p.oldQuit, nullptr);
    sigaction(SIGABRT, &p.oldAbort, nullptr);
    p.handlersInstalled = false;
}

}  // namespace detail
}  // namespace terminal
