// The shared record behind a picture handle: a picture (size and pixel buffer).
// The module that owns pictures installs its free function in RecordKind<PictureRecord>::free; the
// texture cache of the 3D renderers is added by them.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct TextureCache;

struct PictureRecord {
    int32_t count;
    int32_t kind = 3; // PictureKind, as icons
    int32_t width = 32;
    int32_t height = 32;
    // width x height indices, bottom row first; kind 4: the item's size word in the image, then the stream.
    uint8_t* pixels = nullptr;
    int32_t texture_slot = -1;             // 3D texture made from the picture, -1 none
    TextureCache* texture_cache = nullptr; // the 3D renderers' texels, freed with the picture
};

// Frees a picture's texture cache (installed by the 3D renderers; null while they are not linked).
extern void (*g_free_texture_cache)(TextureCache* cache);

template <> struct RecordKind<PictureRecord> {
    static PictureRecord empty;
    static void (*free)(PictureRecord*);
};

} // namespace kuvix
