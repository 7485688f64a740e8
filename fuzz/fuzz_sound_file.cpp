// Arbitrary bytes as a sound file: the reader either refuses them or gives a sound that stays inside
// what the file held, with the fields the players rely on; a PCM sound written as WAV reads back the
// same. Any other outcome stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/sound_data.h"
#include "audio/sound_files.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_checks.h"

using namespace kuvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = memory_init();
    require(ready);
    SoundReadResult r = sound_read_file(memory_sound_input(data, size));
    if (!r.ok) return 0;
    const SoundRecord& s = *r.sound;
    require(r.end >= 0 && r.end <= static_cast<int64_t>(size));
    require(s.size >= 0 && s.size <= static_cast<int64_t>(size) + 40); // MPEG: the block built in front
    require(sound_owns_data(s));
    if (sound_is_pcm(s)) {
        require(s.header_length == 0);
        require(s.channels == 1 || s.channels == 2);
        require(s.bits == 8 || s.bits == 16);
        require(s.rate == 11025 || s.rate == 22050 || s.rate == 44100);
        std::vector<uint8_t> wav;
        sound_write_wav(s, collect_bytes, &wav);
        SoundReadResult back = sound_read_file(memory_sound_input(wav.data(), wav.size()));
        require(back.ok && back.sound->size == s.size && back.end == static_cast<int64_t>(wav.size()));
        require(std::memcmp(back.sound->data, s.data, static_cast<size_t>(s.size)) == 0);
    } else {
        require(s.header_length >= WAVE_FORMAT_COMMON_SIZE && s.header_length <= s.size);
        require(uint32_t(s.data[0] | s.data[1] << 8) == static_cast<uint32_t>(s.format));
        require(uint32_t(s.data[16] | s.data[17] << 8) + WAVE_FORMAT_COMMON_SIZE ==
                    static_cast<uint32_t>(s.header_length) ||
                s.format == WAVE_FORMAT_MPEG_LAYER3);
    }
    return 0;
}
