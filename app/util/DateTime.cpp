/*
 * Turns calendar fields, clock readings and text into 100 ns tick counts and back. Day arithmetic
 * rests on a pair of inverse functions between a civil date and a day number, while ticks, offsets
 * and fractions are added on top as integers. Results pass through FromTicks, which clamps them to
 * the supported range. Lenient parsing moves a Reader cursor through one of two grammars and ends
 * in Finish, which validates the fields and converts zoned text to local time. Custom formats are
 * split by WalkFormat, which drives both ToString and TryParseExact, so a specifier added there
 * needs a case in both.
 */
#include "app/util/DateTime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace {

// Must agree with DateTime::UnixEpochTicks: 719162 days times 864,000,000,000 ticks per day is
// 621,355,968,000,000,000.
constexpr std::int64_t kDaysTo1970 = 719'162;  // 0001-01-01 .. 1970-01-01
constexpr std::array<const char*, 7> kDayAbbr{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kDayFull{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonAbbr{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonFull{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};

// Proleptic Gregorian day counts (H. Hinnant's civil algorithms), relative to 1970-01-01.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last, so
    // month lengths before it never depend on the year.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years, keeping
    // yoe within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year: March 1 gives 0 and January 1 gives (153 * 10 + 2) / 5 = 306.
    // The -3 wraps in unsigned arithmetic and still lands on 0..9.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

// Inverse of DaysFromCivil, going from day number to era, year of era, March-based day and finally
// month. The two share their constants and must change together.
Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Removes the leap days before dividing by 365. On the last day of an era, doe 146096, this
    // gives 145999 / 365 = 399; a plain division would give 400 and spill into the next era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    // Undoes the March-based year: January and February belong to the following calendar year.
    return {int(y + (m <= 2)), int(m), int(d)};
}

// Expects ticks of zero or more, as DateTime holds them; the truncating division is then a floor,
// and the time of day drops out.
Civil CivilOf(std::int64_t ticks) {
    return CivilFromDays(ticks / TimeSpan::TicksPerDay - kDaysTo1970);
}

// The month test must come before DaysInMonth, which returns 0 for a month out of range. A seconds
// value of 60 is refused, so leap seconds do not parse.
bool ValidFields(int y, int mo, int d, int h, int mi, int s) {
    return y >= 1 && y <= 9999 && mo >= 1 && mo <= 12 && d >= 1 &&
           d <= DateTime::DaysInMonth(y, mo) && h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 &&
           s < 60;
}

// Does no checking of its own; its callers validate the fields first or, in AddMonths, build them
// in range. The tick constants are 64-bit, which keeps the products from overflowing int.
std::int64_t TicksOf(int y, int mo, int d, int h, int mi, int s) {
    const std::int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d)) + kDaysTo1970;
    return days * TimeSpan::TicksPerDay + h * TimeSpan::TicksPerHour +
           mi * TimeSpan::TicksPerMinute + s * TimeSpan::TicksPerSecond;
}

// An overflow needs both operands to have the same sign, so the sign of b tells the direction. The
// limits returned are clamped again by FromTicks, which turns the upper one into MaxTicks.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return r;
}

// Scales before rounding, so fractions of a unit survive: 1.5 seconds becomes 15,000,000 ticks.
// NaN becomes 0. The limits are tested before the cast because converting an out-of-range double
// to an integer is undefined; a span of MaxTicks already crosses the whole calendar.
std::int64_t TicksFromDouble(double units, std::int64_t ticksPerUnit) {
    const double t = std::round(units * double(ticksPerUnit));
    if (std::isnan(t)) return 0;
    if (t >= double(DateTime::MaxTicks)) return DateTime::MaxTicks;
    if (t <= -double(DateTime::MaxTicks)) return -DateTime::MaxTicks;
    return std::int64_t(t);
}

// Offset of the device's zone from UTC, in seconds, at a given UTC instant.
long LocalOffsetAt(std::time_t utcSeconds) {
    std::tm tm{};
    // An instant the platform cannot break down is treated as having offset 0.
    if (!localtime_r(&utcSeconds, &tm)) return 0;
    return tm.tm_gmtoff;
}

