// The program entry: change to the program's directory, load (or on the first run create) the
// configuration, then one sort pass for every "/S" argument, or, without any, the banner and
// the main menu until Esc.
//
// The menu takes the terminal as its screen before anything else is done: without a terminal
// that can show it, the program ends at once with a message (a "/S" run needs none).
//
// Exit codes: 0 when the passes (or the program without passes) ended; 1 when an error
// reached this handler, whose text goes to the text screen on a line of its own, or when
// standard output could not be written (a pipe whose reader has gone): the passes still do
// their work, and the loss of their progress lines is said on the text screen.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "app/mainapp.h"
#include "app/menuitems.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/rwxmsg.h"
#include "host/xbase/xbase.h"
#include "os2.h"
#include "textui/console.h"
#include "textui/keyboard.h"

namespace {

// The engine's error report waits for its key through the program's keyboard, so that it
// reads the same decoded keys as the rest of the program, also while the full screen is up.
int engineReportKey() { return getKeyboard()->getKey(0); }

// The 80x25 text mode for the menu; refused with an Error when no terminal can show it.
void claimScreen() {
    VIOMODEINFO mode{};
    mode.cb = sizeof mode;
    mode.fbType = 1;
    mode.color = 4;
    mode.col = 80;
    mode.row = 25;
    const APIRET16 result = VioSetMode(&mode, 0);
    if (result == NO_ERROR) return;
    if (result == ERROR_VIO_DETACHED)
        throw Error("The menu needs a terminal: standard output, standard input and /dev/tty lead to none. "
                    "\"/S\" sorts without the menu.");
    const char* type = std::getenv("TERM");
    const std::string text = std::string("The menu needs a terminal that can place the cursor; TERM=") +
                             (type != nullptr && *type != '\0' ? type : "vt100") +
                             " is none (no cursor addressing, or no terminfo entry). \"/S\" sorts without the menu.";
    throw Error(text.c_str());
}

int reportError(const char* text) {
    console->newLines(1);
    console->writeTTY(text);
    return 1;
}

// The program's work; the exit code.
int run(int argc, char** argv) {
    try {
        // The path of the program file in its DOS form, as a DOS program receives it.
        std::string programPath = runtime::programPath();
        application.changeToProgramDirectory(programPath.c_str());
        if (!MainApplication::hasSortArgument(argc, argv)) claimScreen();
        application.loadConfiguration();
        if (!application.parseCommandLine(argc, argv)) {
            application.showBanner();
            runMainMenu();
        }
        return 0;
    } catch (BaseError& error) {
        return reportError(error.message);
    } catch (RWxmsg& error) {
        return reportError(error.why());
    } catch (std::exception& error) {
        return reportError(error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    error4keyHook = engineReportKey;
    int status = run(argc, argv);
    // A write to a closed standard output fails and leaves the stream bad (it does not end
    // the program), so the passes have done their work without their lines.
    std::cout.flush();
    if (!std::cout) status = reportError("Standard output could not be written: progress lines are missing.");
    return status;
}
