// The handle types of the resource values.
#pragma once

#include "foundation/handle.h"
#include "foundation/icon_record.h"
#include "foundation/map_record.h"
#include "foundation/music_record.h"
#include "foundation/picture_record.h"
#include "foundation/sound_record.h"
#include "foundation/sprite_definition.h"

namespace kuvix {

using IconHandle = Handle<IconRecord>;
using MapHandle = Handle<MapRecord>;
using PictureHandle = Handle<PictureRecord>;
using SoundHandle = Handle<SoundRecord>;
using MusicHandle = Handle<MusicRecord>;
using SpriteDefinitionHandle = Handle<SpriteDefinition>;

} // namespace kuvix
