// Held output: teletype lines that come faster than the terminal is worth writing to are held
// for a few milliseconds, and a flusher thread writes them when that time is up, so that a
// pass that goes quiet after a burst (a long rewrite, a wait for a lock, a slow copy) never
// leaves its last lines off the terminal.
//
// The flusher never reads the screen model, which the program's thread changes without a
// lock (the DOS program writes its text memory directly): it shows a copy of the picture made
// when the output was held. Every write to the terminal, the flusher's and the program's,
// happens under one lock, so the pictures reach it in the order they were made.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {
namespace {

using Clock = std::chrono::steady_clock;

// The shortest time between two teletype updates, and so the longest a line is held.
constexpr auto heldInterval = std::chrono::milliseconds(4);

struct Held {
    std::mutex lock;
    std::condition_variable wake;
    Picture picture;            // the held picture, when held is set
    bool held = false;
    Clock::time_point lastShown{};
    bool flusherStarted = false;
};

// Never destroyed: the flusher may still run while the program's static objects go at exit.
Held& heldOutput() { return GlobalObject<Held>::lasting(); }

void flush() {
    Held& h = heldOutput();
    std::unique_lock<std::mutex> guard(h.lock);
    for (;;) {
        h.wake.wait(guard, [&h] { return h.held; });
        // A newer picture shown by the program meanwhile takes the held one's place.
        if (h.wake.wait_until(guard, h.lastShown + heldInterval, [&h] { return !h.held; })) continue;
        h.held = false;
        presenterUpdate(h.picture);
        h.lastShown = Clock::now();
    }
}

// Starts the flusher, which takes no signal: they stay the program thread's. False when no
// thread can be had.
bool startFlusher(Held& h) {
    if (h.flusherStarted) return true;
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        std::thread(flush).detach();
        h.flusherStarted = true;
    } catch (const std::system_error&) {
        // Without a flusher every line is shown at once: slower, never stale.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return h.flusherStarted;
}

}  // namespace

std::mutex& outputLock() { return heldOutput().lock; }

void showPicture(const Picture& picture) {
    Held& h = heldOutput();
    const std::lock_guard<std::mutex> guard(h.lock);
    h.held = false;
    presenterUpdate(picture);
    h.lastShown = Clock::now();
}

void showPictureSoon(const Picture& picture) {
    Held& h = heldOutput();
    {
        const std::lock_guard<std::mutex> guard(h.lock);
        if (Clock::now() - h.lastShown < heldInterval && startFlusher(h)) {
            h.picture = picture;
            if (!h.held) {
                h.held = true;
                h.wake.notify_one();
            }
            return;
        }
    }
    showPicture(picture);
}

}  // namespace detail
}  // namespace terminal
