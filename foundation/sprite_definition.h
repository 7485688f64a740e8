// The shared record behind a sprite definition handle: a sprite definition (phases, directions, pictures).
// Only the reference count lives here yet; the module that owns sprite definitions adds the contents and
// installs its free function in RecordKind<SpriteDefinition>::free.
#pragma once

#include <cstdint>

#include "foundation/handle.h"

namespace kuvix {

struct SpriteDefinition {
    int32_t count;
};

template <> struct RecordKind<SpriteDefinition> {
    static SpriteDefinition empty;
    static void (*free)(SpriteDefinition*);
};

} // namespace kuvix
