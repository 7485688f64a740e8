// The clock readings behind the date and time elements.
#pragma once
#include <cstdint>

namespace kuvix {

// The current local date and time as a time value (millisecond resolution).
double time_now();
// Seconds from a fixed start with the best resolution available; never smaller than a value it gave.
double time_counter();
// The fallback of time_counter: the millisecond tick, wraps of its 32 bits counted.
double time_counter_from_ticks(uint32_t tick);

} // namespace kuvix
