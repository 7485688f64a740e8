// The output cycle over the host's stand-in wave device, driven tick by tick: what is queued, when the
// device opens and closes, direct mode, the failure countdown, the pause and the position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/sound_convert.h"
#include "audio/sound_data.h"
#include "audio/sound_output.h"
#include "foundation/memory.h"
#include "platform/host_wave_out.h"
#include "tests/host/audio/sound_fixture.h"

namespace kuvix {
namespace {

using platform::host_wave_out_finish;
using platform::host_wave_out_queued;

// In manual mode a queued buffer counts as played only when a test calls host_wave_out_finish, so
// each test decides what the next tick finds free.
class SoundOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        platform::host_wave_out_set_manual(true);
        // TearDown leaves this switch alone, so it is set here for the sake of a test that ended
        // with the device unavailable.
        platform::host_wave_out_set_available(true);
        sound_start();
        platform::host_wave_out_clear();
    }
    void TearDown() override {
        sound_shutdown();
        platform::host_wave_out_set_manual(false);
    }

    // The device's bytes as 16-bit samples. In mixer mode these are stereo frames: left at even
    // indices, right at odd ones.
    static std::vector<int16_t> queued_samples() {
        const std::vector<uint8_t>& q = host_wave_out_queued();
        std::vector<int16_t> s(q.size() / 2);
        std::memcpy(s.data(), q.data(), s.size() * 2);
        return s;
    }
};

// The data starts with a 30-byte format block (18 common bytes and 12 extra), and the stream
// follows it. Fields are stored low byte first, so 0x44, 0xAC is 0xAC44 = 44 100.
SoundHandle compressed_sound(int32_t stream_bytes) {
    SoundHandle s = sound_create(30 + stream_bytes);
    std::memset(s->data, 0, 30);
    uint8_t* h = s->data;
    h[0] = 85, h[2] = 2;
    h[4] = 0x44, h[5] = 0xAC;               // 44 100 Hz
    h[8] = 0x80, h[9] = 0x3E;               // 16 000 bytes a second
    h[16] = 12, h[24] = 0xA1, h[25] = 0x01; // extra 12; block 417
    // Two offsets hold the same byte only when they lie a multiple of 256 apart, so a wrong read
    // position shows. 0xFF is followed by 0x06, so the pattern contains no MPEG frame sync and the
    // rate in the format block stands.
    for (int32_t i = 0; i < stream_bytes; ++i) s->data[30 + i] = static_cast<uint8_t>(i * 7);
    s->format = 85;
    s->channels = 2;
    s->rate = 44100;
    s->bits = 0;
    s->header_length = 30;
    return s;
}

