// Calendar arithmetic, time_make with its clamping, the time texts and the counter's fallback clock.
#include "forest.h"
#include "library/calendar.h"
#include "library/date_time.h"

namespace kuvix::test {
namespace {

using Dates = Forest;

// Time values are seconds, counted from the start of 1 January 1601.
constexpr double DAY = 86400;

// Builds a time_make element from the given fields only, so a test can leave some out; with none
// the result is 0.
Node make(std::vector<std::pair<int32_t, double>> fields) {
    std::vector<Node> children;
    for (auto& [id, v] : fields) children.push_back(slot(id, num(v)));
    return el(EL_time_make, children);
}
// Sets all seven fields, with the time of day at midnight unless given.
Node ymd(double y, double m, double d, double h = 0, double mi = 0, double s = 0, double ms = 0) {
    return make({{EL_time_make_year, y},
                 {EL_time_make_month, m},
                 {EL_time_make_day, d},
                 {EL_time_make_hour, h},
                 {EL_time_make_minute, mi},
                 {EL_time_make_second, s},
                 {EL_time_make_millisecond, ms}});
}

// Fields outside their range move to the nearest limit. A day 31 that the month lacks becomes its
// last day, while another impossible day, such as 30 February, gives 0.
TEST_F(Dates, MakeClampsAndFallsBackFromDay31) {
    // 1 January 2001 is day 146097 (400 years) since 1 January 1601.
    const double jan2001 = 146097 * DAY;
    // Worked values: 30 April 2001 is 31 + 28 + 31 days for the first three months plus 29. 29
    // February 2000 has 59 days before it in a year of 366, so it lies 307 days before 1 January
    // 2001. Month 13 and day 40 become 31 December, day 364 from the start of 1601.
    struct Case {
        Node tree;
        double expected;
    } cases[] = {
        {make({}), 0},
        {ymd(2001, 1, 1), jan2001},
        {ymd(2001, 2, 31), jan2001 + 58 * DAY},                  // 28 February
        {ymd(2001, 2, 30), 0},                                   // impossible, not day 31
        {ymd(2001, 4, 31), jan2001 + (31 + 28 + 31 + 29) * DAY}, // 30 April
        {ymd(2000, 2, 31), jan2001 - 307 * DAY},                 // 29 February 2000
        {ymd(1500, 1, 1), 0},
        {ymd(1601, 0, -4), 0},
        {ymd(1601, 1, 1, 25), 23 * 3600},
        {ymd(1601, 1, 1, -3), 0},
        {ymd(1601, 1, 1, 0, 75, 61, 5000), 59 * 60 + 59 + 0.999},
        {ymd(1601, 13, 40), 364 * DAY}, // 31 December
        {ymd(1601, 1, 2, 3, 4, 5, 6), DAY + 3 * 3600 + 4 * 60 + 5 + 0.006},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_DOUBLE_EQ(number(cases[i].tree), cases[i].expected) << i;
    // Each field on the right is above its upper limit and must come down to the value on the
    // left, year 9999 included.
    EXPECT_EQ(number(ymd(9999, 12, 31, 23, 59, 59, 999)), number(ymd(20000, 20, 40, 30, 70, 70, 2000)));
}

TEST_F(Dates, Components) {
    // All components are read from one moment, 9 December 2024, 13:05:09.250, which is a Monday.
    struct Case {
        int32_t op;
        double expected;
    } cases[] = {
        {EL_time_year, 2024}, {EL_time_month, 12}, {EL_time_day, 9},    {EL_time_weekday, 1},
        {EL_time_hour, 13},   {EL_time_minute, 5}, {EL_time_second, 9}, {EL_time_millisecond, 250},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(el(c.op, {ymd(2024, 12, 9, 13, 5, 9, 250)})), c.expected) << element_name(c.op);
    // Weekdays run from 0 for Sunday to 6 for Saturday; these lines check 1, 0 and 6.
    EXPECT_EQ(number(el(EL_time_weekday, {ymd(2001, 1, 1)})), 1);
    EXPECT_EQ(number(el(EL_time_weekday, {ymd(2002, 3, 3)})), 0);
    EXPECT_EQ(number(el(EL_time_weekday, {ymd(1601, 1, 6)})), 6);
    // Negative values count as 1 January 1601.
    EXPECT_EQ(number(el(EL_time_year, {num(-5000)})), 1601);
    EXPECT_EQ(number(el(EL_time_day, {num(-5000)})), 1);
}

TEST_F(Dates, CalendarRoundTrip) {
    // Every day of several centuries goes to its components and back.
    for (int64_t day = 0; day < 200000; day += 13) {
        // A stamp counts units of 100 ns, 864000000000 to a day. The added part is 1234.567
        // seconds, or 0:20:34.567; being whole milliseconds, it comes back exactly from the
        // calendar fields.
        uint64_t stamp = static_cast<uint64_t>(day) * 864000000000ULL + 12345670000ULL;
        CalendarTime t = calendar_of_stamp(stamp);
        uint64_t back = 0;
        ASSERT_TRUE(stamp_of_calendar(t, back)) << day;
        EXPECT_EQ(back, stamp) << day;
        // Day 0, 1 January 1601, is a Monday, hence the + 1. The loop steps by 13 days, which is
        // no multiple of 7, so it meets every weekday.
        EXPECT_EQ(t.day_of_week, (day + 1) % 7);
    }
}

TEST_F(Dates, Texts) {
    // The first field is padded with a space and later ones with a zero, except that the form
    // starting with the year has zeros throughout. In the 12-hour form hour 0 shows as 12 with
    // "a", hour 12 as 12 with "p", and 13 as 1 with "p".
    struct Case {
        int32_t op;
        Node time;
        std::string expected;
    } cases[] = {
        {EL_date_text_dmy, ymd(2002, 3, 5, 9, 5, 7), " 5.03.2002"},
        {EL_date_text_mdy, ymd(2002, 3, 5, 9, 5, 7), " 3/05/2002"},
        {EL_date_text_ymd, ymd(2002, 3, 5, 9, 5, 7), "2002-03-05"},
        {EL_time_text_24, ymd(2002, 3, 5, 9, 5, 7), " 9:05:07"},
        {EL_time_text_12, ymd(2002, 3, 5, 9, 5, 7), " 9:05:07a"},
        {EL_date_text_ymd, ymd(2024, 12, 9), "2024-12-09"},
        {EL_date_text_dmy, ymd(2024, 12, 9), " 9.12.2024"},
        {EL_date_text_dmy, ymd(2024, 12, 19), "19.12.2024"},
        {EL_date_text_mdy, ymd(2024, 11, 19), "11/19/2024"},
        {EL_time_text_12, ymd(2024, 1, 1, 0, 30), "12:30:00a"},
        {EL_time_text_12, ymd(2024, 1, 1, 0, 0), "12:00:00a"},
        {EL_time_text_12, ymd(2024, 1, 1, 12, 0), "12:00:00p"},
        {EL_time_text_12, ymd(2024, 1, 1, 13, 5, 9), " 1:05:09p"},
        {EL_time_text_12, ymd(2024, 1, 1, 23, 59, 59), "11:59:59p"},
        {EL_time_text_24, ymd(2024, 1, 1, 0, 0), " 0:00:00"},
        {EL_time_text_24, ymd(2024, 1, 1, 23, 1, 2), "23:01:02"},
        {EL_date_text_ymd, num(-1), "1601-01-01"},
        {EL_date_text_ymd, num(1e30), "1601-01-01"}, // beyond the time stamps
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(el(c.op, {c.time})), c.expected) << element_name(c.op);
}

// The clock remembers its earlier reading to notice a wrap, so the three calls must keep this
// order.
TEST(TimeCounter, FallbackClockNeverRunsBackwards) {
    double a = time_counter_from_ticks(4294967000u);
    double b = time_counter_from_ticks(100u); // the 32-bit tick wrapped
    EXPECT_GT(b, a);
    // From 4294967000 there are 296 ticks to the wrap at 4294967296, then 100 more: 396 ms, or
    // 0.396 s.
    EXPECT_NEAR(b - a, 0.396, 1e-6);
    double c = time_counter_from_ticks(5000u);
    // 5000 - 100 = 4900 ms, so after the wrap differences are plain again.
    EXPECT_NEAR(c - b, 4.9, 1e-6);
}

TEST(TimeCounter, HighResolutionReadings) {
    double a = time_counter();
    double b = time_counter();
    // Two readings close together may be equal, so b need not be greater.
    EXPECT_GE(b, a);
    EXPECT_LT(b - a, 1.0);
}

TEST(TimeNow, IsTheLocalCalendarTime) {
    CalendarTime now = platform::local_time();
    // Sends the current time through the stamp and back to calendar fields, which must agree with
    // the local time of the platform.
    CalendarTime t = calendar_of_stamp(time_stamp_of(time_now()));
    EXPECT_EQ(t.year, now.year);
    EXPECT_EQ(t.month, now.month);
    EXPECT_EQ(t.day_of_week, now.day_of_week);
}

} // namespace
} // namespace kuvix::test
