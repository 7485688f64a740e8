// Host stand-ins: objects are tokens that remember nothing; there is no mouse.
#include "platform/icon_objects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kuvix {

namespace {
int g_object;
}

void* platform_create_cursor(const uint8_t*, const uint8_t*, int32_t, int32_t) {
    return &g_object;
}
void platform_destroy_cursor(void*) {}
void platform_set_cursor(void*) {}

void* platform_load_icon_file(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return nullptr;
    std::fclose(f);
    return &g_object;
}
void platform_destroy_icon(void*) {}

bool platform_temp_file(char* out, int32_t capacity) {
    const char* pattern = "/tmp/kvi-XXXXXX";
    if (capacity < static_cast<int32_t>(std::strlen(pattern)) + 1) return false;
    std::strcpy(out, pattern);
    int fd = mkstemp(out);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool platform_cursor_client_position(WindowHandle, int32_t&, int32_t&) {
    return false;
}

} // namespace kuvix
