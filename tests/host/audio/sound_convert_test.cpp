// The sound functions: sample size and channel conversions, speed, resampling, joining, tones, copies
// and the duration.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_convert.h"
#include "audio/sound_data.h"
#include "foundation/memory.h"
#include "tests/host/audio/sound_fixture.h"

namespace kuvix {
namespace {

using Samples = std::vector<int32_t>;

class SoundConvert : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(memory_init()); }
};

TEST_F(SoundConvert, SampleSizeAndChannels) {
    SoundHandle out;
    SoundHandle s16 = test::pcm_sound(16, 1, 22050, {32767, 0, -32768, 127, 128, -129, -1});
    ASSERT_TRUE(sound_to_8bit(s16, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{255, 128, 0, 128, 129, 127, 128}));
    EXPECT_EQ(out->bits, 8);
    EXPECT_EQ(out->rate, 22050);

    SoundHandle s8 = test::pcm_sound(8, 1, 11025, {0, 128, 255});
    ASSERT_TRUE(sound_to_16bit(s8, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{-32768, 0, 32512}));
    EXPECT_EQ(out->bits, 16);

    SoundHandle mono = test::pcm_sound(16, 1, 22050, {5, -7});
    ASSERT_TRUE(sound_to_stereo(mono, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{5, 5, -7, -7}));
    EXPECT_EQ(out->channels, 2);

    // 16 bits: the mean toward zero; 8 bits: the rounding alternates down and up.
    SoundHandle st16 = test::pcm_sound(16, 2, 22050, {3, 4, -3, -4, 32767, 32767, -32768, -32767});
    ASSERT_TRUE(sound_to_mono(st16, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{3, -3, 32767, -32767}));
    EXPECT_EQ(out->channels, 1);
    SoundHandle st8 = test::pcm_sound(8, 2, 22050, {1, 2, 1, 2, 1, 2, 255, 255});
    ASSERT_TRUE(sound_to_mono(st8, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{1, 2, 1, 255}));

    // Nothing to do: the operand itself comes back.
    for (auto f : {sound_to_16bit, sound_to_mono}) {
        ASSERT_TRUE(f(s16, &out));
        EXPECT_EQ(out, s16);
    }
    ASSERT_TRUE(sound_to_8bit(s8, &out));
    EXPECT_EQ(out, s8);
    ASSERT_TRUE(sound_to_stereo(st8, &out));
    EXPECT_EQ(out, st8);
    SoundHandle compressed = sound_create(40);
    compressed->format = 85;
    compressed->header_length = 30;
    for (auto f : {sound_to_8bit, sound_to_16bit, sound_to_stereo, sound_to_mono}) {
        ASSERT_TRUE(f(compressed, &out));
        EXPECT_EQ(out, compressed);
        ASSERT_TRUE(f(SoundHandle(), &out));
        EXPECT_TRUE(out.is_empty());
    }
}

TEST_F(SoundConvert, SpeedInterpolatesBetweenFrames) {
    SoundHandle out;
    SoundHandle ramp = test::pcm_sound(16, 1, 22050, {0, 100, 200, 300, 400, 500, 600, 700});
    ASSERT_TRUE(sound_change_speed(ramp, 2, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{0, 200, 400, 600})); // half the length

    // k = 0.75: positions 0, 0.75, 1.5, 2.25 (252.5 rounds to even), 3: the last frame alone.
    SoundHandle steps = test::pcm_sound(16, 1, 22050, {0, 1000, -1000, 10});
    ASSERT_TRUE(sound_change_speed(steps, 0.75, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{0, 750, 0, -748, 10}));

    // Stereo 8-bit: each channel on its own; 0.5 ties round to even.
    SoundHandle st = test::pcm_sound(8, 2, 11025, {10, 200, 13, 100});
    ASSERT_TRUE(sound_change_speed(st, 0.5, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{10, 200, 12, 150, 13, 100, 13, 100}));
    EXPECT_EQ(out->rate, 11025);

    // Factors are held to 0.01 .. 100; 1 leaves the sound.
    SoundHandle two = test::pcm_sound(16, 1, 22050, {0, 100});
    ASSERT_TRUE(sound_change_speed(two, 0.001, &out));
    EXPECT_EQ(out->size, 400);
    ASSERT_TRUE(sound_change_speed(two, 1e9, &out));
    EXPECT_EQ(out->size, 0);
    ASSERT_TRUE(sound_change_speed(two, 1, &out));
    EXPECT_EQ(out, two);
    ASSERT_TRUE(sound_change_speed(two, std::nan(""), &out));
    EXPECT_EQ(out, two);
}

