// Picture, icon and map records: creation, unpacking from the program image on first use, copy on write
// and the transparency classification that drawing caches in the kind.
#pragma once
#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

constexpr int32_t PICTURE_SIDE_LIMIT = 32768;
constexpr int32_t ICON_SIDE = 32;
constexpr int32_t ICON_PIXEL_COUNT = ICON_SIDE * ICON_SIDE;
// The most cells a map made at run time holds (each side is at most PICTURE_SIDE_LIMIT as well).
constexpr int64_t MAP_CELL_LIMIT = int64_t(1) << 22;

// PictureKind: what drawing with transparency needs to know, cached until the pixels change.
constexpr int32_t KIND_PLAIN = 0;  // neither index 0 nor index 1
constexpr int32_t KIND_MIXED = 1;  // index 0 or 1 among other indices
constexpr int32_t KIND_CLEAR = 2;  // index 0 only
constexpr int32_t KIND_RAW = 3;    // not yet classified
constexpr int32_t KIND_PACKED = 4; // coded pixels in the program image, not yet unpacked

// Gives the picture and icon records their free functions (pixels and system objects); once, before
// the first record is made or unpacked.
void install_graphics_records();

// A size brought into 1 .. PICTURE_SIDE_LIMIT.
int32_t clamp_side(int64_t side);

// A new picture, sides clamped into 1 .. PICTURE_SIDE_LIMIT, kind 3, pixels not initialised.
PictureHandle picture_create(int32_t width, int32_t height);
// Kind 4 to 3: the coded pixels decoded into a buffer of their own.
void picture_unpack(PictureRecord* picture);
// The picture's pixels (width x height, bottom row first), unpacked if needed; the empty picture's
// are 1024 zeros.
const uint8_t* picture_pixels(const PictureHandle& picture);
// Copy on write: a shared record is replaced by a copy of its own. Gives the pixels to change; the kind
// goes back to 3.
uint8_t* picture_make_unique(PictureHandle& picture);
// The kind of an unpacked picture: classified when it is 3.
int32_t picture_classify(PictureRecord* picture);
// Number of pixels, in 64 bits.
inline int64_t picture_size(const PictureRecord& p) {
    return int64_t(p.width) * p.height;
}

// A new icon, pixels not initialised, kind 3.
IconHandle icon_create();
void icon_unpack(IconRecord* icon);
const uint8_t* icon_pixels_of(const IconHandle& icon);
uint8_t* icon_make_unique(IconHandle& icon);
int32_t icon_classify(IconRecord* icon);
// System objects made from an icon are destroyed through these (set by the module that makes them).
extern void (*g_destroy_system_icon)(void* icon);
extern void (*g_destroy_system_cursor)(void* cursor);

// A new map, sides below 1 made 1 and capped so that the cells fit (MAP_CELL_LIMIT); every cell icon 0
// of the icon pool, value 0.
MapHandle map_create(int64_t width, int64_t height);
// Copy on write for maps: every cell's icon is referenced again by the copy.
MapCell* map_make_unique(MapHandle& map);

// Classification of width x height pixels: KIND_PLAIN, KIND_MIXED or KIND_CLEAR.
int32_t classify_pixels(const uint8_t* pixels, int64_t count);

} // namespace kuvix
