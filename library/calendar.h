// Time values (seconds since 1 January 1601 as a double), the platform's 100-nanosecond time stamps
// and the Gregorian calendar components of both, with no time-zone change.
#pragma once
#include <cstdint>

#include "foundation/text.h"
#include "platform/system.h"

namespace kuvix {

// year, month 1..12, day_of_week 0 = Sunday, day 1..31, hour, minute, second, millisecond.
using CalendarTime = LocalTime;

// value x 10 000 000 rounded (ties to even); negative, out of range and not-a-number give 0.
uint64_t time_stamp_of(double value);
inline double time_value_of(uint64_t stamp) {
    return static_cast<double>(stamp) / 10000000.0;
}

CalendarTime calendar_of_stamp(uint64_t stamp);
// false when the date does not exist (components are taken as they are, not clamped).
bool stamp_of_calendar(const CalendarTime& time, uint64_t& stamp);

// The value of a date and time after clamping every component; a day 31 that the month lacks falls
// back to 30, 29, 28; another impossible date gives 0.
double time_make(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                 int32_t millisecond);

enum class TimeText { DMY, MDY, YMD, H24, H12 };
// The date or time text of a value; the first field's leading zero becomes a space.
TextString time_text(double value, TimeText form);

} // namespace kuvix