TEST_F(SoundConvert, ASpeedChangeTooLargeIsRefused) {
    SoundHandle big = sound_create(static_cast<int32_t>(SOUND_SIZE_LIMIT / 50));
    SoundHandle out;
    EXPECT_FALSE(sound_change_speed(big, 0.01, &out));
    EXPECT_EQ(out, big);
}

TEST_F(SoundConvert, ResamplingChangesTheRateAndTheLength) {
    SoundHandle out;
    SoundHandle s = test::pcm_sound(16, 1, 22050, {0, 100, 200, 300});
    ASSERT_TRUE(sound_resample(s, 11025, &out));
    EXPECT_EQ(out->rate, 11025);
    EXPECT_EQ(test::samples_of(*out), (Samples{0, 200}));
    EXPECT_EQ(s->rate, 22050); // the operand is untouched
    ASSERT_TRUE(sound_resample(s, 44100, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{0, 50, 100, 150, 200, 250, 300, 300}));
    for (int32_t rate : {22050, 99, 200001}) {
        ASSERT_TRUE(sound_resample(s, rate, &out));
        EXPECT_EQ(out, s) << rate;
    }
    // A sound too short to change still gets its new rate, in a record of its own.
    SoundHandle tiny = test::pcm_sound(16, 1, 22050, {7});
    SoundHandle held = tiny;
    ASSERT_TRUE(sound_resample(tiny, 44100, &out));
    EXPECT_EQ(out->rate, 44100);
    EXPECT_EQ(tiny->rate, 22050);
}

TEST_F(SoundConvert, JoinBringsBothToOneFormat) {
    SoundHandle out;
    SoundHandle a = test::pcm_sound(8, 1, 11025, {128, 255, 0});
    SoundHandle b = test::pcm_sound(16, 2, 11025, {1, 2});
    ASSERT_TRUE(sound_join(a, b, &out));
    EXPECT_EQ(out->bits, 16);
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(test::samples_of(*out), (Samples{0, 0, 32512, 32512, -32768, -32768, 1, 2}));

    // Rates differ: both go to the larger one, snapped.
    SoundHandle c = test::pcm_sound(16, 1, 8000, {0, 10, 20, 30});
    SoundHandle d = test::pcm_sound(16, 1, 11025, {5, 5});
    ASSERT_TRUE(sound_join(c, d, &out));
    EXPECT_EQ(out->rate, 11025);
    EXPECT_EQ(out->size, 2 * (5 + 2));
    SoundHandle e = test::pcm_sound(16, 1, 22100, {1, 1});
    ASSERT_TRUE(sound_join(c, e, &out));
    EXPECT_EQ(out->rate, 22050);
    SoundHandle f = test::pcm_sound(16, 1, 22101, {1, 1});
    ASSERT_TRUE(sound_join(c, f, &out));
    EXPECT_EQ(out->rate, 44100);

    // The first sound's partial frame is cut before the second is appended.
    SoundHandle odd = sound_create(3);
    odd->rate = 11025;
    odd->data[0] = 1, odd->data[1] = 0, odd->data[2] = 9;
    ASSERT_TRUE(sound_join(odd, d, &out));
    EXPECT_EQ(test::samples_of(*out), (Samples{1, 5, 5}));

    // Nothing joins as nothing; compressed sounds are not joined.
    ASSERT_TRUE(sound_join(SoundHandle(), d, &out));
    EXPECT_EQ(out, d);
    ASSERT_TRUE(sound_join(d, SoundHandle(), &out));
    EXPECT_EQ(out, d);
    SoundHandle compressed = sound_create(40);
    compressed->format = 2;
    compressed->header_length = 20;
    ASSERT_TRUE(sound_join(d, compressed, &out));
    EXPECT_EQ(out, d);
}

