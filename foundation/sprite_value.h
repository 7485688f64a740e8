// SpriteValue: the 104-byte value of a sprite variable. It holds one reference to a shared sprite
// definition; the rest is the sprite's own state, laid out by the sprite module.
#pragma once

#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

struct SpriteValue {
    SpriteDefinitionHandle definition;
    uint32_t state[25] = {};
};
static_assert(sizeof(void*) != 4 || sizeof(SpriteValue) == 104);

} // namespace kuvix
