/*
 * Converts between time values, 100-nanosecond stamps and calendar fields, and writes the fields
 * as text. A count of days from 1 January 1601 links stamps and dates, with one helper for each
 * direction. time_make clamps its fields before stamp_of_calendar checks and combines them;
 * time_text goes the other way, from value to stamp to fields. Nothing is kept between calls.
 */
#include "library/calendar.h"
#include "foundation/integers.h"

#include <cmath>

namespace kuvix {

namespace {

constexpr int64_t UNITS_PER_MS = 10000;
constexpr int64_t MS_PER_DAY = 86400000;

// Days since 1 March of year 0 of the proleptic Gregorian calendar (after H. Hinnant's civil
// algorithms), shifted so that 1 January 1601 is day 0.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years run from March here, so January and February belong to the year before and the leap
    // day falls at the very end.
    y -= m <= 2;
    // Division truncates towards zero; the shift by 399 makes it round down for negative years,
    // which keeps yoe within 0..399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // March is month 0, and the factor 153 / 5 follows the pattern of 31 and 30 day months. For
    // May, month 2, (306 + 2) / 5 = 61, the days of March and April.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 1601-01-01 the era is 4 and doe is 306, so 584388 +
    // 306 - 584694 = 0.
    return era * 146097 + doe - 584694; // 584694: day number of 1601-01-01
}

void civil_from_days(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
    z += 584694;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections remove the leap days, so that the last day of a leap year does not spill
    // into the next one: doe 1460 gives 1459 / 365 = 3, not 4.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February move back to the calendar year they were taken from.
    year = static_cast<int32_t>(yoe + era * 400 + (month <= 2));
}

bool leap(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t days_in_month(int32_t y, int32_t m) {
    static const int8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return v < low ? low : (v > high ? high : v);
}

} // namespace

uint64_t time_stamp_of(double value) {
    double units = value * 10000000.0;
    // Written as a negated range because not-a-number fails both comparisons and so lands here
    // too. The upper bound is 2 to the 63rd.
    if (!(units >= 0 && units < 9223372036854775808.0)) return 0;
    return static_cast<uint64_t>(round_even(units));
}

CalendarTime calendar_of_stamp(uint64_t stamp) {
    // Anything finer than a millisecond is dropped here, so converting the fields back can give a
    // slightly smaller stamp.
    int64_t ms = static_cast<int64_t>(stamp / UNITS_PER_MS);
    int64_t days = ms / MS_PER_DAY;
    int64_t in_day = ms % MS_PER_DAY;
    CalendarTime t{};
    civil_from_days(days, t.year, t.month, t.day);
    t.day_of_week = static_cast<int32_t>((days + 1) % 7); // 1 January 1601 was a Monday
    t.hour = static_cast<int32_t>(in_day / 3600000);
    t.minute = static_cast<int32_t>(in_day / 60000 % 60);
    t.second = static_cast<int32_t>(in_day / 1000 % 60);
    t.millisecond = static_cast<int32_t>(in_day % 1000);
    return t;
}

bool stamp_of_calendar(const CalendarTime& t, uint64_t& stamp) {
    // The month is tested before days_in_month is called, since that indexes a twelve-entry table
    // with it.
    if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > days_in_month(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59 || t.millisecond < 0 || t.millisecond > 999)
        return false;
    int64_t ms = days_from_civil(t.year, t.month, t.day) * MS_PER_DAY + t.hour * 3600000LL +
                 t.minute * 60000LL + t.second * 1000LL + t.millisecond;
    stamp = static_cast<uint64_t>(ms) * UNITS_PER_MS;
    return true;
}

double time_make(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 int32_t millisecond) {
    CalendarTime t{};
    t.year = clamp(year, 1601, 9999);
    t.month = clamp(month, 1, 12);
    t.day = clamp(day, 1, 31);
    t.hour = clamp(hour, 0, 23);
    t.minute = clamp(minute, 0, 59);
    t.second = clamp(second, 0, 59);
    t.millisecond = clamp(millisecond, 0, 999);
    // Only a day 31 is moved: 31 April becomes 30 April. 30 February stays as it is, fails the
    // check below and gives 0.
    if (t.day == 31) t.day = days_in_month(t.year, t.month);
    uint64_t stamp;
    return stamp_of_calendar(t, stamp) ? time_value_of(stamp) : 0;
}

TextString time_text(double value, TimeText form) {
    CalendarTime t = calendar_of_stamp(time_stamp_of(value));
    TextString out;
    // The first field: two characters, its leading zero shown as a space.
    auto first = [&out](int32_t v) {
        if (v >= 10) return out.append_two_digits(v);
        out.append(' ');
        out.append(static_cast<char>('0' + v));
    };
    // Stamps can reach past the year 9999, which the four-digit field cannot show.
    int32_t year = clamp(t.year, 0, 9999);
    switch (form) {
    case TimeText::DMY:
        first(t.day);
        out.append('.');
        out.append_two_digits(t.month);
        out.append('.');
        out.append_four_digits(year);
        break;
    case TimeText::MDY:
        first(t.month);
        out.append('/');
        out.append_two_digits(t.day);
        out.append('/');
        out.append_four_digits(year);
        break;
    case TimeText::YMD:
        out.append_four_digits(year);
        out.append('-');
        out.append_two_digits(t.month);
        out.append('-');
        out.append_two_digits(t.day);
        break;
    case TimeText::H24:
    case TimeText::H12: {
        int32_t hour = t.hour;
        if (form == TimeText::H12) {
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            hour %= 12;
            if (hour == 0) hour = 12;
        }
        first(hour);
        out.append(':');
        out.append_two_digits(t.minute);
        out.append(':');
        out.append_two_digits(t.second);
        // Tests t.hour because hour has already been reduced to 1..12.
        if (form == TimeText::H12) out.append(t.hour < 12 ? 'a' : 'p');
        break;
    }
    }
    return out;
}

} // namespace kuvix
