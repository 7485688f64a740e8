// The system's fonts: made from a description, the four stock fonts, and deletion.
#pragma once
#include <cstdint>

namespace kuvix::platform {

// Family kinds, for the system's choice of a replacement when a face is missing.
enum class FontPitch : uint8_t { VARIABLE_SANS, VARIABLE_SERIF, FIXED };

struct FontRequest {
    const char* face = "";
    int32_t height = 16;    // cell height in pixels
    int32_t width = 0;      // average character width in pixels; 0 lets the system choose
    int32_t escapement = 0; // tenths of a degree, counter-clockwise
    int32_t weight = 400;
    bool italic = false, underline = false, strikeout = false;
    FontPitch pitch = FontPitch::VARIABLE_SANS;
    uint32_t charset = 1; // the system's default set
};

// A new font, nullptr on failure. plain_retry asks with the default character set and the default
// output precision instead of the requested set and outline fonts.
void* create_font(const FontRequest& request, bool plain_retry);
void delete_font(void* font);
// Stock font 0..3 (0 the system font): owned by the system, never deleted.
void* stock_font(int32_t index);

} // namespace kuvix::platform
