// The program entry: change to the program's directory, load (or on the first run create) the
// configuration, then one sort pass for every "/S" argument, or, without any, the banner and
// the main menu until Esc.
//
// Exit codes: 0 when the passes (or the program without passes) ended; 1 when an error
// reached this handler, whose text goes to the text screen on a line of its own, or when
// standard output could not be written (a pipe whose reader has gone): the passes still do
// their work, and the loss of their progress lines is said on the text screen.
#include <exception>
#include <iostream>
#include <string>

#include "app/mainapp.h"
#include "app/menuitems.h"
#include "foundation/baseerror.h"
#include "host/runtime/runtime.h"
#include "host/rwkit/rwxmsg.h"
#include "host/xbase/xbase.h"
#include "textui/console.h"
#include "textui/keyboard.h"

namespace {

// The engine's error report waits for its key through the program's keyboard, so that it
// reads the same decoded keys as the rest of the program, also while the full screen is up.
int engineReportKey() { return getKeyboard()->getKey(0); }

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