TEST_F(SoundConvert, TonesHoldWholeCycles) {
    struct Case {
        double frequency, duration;
        int32_t samples;
    } cases[] = {
        {1000, 1, 22050},       {0, 1, 22050}, // frequency 0 is 1 Hz
        {440, 0, 50},                          // duration 0: one cycle, round(22050 / 440)
        {-440, 0.5, 22050 / 2},                // |f|
        {30000, 0.001, 22},                    // clamped to 11 025 Hz: 11 cycles of 2 samples
        {1000, -5, 22},                        // one cycle
    };
    for (const Case& c : cases) {
        SoundHandle t = sound_make_tone(c.frequency, c.duration);
        EXPECT_EQ(t->size, 2 * c.samples) << c.frequency << " " << c.duration;
        EXPECT_EQ(t->rate, 22050);
        EXPECT_EQ(t->bits, 16);
        EXPECT_EQ(t->channels, 1);
    }
    SoundHandle t = sound_make_tone(1000, 0.01); // 10 cycles: 220.5 samples, rounded to even
    Samples s = test::samples_of(*t);
    ASSERT_EQ(s.size(), 220u);
    for (size_t k = 0; k < s.size(); ++k) {
        double expected =
            std::nearbyint(32767 * std::sin(3.141592653589793 * 1000 * double(220 - k) / 11025));
        ASSERT_EQ(s[k], expected) << k;
    }
}

TEST_F(SoundConvert, CopiesAndUniqueRecords) {
    SoundHandle s = test::pcm_sound(16, 1, 22050, {1, 2, 3});
    EXPECT_EQ(sound_make_unique(s), s); // one holder: changed in place
    SoundHandle other = s;
    SoundHandle unique = sound_make_unique(s);
    EXPECT_NE(unique, s);
    EXPECT_EQ(test::samples_of(*unique), test::samples_of(*s));
    SoundHandle copy = sound_copy(s);
    EXPECT_NE(copy, s);
    EXPECT_EQ(test::samples_of(*copy), test::samples_of(*s));

    // An image sound: the copy is a record of its own over the same data, never changed in place.
    static uint8_t image_data[4] = {1, 0, 2, 0};
    static SoundRecord image{RECORD_PERMANENT, 4, 22050, 1, 1, 16, 0, image_data};
    SoundHandle from_image = SoundHandle::share(&image);
    SoundHandle image_copy = sound_copy(from_image);
    EXPECT_NE(image_copy.get(), &image);
    EXPECT_EQ(image_copy->data, image_data);
    EXPECT_EQ(image_copy.reference_count(), 1);
    SoundHandle changed = sound_make_unique(image_copy);
    EXPECT_NE(changed->data, image_data);
}

TEST_F(SoundConvert, Length) {
    SoundHandle pcm = sound_create(88200);
    pcm->channels = 2;
    EXPECT_DOUBLE_EQ(sound_length_seconds(*pcm), 1.0);
    SoundHandle adpcm = sound_create(20 + 11025);
    adpcm->format = 2;
    adpcm->bits = 4;
    adpcm->header_length = 20;
    EXPECT_DOUBLE_EQ(sound_length_seconds(*adpcm), 11025.0 / 11025); // rate x channels / 2
    SoundHandle mp3 = sound_create(30 + 16000);
    mp3->format = 85;
    mp3->bits = 0;
    mp3->header_length = 30;
    mp3->data[8] = 0x80, mp3->data[9] = 0x3E, mp3->data[10] = 0, mp3->data[11] = 0; // 16000 bytes a second
    EXPECT_DOUBLE_EQ(sound_length_seconds(*mp3), 1.0);
    SoundHandle zero = sound_create(10);
    zero->rate = 0;
    EXPECT_DOUBLE_EQ(sound_length_seconds(*zero), 10.0); // the divisor counts as 1
}

} // namespace
} // namespace kuvix
