#include "host/rwkit/date.h"

#include <locale.h>
#include <time.h>

#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "host/rwkit/internal/tmformat.h"
#include "host/rwkit/rwtime.h"

namespace rwkit {

std::string formatLetter(const std::tm& tm, char letter) {
    if (letter == '\0') return std::string();
    const char format[3] = {'%', letter, '\0'};
    // The C library's formatting in the "C" locale, which the classic locale of a stream
    // formats by as well: the stream is set up only for what that leaves open (an empty
    // result, a locale that cannot be had). A directory's listing formats a few letters per
    // file.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char text[64];
    if (cLocale != static_cast<locale_t>(nullptr)) {
        const std::size_t length = ::strftime_l(text, sizeof text, format, &tm, cLocale);
        if (length > 0) return std::string(text, length);
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&tm, format);
    return out.str();
}

}  // namespace rwkit

namespace {

// Gregorian calendar to and from Julian day numbers (Fliegel and Van Flandern).
unsigned long toJulian(unsigned day, unsigned month, unsigned year) {
    // Counts years from March, so that a leap day falls at the year's end: a is 1 for January and
    // February, which become months 10 and 11 of the year before. (153 * m + 2) / 5 is the number
    // of days before month m, for example 31 for April (m = 1). 1 January 2000 gives y = 6799, m =
    // 10 and the result 2451545.
    long a = (14 - long(month)) / 12;
    long y = long(year) + 4800 - a;
    long m = long(month) + 12 * a - 3;
    return static_cast<unsigned long>(long(day) + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

void fromJulian(unsigned long jd, unsigned& day, unsigned& month, unsigned& year) {
    // Undoes toJulian by taking off centuries (b), then years (d), then March-based months (m).
    // For 2451545, b = 67, d = 99, e = 306 and m = 10, which gives day 1, month 1, year 2000.
    long a = long(jd) + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461;
    long e = c - 1461 * d / 4;
    long m = (5 * e + 2) / 153;
    day = unsigned(e - (153 * m + 2) / 5 + 1);
    month = unsigned(m + 3 - 12 * (m / 10));
    year = unsigned(100 * b + d - 4800 + m / 10);
}

// Day, month and year of a Julian day number; zeros for 0, the invalid date.
struct CivilDate {
    unsigned day = 0, month = 0, year = 0;
};
CivilDate civil(unsigned long jd) {
    CivilDate c;
    if (jd) fromJulian(jd, c.day, c.month, c.year);
    return c;
}

constexpr unsigned firstYear = 1;
constexpr unsigned lastYear = 9999;

}  // namespace

bool RWDate::leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned RWDate::daysInMonthYear(unsigned month, unsigned year) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

bool RWDate::dayWithinMonth(unsigned month, unsigned day, unsigned year) {
    // An impossible month has 0 days, so no day passes and the month needs no test here.
    return day >= 1 && day <= daysInMonthYear(month, year);
}

RWDate::RWDate() : RWDate(RWTime::now()) {}

RWDate::RWDate(unsigned day, unsigned month, unsigned year) {
    // Fields that fail the check leave jday at its initial value.
    if (year >= firstYear && year <= lastYear && dayWithinMonth(month, day, year))
        jday = toJulian(day, month, year);
}

RWDate::RWDate(unsigned dayOfYear, unsigned year) {
    // Day 60 is 29 February in 2000 but 1 March in 2001.
    if (year >= firstYear && year <= lastYear && dayOfYear >= 1 && dayOfYear <= (leap(year) ? 366u : 365u))
        jday = toJulian(1, 1, year) + dayOfYear - 1;
}

RWDate::RWDate(const RWTime& moment) { *this = moment.date(); }

RWDate RWDate::fromJulian(unsigned long julianDay) {
    RWDate d(0u, 0u, 0u);  // invalid; not the default, which reads the clock
    d.jday = julianDay;
    return d;
}

unsigned RWDate::dayOfMonth() const { return civil(jday).day; }
unsigned RWDate::month() const { return civil(jday).month; }
unsigned RWDate::year() const { return civil(jday).year; }
unsigned RWDate::day() const {
    if (!jday) return 0;
    return unsigned(jday - toJulian(1, 1, year()) + 1);
}
unsigned RWDate::weekDay() const {
    if (!jday) return 0;
    // Monday is 1 and Sunday 7: 2451545 % 7 is 5, so 1 January 2000 gives 6, a Saturday.
    return unsigned(jday % 7) + 1;  // JD 0 (mod 7) is a Monday
}

RWCString RWDate::asString(char format) const {
    if (!jday) return RWCString();
    const CivilDate c = civil(jday);
    std::tm tm{};
    tm.tm_mday = int(c.day);
    tm.tm_mon = int(c.month) - 1;
    tm.tm_year = int(c.year) - 1900;
    tm.tm_wday = int(weekDay() % 7);  // Sunday = 0
    tm.tm_yday = int(day()) - 1;
    tm.tm_isdst = -1;
    return RWCString(rwkit::formatLetter(tm, format));
}

RWDate& RWDate::operator+=(long days) {
    // An invalid date stays invalid whatever is added. The signed cast lets days be negative,
    // which operator-= relies on.
    if (jday) jday = static_cast<unsigned long>(long(jday) + days);
    return *this;
}
RWDate& RWDate::operator-=(long days) { return *this += -days; }

RWDate operator+(const RWDate& date, long days) { return RWDate(date) += days; }
RWDate operator-(const RWDate& date, long days) { return RWDate(date) -= days; }

// In the classic locale 'x' is month/day/two-digit year, so 1 January 2000 prints as 01/01/00; an
// invalid date prints nothing.
std::ostream& operator<<(std::ostream& out, const RWDate& date) { return out << date.asString('x'); }
