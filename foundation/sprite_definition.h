// The shared record behind a sprite definition handle: a sprite definition (phases, directions, pictures).
// The module that owns sprite definitions installs its free function in RecordKind<SpriteDefinition>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"
#include "foundation/picture_record.h"

namespace kuvix {

struct SpriteDefinition {
    int32_t count;
    int32_t phases = 1; // per direction
    int32_t directions = 1;
    int32_t standing = 1; // phases 0 .. standing - 1 are shown at rest; at most phases
    int32_t delay = 55;   // milliseconds per phase step
    int32_t level = 1000; // drawing order
    double steps = 8.0;   // steps per cell
    // phases x directions pictures, picture phase + phases x direction.
    Handle<PictureRecord>* pictures = nullptr;
};

template <> struct RecordKind<SpriteDefinition> {
    static SpriteDefinition empty;
    static void (*free)(SpriteDefinition*);
};

} // namespace kuvix
