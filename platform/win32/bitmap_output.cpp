/*
 * Draws into a window's client area through a device context that each drawing call takes with
 * GetDC and releases before it returns; if none is available, the call does nothing. Paint
 * requests are handled apart from drawing: invalidate_window marks the client area for repainting
 * without erasing it, and end_paint_request clears such a request without drawing.
 */
#include "platform/bitmap_output.h"

#include <cstring>
#include <windows.h>

namespace kuvix {

namespace {

struct BitmapHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

} // namespace

void platform::draw_bitmap(WindowHandle window, void* palette, const BitmapView& b, int32_t sx, int32_t sy,
                           int32_t w, int32_t h, int32_t dx, int32_t dy) {
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return;
    HPALETTE old = nullptr;
    if (palette != nullptr) {
        old = SelectPalette(dc, static_cast<HPALETTE>(palette), FALSE);
        RealizePalette(dc);
    }
    BitmapHeader info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // The width comes from the stride, so padding counts as pixels: 1920 bytes at 24 bits give
    // 640. GDI expects rows in multiples of four bytes, and fewer than 8 bits would make the
    // divisor 0.
    info.header.biWidth = b.stride / (b.bits / 8);
    info.header.biHeight = b.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(b.bits);
    info.header.biCompression = BI_RGB;
    if (b.bits == 8) {
        info.header.biClrUsed = 256;
        // Reads 1024 bytes, so an 8-bit view must supply all 256 four-byte entries in RGBQUAD
        // order.
        std::memcpy(info.colors, b.colors, sizeof info.colors);
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    // A bottom-up bitmap's source rectangle is given by its lower-left corner.
    StretchDIBits(dc, dx, dy, w, h, sx, sy, w, h, b.pixels, reinterpret_cast<BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
    if (old != nullptr) SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
}

void platform::fill_client(WindowHandle window, const WindowRect& r, uint32_t color) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return;
    HBRUSH brush = CreateSolidBrush(color);
    RECT rect{r.left, r.top, r.right, r.bottom};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
}

void platform::end_paint_request(WindowHandle window) {
    PAINTSTRUCT ps;
    HWND hwnd = static_cast<HWND>(window);
    // BeginPaint validates the update region; without it Windows would go on generating WM_PAINT.
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

int32_t platform::realize_palette(WindowHandle window, void* palette) {
    if (palette == nullptr) return 0;
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return 0;
    HPALETTE old = SelectPalette(dc, static_cast<HPALETTE>(palette), FALSE);
    UINT changed = RealizePalette(dc);
    SelectPalette(dc, old, FALSE);
    ReleaseDC(hwnd, dc);
    // GDI_ERROR has all bits set and would turn into -1 here, so failure is reported as no entries
    // changed.
    return changed == GDI_ERROR ? 0 : static_cast<int32_t>(changed);
}

void platform::invalidate_window(WindowHandle window) {
    InvalidateRect(static_cast<HWND>(window), nullptr, FALSE);
}

} // namespace kuvix
