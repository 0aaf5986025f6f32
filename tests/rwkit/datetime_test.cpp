/*
 * Checks dates and times by their text, their fields and their seconds since the epoch. The time
 * zone and the fixed "now" are shared by the whole process, so both test suites use one fixture
 * that starts in UTC and puts everything back afterwards. A time is kept as a moment and turned
 * into local fields when asked, so changing the zone changes what an existing object shows. The
 * last test takes the C library's mktime as the measure for local times around changes of offset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "host/rwkit/date.h"
#include "host/rwkit/rwtime.h"

namespace {

// Runs a test under a fixed time zone and restores the previous one.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadZone = tz != nullptr;
        // Copied, because the text behind getenv's pointer may be overwritten by the setenv that
        // follows.
        if (tz) oldZone = tz;
        useZone("UTC0");
    }
    void TearDown() override {
        // Done here and not only in the test that fixes the time, so that a test stopped by a
        // fatal assertion leaves no fixed clock to the next one.
        RWTime::unfixNow();
        if (hadZone) setenv("TZ", oldZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    static void useZone(const char* zone) {
        setenv("TZ", zone, 1);
        // The C library takes over a changed TZ for certain only after tzset; localtime_r, for
        // one, need not look at it again.
        tzset();
    }
    // Tells an unset TZ from a set one, which oldZone alone could not, so that TearDown knows
    // whether to remove the variable.
    bool hadZone = false;
    std::string oldZone;
};

using RWDateTest = ZoneTest;
using RWTimeTest = ZoneTest;

}  // namespace

TEST_F(RWDateTest, FormatLettersOfTheDefaultLocale) {
    // The order of the arguments is day, month, year, while the default text puts the month first.
    RWDate d(15, 3, 2001);
    EXPECT_EQ(d.asString('m'), "03");
    EXPECT_EQ(d.asString('d'), "15");
    EXPECT_EQ(d.asString('y'), "01");
    EXPECT_EQ(d.asString('x'), "03/15/01");
    EXPECT_EQ(d.asString(), "03/15/01");
    EXPECT_EQ(d.asString('Y'), "2001");
    EXPECT_EQ(d.asString('B'), "March");
    EXPECT_EQ(d.asString('A'), "Thursday");
    EXPECT_EQ(RWDate(5, 1, 1999).asString('x'), "01/05/99");
    std::ostringstream out;
    out << RWDate(1, 12, 1980);
    EXPECT_EQ(out.str(), "12/01/80");
}

TEST_F(RWDateTest, CalendarArithmetic) {
    RWDate d(1, 1, 2000);
    EXPECT_EQ(d.julian(), 2451545u);
    EXPECT_EQ(d.weekDay(), 6u);  // Saturday
    EXPECT_EQ(RWDate(29, 2, 2000).dayOfMonth(), 29u);
    EXPECT_EQ(RWDate(31, 12, 2000).day(), 366u);  // day of the year
    // 2000 is a leap year: January's 31 days and February's 29 make 60, so 60 days after 1 January
    // is 1 March.
    RWDate later = d + 60;
    EXPECT_EQ(later.dayOfMonth(), 1u);
    EXPECT_EQ(later.month(), 3u);
    EXPECT_EQ(later.year(), 2000u);
    EXPECT_EQ(later - d, 60);
    EXPECT_TRUE(d < later && later > d && d != later && d == RWDate(1, 1, 2000));
    // With two arguments the first is the day of the year, counted from 1: day 60 is 29 February
    // and day 61 is 1 March.
    EXPECT_EQ(RWDate(61, 2000), later);
    EXPECT_EQ(RWDate(60, 2000), RWDate(29, 2, 2000));
}

TEST_F(RWDateTest, ImpossibleDatesAreInvalid) {
    // 1900 is no leap year, being divisible by 100 but not by 400, whereas 29 February 2000 is
    // accepted below.
    for (auto [day, month, year] : {std::tuple{31u, 4u, 2001u}, {29u, 2u, 1900u}, {0u, 1u, 1980u},
                                    {1u, 0u, 1980u}, {1u, 13u, 1980u}, {32u, 1u, 1980u}}) {
        RWDate d(day, month, year);
        EXPECT_FALSE(d.isValid()) << day << "." << month << "." << year;
        EXPECT_EQ(d.asString('x'), "");
    }
    EXPECT_TRUE(RWDate(29, 2, 2000).isValid());
}

TEST_F(RWTimeTest, DefaultTextHasFourDigitYearsOutside1901To1999) {
    // The cases stand on both sides of each limit: 1901 and 1999 get two digits, 1900 and 2000 get
    // four.
    struct Case {
        unsigned d, m, y, hh, mm, ss;
        const char* text;
    } cases[] = {
        {15, 3, 1995, 13, 26, 58, "03/15/95 13:26:58"},
        {15, 3, 2001, 13, 26, 58, "03/15/2001 13:26:58"},
        {1, 1, 1901, 0, 0, 0, "01/01/01 00:00:00"},
        {31, 12, 1999, 23, 59, 59, "12/31/99 23:59:59"},
        {1, 1, 2000, 0, 0, 1, "01/01/2000 00:00:01"},
        {31, 12, 1900, 9, 5, 7, "12/31/1900 09:05:07"},
    };
    for (const Case& c : cases) {
        RWTime t(RWDate(c.d, c.m, c.y), c.hh, c.mm, c.ss);
        EXPECT_EQ(t.asString(), c.text);
        std::ostringstream out;
        out << t;
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST_F(RWTimeTest, LettersAndFields) {
    RWTime t(RWDate(15, 3, 2001), 13, 26, 58);
    EXPECT_EQ(t.asString('X'), "13:26:58");
    EXPECT_EQ(RWCString(t.asString('X')(0, 5)), "13:26");
    EXPECT_EQ(t.asString('x'), "03/15/01");
    EXPECT_EQ(t.hour(), 13u);
    EXPECT_EQ(t.minute(), 26u);
    EXPECT_EQ(t.second(), 58u);
    EXPECT_EQ(t.date(), RWDate(15, 3, 2001));
    EXPECT_EQ(RWTime(RWDate(15, 3, 2001), 8, 1, 2).asString('X'), "08:01:02");
}

TEST_F(RWTimeTest, LocalZoneIsUsedBothWays) {
    // In a POSIX zone text the sign is what must be added to local time to reach UTC, so -2 means
    // two hours ahead. 01:30 on 1 January is thus 23:30 UTC on 31 December.
    useZone("XYZ-2");  // two hours east of UTC
    RWTime t(RWDate(1, 1, 2001), 1, 30, 0);
    EXPECT_EQ(t.hour(), 1u);
    EXPECT_EQ(t.hourGMT(), 23u);
    EXPECT_EQ(t.asString(), "01/01/2001 01:30:00");
    EXPECT_EQ(RWDate(t), RWDate(1, 1, 2001));
    useZone("UTC0");
    EXPECT_EQ(t.asString(), "12/31/2000 23:30:00");
    EXPECT_EQ(RWDate(t), RWDate(31, 12, 2000));
}

TEST_F(RWTimeTest, FixedNowDrivesTodayAndNow) {
    RWTime moment(RWDate(15, 3, 2001), 13, 26, 58);
    // Takes seconds since the epoch; from here on a default-made RWTime or RWDate gives this
    // moment until unfixNow.
    RWTime::fixNow(moment.epochSeconds());
    EXPECT_EQ(RWTime(), moment);
    EXPECT_EQ(RWDate(), RWDate(15, 3, 2001));
    RWTime::unfixNow();
    EXPECT_GT(RWDate().year(), 2000u);
}

TEST_F(RWTimeTest, DamagedFieldsRollOverAndInvalidDatesGiveNoText) {
    // The largest fields a DOS time word can hold: 31 hours, 63 minutes, 62 seconds.
    RWTime t(RWDate(1, 4, 2001), 31, 63, 62);
    EXPECT_TRUE(t.isValid());
    // The excess is carried upward: 62 seconds are 1 minute and 2 seconds, 63 + 1 minutes are 1
    // hour and 4 minutes, and 31 + 1 hours are a day and 8 hours.
    EXPECT_EQ(t.asString(), "04/02/2001 08:04:02");
    RWTime bad(RWDate(0, 0, 1980), 12, 0, 0);
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.asString(), "");
    EXPECT_EQ(bad.asString('X'), "");
    // An invalid time still answers a field with 0, so a caller has to ask isValid() to tell it
    // from midnight.
    EXPECT_EQ(bad.hour(), 0u);
    EXPECT_FALSE(bad.date().isValid());
}

TEST_F(RWTimeTest, LocalTimesAreMktimesAroundEveryChangeOfOffset) {
    // Hour by hour, with odd minutes and seconds, through years with changes to and from summer
    // time (and Samoa's skipped day), the skipped and repeated local times among them.
    struct Case {
        const char* zone;
        int year;
    } cases[] = {{"CET-1CEST,M3.5.0,M10.5.0/3", 2001}, {"EST5EDT,M3.2.0,M11.1.0", 2026},
                 {"Europe/Berlin", 1980},               {"Australia/Lord_Howe", 2020},
                 {"Pacific/Apia", 2011},                {"UTC0", 2107}};
    for (const Case& c : cases) {
        useZone(c.zone);
        // 366 days cover a leap year; in a common year the last round falls on 1 January of the
        // next.
        for (int day = 0; day < 366; ++day) {
            RWDate date = RWDate(1, 1, unsigned(c.year)) + long(day);
            for (unsigned hour = 0; hour < 24; ++hour) {
                for (unsigned minute : {0u, 30u, 45u}) {
                    // Built anew in each round, because mktime rewrites the fields it is given.
                    std::tm tm{};
                    tm.tm_year = int(date.year()) - 1900;
                    tm.tm_mon = int(date.month()) - 1;
                    tm.tm_mday = int(date.dayOfMonth());
                    tm.tm_hour = int(hour);
                    tm.tm_min = int(minute);
                    tm.tm_sec = 7;
                    // -1 leaves it to mktime whether summer time holds. For a local time that
                    // occurs twice or not at all, RWTime must make the same choice as mktime.
                    tm.tm_isdst = -1;
                    std::time_t expected = std::mktime(&tm);
                    ASSERT_EQ(RWTime(date, hour, minute, 7).epochSeconds(), std::int64_t(expected))
                        << c.zone << " " << date.year() << "-" << date.month() << "-" << date.dayOfMonth() << " "
                        << hour << ":" << minute;
                }
            }
        }
    }
}
