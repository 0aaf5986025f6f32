#include "host/runtime/faultinjection.h"

#include "host/runtime/internal/faultpoint.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

namespace sysio {
namespace {

using faultpoint::Kind;
using faultpoint::kKinds;
const char* const kindNames[kKinds] = {"open", "write", "flush", "rename", "remove", "mkdir", "read"};

struct FaultState {
    bool loaded = false;
    long count = 0;        // counted operations so far
    long faultAt = 0;      // absolute number of the faulty operation, 0 = none
    FaultMode mode = FaultMode::fail;
    // Reads are counted only when VARREL_FAULT_ONLY names them: the tests that fault every
    // operation of a pass in turn are about what a pass writes.
    bool counted[kKinds] = {true, true, true, true, true, true, false};
    std::string trace;
    std::set<long> stops;  // operations before which the process stops (SIGSTOP)
};

FaultState& state() {
    static FaultState s;
    if (!s.loaded) {
        s.loaded = true;
        if (const char* at = std::getenv("VARREL_FAULT_AT")) s.faultAt = std::atol(at);
        if (const char* mode = std::getenv("VARREL_FAULT_MODE"))
            s.mode = std::strcmp(mode, "exit") == 0      ? FaultMode::exit
                     : std::strcmp(mode, "nospace") == 0 ? FaultMode::noSpace
                                                         : FaultMode::fail;
        if (const char* only = std::getenv("VARREL_FAULT_ONLY")) {
            std::string list = std::string(",") + only + ",";
            for (int k = 0; k < kKinds; ++k)
                s.counted[k] = list.find(std::string(",") + kindNames[k] + ",") != std::string::npos;
        }
        if (const char* trace = std::getenv("VARREL_FAULT_TRACE")) s.trace = trace;
        if (const char* stops = std::getenv("VARREL_FAULT_STOP_AT"))
            for (const char* p = stops; *p;) {
                char* end = nullptr;
                long n = std::strtol(p, &end, 10);
                if (end == p) break;
                s.stops.insert(n);
                p = *end == ',' ? end + 1 : end;
            }
    }
    return s;
}

std::string fdName(int fd) { return "fd " + std::to_string(fd); }

// The path of an open file, for the trace of a read.
std::string fdPath(int fd) {
    char target[4096];
    ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : fdName(fd);
}

}  // namespace

namespace faultpoint {

bool allow(Kind kind, const char* what) {
    FaultState& s = state();
    if (!s.counted[kind]) return true;
    long n = ++s.count;
    if (!s.trace.empty()) {
        if (FILE* f = std::fopen(s.trace.c_str(), "a")) {
            std::fprintf(f, "%ld %s %s\n", n, kindNames[kind], what ? what : "");
            std::fclose(f);
        }
    }
    // Held here until another process lets it go on (SIGCONT), for the tests of what others
    // do to the library meanwhile.
    if (s.stops.count(n) != 0) ::raise(SIGSTOP);
    if (s.faultAt == 0 || n != s.faultAt) return true;
    if (s.mode == FaultMode::exit) ::_exit(faultExitCode);
    errno = s.mode == FaultMode::noSpace ? ENOSPC : EIO;
    return false;
}

bool allowFd(Kind kind, int fd) {
    FaultState& s = state();
    if (!s.counted[kind]) return true;
    // A read is traced with its file's path, every other operation with its descriptor.
    std::string name = kind == faultpoint::kRead && !s.trace.empty() ? fdPath(fd) : fdName(fd);
    return allow(kind, name.c_str());
}

}  // namespace faultpoint

long operationCount() { return state().count; }
void armFault(long n, FaultMode mode) {
    FaultState& s = state();
    s.faultAt = n > 0 ? s.count + n : 0;
    s.mode = mode;
}
void disarmFault() { state().faultAt = 0; }

}  // namespace sysio
