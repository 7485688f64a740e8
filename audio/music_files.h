// Music records and the music files: standard MIDI files ("MThd" and its "MTrk" chunks) and RIFF MIDI
// files ("RIFF" ... "RMID" "data"), read whole into a record of their own and written back as they are.
//
// A MIDI file is its header chunk and then, from offset 14, as many track chunks as the header's track
// count (1 to 1000) says; the music is the bytes up to the end of the last one. A RIFF MIDI file is the
// RIFF chunk: its size plus 8 bytes. Either must lie inside the file and hold more than the 16 bytes
// that identify it, and neither may pass MUSIC_SIZE_LIMIT.
#pragma once
#include <cstdint>

#include "audio/sound_files.h"
#include "foundation/handles.h"
#include "foundation/music_record.h"

namespace kuvix {

constexpr int64_t MUSIC_SIZE_LIMIT = 100000000;
constexpr int32_t MIDI_TRACK_LIMIT = 1000;
// The smallest RIFF MIDI file: its 16 identifying bytes, the data chunk's size and a MIDI header chunk.
constexpr int64_t RIFF_MIDI_MINIMUM = 16 + 4 + 14;

// A new record of its own with size bytes of data (not cleared; negative sizes count as 0).
MusicHandle music_create(int32_t size);

struct MusicReadResult {
    bool ok = false; // false: nothing read (the caller restores its position and reports it)
    int64_t end = 0; // ok: the bytes taken from the input's start
    MusicHandle music;
};

// Reads a MIDI or RIFF MIDI file from the input's start.
MusicReadResult music_read_file(const SoundInput& in);

// The standard MIDI file of the music: a RIFF MIDI file's "data" chunk when it lies inside the record,
// else the whole record. (Some sequencers open only the standard form.)
struct MidiBytes {
    const uint8_t* data;
    int32_t size;
};
MidiBytes music_midi_bytes(const MusicRecord& m);

// The music's bytes as they are (empty music writes nothing).
void music_write_file(const MusicRecord& m, void (*write)(void* context, const void* bytes, int32_t count),
                      void* context);

} // namespace kuvix
