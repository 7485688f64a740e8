/*
 * Defines the program-wide storage for ten kinds of values, one pool per kind, with the empty
 * element for five of the element types and one function that clears the pools in turn.
 */
#include "foundation/pools.h"

namespace kuvix {

const double PoolElement<double>::empty = 0.0;
const uint8_t PoolElement<uint8_t>::empty = 0;
const TextString PoolElement<TextString>::empty;
const SpriteValue PoolElement<SpriteValue>::empty;
const ListDescriptor PoolElement<ListDescriptor>::empty = LIST_DESCRIPTOR_DEFAULT;

NumberPool number_pool;
BoolPool bool_pool;
TextPool text_pool;
IconPool icon_pool;
MapPool map_pool;
PicturePool picture_pool;
SpritePool sprite_pool;
SoundPool sound_pool;
MusicPool music_pool;
ListPool list_pool;

// A pool added above needs its own clear call here.
void pools_clear() {
    number_pool.clear();
    bool_pool.clear();
    text_pool.clear();
    icon_pool.clear();
    map_pool.clear();
    picture_pool.clear();
    sprite_pool.clear();
    sound_pool.clear();
    music_pool.clear();
    list_pool.clear();
}

} // namespace kuvix
