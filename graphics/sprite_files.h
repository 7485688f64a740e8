// Sprite definitions made at run time, and the sprite file that holds one.
//
// The file, little-endian:
//    0  4  "KSPR"
//    4  4  phases, 1 .. 2048
//    8  4  directions, 1 .. 1024
//   12  4  standing phases, 1 .. 1024, at most phases, phases - standing at most 1024
//   16  2  picture width, 1 .. 32768        18  2  picture height, 1 .. 32768
//   20  4  delay in ms, 0 .. 3 600 000      24  4  level
//   28  8  steps per cell, a double, 0 .. 1 000 000
//   36  2  colour entries N, 10 .. 256      38  2  compression: 0 none, 1 the pixel codec
//   40 4N  colours: blue, green, red, 0
//   then, compressed only, 4 bytes: the length L of the coded data
//   then the pixels of phases x directions pictures of width x height, in picture order (phase fastest),
//   bottom row first: as they are, or one pixel-codec stream of L bytes with the picture width as row.
// Written with the palette's 224 colours, compressed.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "graphics/byte_stream.h"

namespace kuvix {

// A new definition of phases x directions empty pictures with the default timing, count 1.
SpriteDefinitionHandle sprite_definition_create(int32_t phases, int32_t directions);
// The free function of such definitions: each picture reference goes, then the record.
void sprite_definition_free(SpriteDefinition* definition);

// Reads a sprite file from the source's position; false for anything the format does not allow, or
// holds more pixels than a reader may keep (*out is set only on success).
bool sprite_read(const ByteSource& source, SpriteDefinitionHandle* out);
// Writes the definition; every picture at the first one's size, cut or filled with index 0.
void sprite_write(const ByteSink& sink, const SpriteDefinitionHandle& definition);

} // namespace kuvix
