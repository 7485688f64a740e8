#include "platform/clock.h"

#include <windows.h>
#include <x86intrin.h>

#include "platform/win32/system_library.h"

namespace kuvix::platform {

namespace {

FILETIME to_file_time(uint64_t stamp) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(stamp);
    f.dwHighDateTime = static_cast<DWORD>(stamp >> 32);
    return f;
}

uint64_t from_file_time(const FILETIME& f) {
    return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

} // namespace

uint64_t local_to_utc(uint64_t stamp) {
    FILETIME local = to_file_time(stamp), utc;
    return LocalFileTimeToFileTime(&local, &utc) ? from_file_time(utc) : stamp;
}

uint64_t utc_to_local(uint64_t stamp) {
    FILETIME utc = to_file_time(stamp), local;
    return FileTimeToLocalFileTime(&utc, &local) ? from_file_time(local) : stamp;
}

void set_local_time(const LocalTime& t) {
    SYSTEMTIME s;
    s.wYear = static_cast<WORD>(t.year);
    s.wMonth = static_cast<WORD>(t.month);
    s.wDayOfWeek = static_cast<WORD>(t.day_of_week);
    s.wDay = static_cast<WORD>(t.day);
    s.wHour = static_cast<WORD>(t.hour);
    s.wMinute = static_cast<WORD>(t.minute);
    s.wSecond = static_cast<WORD>(t.second);
    s.wMilliseconds = static_cast<WORD>(t.millisecond);
    SetLocalTime(&s);
}

bool performance_frequency(int64_t& counts_per_second) {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f)) return false;
    counts_per_second = f.QuadPart;
    return true;
}

int64_t performance_count() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

uint32_t millisecond_clock() {
    // The multimedia clock's library, with the libraries it loads in turn, would add milliseconds to
    // every start-up under Wine: it is bound at the first reading instead. The tick count stands in
    // only if the library is missing.
    static DWORD(WINAPI * multimedia_clock)() = nullptr;
    static const bool bound = win32::bind(multimedia_clock, "WINMM.DLL", "timeGetTime");
    return bound ? multimedia_clock() : GetTickCount();
}

uint64_t cycle_count() {
    return __rdtsc();
}

} // namespace kuvix::platform
