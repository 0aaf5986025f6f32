// Standard output (std::cout and C stdio) and C stdio's standard error while the full screen is
// up: what the program writes there is shown through the screen's teletype instead of going
// over (or under) the picture.
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <unistd.h>

#include "host/terminal/internal/state.h"

namespace terminal {
namespace detail {
namespace {

// A line end becomes CR LF, as a terminal would show it.
void toTeletype(const char* text, std::size_t count) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == '\n') {
            if (i > start) teletype(text + start, i - start);
            teletype("\r\n", 2);
            start = i + 1;
        }
    }
    if (count > start) teletype(text + start, count - start);
}

class TeletypeBuffer : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        toTeletype(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        toTeletype(text, static_cast<std::size_t>(count));
        return count;
    }
};

ssize_t cookieWrite(void*, const char* text, size_t count) {
    toTeletype(text, count);
    return static_cast<ssize_t>(count);
}

struct Routing {
    TeletypeBuffer teletypeBuffer;
    std::streambuf* savedCout = nullptr;
    FILE* savedStdout = nullptr;
    FILE* stdoutCookie = nullptr;
    FILE* savedStderr = nullptr;
    FILE* stderrCookie = nullptr;
};

Routing& routing() { return GlobalObject<Routing>::lasting(); }

FILE* teletypeFile(int bufferMode, std::size_t size) {
    cookie_io_functions_t functions{};
    functions.write = cookieWrite;
    FILE* file = fopencookie(nullptr, "w", functions);
    if (file != nullptr) setvbuf(file, nullptr, bufferMode, size);
    return file;
}

}  // namespace

void routeStandardStreams(bool standardOutput) {
    Routing& r = routing();
    if (standardOutput && r.stdoutCookie == nullptr) {
        std::cout.flush();
        std::fflush(stdout);
        r.stdoutCookie = teletypeFile(_IOLBF, 1024);
        if (r.stdoutCookie != nullptr) {
            r.savedStdout = stdout;
            stdout = r.stdoutCookie;
            r.savedCout = std::cout.rdbuf(&r.teletypeBuffer);
        }
    }
    // A failed assertion's report, say: written over the full screen it would vanish with it;
    // through the teletype it stays in the picture left at exit.
    if (isatty(STDERR_FILENO) && r.stderrCookie == nullptr) {
        std::fflush(stderr);
        r.stderrCookie = teletypeFile(_IONBF, 0);
        if (r.stderrCookie != nullptr) {
            r.savedStderr = stderr;
            stderr = r.stderrCookie;
        }
    }
}

void unrouteStandardStreams() {
    Routing& r = routing();
    if (r.stderrCookie != nullptr) {
        std::fflush(r.stderrCookie);
        stderr = r.savedStderr;
        std::fclose(r.stderrCookie);
        r.stderrCookie = nullptr;
    }
    if (r.savedCout != nullptr) {
        std::cout.flush();
        std::cout.rdbuf(r.savedCout);
        r.savedCout = nullptr;
    }
    if (r.stdoutCookie != nullptr) {
        std::fflush(r.stdoutCookie);
        stdout = r.savedStdout;
        std::fclose(r.stdoutCookie);
        r.stdoutCookie = nullptr;
    }
}

}  // namespace detail
}  // namespace terminal
