#pragma once
// RWDate: a calendar date (Gregorian), kept as its Julian day number. No time zone: a date
// built from a moment takes that moment's local date.
//
// Text forms use the strftime format letters in the default ("C") locale, whatever the
// process's global locale is: 'x' gives MM/DD/YY, 'm' the month, 'd' the day of the
// month and 'y' the year's last two digits, each as two digits.
#include <iosfwd>

#include "host/rwkit/cstring.h"

class RWTime;

class RWDate {
public:
    // Today in the local time zone (see RWTime::fixNow for tests).
    RWDate();
    // The given day of the month; an impossible date (31 April, month 0, ...) gives an
    // invalid date (isValid false, julian 0).
    RWDate(unsigned day, unsigned month, unsigned year);
    // Day of the year (1 = 1 January) of the given year.
    RWDate(unsigned dayOfYear, unsigned year);
    // The local date of the moment.
    explicit RWDate(const RWTime& moment);
    // From a Julian day number (2451545 = 1 January 2000).
    static RWDate fromJulian(unsigned long julianDay);

    bool isValid() const { return jday != 0; }
    unsigned long julian() const { return jday; }
    unsigned dayOfMonth() const;
    unsigned month() const;          // 1-12
    unsigned year() const;           // four digits
    unsigned day() const;            // day of the year, 1-366 (as in the kit: not the day of the month)
    unsigned weekDay() const;        // 1 = Monday ... 7 = Sunday
    static bool leap(unsigned year);
    static unsigned daysInMonthYear(unsigned month, unsigned year);
    static bool dayWithinMonth(unsigned month, unsigned day, unsigned year);

    // One strftime letter in the default locale ('x' = MM/DD/YY, 'm', 'd', 'y', 'Y', 'b', 'B',
    // 'a', 'A', 'j', 'w', ...). An invalid date gives the empty text.
    RWCString asString(char format = 'x') const;

    RWDate& operator+=(long days);
    RWDate& operator-=(long days);
    RWDate& operator++() { return *this += 1; }
    RWDate& operator--() { return *this -= 1; }

    friend bool operator==(const RWDate& a, const RWDate& b) { return a.jday == b.jday; }
    friend bool operator!=(const RWDate& a, const RWDate& b) { return a.jday != b.jday; }
    friend bool operator<(const RWDate& a, const RWDate& b) { return a.jday < b.jday; }
    friend bool operator<=(const RWDate& a, const RWDate& b) { return a.jday <= b.jday; }
    friend bool operator>(const RWDate& a, const RWDate& b) { return a.jday > b.jday; }
    friend bool operator>=(const RWDate& a, const RWDate& b) { return a.jday >= b.jday; }
    friend long operator-(const RWDate& a, const RWDate& b) { return long(a.jday) - long(b.jday); }

private:
    unsigned long jday = 0;
};

RWDate operator+(const RWDate& date, long days);
RWDate operator-(const RWDate& date, long days);

// The 'x' form, MM/DD/YY.
std::ostream& operator<<(std::ostream& out, const RWDate& date);
