// The mixer as a function of its voices: the frames it writes for each kind of voice, how voices end,
// loop, saturate, update and are stolen.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/mixer.h"
#include "audio/sound_data.h"
#include "foundation/memory.h"
#include "tests/host/audio/sound_fixture.h"

namespace kuvix {
namespace {

// Wider than the 16-bit output, so an expected value out of range shows up as a mismatch instead
// of wrapping into a match.
struct Frame {
    int32_t left, right;
    bool operator==(const Frame&) const = default;
};
// Lets gtest print both frames when a comparison fails. It must stay in Frame's namespace to be
// found.
std::ostream& operator<<(std::ostream& o, const Frame& f) {
    return o << "(" << f.left << ", " << f.right << ")";
}

// Gtest builds a new fixture for each test, so every test starts with an unused mixer and its
// first sound lands in voice 0, which several tests read directly.
class MixerTest : public ::testing::Test {
  protected:
    // Comes before any sound is created; the assertion ends the test here if memory cannot be set
    // up.
    void SetUp() override { ASSERT_TRUE(memory_init()); }
    void TearDown() override { mixer_stop_all(mixer); }

    // Mixes frames in buffers of `chunk` frames.
    std::vector<Frame> mix(int32_t frames, int32_t chunk = MIX_FRAMES) {
        std::vector<Frame> out;
        // Left and right interleaved, and reused without clearing: the tests that expect silence
        // after a sound thereby also check that mixer_fill overwrites old samples.
        std::vector<int16_t> buffer(2 * chunk);
        while (frames > 0) {
            // The last buffer may be short: 60 frames in chunks of 16 are mixed as 16, 16, 16 and
            // 12.
            int32_t n = std::min(frames, chunk);
            mixer_fill(mixer, buffer.data(), n);
            for (int32_t i = 0; i < n; ++i) out.push_back({buffer[2 * i], buffer[2 * i + 1]});
            frames -= n;
        }
        return out;
    }
    int32_t play(const SoundHandle& s, PlayRequest q = {}) {
        bool started = false;
        return mixer_play(mixer, s, q, &started);
    }

