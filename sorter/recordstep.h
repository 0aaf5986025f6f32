#pragma once
// The engine's record steps as the area work uses them. A negative result is an error that the
// engine has reported (a failed read or write): it raises the table's Error, so that a
// half-done change is never taken for a finished one. Reaching the end of the table is no
// failure; going to a record that is not there is one (the callers go only to records they
// have seen).
#include "foundation/baseerror.h"
#include "host/rwkit/cstring.h"
#include "host/xbase/xbase.h"

namespace recordstep {

[[noreturn]] inline void fail(DATA4* data, const char* text) {
    const char* name = data ? d4fileName(data) : nullptr;
    throw Error((RWCString(name ? name : "") + text).data());
}

inline void top(DATA4* data) {
    if (d4top(data) < 0) fail(data, " cannot be read.");
}
inline void skip(DATA4* data, long n = 1) {
    if (d4skip(data, n) < 0) fail(data, " cannot be read.");
}
inline void go(DATA4* data, long record) {
    if (d4go(data, record) != r4success) fail(data, " cannot be read.");
}
inline void appendBlank(DATA4* data) {
    if (d4appendBlank(data) != r4success) fail(data, " cannot be written.");
}
inline void appendStart(DATA4* data) {
    if (d4appendStart(data, 0) != r4success) fail(data, " cannot be written.");
}
inline void pack(DATA4* data) {
    if (d4pack(data) != r4success) fail(data, " cannot be written.");
}

}  // namespace recordstep
