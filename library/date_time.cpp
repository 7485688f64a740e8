// Date and time elements: the current time, conversion between local and universal time, building a
// time from its components, the components and texts of a time, setting the clock, and the counter.
#include "library/date_time.h"
#include "foundation/integers.h"
#include "library/calendar.h"
#include "library/tables.h"
#include "platform/clock.h"

namespace kuvix {

namespace {

// Which clock the counter uses, and how far the fallback clock has come. As a static object it
// starts zeroed, so no choice is made and no wrap is counted before the first reading.
struct CounterState {
    bool decided;
    bool high_resolution;
    double frequency;
    double last;   // fallback clock: the last value returned
    double offset; // fallback clock: seconds added for every wrap of the millisecond tick
};
CounterState g_counter;

} // namespace

// Turns the wrapping tick into seconds that never go back: a reading below the last one means the
// tick has wrapped, so 2^32 ms is added for good. With last = 4294967.290, tick 4 first gives
// 0.004; the offset then becomes 4294967.296 and the result is 4294967.300. A wrap is noticed only
// while the new tick is still below the previous one, so readings must come less than one wrap
// apart.
double time_counter_from_ticks(uint32_t tick) {
    double value = tick * 0.001 + g_counter.offset;
    while (value < g_counter.last) {
        g_counter.offset += 4294967.296;
        value = tick * 0.001 + g_counter.offset;
    }
    g_counter.last = value;
    return value;
}

double time_counter() {
    // The clock is chosen once and kept. The two clocks count from unrelated starting points, so
    // changing between them during a run would make the counter jump.
    if (!g_counter.decided) {
        int64_t f = 0;
        // A counter of 1000 counts per second or fewer is no finer than the millisecond tick, so
        // the fallback is used. The test also keeps a zero frequency out of the division below.
        g_counter.high_resolution = platform::performance_frequency(f) && f > 1000;
        g_counter.frequency = static_cast<double>(f);
        g_counter.decided = true;
    }
    if (g_counter.high_resolution)
        return static_cast<double>(platform::performance_count()) / g_counter.frequency;
    return time_counter_from_ticks(platform::millisecond_clock());
}

double time_now() {
    CalendarTime now = platform::local_time();
    uint64_t stamp = 0;
    // The calendar form goes through a 100-nanosecond stamp to become a time value; when that
    // first conversion reports failure the result is 0.
    return stamp_of_calendar(now, stamp) ? time_value_of(stamp) : 0;
}

namespace {

double exec_time_now(const ExecItem*) {
    return time_now();
}
double exec_time_counter(const ExecItem*) {
    return time_counter();
}
double exec_time_to_utc(const ExecItem* self) {
    Operands op(self);
    return time_value_of(platform::local_to_utc(time_stamp_of(op.number())));
}
double exec_time_to_local(const ExecItem* self) {
    Operands op(self);
    return time_value_of(platform::utc_to_local(time_stamp_of(op.number())));
}

// Takes the operand as local time. The platform call returns nothing, so an element that lacks the
// rights to set the clock ends without a sign of it.
void exec_set_time(const ExecItem* self) {
    Operands op(self);
    platform::set_local_time(calendar_of_stamp(time_stamp_of(op.number())));
}

// Slots in order: year, month, day, hour, minute, second, millisecond.
double exec_time_make(const ExecItem* self) {
    Operands op(self);
    int32_t c[7];
    // Each pass reads the next operand, so c[0] is the year and c[6] the millisecond only while
    // MAKE_SLOTS keeps the same order.
    for (int32_t& v : c) v = to_int32(op.number());
    return time_make(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
}

// Shared by the component elements below; each of them decodes the whole time again and picks one
// field.
CalendarTime operand_time(const ExecItem* self) {
    return calendar_of_stamp(time_stamp_of(Operands(self).number()));
}
double exec_time_year(const ExecItem* self) {
    return operand_time(self).year;
}
double exec_time_month(const ExecItem* self) {
    return operand_time(self).month;
}
double exec_time_day(const ExecItem* self) {
    return operand_time(self).day;
}
double exec_time_weekday(const ExecItem* self) {
    return operand_time(self).day_of_week;
}
double exec_time_hour(const ExecItem* self) {
    return operand_time(self).hour;
}
double exec_time_minute(const ExecItem* self) {
    return operand_time(self).minute;
}
double exec_time_second(const ExecItem* self) {
    return operand_time(self).second;
}
double exec_time_millisecond(const ExecItem* self) {
    return operand_time(self).millisecond;
}

// The form is a template argument, so each text form becomes a function of its own that a table
// row can name without storing a parameter.
template <TimeText FORM> void exec_time_text(const ExecItem* self, TextString* out) {
    Operands op(self);
    *out = time_text(op.number(), FORM);
}

constexpr ValueType N = ValueType::NUMBER;
// The order must match the reads in exec_time_make. The third values together spell 1 January
// 1601, 0:00, the origin of time stamps.
constexpr SlotSpec MAKE_SLOTS[] = {
    {EL_time_make_year, N, 1601},     {EL_time_make_month, N, 1},  {EL_time_make_day, N, 1},
    {EL_time_make_hour, N, 0},        {EL_time_make_minute, N, 0}, {EL_time_make_second, N, 0},
    {EL_time_make_millisecond, N, 0},
};

// EL_time_now has two rows: the one without an operand reads the clock, the one with an operand
// sets it.
const ElementRow DATE_TIME_ROWS[] = {
    nullary<exec_time_now>(EL_time_now),
    operand<exec_set_time>(EL_time_now, N),
    operand<exec_time_to_utc>(EL_time_to_utc, N),
    operand<exec_time_to_local>(EL_time_to_local, N),
    slots<exec_time_make>(EL_time_make, MAKE_SLOTS),
    operand<exec_time_year>(EL_time_year, N),
    operand<exec_time_month>(EL_time_month, N),
    operand<exec_time_day>(EL_time_day, N),
    operand<exec_time_weekday>(EL_time_weekday, N),
    operand<exec_time_hour>(EL_time_hour, N),
    operand<exec_time_minute>(EL_time_minute, N),
    operand<exec_time_second>(EL_time_second, N),
    operand<exec_time_millisecond>(EL_time_millisecond, N),
    nullary<exec_time_counter>(EL_time_counter),
    operand<exec_time_text<TimeText::DMY>>(EL_date_text_dmy, N),
    operand<exec_time_text<TimeText::MDY>>(EL_date_text_mdy, N),
    operand<exec_time_text<TimeText::YMD>>(EL_date_text_ymd, N),
    operand<exec_time_text<TimeText::H24>>(EL_time_text_24, N),
    operand<exec_time_text<TimeText::H12>>(EL_time_text_12, N),
};

} // namespace

const ElementTable DATE_TIME_ELEMENTS = element_table(DATE_TIME_ROWS);

} // namespace kuvix
