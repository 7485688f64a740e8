// The ten pools that hold every value of a running program.
#pragma once

#include "foundation/item_pool.h"

namespace kuvix {

using NumberPool = ItemPool<double>;
using BoolPool = ItemPool<uint8_t>;
using TextPool = ItemPool<TextString>;
using IconPool = ItemPool<IconHandle>;
using MapPool = ItemPool<MapHandle>;
using PicturePool = ItemPool<PictureHandle>;
using SpritePool = ItemPool<SpriteValue>;
using SoundPool = ItemPool<SoundHandle>;
using MusicPool = ItemPool<MusicHandle>;
using ListPool = ItemPool<ListDescriptor>;

extern NumberPool number_pool;
extern BoolPool bool_pool;
extern TextPool text_pool;
extern IconPool icon_pool;
extern MapPool map_pool;
extern PicturePool picture_pool;
extern SpritePool sprite_pool;
extern SoundPool sound_pool;
extern MusicPool music_pool;
extern ListPool list_pool;

// Empties every pool and frees their arrays (at shutdown).
void pools_clear();

} // namespace kuvix
