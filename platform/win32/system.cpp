/*
 * Answers questions about the machine and the process, and gives access to optional libraries and
 * mapped files. Most functions are thin calls into the system; state is kept only for the module
 * path and the optional libraries. Libraries from load_optional stay in a list until
 * free_optional_libraries releases them, while those from system_function are never released.
 */
#include "platform/system.h"

#include <windows.h>

#include "platform/win32/system_library.h"

namespace kuvix {

OsVersion platform::os_version() {
    OsVersion v{};
    // The classic word packs the version in the low word and sets the top bit on the 95 family.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber & 0xFFFF;
    v.platform_id = info.dwPlatformId;
    v.nt_based = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    // Version 5.1 build 2600 on NT gives 0x0A280105: major in the low byte, minor above it, build
    // in the high word. For the 95 family the top bit makes version_word negative.
    uint32_t word = (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | (v.build << 16);
    if (!v.nt_based) word |= 0x80000000u;
    v.version_word = static_cast<int32_t>(word);
    return v;
}

uint32_t platform::ansi_code_page() {
    return GetACP();
}

uint16_t platform::user_default_language() {
    return GetUserDefaultLangID();
}

ScreenMetrics platform::screen_metrics() {
    ScreenMetrics m{};
    m.fullscreen_width = GetSystemMetrics(SM_CXFULLSCREEN);
    m.fullscreen_height = GetSystemMetrics(SM_CYFULLSCREEN);
    m.screen_width = GetSystemMetrics(SM_CXSCREEN);
    m.screen_height = GetSystemMetrics(SM_CYSCREEN);
    HDC dc = GetDC(nullptr);
    // Some display modes spread a pixel's bits over several planes, so the depth is the product:
    // 32 bits on 1 plane give 32.
    m.color_depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return m;
}

LocalTime platform::local_time() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

const uint8_t* platform::module_base() {
    return reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
}

// The path is fetched once into a static buffer, so the pointer stays valid and must not be freed.
// After a failure the buffer is still empty, and the next call tries again.
const char* platform::module_path() {
    static char path[MAX_PATH + 1];
    if (path[0] == 0) {
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // Some systems leave a cut path unterminated, so the terminator is set here; the extra
        // byte of the buffer gives it room.
        path[n < MAX_PATH ? n : MAX_PATH] = 0;
    }
    return path;
}

const char* platform::command_line() {
    return GetCommandLineA();
}

void* platform::foreground_window() {
    return GetForegroundWindow();
}

void platform::set_foreground_window(void* window) {
    if (window != nullptr && IsWindow(static_cast<HWND>(window)))
        SetForegroundWindow(static_cast<HWND>(window));
}

// out is changed only when the value exists and is a REG_DWORD; other types count as missing.
bool platform::read_machine_dword(const char* key, const char* value, uint32_t& out) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, data = 0, size = sizeof data;
    bool ok =
        RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
        type == REG_DWORD;
    RegCloseKey(k);
    if (ok) out = data;
    return ok;
}

namespace {
HMODULE g_optional_libraries[8];
int g_optional_count;
} // namespace

// A library is kept loaded only if it has the function. Each success takes one entry of the list,
// even for a library already in it; beyond 8 entries the library simply stays loaded.
void* platform::load_optional(const char* library, const char* function) {
    HMODULE module = LoadLibraryA(library);
    if (module == nullptr) return nullptr;
    void* f = reinterpret_cast<void*>(GetProcAddress(module, function));
    if (f == nullptr) {
        FreeLibrary(module);
        return nullptr;
    }
    if (g_optional_count < 8) g_optional_libraries[g_optional_count++] = module;
    return f;
}

// Releases in reverse order of loading. Function addresses from load_optional must not be called
// afterwards.
void platform::free_optional_libraries() {
    while (g_optional_count > 0) FreeLibrary(g_optional_libraries[--g_optional_count]);
}

void* win32::system_function(const char* library, const char* function) {
    HMODULE module = GetModuleHandleA(library);
    // Loads only when the module is not there yet, so repeated lookups add no further references.
    if (module == nullptr) module = LoadLibraryA(library);
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, function)) : nullptr;
}

// Maps a whole file read-only; the view stays after the return. data and size are set only on
// success.
bool platform::map_file(const char* path, const uint8_t*& data, uint32_t& size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0, low = GetFileSize(file, &high);
    bool ok = false;
    // An empty file cannot be mapped, and size holds 32 bits, so files of 4 GiB and more are
    // refused.
    if (low != INVALID_FILE_SIZE && high == 0 && low > 0) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            CloseHandle(mapping); // the view keeps the mapping alive
            if (view != nullptr) {
                data = static_cast<const uint8_t*>(view);
                size = low;
                ok = true;
            }
        }
    }
    CloseHandle(file);
    return ok;
}

// The control word belongs to the calling thread; other running threads keep theirs.
void platform::set_fpu_extended() {
    unsigned short cw = 0x037F;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
}

uint16_t platform::fpu_control_word() {
    unsigned short cw = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    return cw;
}

// False for a missing, empty or too long value. With a capacity of 16, up to 15 characters fit.
bool platform::environment_variable(const char* name, char* out, int capacity) {
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(capacity));
    return n > 0 && n < static_cast<DWORD>(capacity);
}

void platform::exit_process(uint32_t code) {
    ExitProcess(code);
}

} // namespace kuvix
