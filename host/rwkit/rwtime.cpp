/*
 * Turns local calendar fields into epoch seconds, and seconds into local or GMT fields and text.
 * now() is the one place that reads the clock, and a moment pinned by fixNow takes its place
 * there, so the default constructor follows it too. The field accessors and the text check valid
 * first, then break the seconds down afresh on each call.
 */
#include "host/rwkit/rwtime.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>

#include "host/rwkit/internal/tmformat.h"

namespace {
std::optional<std::int64_t> fixedNow;

std::tm breakDown(std::int64_t secs, bool local) {
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    bool ok = local ? localtime_r(&t, &tm) != nullptr : gmtime_r(&t, &tm) != nullptr;
    // The conversion fails when the year does not fit tm_year, an int.
    if (!ok) throw RWInternalErr("RWTime: moment out of range");
    return tm;
}
}  // namespace

RWTime::RWTime() : secs(now().secs) {}

// Each time field is capped at 100000 so that it fits an int; a negative argument, wrapped to a
// huge unsigned, fails the same test.
RWTime::RWTime(const RWDate& date, unsigned hour, unsigned minute, unsigned second) {
    // Out-of-range fields (a damaged DOS time stamp holds up to 31 hours, 63 minutes and
    // 62 seconds) roll over into the following minute, hour or day, as the arithmetic gives.
    if (!date.isValid() || hour > 100000 || minute > 100000 || second > 100000) {
        valid = false;
        return;
    }
    std::tm tm{};
    tm.tm_mday = int(date.dayOfMonth());
    tm.tm_mon = int(date.month()) - 1;
    tm.tm_year = int(date.year()) - 1900;
    tm.tm_hour = int(hour);
    tm.tm_min = int(minute);
    tm.tm_sec = int(second);
    // Lets mktime work out whether daylight saving time applies at that moment.
    tm.tm_isdst = -1;
    // A marker that mktime overwrites on success. Its return value cannot serve, as -1 is also the
    // valid moment one second before 1970.
    tm.tm_wday = -1;
    std::time_t t = std::mktime(&tm);
    if (tm.tm_wday == -1) {  // mktime could not represent it
        valid = false;
        return;
    }
    secs = static_cast<std::int64_t>(t);
}

RWTime RWTime::fromEpoch(std::int64_t seconds) {
    return RWTime(FromEpoch{}, seconds);
}

RWTime RWTime::now() {
    if (fixedNow) return fromEpoch(*fixedNow);
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromEpoch(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void RWTime::fixNow(std::int64_t epochSeconds) { fixedNow = epochSeconds; }
void RWTime::unfixNow() { fixedNow.reset(); }

std::tm RWTime::local() const { return breakDown(secs, true); }

unsigned RWTime::hour() const { return valid ? unsigned(local().tm_hour) : 0; }
unsigned RWTime::minute() const { return valid ? unsigned(local().tm_min) : 0; }
unsigned RWTime::second() const { return valid ? unsigned(local().tm_sec) : 0; }
unsigned RWTime::hourGMT() const { return valid ? unsigned(breakDown(secs, false).tm_hour) : 0; }
unsigned RWTime::minuteGMT() const { return valid ? unsigned(breakDown(secs, false).tm_min) : 0; }

RWDate RWTime::date() const {
    if (!valid) return RWDate(0u, 0u, 0u);
    std::tm tm = local();
    return RWDate(unsigned(tm.tm_mday), unsigned(tm.tm_mon + 1), unsigned(tm.tm_year + 1900));
}

RWCString RWTime::asString(char format) const {
    if (!valid) return RWCString();
    std::tm tm = local();
    if (format != '\0') return RWCString(rwkit::formatLetter(tm, format));
    int year = tm.tm_year + 1900;
    bool shortYear = year >= 1901 && year <= 1999;
    char text[64];
    // The * takes the width from shortYear: 1905 prints 5 in width 2 as 05, while 2001 prints in
    // width 4.
    std::snprintf(text, sizeof text, "%02d/%02d/%0*d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  shortYear ? 2 : 4, shortYear ? year % 100 : year, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return RWCString(text);
}

// Works on a copy, which keeps the valid flag, so an invalid time stays invalid.
RWTime operator+(const RWTime& t, long seconds) { return RWTime(t) += seconds; }
RWTime operator-(const RWTime& t, long seconds) { return RWTime(t) -= seconds; }

std::ostream& operator<<(std::ostream& out, const RWTime& t) { return out << t.asString(); }
