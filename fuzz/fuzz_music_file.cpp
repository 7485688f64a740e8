// Arbitrary bytes as a music file: the reader either refuses them or takes a prefix of them that is a
// whole MIDI file (its header's track count of track chunks, nothing after the last) or a whole RIFF
// MIDI chunk; the writer gives that prefix back, which reads the same again, and the standard MIDI form
// of the music stays inside it. Any other outcome stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/music_files.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_checks.h"

using namespace kuvix;

namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The MIDI file's chunks end exactly where the music does.
void require_whole_midi(const uint8_t* m, int64_t size) {
    int32_t tracks = m[10] << 8 | m[11];
    require(tracks >= 1 && tracks <= MIDI_TRACK_LIMIT);
    int64_t at = 14;
    for (int32_t t = 0; t < tracks; ++t) {
        require(at + 8 <= size && std::memcmp(m + at, "MTrk", 4) == 0);
        at += 8 + int64_t(be32(m + at + 4));
    }
    require(at == size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = memory_init();
    require(ready);
    MusicReadResult r = music_read_file(memory_sound_input(data, size));
    if (!r.ok) {
        require(r.music.is_empty());
        return 0;
    }
    const MusicRecord& m = *r.music;
    require(m.size > 16 && m.size <= MUSIC_SIZE_LIMIT && r.end == m.size);
    require(static_cast<size_t>(m.size) <= size &&
            std::memcmp(m.data, data, static_cast<size_t>(m.size)) == 0);
    if (std::memcmp(m.data, "RIFF", 4) == 0) {
        require(m.size >= RIFF_MIDI_MINIMUM && std::memcmp(m.data + 8, "RMIDdata", 8) == 0);
        require(uint32_t(m.data[4] | m.data[5] << 8 | m.data[6] << 16 | uint32_t(m.data[7]) << 24) + 8u ==
                static_cast<uint32_t>(m.size));
    } else {
        require(std::memcmp(m.data, "MThd", 4) == 0);
        require_whole_midi(m.data, m.size);
    }
    MidiBytes midi = music_midi_bytes(m);
    require(midi.data >= m.data && midi.size >= 0 && midi.data + midi.size <= m.data + m.size);

    std::vector<uint8_t> written;
    music_write_file(m, collect_bytes, &written);
    require(written.size() == static_cast<size_t>(m.size));
    MusicReadResult back = music_read_file(memory_sound_input(written.data(), written.size()));
    require(back.ok && back.end == r.end && std::memcmp(back.music->data, m.data, written.size()) == 0);
    return 0;
}
