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
    if (!ok) throw RWInternalErr("RWTime: moment out of range");
    return tm;
}

// Days from 1 January 1970 to a date of the Gregorian calendar (month 1-12, day 1-31).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The local time zone's offset from UTC at a moment, in seconds east; false when the moment
// cannot be broken down.
bool offsetAt(std::time_t t, long& offset) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return false;
    offset = tm.tm_gmtoff;
    return true;
}

// What mktime gives for a local date and time of day (tm_isdst -1), with tm filled in as
// mktime fills it. glibc's mktime reads the time zone again at every call (a stat of its file
// for each time converted); localtime_r reads it once. Away from a change of the zone's
// offset, a local time names exactly one moment: the one whose offset turns it into that local
// time, taken here. Another moment of the same local time would lie as far from it as the two
// offsets differ (a day at the most: Samoa, 2011), with a change of offset in between; no zone
// changes its offset twice within a day, so offsets equal a day (and two days) before and after
// leave no change that near. Where they differ (a local time skipped or repeated by the change
// to or from summer time, or near one), and for years outside 1900-9999, mktime itself answers,
// so that every answer is mktime's.
std::time_t localToEpoch(std::tm& tm) {
    const int year = tm.tm_year + 1900;
    if (year >= 1900 && year <= 9999) {
        const std::int64_t asUtc = daysFromCivil(year, tm.tm_mon + 1, tm.tm_mday) * 86400 +
                                   std::int64_t(tm.tm_hour) * 3600 + std::int64_t(tm.tm_min) * 60 + tm.tm_sec;
        constexpr std::int64_t day = 86400;
        long offset = 0;
        if (offsetAt(static_cast<std::time_t>(asUtc), offset)) {
            const std::time_t t = static_cast<std::time_t>(asUtc - offset);
            bool steady = true;
            for (std::int64_t away : {std::int64_t(0), -day, day, -2 * day, 2 * day}) {
                long there = 0;
                steady = steady && offsetAt(static_cast<std::time_t>(t + away), there) && there == offset;
            }
            std::tm broken{};
            if (steady && localtime_r(&t, &broken) != nullptr) {
                tm = broken;
                return t;
            }
        }
    }
    return std::mktime(&tm);
}
}  // namespace

RWTime::RWTime() : secs(now().secs) {}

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
    tm.tm_isdst = -1;
    tm.tm_wday = -1;
    std::time_t t = localToEpoch(tm);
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
