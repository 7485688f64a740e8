// Host version: the C library's time zone, a monotonic nanosecond clock; setting the time does nothing.
#include "platform/clock.h"

#include <ctime>

namespace kuvix::platform {

namespace {

constexpr int64_t UNITS_PER_SECOND = 10000000;
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600LL;

// The offset of local time from universal time at a moment, in seconds.
int64_t zone_offset(std::time_t moment) {
    std::tm tm{};
    if (!localtime_r(&moment, &tm)) return 0;
    return tm.tm_gmtoff;
}

} // namespace

uint64_t local_to_utc(uint64_t stamp) {
    int64_t seconds = static_cast<int64_t>(stamp / UNITS_PER_SECOND) - SECONDS_1601_TO_1970;
    int64_t offset = zone_offset(static_cast<std::time_t>(seconds));
    int64_t units = offset * UNITS_PER_SECOND;
    return units > 0 && static_cast<uint64_t>(units) > stamp ? stamp : stamp - static_cast<uint64_t>(units);
}

uint64_t utc_to_local(uint64_t stamp) {
    int64_t seconds = static_cast<int64_t>(stamp / UNITS_PER_SECOND) - SECONDS_1601_TO_1970;
    int64_t offset = zone_offset(static_cast<std::time_t>(seconds));
    int64_t units = offset * UNITS_PER_SECOND;
    return units < 0 && static_cast<uint64_t>(-units) > stamp ? stamp : stamp + static_cast<uint64_t>(units);
}

void set_local_time(const LocalTime&) {}

bool performance_frequency(int64_t& counts_per_second) {
    counts_per_second = 1000000000;
    return true;
}

int64_t performance_count() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t millisecond_clock() {
    return static_cast<uint32_t>(performance_count() / 1000000);
}

// Nanoseconds stand in for cycles: the span they measure is as rough either way.
uint64_t cycle_count() {
    return static_cast<uint64_t>(performance_count());
}

} // namespace kuvix::platform
