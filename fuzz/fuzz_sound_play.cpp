// A sound read from arbitrary bytes, played and changed with parameters from the first bytes: every
// conversion and one mixed buffer must stay inside the records they read and write (AddressSanitizer
// watches), and mixed samples stay within the saturation limit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/mixer.h"
#include "audio/sound_convert.h"
#include "audio/sound_data.h"
#include "audio/sound_files.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_checks.h"

using namespace kuvix;

namespace {

double parameter(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v / 256.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = memory_init();
    require(ready);
    if (size < 12) return 0;
    SoundReadResult r = sound_read_file(memory_sound_input(data + 12, size - 12));
    if (!r.ok) return 0;
    SoundHandle s = r.sound;
    // The fields of an image sound are not normalised: let the parameters bend them too.
    if (data[11] & 1) {
        s = sound_make_unique(s);
        s->bits = data[10];
        s->channels = data[9] & 7;
        s->rate = static_cast<int32_t>(parameter(data) * 1000);
    }
    SoundHandle out;
    sound_to_8bit(s, &out);
    sound_to_16bit(s, &out);
    sound_to_stereo(s, &out);
    sound_to_mono(s, &out);
    sound_change_speed(s, parameter(data + 2), &out);
    sound_resample(s, static_cast<int32_t>(parameter(data + 4) * 1000), &out);
    sound_join(s, out, &out);

    static Mixer mixer;
    static int16_t buffer[2 * 512];
    PlayRequest q;
    q.speed = parameter(data + 2);
    q.balance = parameter(data + 4);
    q.volume = parameter(data + 6);
    q.plays = data[8] % 4;
    q.restart = data[8] & 4;
    bool started = false;
    mixer_play(mixer, s, q, &started);
    mixer_play(mixer, out, q, &started);
    mixer_fill(mixer, buffer, 512);
    for (int16_t v : buffer) require(v >= -MIX_SAMPLE_LIMIT && v <= MIX_SAMPLE_LIMIT);
    mixer_stop_all(mixer);
    return 0;
}
