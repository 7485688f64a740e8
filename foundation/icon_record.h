// The shared record behind a icon handle: an icon (pixels, system icon and cursor objects).
// The module that owns icons installs its free function in RecordKind<IconRecord>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct IconRecord {
    int32_t count;
    int32_t kind = 3; // PictureKind: 0 plain, 1 transparent/shadow, 2 all transparent, 3 raw, 4 in the image
    void* system_icon = nullptr;   // created on demand
    void* system_cursor = nullptr; // created on demand
    // 1024 indices, bottom row first; kind 4: the item's size word in the image, followed by the stream.
    uint8_t* pixels = nullptr;
};

template <> struct RecordKind<IconRecord> {
    static IconRecord empty;
    static void (*free)(IconRecord*);
};

} // namespace kuvix
