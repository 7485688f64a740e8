// Host stand-ins: fixed, English, 1024 x 768 machine; files mapped with POSIX calls.
#include "platform/system.h"

#include "platform/host_resources.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kuvix {

// Stands in for the operating system: most queries give fixed answers, so tests see the same
// machine everywhere, while time, files, environment, FPU state and process exit use the real one.
// Lookups of machine settings and optional libraries report failure, which sends callers down
// their fallback paths. The calls keep no state in common, except that host_report_exit_code
// decides whether exit_process prints its code.
OsVersion platform::os_version() {
    return {0x0A280105, 5, 1, 2600, 2, true};
}
uint32_t platform::ansi_code_page() {
    return 1252;
}
uint16_t platform::user_default_language() {
    return 0x0409;
}
ScreenMetrics platform::screen_metrics() {
    return {1024, 740, 1024, 768, 32};
}

LocalTime platform::local_time() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Taken from the same reading of the clock as the seconds, so the two belong together.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The C library counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_wday, tm.tm_mday,
            tm.tm_hour,        tm.tm_min,     tm.tm_sec,  static_cast<int32_t>(ms)};
}

const uint8_t* platform::module_base() {
    return nullptr;
}
const char* platform::module_path() {
    return "kuvix";
}
const char* platform::command_line() {
    return "kuvix";
}
void* platform::foreground_window() {
    return nullptr;
}
void platform::set_foreground_window(void*) {}
bool platform::read_machine_dword(const char*, const char*, uint32_t&) {
    return false;
}
void* platform::load_optional(const char*, const char*) {
    return nullptr;
}
void platform::free_optional_libraries() {}

// On failure data and size are left untouched. The mapping is read-only, and nothing here unmaps
// it.
bool platform::map_file(const char* path, const uint8_t*& data, uint32_t& size) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = false;
    // An empty file cannot be mapped and counts as a failure; the upper limit keeps the size
    // within a signed 32-bit number.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < 0x7FFFFFFF) {
        void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            data = static_cast<const uint8_t*>(p);
            size = static_cast<uint32_t>(st.st_size);
            ok = true;
        }
    }
    // A mapping outlives its descriptor, so the file can be closed in either case.
    close(fd);
    return ok;
}

void platform::set_fpu_extended() {
#if defined(__i386__) || defined(__x86_64__)
    // The x87 start-up state: full 64-bit mantissa, round to nearest, all exceptions masked.
    unsigned short cw = 0x037F;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
#endif
}

uint16_t platform::fpu_control_word() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned short cw = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
#else
    // Other processors have no such register, so they report the value set_fpu_extended would
    // load.
    return 0x037F;
#endif
}

bool platform::environment_variable(const char* name, char* out, int capacity) {
    const char* value = std::getenv(name);
    if (!value || capacity <= 0) return false;
    size_t n = std::strlen(value);
    // A value that does not fit with its terminating zero is refused, not cut: 8 characters need a
    // capacity of 9.
    if (n >= static_cast<size_t>(capacity)) return false;
    std::memcpy(out, value, n + 1);
    return true;
}

namespace {
bool g_report_exit = false;
}

void host_report_exit_code(bool report) {
    g_report_exit = report;
}

void platform::exit_process(uint32_t code) {
    if (g_report_exit) std::fprintf(stderr, "kuvix: exit %u\n", code);
    // _Exit runs no exit handlers or destructors and need not write out buffers, so all streams
    // are flushed first.
    std::fflush(nullptr);
    // Only the low byte reaches the parent process: 0x101 arrives as 1.
    std::_Exit(static_cast<int>(code & 0xFF));
}

} // namespace kuvix
