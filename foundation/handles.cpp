/*
 * Defines each record type's shared empty record and its replaceable free function. The default
 * releases only the record's own memory, so a module whose records own more must install its
 * function before such a record's count reaches zero.
 */
#include "foundation/handles.h"

#include "foundation/memory.h"

namespace kuvix {

// Defined here so that handle.h does not need the memory header.
void free_record_memory(void* record) {
    memory_free(record);
}

// The single initialiser sets count, which must therefore stay the first member; the remaining
// members take their defaults.
IconRecord RecordKind<IconRecord>::empty = {RECORD_PERMANENT};
void (*RecordKind<IconRecord>::free)(IconRecord*) = free_plain_record<IconRecord>;
MapRecord RecordKind<MapRecord>::empty = {RECORD_PERMANENT};
void (*RecordKind<MapRecord>::free)(MapRecord*) = free_plain_record<MapRecord>;
// Starts null, unlike the free functions around it, so it must be set before it is called.
void (*g_free_texture_cache)(TextureCache*) = nullptr;
PictureRecord RecordKind<PictureRecord>::empty = {RECORD_PERMANENT};
void (*RecordKind<PictureRecord>::free)(PictureRecord*) = free_plain_record<PictureRecord>;
SoundRecord RecordKind<SoundRecord>::empty = {RECORD_PERMANENT};
void (*RecordKind<SoundRecord>::free)(SoundRecord*) = free_plain_record<SoundRecord>;
MusicRecord RecordKind<MusicRecord>::empty = {RECORD_PERMANENT};
void (*RecordKind<MusicRecord>::free)(MusicRecord*) = free_plain_record<MusicRecord>;
SpriteDefinition RecordKind<SpriteDefinition>::empty = {RECORD_PERMANENT};
void (*RecordKind<SpriteDefinition>::free)(SpriteDefinition*) = free_plain_record<SpriteDefinition>;

} // namespace kuvix
