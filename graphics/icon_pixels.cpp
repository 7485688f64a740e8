#include "graphics/icon_pixels.h"

#include "graphics/pixel_codec.h"

#include <cstring>

namespace kuvix {

bool icon_pixels(const IconRecord& icon, uint8_t out[ICON_PIXELS]) {
    std::memset(out, 0, ICON_PIXELS);
    if (icon.pixels == nullptr) return false;
    if (icon.kind == 4) { // compressed in the image: a size word, then the coded pixels
        uint32_t size;
        std::memcpy(&size, icon.pixels, 4);
        pixel_codec_decode(out, ICON_PIXELS, ICON_SIZE, icon.pixels + 4, size);
        return true;
    }
    std::memcpy(out, icon.pixels, ICON_PIXELS);
    return true;
}

} // namespace kuvix
