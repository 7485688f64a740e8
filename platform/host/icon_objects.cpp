// Host stand-ins: icons are tokens that remember nothing, cursors tokens of their own that are
// counted; the mouse is the stand-in pointer of platform/host_input.h.
#include "platform/icon_objects.h"

#include "platform/host_cursors.h"
#include "platform/host_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kuvix {

namespace {
int g_object;
}

HostCursors g_host_cursors;

void* platform::create_cursor(const uint8_t*, const uint8_t*, int32_t, int32_t) {
    ++g_host_cursors.live;
    return new int(0);
}
void platform::destroy_cursor(void* cursor) {
    if (cursor == g_host_cursors.shown) ++g_host_cursors.destroyed_shown;
    --g_host_cursors.live;
    delete static_cast<int*>(cursor);
}
void platform::set_cursor(void* cursor) {
    g_host_cursors.shown = cursor;
}

void* platform::load_icon_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    std::fclose(f);
    return &g_object;
}
void platform::destroy_icon(void*) {}

bool platform::temp_file(char* out, int32_t capacity) {
    const char* pattern = "/tmp/kvi-XXXXXX";
    if (capacity < static_cast<int32_t>(std::strlen(pattern)) + 1) return false;
    std::strcpy(out, pattern);
    int fd = mkstemp(out);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool platform::cursor_client_position(WindowHandle window, int32_t& x, int32_t& y) {
    if (window == nullptr || !g_host_input.cursor_known) return false;
    x = g_host_input.cursor_x, y = g_host_input.cursor_y;
    return map_point(nullptr, window, x, y);
}

} // namespace kuvix
