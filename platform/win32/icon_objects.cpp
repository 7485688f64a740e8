/*
 * Creates, sets and destroys cursors and icons, makes temporary files and reads the cursor
 * position within a window.
 */
#include "platform/icon_objects.h"

#include <windows.h>

namespace kuvix {

// Both planes have one bit per pixel: 32 / 8 * 32 = 128 bytes.
void* platform::create_cursor(const uint8_t and_plane[128], const uint8_t xor_plane[128], int32_t hot_x,
                              int32_t hot_y) {
    return CreateCursor(GetModuleHandleA(nullptr), hot_x, hot_y, 32, 32, and_plane, xor_plane);
}

void platform::destroy_cursor(void* cursor) {
    if (cursor != nullptr) DestroyCursor(static_cast<HCURSOR>(cursor));
}

void platform::set_cursor(void* cursor) {
    // Null takes the cursor off the screen.
    SetCursor(static_cast<HCURSOR>(cursor));
}

void* platform::load_icon_file(const char* path) {
    // The icon is not shared, so it is released through destroy_icon.
    return LoadImageA(nullptr, path, IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
}

void platform::destroy_icon(void* icon) {
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
}

bool platform::temp_file(char* out, int32_t capacity) {
    char folder[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, folder);
    // GetTempFileNameA is not told the buffer size, so out must hold MAX_PATH characters.
    if (n == 0 || n >= MAX_PATH || capacity < MAX_PATH) return false;
    return GetTempFileNameA(folder, "kvi", 0, out) != 0;
}

bool platform::cursor_client_position(WindowHandle window, int32_t& x, int32_t& y) {
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(static_cast<HWND>(window), &p)) return false;
    x = p.x, y = p.y;
    return true;
}

} // namespace kuvix
