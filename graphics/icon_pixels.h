// The 32 x 32 palette indices of an icon, whatever form its record holds them in.
#pragma once
#include <cstdint>

#include "foundation/icon_record.h"

namespace kuvix {

constexpr int ICON_SIZE = 32;
constexpr int ICON_PIXELS = ICON_SIZE * ICON_SIZE;

// Fills out with the icon's pixels, bottom row first; false (out all transparent) for an icon with none.
bool icon_pixels(const IconRecord& icon, uint8_t out[ICON_PIXELS]);

} // namespace kuvix