// A buffer holds 4096 stereo frames of 4 bytes. The mixer's output format is 22 050 Hz, 16-bit
// stereo whatever the sound has, hence 88 200 bytes a second for a mono tone.
TEST_F(SoundOutputTest, TheMixerFillsThreeBuffersAndRefillsThoseThatHavePlayed) {
    SoundHandle tone = sound_make_tone(1000, 1); // 22 050 frames: five and a half buffers
    sound_play(tone, {});
    ASSERT_TRUE(sound_is_playing());
    const std::vector<uint8_t>& format = platform::host_wave_out_format();
    ASSERT_EQ(format.size(), 16u);
    EXPECT_EQ(test::get16(format.data()), 1u);
    EXPECT_EQ(test::get16(format.data() + 2), 2u);
    EXPECT_EQ(test::get32(format.data() + 4), 22050u);
    EXPECT_EQ(test::get32(format.data() + 8), 88200u);
    EXPECT_TRUE(host_wave_out_queued().empty()); // the buffers fill at the tick

    sound_output_tick();
    EXPECT_EQ(host_wave_out_queued().size(), 3u * SOUND_BUFFER_BYTES);
    sound_output_tick(); // nothing has played yet
    EXPECT_EQ(host_wave_out_queued().size(), 3u * SOUND_BUFFER_BYTES);
    // One buffer comes free, so the tick adds one and not three.
    host_wave_out_finish(1);
    sound_output_tick();
    EXPECT_EQ(host_wave_out_queued().size(), 4u * SOUND_BUFFER_BYTES);
    // All three are free, but only two get filled: four buffers took 16 384 frames, the fifth
    // takes 4096 and the sixth the last 1570.
    host_wave_out_finish();
    sound_output_tick();
    // Six buffers hold the tone and its silent tail; the device closes once all have played.
    EXPECT_EQ(host_wave_out_queued().size(), 6u * SOUND_BUFFER_BYTES);
    // The mixer has no more frames to give, yet the sound counts as playing until the device has
    // finished its buffers.
    EXPECT_TRUE(sound_is_playing());
    host_wave_out_finish();
    sound_output_tick();
    EXPECT_FALSE(sound_is_playing());
    EXPECT_FALSE(platform::host_wave_out_is_open());

    std::vector<int16_t> out = queued_samples();
    std::vector<int32_t> samples = test::samples_of(*tone);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A play without options has volume 0.8 and sends the mono sample to both sides. A whole
        // number times 0.8 never ends in one half, so the rounding has no ties.
        int32_t expected = static_cast<int32_t>(std::nearbyint(samples[i] * 0.8));
        ASSERT_EQ(out[2 * i], expected) << i;
        ASSERT_EQ(out[2 * i + 1], expected) << i;
    }
    // The rest of the sixth buffer, 4096 - 1570 = 2526 frames, must be silence and not leftovers
    // of an earlier fill.
    for (size_t i = 2 * samples.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// A failed open must leave no voice behind in the mixer, and it starts a countdown during which
// play does nothing.
TEST_F(SoundOutputTest, AFailedOpenSilencesPlayForThirtySixTicks) {
    platform::host_wave_out_set_available(false);
    SoundHandle s = test::pcm_sound(16, 1, 22050, {1, 2, 3});
    sound_play(s, {});
    EXPECT_FALSE(sound_is_playing());
    EXPECT_FALSE(sound_is_playing(s.get()));
    EXPECT_EQ(g_sound.mixer.playing, 0);
    EXPECT_EQ(g_sound.failure_countdown, SOUND_FAILURE_TICKS);
    // The device is back before the countdown ends, so the refusal below comes from the countdown
    // alone.
    platform::host_wave_out_set_available(true);
    for (int32_t i = 0; i < SOUND_FAILURE_TICKS - 1; ++i) sound_output_tick();
    sound_play(s, {});
    EXPECT_FALSE(sound_is_playing());
    // The last tick of the countdown; the next play may try the device again.
    sound_output_tick();
    sound_play(s, {});
    EXPECT_TRUE(sound_is_playing(s.get()));
}

// Direct mode bypasses the mixer: the device gets the sound's own format block and its stream
// bytes unchanged.
TEST_F(SoundOutputTest, CompressedSoundsStreamFromTheirDataInTheirOwnFormat) {
    SoundHandle mp3 = compressed_sound(40000);
    PlayRequest twice;
    twice.plays = 2;
    sound_play(mp3, twice);
    ASSERT_TRUE(sound_is_playing());
    EXPECT_TRUE(g_sound.direct);
    EXPECT_EQ(platform::host_wave_out_format(), std::vector<uint8_t>(mp3->data, mp3->data + 30));
    // 39 blocks would be 16 263 bytes, just short of 16 384, so the chunk takes 40 and is 16 680
    // bytes.
    EXPECT_EQ(g_sound.chunk, 417 * 40); // whole blocks, at least 16 384 bytes
    sound_output_tick();
    // The third buffer stops at the end of the stream; the second play begins in a buffer of its
    // own.
    EXPECT_EQ(host_wave_out_queued().size(), 40000u); // 16 680 + 16 680 + 6 640
    // The second pass also fits three buffers, so one round can queue it. The others let it play
    // out and the device close.
    for (int32_t i = 0; i < 3; ++i) {
        host_wave_out_finish();
        sound_output_tick();
    }
    std::vector<uint8_t> stream(mp3->data + 30, mp3->data + mp3->size);
    std::vector<uint8_t> expected = stream;
    expected.insert(expected.end(), stream.begin(), stream.end());
    EXPECT_EQ(host_wave_out_queued(), expected);
    EXPECT_FALSE(sound_is_playing());

    // A PCM sound ends direct mode, and a compressed one stops the voices.
    sound_play(mp3, {});
    EXPECT_TRUE(sound_is_playing(mp3.get()));
    SoundHandle pcm = test::pcm_sound(16, 1, 22050, {1, 2, 3});
    sound_play(pcm, {});
    EXPECT_FALSE(g_sound.direct);
    EXPECT_FALSE(sound_is_playing(mp3.get()));
    EXPECT_TRUE(sound_is_playing(pcm.get()));
    // Direct mode and the mixer share one device, so starting either ends the other.
    sound_play(mp3, {});
    EXPECT_EQ(g_sound.mixer.playing, 0);
    EXPECT_TRUE(sound_is_playing(mp3.get()));
    sound_stop_one(pcm); // not the current sound: nothing
    EXPECT_TRUE(sound_is_playing());
    sound_stop_one(mp3);
    EXPECT_FALSE(sound_is_playing());
}

// The lowest rate is in the second frame, so reading only the first one would give 8000 bytes a
// second instead of 2000.
TEST_F(SoundOutputTest, TheDeviceDecodesAVariableRateStreamAtItsLowestRate) {
    // Frames at 64, 16 and 32 kbit/s (MPEG-2 layer 3, 22.05 kHz, mono).
    std::vector<uint8_t> stream;
    // Pairs of bit rate index and frame length. The length is 72 * bit rate / sample rate, rounded
    // down: 72 * 64000 / 22050 gives 208.
    for (auto [index, length] : {std::pair{8, 208}, {2, 52}, {4, 104}}) {
        std::vector<uint8_t> frame = {0xFF, 0xF3, static_cast<uint8_t>(index << 4), 0xC0};
        frame.resize(static_cast<size_t>(length), 0);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    SoundHandle s = compressed_sound(static_cast<int32_t>(stream.size()));
    std::copy(stream.begin(), stream.end(), s->data + 30);
    sound_play(s, {});
    ASSERT_TRUE(sound_is_playing());
    const std::vector<uint8_t>& format = platform::host_wave_out_format();
    // 16 kbit/s is 2000 bytes a second. The device gets this in a changed copy of the format
    // block.
    EXPECT_EQ(test::get32(format.data() + 8), 2000u);
    EXPECT_EQ(test::get32(s->data + 8), 16000u); // the sound keeps its own block
}

TEST_F(SoundOutputTest, ACompressedSoundMovesByWholeBlocksAndReopensTheDevice) {
    SoundHandle mp3 = compressed_sound(48000); // 3 s at 16 000 bytes a second
    sound_play(mp3, {});
    sound_output_tick();
    host_wave_out_finish(1);
    // One chunk of 16 680 bytes has played. The two still queued do not count, unlike in mixer
    // mode, where the position follows the frames already mixed.
    EXPECT_DOUBLE_EQ(sound_get_position(), 16680.0 / 16000); // the device's own count
    // Restarts the count of opens, so the 1 below is the reopening done by the seek.
    platform::host_wave_out_clear();
    // (20 000 + 208) / 417 is 48.46, and 48 * 417 = 20 016. Starting inside a block would hand the
    // decoder a partial one.
    sound_set_position(1.25); // 20 000 bytes + half a block, down to whole blocks of 417: 20 016
    EXPECT_EQ(platform::host_wave_out_opens(), 1);
    EXPECT_DOUBLE_EQ(sound_get_position(), 20016.0 / 16000);
    sound_output_tick();
    ASSERT_FALSE(host_wave_out_queued().empty());
    EXPECT_EQ(host_wave_out_queued()[0], mp3->data[30 + 20016]);
    // The remaining 27 984 bytes fit two of the three buffers, so one tick queues them all.
    EXPECT_EQ(host_wave_out_queued().size(), 48000u - 20016);
    // 48 000 / 417 is 115.1, and 115 * 417 = 47 955.
    sound_set_position(99); // beyond the end: the last whole block
    EXPECT_DOUBLE_EQ(sound_get_position(), 47955.0 / 16000);

    // Other formats than 2 and 85 stay where they are.
    SoundHandle layer2 = compressed_sound(48000);
    // The tag stands both in the record and in the format block, so both are changed to keep them
    // in agreement.
    layer2->format = 80;
    layer2->data[0] = 80;
    sound_play(layer2, {});
    sound_output_tick();
    sound_set_position(2);
    EXPECT_DOUBLE_EQ(sound_get_position(), 0);
}

// With the mixer, one voice can be stopped even if it is not the current sound; the current one is
// the sound played last.
TEST_F(SoundOutputTest, StoppingOneVoiceKeepsTheOthers) {
    SoundHandle a = sound_make_tone(440, 1), b = sound_make_tone(660, 1);
    sound_play(a, {});
    sound_play(b, {});
    EXPECT_EQ(g_sound.current, b);
    sound_stop_one(a);
    EXPECT_FALSE(sound_is_playing(a.get()));
    EXPECT_TRUE(sound_is_playing(b.get()));
    sound_stop_all();
    EXPECT_FALSE(sound_is_playing());
    EXPECT_TRUE(g_sound.current.is_empty());
}

TEST_F(SoundOutputTest, PauseHoldsTheBuffersAndPlayEndsIt) {
    SoundHandle s = sound_make_tone(440, 2);
    sound_play(s, {});
    sound_output_tick();
    sound_set_pause(true);
    EXPECT_TRUE(g_sound.paused);
    EXPECT_TRUE(platform::host_wave_out_is_paused());
    // The buffers are free now, but a tick during the pause must not refill them.
    host_wave_out_finish();
    sound_output_tick();
    EXPECT_EQ(host_wave_out_queued().size(), 3u * SOUND_BUFFER_BYTES);
    sound_play(s, {}); // restarts the sound and ends the pause
    EXPECT_FALSE(g_sound.paused);
    EXPECT_FALSE(platform::host_wave_out_is_paused());
    // Fills the three buffers freed during the pause: 3 + 3 = 6.
    sound_output_tick();
    EXPECT_EQ(host_wave_out_queued().size(), 6u * SOUND_BUFFER_BYTES);

    sound_stop_all();
    sound_set_pause(true); // without a device: nothing
    EXPECT_FALSE(g_sound.paused);
}

// For mixed sounds the position counts frames handed to the device: no buffer has finished here,
// yet one tick moves it by 3 * 4096 frames.
TEST_F(SoundOutputTest, PositionOfTheCurrentSound) {
    EXPECT_EQ(sound_get_position(), 0);
    SoundHandle s = sound_make_tone(440, 2);
    sound_play(s, {});
    sound_output_tick(); // three buffers: 12 288 frames
    EXPECT_DOUBLE_EQ(sound_get_position(), 12288.0 / 22050);
    // 1.5 s is exactly 33 075 frames, so the position reads back without rounding.
    sound_set_position(1.5);
    EXPECT_DOUBLE_EQ(sound_get_position(), 1.5);
    sound_set_position(-3);
    EXPECT_DOUBLE_EQ(sound_get_position(), 0);
    // Clamped to the end. The tone is mono 16-bit, so size / 2 is its number of frames.
    sound_set_position(100);
    EXPECT_DOUBLE_EQ(sound_get_position(), s->size / 2.0 / 22050);
    sound_set_pause(true);
    // A new position is ignored during a pause, so the clamped one from above remains.
    sound_set_position(1);
    EXPECT_DOUBLE_EQ(sound_get_position(), s->size / 2.0 / 22050);
}

} // namespace
} // namespace kuvix
