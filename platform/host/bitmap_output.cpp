/*
 * Stands in for a window's drawing surface with one pixel array in memory, shared by every window
 * handle. host_reset_client must size it before anything is drawn; draw_bitmap and fill_client
 * then write through put, and host_client_pixel reads the result back.
 */
#include "platform/bitmap_output.h"

#include <cstddef>
#include <vector>

#include "platform/host_bitmap_output.h"

namespace kuvix {

namespace {

// Drawn colours have a zero top byte, so this marker cannot equal one; positions outside the
// client read as it too.
constexpr uint32_t UNDRAWN = 0xFFFFFFFF;

struct HostClient {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int64_t drawn = 0;
} g_client;

// Clips to the client; before the first reset the size is 0 x 0 and every write is dropped.
void put(int32_t x, int32_t y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= g_client.width || y >= g_client.height) return;
    g_client.pixels[std::size_t(y) * std::size_t(g_client.width) + std::size_t(x)] = rgb;
}

uint32_t rgb_of(const uint8_t* bgr) {
    return (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
}

} // namespace

uint32_t host_client_pixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= g_client.width || y >= g_client.height) return UNDRAWN;
    return g_client.pixels[std::size_t(y) * std::size_t(g_client.width) + std::size_t(x)];
}

void host_reset_client(int32_t width, int32_t height) {
    g_client.width = width, g_client.height = height;
    g_client.pixels.assign(std::size_t(width) * std::size_t(height), UNDRAWN);
    g_client.drawn = 0;
}

int64_t host_bitmap_pixels_drawn() {
    return g_client.drawn;
}

void platform::draw_bitmap(WindowHandle, void*, const BitmapView& b, int32_t sx, int32_t sy, int32_t w,
                           int32_t h, int32_t dx, int32_t dy) {
    const auto* bytes = static_cast<const uint8_t*>(b.pixels);
    const auto* colors = static_cast<const uint8_t*>(b.colors);
    for (int32_t row = 0; row < h; ++row) {
        int32_t from_row = sy + row; // counted from the bottom
        if (from_row < 0 || from_row >= b.height) continue;
        const uint8_t* line = bytes + int64_t(from_row) * b.stride;
        for (int32_t col = 0; col < w; ++col) {
            int32_t from_col = sx + col;
            if (from_col < 0 || from_col >= b.width) continue;
            uint32_t rgb = b.bits == 8 ? rgb_of(colors + 4 * line[from_col]) : rgb_of(line + 4 * from_col);
            // Source rows run bottom up, client rows top down: with dy 5 and h 10, row 0 lands on
            // y 14 and row 9 on y 5.
            put(dx + col, dy + h - 1 - row, rgb);
            // Counts source pixels read, including those put clips away.
            ++g_client.drawn;
        }
    }
}

void platform::fill_client(WindowHandle, const WindowRect& r, uint32_t color) {
    // Swaps red and blue: 0x000000FF becomes 0x00FF0000.
    uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) put(x, y, rgb);
}

void platform::end_paint_request(WindowHandle) {}

int32_t platform::realize_palette(WindowHandle, void*) {
    return 0;
}

void platform::invalidate_window(WindowHandle) {}

} // namespace kuvix
