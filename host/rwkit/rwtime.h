#pragma once
// RWTime: a moment, kept as seconds since 1 January 1970 UTC. Broken down in the local
// time zone (TZ) unless a function says otherwise.
//
// Default text (asString() and operator<<): the local date as MM/DD/YY, with the year in
// four digits when it lies outside 1901-1999 (03/15/1995 never occurs: 1995 gives 95,
// 2001 gives 2001), a blank, and the local time of day as HH:MM:SS on the 24-hour clock:
// "03/15/95 13:26:58", "03/15/2001 13:26:58".
#include <cstdint>
#include <ctime>
#include <iosfwd>

#include "host/rwkit/cstring.h"
#include "host/rwkit/date.h"

class RWTime {
public:
    // Now (or the fixed moment set with fixNow).
    RWTime();
    // That local date and time of day. Fields beyond their range roll over (second 62 is
    // 2 seconds into the next minute). An invalid date gives an invalid time.
    explicit RWTime(const RWDate& date, unsigned hour = 0, unsigned minute = 0, unsigned second = 0);
    // Seconds since 1 January 1970 UTC.
    static RWTime fromEpoch(std::int64_t seconds);
    static RWTime now();

    // Tests pin "now" (and so RWDate's today) to a moment; unfixNow returns to the clock.
    static void fixNow(std::int64_t epochSeconds);
    static void unfixNow();

    // An invalid time has the fields 0, an invalid date() and the empty text.
    bool isValid() const { return valid; }
    std::int64_t epochSeconds() const { return secs; }
    unsigned hour() const;       // local, 0-23
    unsigned minute() const;
    unsigned second() const;
    unsigned hourGMT() const;
    unsigned minuteGMT() const;
    RWDate date() const;         // local date

    // '\0' gives the default text above; any other letter is one strftime letter in the
    // default locale ('X' = HH:MM:SS, 'H', 'M', 'S', 'p', 'x', 'c', ...).
    RWCString asString(char format = '\0') const;

    RWTime& operator+=(long seconds) { secs += seconds; return *this; }
    RWTime& operator-=(long seconds) { secs -= seconds; return *this; }

    friend bool operator==(const RWTime& a, const RWTime& b) { return a.secs == b.secs; }
    friend bool operator!=(const RWTime& a, const RWTime& b) { return a.secs != b.secs; }
    friend bool operator<(const RWTime& a, const RWTime& b) { return a.secs < b.secs; }
    friend bool operator<=(const RWTime& a, const RWTime& b) { return a.secs <= b.secs; }
    friend bool operator>(const RWTime& a, const RWTime& b) { return a.secs > b.secs; }
    friend bool operator>=(const RWTime& a, const RWTime& b) { return a.secs >= b.secs; }

private:
    struct FromEpoch {};
    RWTime(FromEpoch, std::int64_t seconds) : secs(seconds) {}
    std::tm local() const;
    std::int64_t secs = 0;
    bool valid = true;
};

RWTime operator+(const RWTime& t, long seconds);
RWTime operator-(const RWTime& t, long seconds);

// The default text.
std::ostream& operator<<(std::ostream& out, const RWTime& t);
