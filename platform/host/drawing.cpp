// Host version: no screen and no printer; text is drawn as one solid cell per character that is not
// a space (the font's character width, or half its height, by its height), so that where lines go
// can be checked without a font renderer.
#include "platform/drawing.h"

#include <cstring>
#include <vector>

#include "platform/host_fonts.h"

namespace kuvix::platform {

struct TextMask {
    int32_t width, height, stride;
    int32_t cell_width, cell_height;
    std::vector<uint8_t> bits;
};

TextMask* text_mask_create(int32_t width, int32_t height, void* font) {
    if (width <= 0 || height <= 0) return nullptr;
    const FontRequest* request = host_font_request(font);
    int32_t cell_height = request != nullptr ? request->height : 16;
    int32_t cell_width = request != nullptr && request->width > 0 ? request->width : cell_height / 2;
    int32_t stride = ((width + 31) / 32) * 4;
    return new TextMask{width,      height,      stride,
                        cell_width, cell_height, std::vector<uint8_t>(static_cast<size_t>(stride) * height)};
}

int32_t text_mask_line_width(TextMask* mask, uint32_t, const char*, int32_t count) {
    return count > 0 ? count * mask->cell_width : 0;
}

void text_mask_draw_line(TextMask* mask, int32_t left, int32_t top, uint32_t, const char* chars,
                         int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (chars[i] == ' ') continue;
        for (int32_t y = top; y < top + mask->cell_height; ++y)
            for (int32_t x = left + i * mask->cell_width; x < left + (i + 1) * mask->cell_width; ++x)
                if (x >= 0 && y >= 0 && x < mask->width && y < mask->height)
                    mask->bits[static_cast<size_t>(y) * mask->stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

const uint8_t* text_mask_bits(TextMask* mask, int32_t& stride) {
    stride = mask->stride;
    return mask->bits.data();
}

void text_mask_free(TextMask* mask) {
    delete mask;
}

bool client_origin(WindowHandle, int32_t& x, int32_t& y) {
    x = y = 0;
    return true;
}

bool capture_screen(int32_t, int32_t, int32_t, int32_t, uint32_t*) {
    return false;
}

struct PrintJob {};

PrintJob* print_begin(const char16_t*, int32_t&, int32_t&) {
    return nullptr;
}

bool print_picture(PrintJob*, const uint8_t*, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                   int32_t, int32_t) {
    return false;
}

bool print_end(PrintJob*, bool) {
    return false;
}

} // namespace kuvix::platform