    Mixer mixer;
};

// The mixer's rounding, to the nearest integer: 123 * 0.8 = 98.4 becomes 98. It does not saturate,
// so it suits only expectations that stay within 16 bits.
int32_t scaled(double sample, double gain) {
    return static_cast<int32_t>(std::nearbyint(sample * gain));
}

// Sample i is (i + 1) * step, so no sample is 0 and no two are alike: a frame that is missing,
// shifted or repeated cannot pass. n * step has to fit 16 bits.
SoundHandle ramp(int32_t n, int32_t step = 100) {
    // Two bytes a frame, relying on a new sound being 16-bit mono, since no format is set here.
    SoundHandle s = sound_create(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        int16_t v = static_cast<int16_t>((i + 1) * step);
        std::memcpy(s->data + 2 * i, &v, 2);
    }
    return s;
}

// Reads the sample back from the record, for 16-bit mono sounds only. The copy through memcpy is
// needed because the data is plain bytes.
int32_t at(const SoundRecord& s, int32_t i) {
    int16_t v;
    std::memcpy(&v, s.data + 2 * i, 2);
    return v;
}

TEST_F(MixerTest, DefaultVoiceGivesEverySampleAtFourFifths) {
    SoundHandle s = ramp(50, 123);
    play(s);
    EXPECT_EQ(mixer.playing, 1);
    std::vector<Frame> out = mix(60, 16); // across several buffers
    // The sound ends in the fourth buffer, after 48 + 2 frames, so both the position kept between
    // buffers and the silence behind the end are covered.
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(out[i], (Frame{scaled(at(*s, i), 0.8), scaled(at(*s, i), 0.8)})) << i;
    for (int32_t i = 50; i < 60; ++i) EXPECT_EQ(out[i], (Frame{0, 0}));
    EXPECT_EQ(mixer.playing, 0);
    EXPECT_EQ(mixer_find(mixer, s.get()), -1);
}

TEST_F(MixerTest, BalanceSetsTheGainsAndDelaysTheQuieterSide) {
    SoundHandle s = ramp(40);
    PlayRequest q;
    q.balance = 1; // left 0.6, right 1.0; delay (1.0 - 0.6) x 2 bytes x 20 = 16 bytes each way
    q.volume = 0.5;
    play(s, q);
    std::vector<Frame> out = mix(60);
    for (int32_t i = 0; i < 60; ++i) {
        // The voice starts at byte -16. The right side reads 16 bytes ahead, at 0, and is heard at
        // once; the left reads 16 behind, at -32, and follows 16 frames later. The voice lives
        // until the left side ends too, at frame 56. Volume 0.5 turns 0.6 and 1.0 into 0.3 and
        // 0.5.
        int32_t left = i >= 16 && i < 56 ? scaled(at(*s, i - 16), 0.3) : 0;
        int32_t right = i < 40 ? scaled(at(*s, i), 0.5) : 0;
        ASSERT_EQ(out[i], (Frame{left, right})) << i;
    }
    EXPECT_EQ(mixer.playing, 0);

    // Balance clamps at -10, the factors at -1 .. 1 and the delay at the sound's size.
    q = {};
    q.balance = -50;
    SoundHandle one = test::pcm_sound(16, 1, 22050, {1000, 1000, 1000, 1000});
    play(one, q);
    // Balance 1 moved each side by 0.2, so -10 asks for 2.8 and -1.2, which clamp to 1 and -1. A
    // negative gain plays that side inverted. The delay follows from the clamped pair: (-1 - 1) *
    // 2 * 20 = -80 bytes.
    EXPECT_DOUBLE_EQ(mixer.voices[0].gain_left, 1.0);
    EXPECT_DOUBLE_EQ(mixer.voices[0].gain_right, -1.0);
    EXPECT_DOUBLE_EQ(mixer.voices[0].delay, -8.0); // 80 bytes, clamped to the sound's size
}

TEST_F(MixerTest, SpeedMinusOnePlaysBackwardAndTwoSkipsEveryOtherFrame) {
    SoundHandle s = ramp(30);
    PlayRequest back;
    back.speed = -1;
    play(s, back);
    std::vector<Frame> out = mix(31);
    // Backward play starts on the last frame, not behind it, so output frame 0 is sample 29 and
    // frame 30 is already silent.
    for (int32_t i = 0; i < 30; ++i) ASSERT_EQ(out[i].left, scaled(at(*s, 29 - i), 0.8)) << i;
    EXPECT_EQ(out[30], (Frame{0, 0}));
    EXPECT_EQ(mixer.playing, 0);

    PlayRequest fast;
    fast.speed = 2;
    play(s, fast);
    out = mix(16);
    // The step is two frames, so 30 frames last for 15 and only even samples are heard.
    for (int32_t i = 0; i < 15; ++i) ASSERT_EQ(out[i].right, scaled(at(*s, 2 * i), 0.8)) << i;
    EXPECT_EQ(out[15], (Frame{0, 0}));
}

TEST_F(MixerTest, OtherSpeedsInterpolateBetweenFrames) {
    SoundHandle s = test::pcm_sound(16, 1, 22050, {1000, 2001, -3000});
    PlayRequest slow;
    slow.speed = 0.5; // one byte a frame: half a frame
    play(s, slow);
    std::vector<Frame> out = mix(7);
    // Every second output frame falls halfway between two samples: (1000 + 2001) / 2 = 1500.5. The
    // last sample has no successor and is held for its second half, hence -3000 twice before the
    // silence.
    double expected[] = {1000, 1500.5, 2001, -499.5, -3000, -3000, 0};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(out[i].left, scaled(expected[i], 0.8)) << i;

    // 8-bit stereo at 11 025 Hz: a frame every other output frame, each side from its own channel.
    SoundHandle st = test::pcm_sound(8, 2, 11025, {128 + 10, 128 - 10, 255, 0});
    play(st);
    out = mix(5);
    // 8-bit samples are unsigned around 128 and widened by 256: 138 gives 2560, 118 gives -2560,
    // 255 gives 32512 and 0 gives -32768.
    EXPECT_EQ(out[0], (Frame{scaled(2560, 0.8), scaled(-2560, 0.8)}));
    EXPECT_EQ(out[1],
              (Frame{scaled(2560 + (32512 - 2560) * 0.5, 0.8), scaled(-2560 + (-32768 + 2560) * 0.5, 0.8)}));
    EXPECT_EQ(out[2], (Frame{scaled(32512, 0.8), scaled(-32768, 0.8)}));
    EXPECT_EQ(out[3], (Frame{scaled(32512, 0.8), scaled(-32768, 0.8)}));
    EXPECT_EQ(out[4], (Frame{0, 0}));
}

TEST_F(MixerTest, PlaysRepeatBackToBackThenTheSlotIsFreed) {
    SoundHandle s = ramp(7);
    PlayRequest q;
    q.plays = 3;
    play(s, q);
    // Buffers of 5 never line up with the 7 frames of a play, so the repeats begin in the middle
    // of a buffer and must leave no gap.
    std::vector<Frame> out = mix(25, 5);
    for (int32_t i = 0; i < 21; ++i) ASSERT_EQ(out[i].left, scaled(at(*s, i % 7), 0.8)) << i;
    for (int32_t i = 21; i < 25; ++i) EXPECT_EQ(out[i], (Frame{0, 0}));
    EXPECT_EQ(mixer.playing, 0);

    q.plays = 0; // endless
    q.speed = -1;
    play(s, q);
    out = mix(700);
    // Frame 699 closes the hundredth backward play: 699 % 7 = 6, so it is sample 0.
    EXPECT_EQ(out[699].left, scaled(at(*s, 6 - 699 % 7), 0.8));
    // An endless voice must not count its plays down, or it would stop in the end.
    EXPECT_EQ(mixer.voices[0].loops, PLAYS_ENDLESS);
}

// The order of the voices matters, as the clamp follows each add: 24000 + 24000 is cut to 32767,
// and less 24000 that leaves 8767. One clamp after the whole sum would give 24000.
TEST_F(MixerTest, EachAddSaturates) {
    // 24000 + 24000 saturates at 32767 before -24000 is added.
    SoundHandle up1 = test::pcm_sound(16, 1, 22050, {30000});
    SoundHandle up2 = test::pcm_sound(16, 1, 22050, {30000});
    SoundHandle down = test::pcm_sound(16, 1, 22050, {-30000});
    play(up1);
    play(up2);
    play(down);
    EXPECT_EQ(mix(1)[0], (Frame{32767 - 24000, 32767 - 24000}));

    // 32 voices of one tone: the plateau at +-32767.
    SoundHandle tone = test::pcm_sound(16, 1, 22050, {0, 5000, -5000, 32767, -32768});
    std::vector<SoundHandle> copies;
    // Copies, because playing one record again would update its voice instead of taking another.
    for (int32_t i = 0; i < VOICE_COUNT; ++i) copies.push_back(sound_copy(tone));
    for (const SoundHandle& c : copies) play(c);
    EXPECT_EQ(mixer.playing, VOICE_COUNT);
    std::vector<Frame> out = mix(5);
    // 32 * 4000 passes the range by far, and 26214 passes it at the second add. The floor is
    // -32767, not -32768, so both limits are the same size.
    int32_t expected[] = {0, 32767, -32767, 32767, -32767};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(out[i], (Frame{expected[i], expected[i]})) << i;
}

TEST_F(MixerTest, AThirtyThirdSoundTakesTheVoiceWithTheLeastLeftInItsDirection) {
    std::vector<SoundHandle> sounds;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        sounds.push_back(ramp(100));
        play(sounds.back());
        // Set by hand, so that what each voice has left is known without mixing.
        mixer.voices[i].position = 100; // 100 bytes in: 100 left of 200
    }
    mixer.voices[5].position = 150; // forward: 50 bytes left
    PlayRequest back;
    back.speed = -1;
    play(sounds[9], back);         // an update, now backward from the end
    mixer.voices[9].position = 40; // backward: 40 bytes left (the forward count would say 160)
    SoundHandle extra = ramp(100);
    bool started = false;
    // Voice 9 has 40 bytes left and voice 5 has 50, so 9 is taken. The number of playing voices
    // stays the same, since the stolen one is replaced.
    int32_t index = mixer_play(mixer, extra, {}, &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(mixer.playing, VOICE_COUNT);
    EXPECT_EQ(mixer_find(mixer, sounds[9].get()), -1);
    SoundHandle another = ramp(10);
    // Voice 9 now holds the new sound with all its 200 bytes left, which makes voice 5 the next to
    // go.
    EXPECT_EQ(mixer_play(mixer, another, {}, &started), 5);
}

TEST_F(MixerTest, TheSameRecordUpdatesItsVoice) {
    SoundHandle s = ramp(100);
    play(s);
    mix(10);
    // Positions count bytes: 10 frames of 2 bytes.
    EXPECT_DOUBLE_EQ(mixer.voices[0].position, 20);
    PlayRequest update;
    update.restart = false;
    update.volume = 2;
    // Set to true beforehand, so the check below proves that an update writes false.
    bool started = true;
    EXPECT_EQ(mixer_play(mixer, s, update, &started), 0);
    EXPECT_FALSE(started);
    EXPECT_DOUBLE_EQ(mixer.voices[0].position, 20);
    // The volume multiplies the default 0.8, and takes effect although the position stays.
    EXPECT_DOUBLE_EQ(mixer.voices[0].gain_left, 1.6);
    play(s); // restart
    EXPECT_DOUBLE_EQ(mixer.voices[0].position, 0);
    EXPECT_EQ(mixer.playing, 1);
    // A copy is a record of its own: a second voice.
    SoundHandle copy = sound_copy(s);
    play(copy);
    EXPECT_EQ(mixer.playing, 2);
    // Switching direction keeps the position inside the data.
    PlayRequest back;
    back.speed = -1;
    back.restart = false;
    mixer.voices[0].position = 500;
    play(s, back);
    // 500 is past the 200 bytes of data; the voice is brought back to the start of the last frame,
    // 200 - 2.
    EXPECT_DOUBLE_EQ(mixer.voices[0].position, 198);
    mixer_stop_sound(mixer, s.get());
    EXPECT_EQ(mixer.playing, 1);
    // Freeing voice 0 does not move the others: the copy keeps index 1, so an index stays valid
    // while its sound plays.
    EXPECT_EQ(mixer_find(mixer, copy.get()), 1);
}

TEST_F(MixerTest, SoundsWithoutAFrameDoNotPlay) {
    // One byte is less than a 16-bit frame.
    SoundHandle half = sound_create(1);
    bool started = true;
    EXPECT_EQ(mixer_play(mixer, half, {}, &started), -1);
    EXPECT_FALSE(started);
    SoundHandle compressed = sound_create(40);
    // Size alone does not make a sound playable: these 40 bytes would be 20 frames, but the format
    // is refused.
    compressed->format = 85;
    EXPECT_EQ(mixer_play(mixer, compressed, {}, &started), -1);
    EXPECT_EQ(mixer.playing, 0);
}

} // namespace
} // namespace kuvix

