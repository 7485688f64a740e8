// Host version: a font is a record holding its description, so tests can see what was asked for and
// what is still alive.
#include "platform/fonts.h"

#include <cstring>

#include "platform/host_fonts.h"

namespace kuvix {

namespace {

struct HostFont {
    uint32_t magic;
    platform::FontRequest request;
    char face[64];
};

constexpr uint32_t HOST_FONT_MAGIC = 0x544e4f46;
int32_t g_alive = 0;
int32_t g_failures = 0;
char g_stock[4];

} // namespace

void* platform::create_font(const FontRequest& request, bool) {
    if (g_failures > 0) {
        --g_failures;
        return nullptr;
    }
    HostFont* font = new HostFont{HOST_FONT_MAGIC, request, {}};
    std::strncpy(font->face, request.face, sizeof font->face - 1);
    font->request.face = font->face;
    ++g_alive;
    return font;
}

void platform::delete_font(void* font) {
    HostFont* f = static_cast<HostFont*>(font);
    if (f == nullptr || f->magic != HOST_FONT_MAGIC) return;
    f->magic = 0;
    delete f;
    --g_alive;
}

void* platform::stock_font(int32_t index) {
    return &g_stock[index >= 0 && index < 4 ? index : 0];
}

int32_t host_fonts_alive() {
    return g_alive;
}

void host_fail_font_creations(int32_t count) {
    g_failures = count;
}

const platform::FontRequest* host_font_request(const void* font) {
    for (const char& stock : g_stock)
        if (font == &stock) return nullptr;
    const HostFont* f = static_cast<const HostFont*>(font);
    return f != nullptr && f->magic == HOST_FONT_MAGIC ? &f->request : nullptr;
}

} // namespace kuvix
