// DateTime: a wall-clock date-time without time zone, counted in 100 ns ticks since
// 0001-01-01 00:00:00 (the tick count the save file and the clock share), and TimeSpan, a
// signed tick difference. Every date the app stores, sends or compares goes through here.
//
// Text forms: ToString() writes the app culture's general form "yyyy/M/d H:mm:ss"; Parse()
// is the lenient reader of that form, ISO 8601 ("2026-12-23T09:05:07", fractions, "Z" or an
// offset, converted to local time), "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd", date-only forms and
// RFC 1123 ("Mon, 06 Nov 2023 08:00:00 GMT", converted to local time). Text it cannot read
// gives MinValue(). Arithmetic saturates at MinValue()/MaxValue() instead of wrapping.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TimeSpan {
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

    std::int64_t ticks = 0;

    static constexpr TimeSpan FromTicks(std::int64_t t) { return TimeSpan{t}; }
    static TimeSpan FromSeconds(double seconds);
    static TimeSpan FromDays(double days);

    constexpr std::int64_t Ticks() const { return ticks; }
    constexpr double TotalMilliseconds() const { return double(ticks) / TicksPerMillisecond; }
    constexpr double TotalSeconds() const { return double(ticks) / TicksPerSecond; }
    constexpr double TotalMinutes() const { return double(ticks) / TicksPerMinute; }
    constexpr double TotalHours() const { return double(ticks) / TicksPerHour; }
    constexpr double TotalDays() const { return double(ticks) / TicksPerDay; }
    // Components, truncated towards zero like the tick count.
    constexpr int Days() const { return int(ticks / TicksPerDay); }
    constexpr int Hours() const { return int(ticks / TicksPerHour % 24); }
    constexpr int Minutes() const { return int(ticks / TicksPerMinute % 60); }
    constexpr int Seconds() const { return int(ticks / TicksPerSecond % 60); }

    constexpr TimeSpan operator-() const { return TimeSpan{-ticks}; }
    constexpr auto operator<=>(const TimeSpan&) const = default;
};

class DateTime {
public:
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999LL;  // 9999-12-31 end
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000LL;

    constexpr DateTime() = default;  // MinValue
    // Throws std::out_of_range for a field outside the calendar (a programming error).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             int millisecond = 0);

    static DateTime Now();  // device local time
    static DateTime UtcNow();
    static constexpr DateTime MinValue() { return DateTime{}; }
    static constexpr DateTime MaxValue() { return FromTicks(MaxTicks); }
    static constexpr DateTime FromTicks(std::int64_t ticks) {
        DateTime d;
        d.ticks_ = ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks);
        return d;
    }
    // Between a UTC wall clock and the device's local wall clock (TZ rules of that moment).
    static DateTime UtcToLocal(DateTime utc);
    static DateTime LocalToUtc(DateTime local);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

    constexpr std::int64_t Ticks() const { return ticks_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return int(ticks_ / TimeSpan::TicksPerHour % 24); }
    int Minute() const { return int(ticks_ / TimeSpan::TicksPerMinute % 60); }
    int Second() const { return int(ticks_ / TimeSpan::TicksPerSecond % 60); }
    int Millisecond() const { return int(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
    int DayOfWeek() const { return int((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }  // 0 = Sunday
    int DayOfYear() const;
    DateTime Date() const { return FromTicks(ticks_ - ticks_ % TimeSpan::TicksPerDay); }
    TimeSpan TimeOfDay() const { return TimeSpan{ticks_ % TimeSpan::TicksPerDay}; }

    DateTime AddTicks(std::int64_t ticks) const;
    DateTime AddMilliseconds(double ms) const;
    DateTime AddSeconds(double seconds) const;
    DateTime AddMinutes(double minutes) const;
    DateTime AddHours(double hours) const;
    DateTime AddDays(double days) const;
    // Calendar steps; the day is clamped to the target month's length (Jan 31 + 1 = Feb 28/29).
    DateTime AddMonths(int months) const;
    DateTime AddYears(int years) const;

    DateTime operator+(TimeSpan s) const { return AddTicks(s.ticks); }
    DateTime operator-(TimeSpan s) const { return AddTicks(-s.ticks); }
    TimeSpan operator-(DateTime o) const { return TimeSpan{ticks_ - o.ticks_}; }
    constexpr auto operator<=>(const DateTime&) const = default;

    // "yyyy/M/d H:mm:ss", e.g. 2026/12/23 9:05:07.
    std::string ToString() const;
    // Custom format with the usual specifiers: yyyy yy MM M MMM MMMM dd d ddd dddd HH H hh h
    // mm m ss s f..fffffff F..FFFFFFF tt zzz, 'quoted' text, \x escapes; English names.
    std::string ToString(std::string_view format) const;

    static DateTime Parse(std::string_view text);
    static bool TryParse(std::string_view text, DateTime& result);
    // Strict parse by a custom format (same specifiers; names matched without regard to
    // case). A parsed zone offset (zzz, z) is reported in minutes east of UTC and the result
    // is left as written.
    static bool TryParseExact(std::string_view text, std::string_view format, DateTime& result,
                              std::optional<int>* zoneMinutes = nullptr);

private:
    std::int64_t ticks_ = 0;
};
