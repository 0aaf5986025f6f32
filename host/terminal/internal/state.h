#pragma once
// Inside host/terminal: the screen model, the mode the process runs in, and the parts of the
// real-terminal presenter that the model calls.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "host/rwkit/globalobject.h"
#include "host/terminal/keys.h"
#include "host/terminal/screen.h"

namespace terminal {
namespace detail {

// What the terminal shows of the screen: its cells, the cursor and the cursor's shape.
struct Picture {
    std::array<std::uint8_t, screenBytes> cells;
    int row = 0;
    int column = 0;
    CursorShape shape{14, 15, 0, 1};
    int cellHeight = 16;
};

struct State : Picture {

    bool headless = false;
    // A full-screen drawing happened; on the real terminal it is taken over from then on.
    bool full = false;
    // The program claimed the screen for its menu: standard output goes through the teletype
    // while the full screen is up, wherever it led before.
    bool claimed = false;
    // Cells, cursor or shape changed since the terminal was last brought up to date.
    bool dirty = false;

    // Headless: the scripted keys and the teletype capture.
    std::deque<Key> scriptedKeys;
    std::string teletypeCapture;

    // Real terminal: bytes read but not yet decoded, keys decoded but not yet taken, end of
    // input seen.
    KeyDecoder decoder;
    std::deque<Key> decodedKeys;
    bool inputEnded = false;

    // Line mode: a teletype line was begun on standard error without its line end.
    bool errorLineOpen = false;

    // What the teletype wrote since the last other drawing (its last few kilobytes). A
    // terminal too small for the picture gets this text at exit, so that an error's text
    // stays readable.
    std::string teletypeSinceDrawing;

    State() { clearCells(); }
    void clearCells() {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
};

// The one state object; never destroyed (GlobalObject::lasting), so it outlives every static
// destructor.
State& state();

// Standard output in line mode (lineout.cpp): a closed standard output makes writes fail
// instead of ending the process by SIGPIPE, and on a terminal std::cout shows every control
// byte and every byte above 126 as its code page 437 glyph. Called once at start-up.
void standardOutputStart();

// Standard streams while the full screen is up (streams.cpp): C stdio's standard error when
// it is a terminal, and with standardOutput std::cout and C stdout too, go through the teletype.
void routeStandardStreams(bool standardOutput);
void unrouteStandardStreams();

// The real-terminal presenter (realterm.cpp).
// Whether a terminal is at hand that can show the screen (looked at once, nothing sent).
Display presenterProbe();
// Takes the terminal over (nothing when no terminal that can show the screen is at hand);
// the whole screen is shown by the next update. Standard output goes through the teletype
// when routeStandardOutput is set or it is the terminal.
void presenterStart(bool routeStandardOutput);
// Standard output goes through the teletype from now on, when the terminal is taken over.
void presenterClaim();
// Shows what changed in picture since the last update, in one write. The caller holds
// outputLock().
void presenterUpdate(const Picture& picture);
// False while the terminal is too small to show the screen (keys then act on nothing).
bool presenterShowsScreen();
// Reads input bytes: waits up to timeoutMs (-1 = no limit); returns the count, 0 at the end
// of input, -1 when the time ran out.
int presenterRead(char* buffer, int size, int timeoutMs);
// Held while one key is awaited: a terminal on standard input in line mode delivers single
// keys without echo meanwhile.
class KeyWait {
public:
    KeyWait();
    ~KeyWait();
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;

private:
    bool engaged = false;
};
// Gives the terminal back; at a normal exit the last picture stays on it.
void presenterStop(bool leavePicture);

// Held output (heldoutput.cpp). Whatever writes to the terminal or looks at the presenter
// holds outputLock(): the flusher thread writes too.
std::mutex& outputLock();
// The terminal brought up to date with picture now, in one write.
void showPicture(const Picture& picture);
// The same, throttled, for teletype output: at once when the terminal was last brought up
// to date at least heldInterval ago; else a copy of picture is held and the flusher thread
// shows it heldInterval after that last update, unless the program has shown a newer
// picture by then. So a burst of lines costs a write every few milliseconds, and the last
// line of a burst is on the terminal a few milliseconds later, however long the program
// then works or blocks without a word.
void showPictureSoon(const Picture& picture);

}  // namespace detail
}  // namespace terminal
