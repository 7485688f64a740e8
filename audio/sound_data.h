// Sound records: making them, copying a shared one before it changes, and the measures every sound
// function reads (frame size, bytes per second, duration).
//
// A record made here holds its data in the same block, right behind the record, so the plain free
// function releases both. A record whose data lies elsewhere (a program-image sound, or a copy that
// shares an image sound's data) never changes in place: sound_make_unique copies it first.
#pragma once

#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

constexpr int32_t WAVE_FORMAT_PCM = 1;
constexpr int32_t WAVE_FORMAT_ADPCM = 2;
constexpr int32_t WAVE_FORMAT_MPEG = 80;        // MPEG layers 1 and 2
constexpr int32_t WAVE_FORMAT_MPEG_LAYER3 = 85; // MPEG layer 3
constexpr int32_t WAVE_FORMAT_COMMON_SIZE = 18; // the common part of a wave-format block

// The largest sound the functions make: a result beyond it is refused (the operation reports failure
// and the caller keeps its operand) instead of exhausting the 32-bit address space.
constexpr int64_t SOUND_SIZE_LIMIT = int64_t(1) << 29;

// A new record of its own with size bytes of data (not cleared; negative sizes count as 0); the other
// fields as the empty sound's.
SoundHandle sound_create(int32_t size);
// A new record with the format fields of from and size bytes of data.
SoundHandle sound_create_like(const SoundRecord& from, int32_t size);

// The data lies in the record's own block.
bool sound_owns_data(const SoundRecord& s);
// A record that may be changed: s itself when no other holder shares it and it owns its data, else a
// copy of it (data included).
SoundHandle sound_make_unique(const SoundHandle& s);
// The same samples in a record that no other holder uses; a program-image sound's copy shares its data
// (so it is permanent like the image and is never changed in place).
SoundHandle sound_copy(const SoundHandle& s);

inline bool sound_is_pcm(const SoundRecord& s) {
    return s.format == WAVE_FORMAT_PCM;
}
inline bool is_mpeg_format(int32_t format) {
    return format >= 80 && format <= 95;
}
// Bytes of one PCM sample and of one frame, as the mixer and the conversions read the record: 8 bits
// when the record says 8, else 16; 2 channels when it says 2, else 1.
inline int32_t pcm_sample_bytes(const SoundRecord& s) {
    return s.bits == 8 ? 1 : 2;
}
inline int32_t pcm_frame_bytes(const SoundRecord& s) {
    return pcm_sample_bytes(s) * (s.channels == 2 ? 2 : 1);
}

// Little-endian fields of the wave-format block at the start of a compressed sound's data; 0 when the
// block is too short to hold them.
uint32_t sound_header_u16(const SoundRecord& s, int32_t offset);
uint32_t sound_header_u32(const SoundRecord& s, int32_t offset);

// Duration in seconds: (size - header length) / bytes per second, where bytes per second is
// rate x (bits / 8) x channels; when that is 0, for the MPEG formats the block's average bytes per
// second, else rate x channels / 2; a divisor of 0 or less counts as 1.
double sound_length_seconds(const SoundRecord& s);

} // namespace kuvix
