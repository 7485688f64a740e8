// Times the mixer and the speed change and prints the ratios:
//   mix      one output buffer (4096 frames) from 32 interpolating voices (16-bit stereo sources at
//            speed 1.37, balance off centre), against a plain saturating 16-bit add of the same 32
//            sources, sample for sample, with no interpolation, gain or delay;
//   tick     the mixing of one tick that refills all three buffers, against the 1 ms target;
//   exact    32 voices at one frame a step (no interpolation), against the same plain add;
//   mono     32 interpolating mono voices at the centre (both sides read one sample), the same;
//   speed    sound_change_speed by 1.37 of 10 s of 44.1 kHz 16-bit stereo, against copying its bytes.
// mixer_fill allocates nothing: its voices and the caller's buffer are all it touches.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_convert.h"
#include "audio/sound_data.h"
#include "foundation/memory.h"

using namespace kuvix;

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best time of `rounds` runs of f, in seconds.
template <class F> double best(int rounds, F f) {
    double t = 1e9;
    for (int r = 0; r < rounds; ++r) {
        double start = now();
        f();
        t = std::min(t, now() - start);
    }
    return t;
}

SoundHandle noise_sound(int32_t frames, uint32_t seed) {
    SoundHandle s = sound_create(frames * 4);
    s->channels = 2;
    s->rate = 22050;
    for (int32_t i = 0; i < 2 * frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        int16_t v = static_cast<int16_t>(seed >> 16);
        std::memcpy(s->data + 2 * i, &v, 2);
    }
    return s;
}

void plain_add(const std::vector<SoundHandle>& sounds, int16_t* out, int32_t frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
    for (const SoundHandle& s : sounds) {
        const int16_t* in = reinterpret_cast<const int16_t*>(s->data);
        for (int32_t i = 0; i < 2 * frames; ++i)
            out[i] = static_cast<int16_t>(std::clamp(out[i] + in[i], -32767, 32767));
    }
}

double time_mixer(Mixer& mixer, const std::vector<SoundHandle>& sounds, double speed, int32_t buffers,
                  bool centred = false) {
    static int16_t out[MIX_FRAMES * 2];
    return best(30, [&] {
        mixer_stop_all(mixer);
        for (size_t i = 0; i < sounds.size(); ++i) {
            PlayRequest q;
            q.speed = speed;
            q.balance = centred ? 0 : 0.25 * static_cast<double>(i % 5);
            q.plays = 0;
            bool started;
            mixer_play(mixer, sounds[i], q, &started);
        }
        for (int32_t b = 0; b < buffers; ++b) mixer_fill(mixer, out, MIX_FRAMES);
    });
}

} // namespace

int main() {
    memory_init();
    std::vector<SoundHandle> sounds;
    for (uint32_t i = 0; i < VOICE_COUNT; ++i) sounds.push_back(noise_sound(4 * MIX_FRAMES, i + 1));
    static Mixer mixer;
    static int16_t out[MIX_FRAMES * 2];

    double plain = best(30, [&] { plain_add(sounds, out, MIX_FRAMES); });
    double mix = time_mixer(mixer, sounds, 1.37, 1);
    double exact = time_mixer(mixer, sounds, 1.0, 1);
    double tick = time_mixer(mixer, sounds, 1.37, 3);
    std::vector<SoundHandle> mono;
    for (const SoundHandle& s : sounds) {
        SoundHandle m = sound_create(s->size / 2);
        std::memcpy(m->data, s->data, static_cast<size_t>(m->size));
        mono.push_back(m);
    }
    double centred = time_mixer(mixer, mono, 1.37, 1, true);
    std::printf("mix   32 interpolating voices, one buffer: %8.1f us; plain add %6.1f us; ratio %.2f\n",
                mix * 1e6, plain * 1e6, mix / plain);
    std::printf("exact 32 voices at one frame a step:       %8.1f us; plain add %6.1f us; ratio %.2f\n",
                exact * 1e6, plain * 1e6, exact / plain);
    std::printf("mono  32 centred interpolating mono voices: %6.1f us; plain add %6.1f us; ratio %.2f\n",
                centred * 1e6, plain * 1e6, centred / plain);
    std::printf("tick  three buffers, 32 interpolating voices: %6.1f us; target 1000 us; ratio %.2f\n",
                tick * 1e6, tick / 1e-3);

    SoundHandle ten = noise_sound(441000, 7);
    ten->rate = 44100;
    std::vector<uint8_t> copy(static_cast<size_t>(ten->size));
    double speed = best(5, [&] {
        SoundHandle r;
        sound_change_speed(ten, 1.37, &r);
    });
    double bytes = static_cast<double>(ten->size) / 1.37;
    double plain_copy = best(5, [&] { std::memcpy(copy.data(), ten->data, static_cast<size_t>(bytes)); });
    std::printf("speed 10 s of 44.1 kHz stereo by 1.37:     %8.1f us; copy %9.1f us; ratio %.2f\n",
                speed * 1e6, plain_copy * 1e6, speed / plain_copy);
    return 0;
}
