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

void* platform::create_cursor(const uint8_t*, const uint8_t*, int32_t, int32_t) {
    return &g_object;
}
void platform::destroy_cursor(void*) {}
void platform::set_cursor(void*) {}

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

bool platform::cursor_client_position(WindowHandle, int32_t&, int32_t&) {
    return false;
}

} // namespace kuvix