// Floor division, needed for instants before 1970: one tick before the epoch is second -1, where
// plain truncation would give 0.
std::int64_t UnixSecondsOf(std::int64_t ticks) {
    return (ticks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond -
           ((ticks - DateTime::UnixEpochTicks) % TimeSpan::TicksPerSecond < 0 ? 1 : 0);
}

// minDigits is a minimum width: 7 with 2 gives "07", while 2026 with 3 still gives "2026".
void Append(std::string& out, long v, int minDigits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", minDigits, v);
    out += buf;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for negative values, so bytes of non-ASCII text are cast to
    // unsigned char first.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A cursor over the text being parsed.
struct Reader {
    std::string_view s;
    std::size_t i = 0;

    bool End() const { return i >= s.size(); }
    // Yields '\0' at the end, so callers can test for a digit, letter or sign without checking End
    // first.
    char Peek() const { return End() ? '\0' : s[i]; }
    void SkipSpaces() {
        while (!End() && IsSpace(s[i])) ++i;
    }
    // Between minDigits and maxDigits decimal digits.
    bool Number(int minDigits, int maxDigits, int& value) {
        int n = 0;
        long v = 0;
        while (n < maxDigits && !End() && IsDigit(s[i])) {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        if (n < minDigits) return false;
        value = int(v);
        return true;
    }
    // May return an empty view, which matches no month, day or designator name.
    std::string_view Word() {
        const std::size_t b = i;
        while (!End() && IsAlpha(s[i])) ++i;
        return s.substr(b, i - b);
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++i;
        return true;
    }
};

// Returns 1..12, with 0 for no match; DayFromName below uses -1 instead because 0 is Sunday there.
int MonthFromName(std::string_view w) {
    for (int m = 0; m < 12; ++m)
        if (IEquals(w, kMonAbbr[std::size_t(m)]) || IEquals(w, kMonFull[std::size_t(m)]))
            return m + 1;
    return 0;
}

int DayFromName(std::string_view w) {
    for (int d = 0; d < 7; ++d)
        if (IEquals(w, kDayAbbr[std::size_t(d)]) || IEquals(w, kDayFull[std::size_t(d)])) return d;
    return -1;
}

// Fraction digits after the decimal point, as ticks (extra digits beyond 7 are dropped).
bool Fraction(Reader& r, std::int64_t& ticks) {
    int n = 0;
    std::int64_t v = 0;
    while (!r.End() && IsDigit(r.Peek())) {
        // Seven digits are exactly one tick of precision. Further digits are consumed without
        // being stored, so the cursor still ends behind the number.
        if (n < 7) {
            v = v * 10 + (r.Peek() - '0');
            ++n;
        }
        ++r.i;
    }
    if (n == 0) return false;
    // Pads on the right, because position carries the value: ".5" becomes 5,000,000 ticks, half a
    // second.
    while (n < 7) {
        v *= 10;
        ++n;
    }
    ticks = v;
    return true;
}

// "+08:00", "+0800", "+08", "-05:30".
bool ZoneOffset(Reader& r, int& minutes) {
    const char sign = r.Peek();
    if (sign != '+' && sign != '-') return false;
    ++r.i;
    int h = 0, m = 0;
    if (!r.Number(1, 2, h)) return false;
    if (r.Take(':')) {
        if (!r.Number(2, 2, m)) return false;
    } else if (IsDigit(r.Peek())) {
        if (!r.Number(2, 2, m)) return false;
    }
    if (h > 14 || m > 59) return false;
    // The sign covers hours and minutes together: "-05:30" is -(5 * 60 + 30) = -330.
    minutes = (h * 60 + m) * (sign == '-' ? -1 : 1);
    return true;
}

// Time part "H:mm[:ss[.fffffff]]" with an optional AM/PM designator.
bool TimeOfDayPart(Reader& r, int& h, int& mi, int& s, std::int64_t& frac) {
    if (!r.Number(1, 2, h) || !r.Take(':') || !r.Number(1, 2, mi)) return false;
    s = 0;
    frac = 0;
    if (r.Take(':')) {
        if (!r.Number(1, 2, s)) return false;
        if (r.Peek() == '.' || r.Peek() == ',') {
            ++r.i;
            if (!Fraction(r, frac)) return false;
        }
    }
    // The next word may be a zone such as "GMT" and not a designator, so the position is kept and
    // restored for TrailingZone to read it.
    const std::size_t save = r.i;
    r.SkipSpaces();
    const std::string_view w = r.Word();
    if (IEquals(w, "AM") || IEquals(w, "PM")) {
        // With a designator the hour must be 1..12, so "13:00 PM" fails. 12 AM becomes 0, 12 PM
        // stays 12 and 1 PM becomes 13.
        if (h < 1 || h > 12) return false;
        if (IEquals(w, "AM") && h == 12) h = 0;
        if (IEquals(w, "PM") && h != 12) h += 12;
    } else {
        r.i = save;
    }
    return true;
}

// An optional trailing zone: "Z", "GMT", "UTC", an offset, or "GMT+08:00". Returns false on
// garbage; zone stays empty when there is none.
bool TrailingZone(Reader& r, std::optional<int>& zone) {
    r.SkipSpaces();
    if (r.End()) return true;
    if (r.Peek() == 'Z' || r.Peek() == 'z') {
        ++r.i;
        zone = 0;
    } else if (r.Peek() == '+' || r.Peek() == '-') {
        int m = 0;
        if (!ZoneOffset(r, m)) return false;
        zone = m;
    } else {
        const std::string_view w = r.Word();
        if (!IEquals(w, "GMT") && !IEquals(w, "UTC")) return false;
        zone = 0;
        if (r.Peek() == '+' || r.Peek() == '-') {
            int m = 0;
            if (!ZoneOffset(r, m)) return false;
            zone = m;
        }
    }
    r.SkipSpaces();
    // Nothing but spaces may follow the zone; leftover text makes the whole parse fail.
    return r.End();
}

// Shared last step of both lenient grammars. Without a zone the fields are kept as written. With
// one, subtracting the offset gives UTC, which is then moved to device local time: 08:00 at +08:00
// is 00:00 UTC. out is written only on success.
bool Finish(int y, int mo, int d, int h, int mi, int s, std::int64_t frac, std::optional<int> zone,
            DateTime& out) {
    if (!ValidFields(y, mo, d, h, mi, s)) return false;
    DateTime dt = DateTime::FromTicks(TicksOf(y, mo, d, h, mi, s) + frac);
    if (zone)
        dt = DateTime::UtcToLocal(dt.AddTicks(-std::int64_t(*zone) * TimeSpan::TicksPerMinute));
    out = dt;
    return true;
}

// "[ddd,] dd MMM yyyy [HH:mm[:ss]] [zone]" (RFC 1123 and its relatives).
bool ParseNamedMonth(Reader& r, DateTime& out) {
    if (IsAlpha(r.Peek())) {
        // The weekday only has to be a known name; it is not compared with the date, unlike in
        // TryParseExact.
        if (DayFromName(r.Word()) < 0) return false;
        // Results of Take are ignored for the comma and the hyphens, which makes them optional:
        // "06 Nov 2023" and "06-Nov-2023" both parse.
        r.Take(',');
        r.SkipSpaces();
    }
    int d = 0, y = 0, mo = 0;
    if (!r.Number(1, 2, d)) return false;
    r.SkipSpaces();
    r.Take('-');
    mo = MonthFromName(r.Word());
    if (mo == 0) return false;
    r.SkipSpaces();
    r.Take('-');
    if (!r.Number(4, 4, y)) return false;
    int h = 0, mi = 0, s = 0;
    std::int64_t frac = 0;
    r.SkipSpaces();
    if (IsDigit(r.Peek()) && !TimeOfDayPart(r, h, mi, s, frac)) return false;
    std::optional<int> zone;
    if (!TrailingZone(r, zone)) return false;
    return Finish(y, mo, d, h, mi, s, frac, zone, out);
}

// "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", then an optional time ("T" or spaces) and zone.
bool ParseNumeric(Reader& r, DateTime& out) {
    int y = 0, mo = 0, d = 0;
    if (!r.Number(4, 4, y)) return false;
    // The first separator is remembered and required again, so "2026-12/23" is rejected.
    const char sep = r.Peek();
    if (sep != '-' && sep != '/' && sep != '.') return false;
    ++r.i;
    if (!r.Number(1, 2, mo) || !r.Take(sep) || !r.Number(1, 2, d)) return false;
    int h = 0, mi = 0, s = 0;
    std::int64_t frac = 0;
    // After a "T" a time is mandatory; after spaces it is optional, and what follows may be just a
    // zone.
    if (r.Peek() == 'T' || r.Peek() == 't') {
        ++r.i;
        if (!TimeOfDayPart(r, h, mi, s, frac)) return false;
    } else {
        r.SkipSpaces();
        if (IsDigit(r.Peek()) && !TimeOfDayPart(r, h, mi, s, frac)) return false;
    }
    std::optional<int> zone;
    if (!TrailingZone(r, zone)) return false;
    return Finish(y, mo, d, h, mi, s, frac, zone, out);
}

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// Splits a custom format into specifier runs and literals.
struct FormatToken {
    char letter;       // format letter; 0 for literal text
    int count;         // run length of the letter
    std::string text;  // literal text
};

// Calls fn for each token from left to right. There is no way to stop the walk early, so a
// callback that fails has to ignore the remaining tokens itself.
template <typename Fn>
void WalkFormat(std::string_view f, Fn&& fn) {
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = f.find(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            const std::size_t end = close == std::string_view::npos ? f.size() : close;
            fn(FormatToken{0, 0, std::string(f.substr(i + 1, end - i - 1))});
            i = end == f.size() ? end : end + 1;
        } else if (c == '\\' && i + 1 < f.size()) {
            fn(FormatToken{0, 0, std::string(1, f[i + 1])});
            i += 2;
        } else if (c == '%' && i + 1 < f.size()) {
            // Only the percent sign is skipped; the letters after it are still gathered as a run,
            // so "%dd" acts like "dd".
            ++i;  // "%d" is the single specifier d
        } else if (std::string_view("yMdHhmsfFtzK").find(c) != std::string_view::npos) {
            std::size_t j = i;
            while (j < f.size() && f[j] == c) ++j;
            fn(FormatToken{c, int(j - i), {}});
            i = j;
        } else {
            // Separators such as '/' and ':' arrive here and stand for themselves, as does a
            // backslash or percent sign at the very end.
            fn(FormatToken{0, 0, std::string(1, c)});
            ++i;
        }
    }
}

}  // namespace

TimeSpan TimeSpan::FromSeconds(double seconds) {
    return TimeSpan{TicksFromDouble(seconds, TicksPerSecond)};
}
TimeSpan TimeSpan::FromDays(double days) {
    return TimeSpan{TicksFromDouble(days, TicksPerDay)};
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second,
                   int millisecond) {
    if (!ValidFields(year, month, day, hour, minute, second) || millisecond < 0 ||
        millisecond > 999)
        throw std::out_of_range("DateTime field out of range");
    ticks_ = TicksOf(year, month, day, hour, minute, second) +
             millisecond * TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::UtcNow() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    // The clock's nanoseconds divided by 100 are ticks; the remainder is dropped.
    return FromTicks(UnixEpochTicks + std::int64_t(ts.tv_sec) * TimeSpan::TicksPerSecond +
                     ts.tv_nsec / 100);
}

DateTime DateTime::Now() {
    return UtcToLocal(UtcNow());
}

DateTime DateTime::UtcToLocal(DateTime utc) {
    // The offset is looked up at the value's own instant, not at the present, so a summer date
    // gets the summer offset even in winter.
    const long off = LocalOffsetAt(std::time_t(UnixSecondsOf(utc.ticks_)));
    return utc.AddTicks(std::int64_t(off) * TimeSpan::TicksPerSecond);
}

DateTime DateTime::LocalToUtc(DateTime local) {
    // Two passes settle the offset next to a daylight-saving change.
    const std::int64_t guess = UnixSecondsOf(local.ticks_);
    // The first lookup treats the local time as UTC and can fall on the wrong side of a change.
    // Take a zone going from +1 to +2 at 01:00 UTC: local 01:30 first yields +2, the second lookup
    // at 23:30 UTC the day before yields +1, and the result is 00:30 UTC.
    long off = LocalOffsetAt(std::time_t(guess));
    off = LocalOffsetAt(std::time_t(guess - off));
    return local.AddTicks(-std::int64_t(off) * TimeSpan::TicksPerSecond);
}

bool DateTime::IsLeapYear(int y) {
    // 1900 is not a leap year, 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DateTime::DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int DateTime::Year() const {
    return CivilOf(ticks_).year;
}
int DateTime::Month() const {
    return CivilOf(ticks_).month;
}
int DateTime::Day() const {
    return CivilOf(ticks_).day;
}

// Distance from January 1 of the same year, plus one because the count starts at 1: March 1, 2024
// is 60 days later and gives 61.
int DateTime::DayOfYear() const {
    const Civil c = CivilOf(ticks_);
    return int(DaysFromCivil(c.year, unsigned(c.month), unsigned(c.day)) -
               DaysFromCivil(c.year, 1, 1)) +
           1;
}

DateTime DateTime::AddTicks(std::int64_t t) const {
    return FromTicks(SaturatingAdd(ticks_, t));
}
DateTime DateTime::AddMilliseconds(double ms) const {
    return AddTicks(TicksFromDouble(ms, TimeSpan::TicksPerMillisecond));
}
DateTime DateTime::AddSeconds(double s) const {
    return AddTicks(TicksFromDouble(s, TimeSpan::TicksPerSecond));
}
DateTime DateTime::AddMinutes(double m) const {
    return AddTicks(TicksFromDouble(m, TimeSpan::TicksPerMinute));
}
DateTime DateTime::AddHours(double h) const {
    return AddTicks(TicksFromDouble(h, TimeSpan::TicksPerHour));
}
DateTime DateTime::AddDays(double d) const {
    return AddTicks(TicksFromDouble(d, TimeSpan::TicksPerDay));
}

DateTime DateTime::AddMonths(int months) const {
    const Civil c = CivilOf(ticks_);
    // Counts months from year 0 in 64 bits, so no int argument can overflow. January 2026 plus 1
    // is 24313, which splits into year 2026 and remainder 1, February.
    const std::int64_t total = std::int64_t(c.year) * 12 + (c.month - 1) + months;
    const std::int64_t y = total / 12;
    // Fewer than 12 months means a year before 1. This also catches negative totals, so the
    // remainder below is never negative.
    if (total < 12) return MinValue();
    if (y > 9999) return MaxValue();
    const int m = int(total % 12) + 1;
    const int d = std::min(c.day, DaysInMonth(int(y), m));
    // The time of day is carried over unchanged; only the date is rebuilt.
    return FromTicks(TicksOf(int(y), m, d, 0, 0, 0) + ticks_ % TimeSpan::TicksPerDay);
}

DateTime DateTime::AddYears(int years) const {
    // Steps beyond 10000 years leave the calendar from any start, and stopping here keeps years *
    // 12 within int.
    if (years > 10000) return MaxValue();
    if (years < -10000) return MinValue();
    return AddMonths(years * 12);
}

std::string DateTime::ToString() const {
    return ToString("yyyy/M/d H:mm:ss");
}

// Fields come from the stored wall clock; only the z specifier consults the device's zone.
std::string DateTime::ToString(std::string_view format) const {
    const Civil c = CivilOf(ticks_);
    const int h = Hour();
    std::string out;
    WalkFormat(format, [&](const FormatToken& t) {
        const int n = t.count;
        switch (t.letter) {
            case 0:
                out += t.text;
                break;
            case 'y':
                // One or two letters print the year within its century, so 2006 gives "6" for y
                // and "06" for yy. Longer runs pad the full year: year 7 as yyyy is "0007".
                if (n <= 2)
                    Append(out, c.year % 100, n);
                else
                    Append(out, c.year, n);
                break;
            case 'M':
                if (n <= 2)
                    Append(out, c.month, n);
                else
                    out += (n == 3 ? kMonAbbr : kMonFull)[std::size_t(c.month - 1)];
                break;
            case 'd':
                if (n <= 2)
                    Append(out, c.day, n);
                else
                    out += (n == 3 ? kDayAbbr : kDayFull)[std::size_t(DayOfWeek())];
                break;
            case 'H':
                Append(out, h, std::min(n, 2));
                break;
            case 'h':
                // Hours 0 and 12 both print as 12, and 13 prints as 1.
                Append(out, h % 12 == 0 ? 12 : h % 12, std::min(n, 2));
                break;
            case 'm':
                Append(out, Minute(), std::min(n, 2));
                break;
            case 's':
                Append(out, Second(), std::min(n, 2));
                break;
            case 'f':
            case 'F': {
                const int digits = std::min(n, 7);
                std::int64_t frac = ticks_ % TimeSpan::TicksPerSecond;
                // Cuts digits off instead of rounding: 1,234,567 ticks with fff becomes 123.
                // Rounding could carry into seconds that are already written.
                for (int k = digits; k < 7; ++k) frac /= 10;
                std::string f(std::size_t(digits), '0');
                for (int k = digits - 1; k >= 0; --k, frac /= 10)
                    f[std::size_t(k)] = char('0' + frac % 10);
                if (t.letter == 'F') {
                    while (!f.empty() && f.back() == '0') f.pop_back();
                    // When F leaves no digits, the point written before it goes too, so "ss.FFF"
                    // on a whole second prints just the seconds.
                    if (f.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += f;
                break;
            }
            case 't':
                out += n == 1 ? (h < 12 ? "A" : "P") : (h < 12 ? "AM" : "PM");
                break;
            case 'z': {
                // The value is read as local time, so it is first converted to UTC to find the
                // offset in force at that moment.
                const long off =
                    LocalOffsetAt(std::time_t(UnixSecondsOf(LocalToUtc(*this).ticks_)));
                const long a = off < 0 ? -off : off;
                out += off < 0 ? '-' : '+';
                // The sign is already written, so only the magnitude is split: 19800 seconds gives
                // 5 hours and 19800 / 60 % 60 = 30 minutes.
                Append(out, a / 3600, n == 1 ? 1 : 2);
                if (n >= 3) {
                    out += ':';
                    Append(out, a / 60 % 60, 2);
                }
                break;
            }
            default:
                break;  // K: no zone kind is kept
        }
    });
    return out;
}

bool DateTime::TryParse(std::string_view text, DateTime& result) {
    const std::string_view t = Trim(text);
    if (t.empty()) return false;
    Reader r{t};
    DateTime dt;
    // Exactly four leading digits mean a year-first date; everything else goes to the named-month
    // grammar. The size test guards the reads up to t[4].
    const bool ok = IsDigit(t.front()) && t.size() >= 5 && IsDigit(t[1]) && IsDigit(t[2]) &&
                            IsDigit(t[3]) && !IsDigit(t[4])
                        ? ParseNumeric(r, dt)
                        : ParseNamedMonth(r, dt);
    // A failed parse leaves the caller's value unchanged.
    if (ok) result = dt;
    return ok;
}

// MinValue is also what the text "0001-01-01" gives; a caller that must tell this from a failure
// needs TryParse.
DateTime DateTime::Parse(std::string_view text) {
    DateTime dt;
    return TryParse(text, dt) ? dt : MinValue();
}

bool DateTime::TryParseExact(std::string_view text, std::string_view format, DateTime& result,
                             std::optional<int>* zoneMinutes) {
    // The text is not trimmed, so surrounding spaces must be covered by the format.
    Reader r{text};
    // Fields the format does not mention keep these defaults, so a time-only format yields January
    // 1 of year 1. The value -1 marks a weekday or 12-hour field as not seen.
    int y = 1, mo = 1, d = 1, h = 0, mi = 0, s = 0, dow = -1, hour12 = -1;
    int pm = -1;
    std::int64_t frac = 0;
    std::optional<int> zone;
    bool ok = true;
    WalkFormat(format, [&](const FormatToken& t) {
        // Skips all later tokens after a failure, so none of them can set ok back to true.
        if (!ok) return;
        const int n = t.count;
        switch (t.letter) {
            case 0:
                for (char c : t.text) {
                    // Literal letters match in either case; other characters, spaces included,
                    // must match exactly.
                    if (r.End() ||
                        (IsAlpha(c) ? std::tolower(static_cast<unsigned char>(r.Peek())) !=
                                          std::tolower(static_cast<unsigned char>(c))
                                    : r.Peek() != c)) {
                        ok = false;
                        return;
                    }
                    ++r.i;
                }
                break;
            case 'y':
                ok = n <= 2 ? r.Number(2, 2, y) : r.Number(n, n, y);
                // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
                if (ok && n <= 2) y += y < 50 ? 2000 : 1900;
                break;
            case 'M':
                if (n <= 2)
                    ok = r.Number(n, 2, mo);
                else
                    ok = (mo = MonthFromName(r.Word())) != 0;
                break;
            case 'd':
                if (n <= 2)
                    ok = r.Number(n, 2, d);
                else
                    ok = (dow = DayFromName(r.Word())) >= 0;
                break;
            case 'H':
                ok = r.Number(std::min(n, 2), 2, h);
                break;
            case 'h':
                ok = r.Number(std::min(n, 2), 2, hour12) && hour12 >= 1 && hour12 <= 12;
                break;
            case 'm':
                ok = r.Number(std::min(n, 2), 2, mi);
                break;
            case 's':
                ok = r.Number(std::min(n, 2), 2, s);
                break;
            case 'f':
            case 'F': {
                int digits = 0;
                std::int64_t v = 0;
                while (digits < std::min(n, 7) && IsDigit(r.Peek())) {
                    v = v * 10 + (r.Peek() - '0');
                    ++r.i;
                    ++digits;
                }
                // Lower-case f demands the full number of digits, F accepts fewer or none. Either
                // way the value is then scaled to ticks, so "25" becomes 2,500,000.
                if (t.letter == 'f' && digits != std::min(n, 7)) ok = false;
                for (int k = digits; k < 7; ++k) v *= 10;
                frac = v;
                break;
            }
            case 't': {
                const std::string_view w = r.Word();
                if (IEquals(w, "AM") || IEquals(w, "A"))
                    pm = 0;
                else if (IEquals(w, "PM") || IEquals(w, "P"))
                    pm = 1;
                else
                    ok = false;
                break;
            }
            case 'z': {
                int m = 0;
                ok = ZoneOffset(r, m);
                zone = m;
                break;
            }
            default:
                break;
        }
    });
    if (!ok || !r.End()) return false;
    // Settled after the walk because the designator may come before or after the hour. A 12-hour
    // field overrides H: 12 AM gives 0, 12 PM gives 12, and without a designator the hour counts
    // as AM.
    if (hour12 >= 0) h = hour12 % 12 + (pm == 1 ? 12 : 0);
    if (!ValidFields(y, mo, d, h, mi, s)) return false;
    const DateTime dt = FromTicks(TicksOf(y, mo, d, h, mi, s) + frac);
    if (dow >= 0 && dt.DayOfWeek() != dow) return false;  // "Tue, 06 Nov 2023" is not a date
    result = dt;
    // Written only on success, and set to empty when the format had no zone. The offset is not
    // applied to result.
    if (zoneMinutes) *zoneMinutes = zone;
    return true;
}
