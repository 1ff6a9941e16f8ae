/*
 * Runs tables of seconds and expected Chinese text through the time formatters. The first test
 * covers the "ago" wording, the second durations in units, the third the clock form. A failing row
 * prints its seconds and the loop goes on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/core/SeverTime.h"

namespace {

struct Case {
    double seconds;
    const char* text;
};

TEST(TimeHelpTest, TimeFromat) {
    const std::vector<Case> cases = {
        {0, "刚才"},       {-5, "刚才"},        {std::nan(""), "刚才"}, {0.5, "0秒前"},
        {59, "59秒前"},    {59.9, "59秒前"},    {60, "1分钟前"},        {3599, "59分钟前"},
        {3600, "1小时前"}, {86399, "23小时前"}, {86400, "1天前"},       {3 * 86400 + 5, "3天前"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeHelp::TimeFromat(c.seconds), c.text) << c.seconds;
}

TEST(TimeHelpTest, GetDayFamily) {
    // The unit is chosen before rounding: 59.6 stays in seconds and reads 60. Seconds appear only
    // when no minutes do, so 61 loses its last second while 3600 ends in zero seconds.
    const std::vector<Case> cases = {
        {90061, "1天1小时1分钟"},
        {3600, "1小时0秒"},
        {59.6, "60秒"},
        {0, "0秒"},
        {61, "1分钟"},
        {86400, "1天0秒"},
        {86460, "1天1分钟"},
        {7322, "2小时2分钟"},
        {2.5, "2秒"},
        {3.5, "4秒"},  // halves to the even neighbour
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeHelp::GetDay(c.seconds), c.text) << c.seconds;
        EXPECT_EQ(TimeHelp::GetTimeUnit(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ(TimeHelp::GetHour(90061), "25小时1分钟");
    EXPECT_EQ(TimeHelp::GetMin(3725), "62分钟");
    EXPECT_EQ(TimeHelp::GetScend(-0.4), "0秒");
}

TEST(TimeHelpTest, GetTimeFromat) {
    struct ClockCase {
        double seconds;
        bool retainHour;
        const char* text;
    };
    // A left-out hour is dropped, not folded into the minutes: 7199 is 1:59:59 and reads 59:59.
    const std::vector<ClockCase> cases = {
        {3725, true, "01:02:05"}, {3725, false, "02:05"},      {0, true, "00:00:00"},
        {59.9, false, "00:59"},   {360000, true, "100:00:00"}, {7199, false, "59:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeHelp::GetTimeFromat(c.seconds, c.retainHour), c.text) << c.seconds;
}

}  // namespace
