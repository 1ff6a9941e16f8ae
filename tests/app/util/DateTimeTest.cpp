/*
 * Checks a calendar date-time type counted in 100-nanosecond ticks from the start of year 1: field
 * and tick conversion, formatting, lenient and exact parsing, arithmetic and local/UTC conversion.
 * The tests share a fixture that sets the process time zone to a fixed UTC+8 before each test and
 * puts the old one back afterwards, so expected local times do not depend on the machine. Where a
 * table compares results through Fmt, a mismatch in a single tick shows up as readable text.
 */
#include "app/util/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Zone conversions are checked on a fixed UTC+8 zone without daylight saving; the POSIX form
// needs no zone database.
class DateTimeTest : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv, which may invalidate the pointer from
    // getenv. POSIX counts the offset west of Greenwich, so "CST-8" means eight hours ahead of
    // UTC. tzset makes the C library read the new value.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (hadTz_) oldTz_ = old;
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    // The environment belongs to the whole process, so tests that run later would otherwise
    // inherit UTC+8.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one, since the two are restored differently.
    bool hadTz_ = false;
    std::string oldTz_;
};

// Seven fraction digits reach down to one tick, so equal texts mean equal values for the dates
// used here.
std::string Fmt(const DateTime& d) {
    return d.ToString("yyyy-MM-dd HH:mm:ss.fffffff");
}

