// System facts the run-time probes once at start-up, and the process's own exit.
#pragma once
#include <cstdint>

namespace kuvix {

struct OsVersion {
    int32_t version_word; // the classic version word: negative on the Windows 95 family
    uint32_t major, minor, build, platform_id;
    bool nt_based;
};

struct ScreenMetrics {
    int32_t fullscreen_width, fullscreen_height; // client area of a maximised window
    int32_t screen_width, screen_height;
    int32_t color_depth;
};

struct LocalTime {
    int32_t year, month, day_of_week, day, hour, minute, second, millisecond;
};

namespace platform {

OsVersion os_version();
uint32_t ansi_code_page();
uint16_t user_default_language(); // the user's default language id
ScreenMetrics screen_metrics();
LocalTime local_time();

// The loaded module's base address, its file name and the whole command line as the system gives it.
const uint8_t* module_base();
const char* module_path();
const char* command_line();

// The window in the foreground, remembered at start-up and brought back at exit.
void* foreground_window();
void set_foreground_window(void* window);

// Reads a 32-bit registry value under HKEY_LOCAL_MACHINE; false when the key or value is missing.
bool read_machine_dword(const char* key, const char* value, uint32_t& out);

// The optional function of newer systems, looked up by name in a system library; nullptr when absent.
void* load_optional(const char* library, const char* function);
void free_optional_libraries();

// Maps a whole file read-only for the life of the process (the image of an unjoined run-time).
bool map_file(const char* path, const uint8_t*& data, uint32_t& size);

// x87 control word: round to nearest, 64-bit significand (0x037F).
void set_fpu_extended();
// The x87 control word now (0x037F where there is none).
uint16_t fpu_control_word();

// A variable of the process environment into out (NUL-terminated); false when unset or too long.
bool environment_variable(const char* name, char* out, int capacity);

[[noreturn]] void exit_process(uint32_t code);
} // namespace platform

} // namespace kuvix