namespace kuvix {
namespace {

// The mixing rules one frame at a time, written out plainly: the model the mixer must match exactly.
struct ModelVoice {
    std::vector<uint8_t> data;
    int32_t sample, channels;
    double gain_left, gain_right, position, step, delay;
    int32_t loops;
    bool done = false;

    int32_t frame() const { return sample * channels; }
    int32_t frames() const { return static_cast<int32_t>(data.size()) / frame(); }
    double value(int32_t f, int32_t channel) const {
        // A mono sound gives the same sample to both sides; in stereo the channel picks the second
        // half of the frame.
        const uint8_t* p = data.data() + f * frame() + (channels == 2 ? channel * sample : 0);
        if (sample == 1) return (p[0] - 128) * 256;
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    // The frame a read position falls in, and the value read there (nothing outside the data).
    int32_t read(double p, int32_t channel, double* out) const {
        int32_t f;
        double t = 0;
        // A step of exactly one frame, either way, takes whole samples and rounds the position to
        // a byte first; any other step interpolates.
        bool exact = std::fabs(step) == frame();
        if (exact) {
            f = static_cast<int32_t>(std::floor(std::nearbyint(p) / frame()));
        } else {
            f = static_cast<int32_t>(std::floor(p / frame()));
            t = p / frame() - f;
        }
        *out = 0;
        if (f < 0 || f >= frames()) return f;
        double s0 = value(f, channel);
        // The last frame has no successor and is interpolated with itself, so it is held and does
        // not fade.
        double s1 = f + 1 < frames() ? value(f + 1, channel) : s0;
        *out = exact ? s0 : s0 + (s1 - s0) * t;
        return f;
    }
    void mix(int16_t* out, int32_t n) {
        for (int32_t i = 0; i < n && !done; ++i) {
            double l, r;
            int32_t fl = read(position - delay, 0, &l), fr = read(position + delay, 1, &r);
            bool out_l = fl < 0 || fl >= frames(), out_r = fr < 0 || fr >= frames();
            // A play is over when both sides have left the data in the direction of travel. One
            // side still before its start, because of the delay, does not count.
            if (step >= 0 ? fl >= frames() && fr >= frames() : fl < 0 && fr < 0) {
                if (--loops <= 0) {
                    done = true;
                    break;
                }
                // The next play starts where the side that leads reads its first frame at once:
                // with a delay of 16 bytes, forward play restarts at -16 and the right side reads
                // at 0.
                position = step >= 0 ? -std::fabs(delay) : std::fabs(delay) + data.size() - frame();
                // The output frame has not been written yet, so the loop takes it again with the
                // new position; otherwise each repeat would leave a silent frame.
                --i;
                continue;
            }
            // Rounds the scaled sample, then clamps the sum, in that order. Clamping or rounding
            // elsewhere would give other values than the mixer.
            auto add = [](int16_t& to, double v, double g) {
                to = static_cast<int16_t>(
                    std::clamp<int32_t>(to + static_cast<int32_t>(std::nearbyint(v * g)), -32767, 32767));
            };
            if (!out_l) add(out[2 * i], l, gain_left);
            if (!out_r) add(out[2 * i + 1], r, gain_right);
            position += step;
        }
    }
};

TEST_F(MixerTest, LongVoicesMatchTheModelFrameForFrame) {
    // A fixed seed: a round that fails does so again on the next run.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so they are dropped.
        return seed >> 8;
    };
    const double speeds[] = {1, -1, 2, 0.5, 1.37, -0.73, 3.1, 0.01};
    const double balances[] = {0, 1, -0.3, 2.5, -10};
    // 8 speeds and 5 balances share no factor, so 40 rounds meet every pair of them exactly once.
    // Fewer rounds would leave pairs out.
    for (int32_t round = 0; round < 40; ++round) {
        int32_t bits = round % 2 ? 8 : 16, channels = round % 4 < 2 ? 1 : 2;
        int32_t rate = round % 3 == 0 ? 11025 : round % 3 == 1 ? 22050 : 44100;
        int32_t frames = 300 + static_cast<int32_t>(next() % 3000);
        SoundHandle s = sound_create(frames * bits / 8 * channels);
        s->bits = bits;
        s->channels = channels;
        s->rate = rate;
        for (int32_t i = 0; i < s->size; ++i) s->data[i] = static_cast<uint8_t>(next());
        PlayRequest q;
        q.speed = speeds[round % 8];
        q.balance = balances[round % 5];
        // From 0.3 up to 2.775, loud enough in part to reach the clamp with these random samples.
        q.volume = 0.3 + (next() % 100) / 40.0;
        q.plays = 1 + round % 3;
        bool started;
        mixer_play(mixer, s, q, &started);
        const SoundVoice& v = mixer.voices[0];
        // Starts from the values mixer_play worked out, so this test judges the mixing alone. They
        // must be copied before the first mixer_fill moves the voice on.
        ModelVoice model{std::vector<uint8_t>(s->data, s->data + s->size),
                         bits / 8,
                         channels,
                         v.gain_left,
                         v.gain_right,
                         v.position,
                         v.step,
                         v.delay,
                         v.loops};
        std::vector<int16_t> got(2 * MIX_FRAMES), want(2 * MIX_FRAMES);
        for (int32_t buffer = 0; buffer < 3; ++buffer) {
            // The model only adds to what is there, so its buffer is cleared first; the mixer's is
            // not.
            std::fill(want.begin(), want.end(), 0);
            model.mix(want.data(), MIX_FRAMES);
            mixer_fill(mixer, got.data(), MIX_FRAMES);
            ASSERT_EQ(got, want) << "round " << round << " buffer " << buffer;
        }
        // A slow or long voice is still playing after three buffers; left alone, it would keep
        // voice 0 from the next round.
        mixer_stop_all(mixer);
    }
}

} // namespace
} // namespace kuvix