TEST_F(DateTimeTest, TicksMatchTheCalendar) {
    struct Case {
        DateTime dt;
        std::int64_t ticks;
    };
    // A millisecond is 10,000 ticks, so the last moment given as .999 s lies 9,999 ticks before
    // MaxTicks.
    const std::vector<Case> cases = {
        {DateTime(1, 1, 1), 0},
        {DateTime(1970, 1, 1), DateTime::UnixEpochTicks},
        {DateTime(2000, 2, 29, 12, 30, 15), 630'874'242'150'000'000LL},
        {DateTime(9999, 12, 31, 23, 59, 59, 999), DateTime::MaxTicks - 9'999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dt.Ticks(), c.ticks) << Fmt(c.dt);
        const DateTime back = DateTime::FromTicks(c.ticks);
        EXPECT_EQ(back.Year(), c.dt.Year());
        EXPECT_EQ(back.Month(), c.dt.Month());
        EXPECT_EQ(back.Day(), c.dt.Day());
    }
    // Monday counts as 1.
    EXPECT_EQ(DateTime(2023, 11, 6).DayOfWeek(), 1);  // a Monday
    EXPECT_EQ(DateTime(1, 1, 1).DayOfWeek(), 1);
    EXPECT_EQ(DateTime(2024, 12, 31).DayOfYear(), 366);
}

// The constructor throws on a bad field, unlike Parse, which falls back to the earliest date. Hour
// 24 is refused too, and February 29 passes only in a leap year.
TEST_F(DateTimeTest, RejectsFieldsOutsideTheCalendar) {
    EXPECT_THROW(DateTime(2023, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime(2023, 13, 1), std::out_of_range);
    EXPECT_THROW(DateTime(0, 1, 1), std::out_of_range);
    EXPECT_THROW(DateTime(2023, 1, 1, 24), std::out_of_range);
    EXPECT_NO_THROW(DateTime(2024, 2, 29));
}

TEST_F(DateTimeTest, GeneralTextIsTheAppCulture) {
    struct Case {
        DateTime dt;
        const char* text;
    };
    // The year is padded to four digits and minutes and seconds to two, while month, day and hour
    // are not padded.
    const std::vector<Case> cases = {
        {DateTime(2026, 12, 23, 9, 5, 7), "2026/12/23 9:05:07"},
        {DateTime(2026, 1, 2, 0, 0, 0), "2026/1/2 0:00:00"},
        {DateTime(2026, 10, 20, 23, 59, 59), "2026/10/20 23:59:59"},
        {DateTime(1, 1, 1), "0001/1/1 0:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.dt.ToString(), c.text);
}

TEST_F(DateTimeTest, CustomFormats) {
    const DateTime d = DateTime(2023, 11, 6, 16, 4, 9, 120);
    struct Case {
        const char* format;
        const char* text;
    };
    // Quoted text is copied as it stands, and a backslash does the same for one character, so the
    // format \yyyyy gives a literal y and then the four-digit year. The h form is the 12-hour
    // clock, 16 becoming 4. FFF drops trailing zeros where fff keeps them: 120 ms gives .12
    // against .120.
    const std::vector<Case> cases = {
        {"yyyy-MM-dd", "2023-11-06"},
        {"yy/M/d h:m:s tt", "23/11/6 4:4:9 PM"},
        {"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'", "Mon, 06 Nov 2023 16:04:09 GMT"},
        {"dddd MMMM", "Monday November"},
        {"HH:mm:ss.fff", "16:04:09.120"},
        {"ss.FFF", "09.12"},
        {"\\yyyyy", "y2023"},
        {"zzz", "+08:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(d.ToString(c.format), c.text) << c.format;
    // With no fraction left, FFF removes the point before it as well.
    EXPECT_EQ(DateTime(2023, 1, 1, 0, 0, 5).ToString("ss.FFF"), "05");
}

TEST_F(DateTimeTest, LenientParseReadsTheCommonForms) {
    struct Case {
        const char* text;
        DateTime expected;
    };
    // Text without a zone is taken as it stands. With a zone it is moved to UTC and then to local
    // time: 05:05:07-0400 is 09:05:07 UTC and so 17:05:07 here, and 20:00 UTC falls on the next
    // local day. Fractions are kept to the tick, .1234567 s being 1,234,567 ticks.
    const std::vector<Case> cases = {
        {"2026/12/23 9:05:07", DateTime(2026, 12, 23, 9, 5, 7)},
        {"2026/12/23", DateTime(2026, 12, 23)},
        {"2026/1/2 0:00", DateTime(2026, 1, 2)},
        {"2026-12-23 09:05:07", DateTime(2026, 12, 23, 9, 5, 7)},
        {"2026-12-23T09:05:07", DateTime(2026, 12, 23, 9, 5, 7)},
        {"2026-12-23T09:05:07.5", DateTime(2026, 12, 23, 9, 5, 7, 500)},
        {"  2026.12.23  ", DateTime(2026, 12, 23)},
        {"2026/12/23 9:05:07 PM", DateTime(2026, 12, 23, 21, 5, 7)},
        // Zoned forms become local (UTC+8 here).
        {"2026-12-23T01:05:07Z", DateTime(2026, 12, 23, 9, 5, 7)},
        {"2026-12-23T09:05:07+08:00", DateTime(2026, 12, 23, 9, 5, 7)},
        {"2026-12-23T05:05:07-0400", DateTime(2026, 12, 23, 17, 5, 7)},
        {"2026-12-23T20:00:00.1234567Z",
         DateTime::FromTicks(DateTime(2026, 12, 24, 4, 0, 0).Ticks() + 1'234'567)},
        {"Mon, 06 Nov 2023 08:00:00 GMT", DateTime(2023, 11, 6, 16, 0, 0)},
        {"06 Nov 2023 08:00:00 +0000", DateTime(2023, 11, 6, 16, 0, 0)},
        {"6 November 2023", DateTime(2023, 11, 6)},
    };
    for (const auto& c : cases) {
        DateTime out;
        EXPECT_TRUE(DateTime::TryParse(c.text, out)) << c.text;
        EXPECT_EQ(Fmt(out), Fmt(c.expected)) << c.text;
        EXPECT_EQ(Fmt(DateTime::Parse(c.text)), Fmt(c.expected)) << c.text;
    }
}

TEST_F(DateTimeTest, UnreadableTextGivesTheEarliestDateTime) {
    // Besides plain garbage, the list holds dates that do not exist, fields out of range, trailing
    // text after a good date, a month-first date, a date without separators and one without a day.
    const std::vector<const char*> bad = {
        "",
        "   ",
        "hello",
        "2023/02/29",
        "2023-13-01",
        "2023-01-01 25:00:00",
        "2023-01-01 10:61",
        "2023/1/1 garbage",
        "20231106",
        "Tue, 06 Nov 2023 08:00:00 GMT x",
        "12/23/2026",
        "2023-1",
    };
    for (const char* t : bad) {
        // The starting value differs from MinValue, so a TryParse that reset its result on failure
        // would be noticed.
        DateTime out = DateTime(2000, 1, 1);
        EXPECT_FALSE(DateTime::TryParse(t, out)) << t;
        EXPECT_EQ(out, DateTime(2000, 1, 1)) << "TryParse must leave the result alone: " << t;
        EXPECT_EQ(DateTime::Parse(t), DateTime::MinValue()) << t;
    }
}

TEST_F(DateTimeTest, GeneralTextRoundTripsToTheSecond) {
    const std::vector<DateTime> values = {
        DateTime(2026, 12, 23, 9, 5, 7),
        DateTime(1, 1, 1),
        DateTime(9999, 12, 31, 23, 59, 59),
        DateTime(2024, 2, 29, 0, 0, 1),
    };
    for (const DateTime& d : values) EXPECT_EQ(DateTime::Parse(d.ToString()), d) << d.ToString();
    const DateTime now = DateTime::Now();
    // The general text carries no fraction of a second, so the part of the tick count below one
    // second is cut off before comparing.
    EXPECT_EQ(DateTime::Parse(now.ToString()),
              DateTime::FromTicks(now.Ticks() - now.Ticks() % TimeSpan::TicksPerSecond));
}

TEST_F(DateTimeTest, ExactParseChecksTheWeekday) {
    const char* rfc = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
    DateTime out;
    EXPECT_TRUE(DateTime::TryParseExact("Mon, 06 Nov 2023 08:00:00 GMT", rfc, out));
    EXPECT_EQ(out, DateTime(2023, 11, 6, 8, 0, 0));
    // November 6, 2023 is a Monday, so a wrong weekday name fails the parse even though the date
    // itself is good. The next line fails because dd demands two digits.
    EXPECT_FALSE(DateTime::TryParseExact("Tue, 06 Nov 2023 08:00:00 GMT", rfc, out));
    EXPECT_FALSE(DateTime::TryParseExact("Mon, 6 Nov 2023 08:00:00 GMT", rfc, out));

    // The zone is reported in minutes, 8 * 60 = 480, and the time stays as written, 08:00. Unlike
    // the lenient Parse, nothing is converted to local time.
    std::optional<int> zone;
    EXPECT_TRUE(DateTime::TryParseExact("Mon, 06 Nov 2023 08:00:00 +08:00",
                                        "ddd, dd MMM yyyy HH':'mm':'ss zzz", out, &zone));
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(*zone, 480);
    EXPECT_EQ(out, DateTime(2023, 11, 6, 8, 0, 0));
}

TEST_F(DateTimeTest, CalendarArithmetic) {
    struct Case {
        DateTime got;
        DateTime expected;
    };
    const DateTime base(2024, 1, 31, 10, 0, 0);
    // When the target month is shorter, the day falls back to its last day: January 31 plus one
    // month is February 29, 2024, and plus 13 months is February 28, 2025. A day and a half is 36
    // hours, from January 31 10:00 to February 1 22:00.
    const std::vector<Case> cases = {
        {base.AddMonths(1), DateTime(2024, 2, 29, 10, 0, 0)},
        {base.AddMonths(13), DateTime(2025, 2, 28, 10, 0, 0)},
        {base.AddMonths(-2), DateTime(2023, 11, 30, 10, 0, 0)},
        {DateTime(2024, 2, 29).AddYears(100), DateTime(2124, 2, 29)},
        {DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28)},
        {base.AddDays(1.5), DateTime(2024, 2, 1, 22, 0, 0)},
        {base.AddSeconds(-36000), DateTime(2024, 1, 31)},
        // Saturates at the ends of the calendar instead of wrapping.
        {DateTime::MaxValue().AddSeconds(1), DateTime::MaxValue()},
        {DateTime::MinValue().AddDays(-1), DateTime::MinValue()},
        {DateTime(9000, 1, 1).AddYears(8000), DateTime::MaxValue()},
        {DateTime::MinValue().AddTicks(INT64_MIN), DateTime::MinValue()},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt(c.got), Fmt(c.expected));
    EXPECT_DOUBLE_EQ((DateTime(2024, 1, 2) - DateTime(2024, 1, 1, 23, 0, 0)).TotalSeconds(),
                     3600.0);
    EXPECT_DOUBLE_EQ((DateTime(2024, 1, 1) - DateTime(2024, 1, 2)).TotalDays(), -1.0);
    EXPECT_LT(DateTime(2024, 1, 1), DateTime(2024, 1, 1, 0, 0, 1));
}

TEST_F(DateTimeTest, LocalAndUtcDifferByTheZoneOffset) {
    const DateTime utc = DateTime::UtcNow();
    const DateTime local = DateTime::Now();
    // UTC+8 in this fixture; the two reads are a moment apart.
    EXPECT_NEAR((local - utc).TotalHours(), 8.0, 0.01);
    EXPECT_EQ(DateTime::LocalToUtc(DateTime(2023, 11, 6, 16, 0, 0)),
              DateTime(2023, 11, 6, 8, 0, 0));
    // 20:00 plus eight hours crosses midnight, so the date must move as well.
    EXPECT_EQ(DateTime::UtcToLocal(DateTime(2023, 11, 6, 20, 0, 0)),
              DateTime(2023, 11, 7, 4, 0, 0));
}

}  // namespace
