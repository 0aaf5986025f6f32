// A program for the start-up test, not shipped: a global object of a later layer (at the
// database environment's place) that checks the keyboard and the console are built before it
// and still there when it goes away; its report is printed after all of them are gone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/rwkit/globalobject.h"
#include "host/terminal/headless.h"
#include "textui/console.h"
#include "textui/keyboard.h"
#include "textui/vioconsole.h"

namespace {

// Plain static storage: it is there before any constructor runs and after every destructor.
char logText[512];

void note(const char* text) { std::strncat(logText, text, sizeof logText - std::strlen(logText) - 1); }

void report() { std::printf("%s", logText); }

void laterObjectGone() {
    // The console is still alive: it takes the hidden cursor, which its own destruction, after
    // this one, turns back into the underline.
    console->setCursorShape(Console::hiddenCursor);
    note(terminal::headless::cursorHidden() ? "hidden at exit\n" : "not hidden\n");
}

void lastWords() {
    note(terminal::headless::cursorHidden() ? "console not destroyed\n" : "underline after console\n");
    report();
}

struct Reporter {
    // Registered before every object of the program, so it runs after their destruction.
    Reporter() {
        terminal::headless::enable();
        std::atexit(lastWords);
    }
};
Reporter reporter __attribute__((init_priority(startupPriority::standardOutput - 1)));

struct LaterObject {
    LaterObject() {
        std::atexit(laterObjectGone);
        note(defaultKeyboard.dispatch(27) ? "keyboard built\n" : "keyboard missing\n");
        const bool built = console == &static_cast<Console&>(defaultConsole) && console->attribute == 15;
        note(built ? "console built\n" : "console missing\n");
    }
};
LaterObject laterObject __attribute__((init_priority(startupPriority::databaseEnvironment)));

}  // namespace

int main() {
    console->drawDesktop("order");
    return 0;
}
