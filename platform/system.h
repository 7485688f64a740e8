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

OsVersion platform_os_version();
uint32_t platform_ansi_code_page();
uint16_t platform_user_default_language(); // the user's default language id
ScreenMetrics platform_screen_metrics();
LocalTime platform_local_time();

// The loaded module's base address, its file name and the whole command line as the system gives it.
const uint8_t* platform_module_base();
const char* platform_module_path();
const char* platform_command_line();

// The window in the foreground, remembered at start-up and brought back at exit.
void* platform_foreground_window();
void platform_set_foreground_window(void* window);

// Reads a 32-bit registry value under HKEY_LOCAL_MACHINE; false when the key or value is missing.
bool platform_read_machine_dword(const char* key, const char* value, uint32_t& out);

// The optional function of newer systems, looked up by name in a system library; nullptr when absent.
void* platform_load_optional(const char* library, const char* function);
void platform_free_optional_libraries();

// Maps a whole file read-only for the life of the process (the image of an unjoined run-time).
bool platform_map_file(const char* path, const uint8_t*& data, uint32_t& size);

// x87 control word: round to nearest, 64-bit significand (0x037F).
void platform_set_fpu_extended();

[[noreturn]] void platform_exit_process(uint32_t code);

} // namespace kuvix
