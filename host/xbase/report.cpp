// The engine's error report on standard output and its key wait.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "host/xbase/xbase.h"

// While this is null, error4describe waits on standard input. It discards the key that the hook
// returns.
int (*error4keyHook)() = nullptr;
void (*error4writeHook)(const char* text, size_t length) = nullptr;

namespace {

// One key from standard input without echo; -1 at the end of input.
int readKeyFromInput() {
    unsigned char c = 0;
    termios saved{};
    // Input from a pipe or file has no terminal settings to change, so it is read as it comes.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios raw = saved;
        // Without ICANON the read returns at the first key instead of waiting for Enter. The
        // change is made on a copy, so that saved can restore the terminal afterwards.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ssize_t n;
    do {
        // A signal that interrupts the read does not count as a key; the read is repeated.
        n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // c is unsigned, so a byte of 0xFF comes back as 255 and cannot be mistaken for -1.
    return n == 1 ? c : -1;
}

void writeReport(const std::string& text) {
    if (error4writeHook) {
        error4writeHook(text.data(), text.size());
        return;
    }
    // Flushed at once, because the program stops for a key right after this and the text must be
    // visible by then.
    std::cout << text << std::flush;
}

}  // namespace

const char* error4text(int errNumber) {
    switch (errNumber) {
    case e4close: return "Closing File";
    case e4create: return "Creating File";
    case e4len: return "Invalid Length";
    case e4lock: return "Locking File";
    case e4open: return "Opening File";
    case e4read: return "Reading File";
    case e4remove: return "Removing File";
    case e4rename: return "Renaming File";
    case e4unlock: return "Unlocking File";
    case e4write: return "Writing File";
    case e4data: return "File is not a Data File";
    case e4fieldName: return "Unrecognized Field Name";
    case e4fieldType: return "Unrecognized Field Type";
    case e4fieldLen: return "Illegal Field Length";
    case e4append: return "Appending Record";
    case e4entry: return "Record Number Out of Range";
    case e4memo: return "Memo File is Damaged";
    case e4info: return "Unexpected Information";
    case e4memory: return "Out of Memory";
    case e4parm: return "Unexpected Parameter";
    case e4notSupported: return "Function Unsupported";
    default: return "Unknown Error";
    }
}

int error4set(CODE4* code, int newCode) {
    if (!code) return 0;
    int old = code->errorCode;
    code->errorCode = newCode;
    return old;
}

int error4describe(CODE4* code, int errNumber, long, const char* s1, const char* s2, const char* s3) {
    // The code is recorded even when errOff suppresses the report. Without a CODE4 nothing is
    // recorded, but a negative number is still shown.
    if (code) code->errorCode = errNumber;
    if (errNumber >= 0 || (code && code->errOff)) return errNumber;
    char number[16];
    // Padded to six places: -20 becomes three blanks and "-20".
    std::snprintf(number, sizeof number, "%6d", errNumber);
    std::string text = "\r\n\r\nError Number";
    text += number;
    text += "\r\n";
    text += error4text(errNumber);
    for (const char* s : {s1, s2, s3}) {
        // A null text adds no line, while an empty one adds a blank line.
        if (!s) continue;
        text += "\r\n";
        text += s;
    }
    text += "\r\nPress a key ...";
    writeReport(text);
    if (error4keyHook)
        error4keyHook();
    else
        readKeyFromInput();
    // Handing the number back lets callers report and return in one statement, as sort4init does.
    return errNumber;
}
