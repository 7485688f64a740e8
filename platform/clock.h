// Clocks and time conversion. Time stamps are counts of 100-nanosecond units since 1 January 1601.
#pragma once

#include <cstdint>

#include "platform/system.h"

namespace kuvix::platform {

// Local time to universal time and back, by the system's time-zone and daylight-saving rules; a stamp
// the system cannot convert is returned unchanged.
uint64_t local_to_utc(uint64_t stamp);
uint64_t utc_to_local(uint64_t stamp);

// Sets the computer's local date and time (day_of_week is ignored); without the rights nothing changes.
void set_local_time(const LocalTime& time);

// The high-resolution counter: false when the system has none.
bool performance_frequency(int64_t& counts_per_second);
int64_t performance_count();

// The system's millisecond clock (wraps after 2^32 ms).
uint32_t millisecond_clock();

// The processor's free-running cycle counter: a cheap, rough measure of short spans (its rate is the
// processor's, unknown here); reading it asks nothing of the system.
uint64_t cycle_count();

} // namespace kuvix::platform
