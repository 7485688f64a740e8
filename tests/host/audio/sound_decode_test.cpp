// Decompression through a stand-in decoder that behaves as the system's does: it sizes what one step
// may give from the stream's average rate, and stops taking input when that is full.
#include <gtest/gtest.h>

#include <vector>

#include "audio/sound_data.h"
#include "audio/sound_decode.h"
#include "foundation/memory.h"
#include "tests/host/audio/sound_fixture.h"

namespace kuvix::platform {
// The stand-in's stream: each input byte v decodes to v + 1 samples of value v.
struct AudioCodecStream {
    int32_t capacity; // bytes of output one step may give
    std::vector<uint8_t> output;
};
} // namespace kuvix::platform

namespace kuvix {
namespace {

using platform::AudioCodecStep;
using platform::AudioCodecStream;
using platform::PcmFormat;

struct Stand_in {
    static inline PcmFormat suggestion{22050, 2, 16};
    static inline bool refuse_open = false;
    static inline bool fail_convert = false;
    static inline int32_t steps = 0;

    static bool suggest(const uint8_t* format, int32_t length, PcmFormat* pcm) {
        if (length < 18 || test::get16(format) != 0x7777) return false;
        EXPECT_EQ(pcm->channels, 2); // the suggestion starts from 2 channels, 22 050 Hz, 16 bits
        EXPECT_EQ(pcm->rate, 22050);
        EXPECT_EQ(pcm->bits, 16);
        *pcm = suggestion;
        return true;
    }
    static AudioCodecStream* open(const uint8_t* format, int32_t, const PcmFormat& pcm) {
        if (refuse_open) return nullptr;
        // One input byte a second on average, at two samples of the output each.
        int32_t average = static_cast<int32_t>(test::get32(format + 8));
        int32_t step_input = 1000;
        return new AudioCodecStream{step_input / average * 2 * pcm.channels * pcm.bits / 8, {}};
    }
    static bool convert(AudioCodecStream* s, const uint8_t* in, int32_t length, bool, AudioCodecStep* step) {
        ++steps;
        if (fail_convert) return false;
        s->output.clear();
        int32_t used = 0;
        for (; used < length && used < 1000; ++used) {
            int32_t n = in[used] + 1;
            if (static_cast<int32_t>(s->output.size()) + 2 * n > s->capacity) break;
            for (int32_t k = 0; k < n; ++k) test::append16(s->output, in[used]);
        }
        *step = {used, s->output.data(), static_cast<int32_t>(s->output.size())};
        return true;
    }
    static void close(AudioCodecStream* s) { delete s; }
};

const AudioCodec STAND_IN = {Stand_in::suggest, Stand_in::open, Stand_in::convert, Stand_in::close};

SoundHandle compressed(const std::vector<uint8_t>& stream, uint32_t tag = 0x7777) {
    SoundHandle s = sound_create(20 + static_cast<int32_t>(stream.size()));
    std::vector<uint8_t> header;
    test::append16(header, tag);
    test::append16(header, 1);
    test::append32(header, 8000);
    test::append32(header, 1); // average bytes per second
    test::append16(header, 1);
    test::append16(header, 0);
    test::append16(header, 2);
    test::append16(header, 0);
    std::copy(header.begin(), header.end(), s->data);
    std::copy(stream.begin(), stream.end(), s->data + 20);
    s->format = static_cast<int32_t>(tag);
    s->bits = 0;
    s->header_length = 20;
    return s;
}

class SoundDecode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        Stand_in::suggestion = {22050, 2, 16};
        Stand_in::refuse_open = Stand_in::fail_convert = false;
        Stand_in::steps = 0;
    }
};

TEST_F(SoundDecode, AVariableRateStreamIsDecodedToItsEnd) {
    Stand_in::suggestion = {11025, 1, 16};
    // 3000 input bytes of value 9: ten samples each, five times what the average rate promises.
    std::vector<uint8_t> stream(3000, 9);
    stream.push_back(0);
    SoundHandle pcm = sound_to_pcm(compressed(stream), STAND_IN);
    ASSERT_EQ(pcm->format, 1);
    EXPECT_EQ(pcm->rate, 11025);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->bits, 16);
    EXPECT_EQ(pcm->header_length, 0);
    ASSERT_EQ(pcm->size, 2 * (3000 * 10 + 1));
    std::vector<int32_t> samples = test::samples_of(*pcm);
    EXPECT_EQ(samples.front(), 9);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_GT(Stand_in::steps, 5);
}

TEST_F(SoundDecode, TheSuggestedFormatIsHeldToWhatTheMixerPlays) {
    Stand_in::suggestion = {48000, 6, 24};
    SoundHandle pcm = sound_to_pcm(compressed({1, 2, 3}), STAND_IN);
    EXPECT_EQ(pcm->format, 1);
    EXPECT_EQ(pcm->rate, 48000);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->bits, 16);
    EXPECT_EQ(pcm->size, 2 * (2 + 3 + 4));
}

TEST_F(SoundDecode, FailuresLeaveTheSoundAsItWas) {
    SoundHandle s = compressed({1, 2, 3});
    SoundHandle other_format = compressed({1, 2, 3}, 0x1234);
    EXPECT_EQ(sound_to_pcm(other_format, STAND_IN), other_format);
    Stand_in::refuse_open = true;
    EXPECT_EQ(sound_to_pcm(s, STAND_IN), s);
    Stand_in::refuse_open = false;
    Stand_in::fail_convert = true;
    EXPECT_EQ(sound_to_pcm(s, STAND_IN), s);
    Stand_in::fail_convert = false;
    EXPECT_EQ(sound_to_pcm(compressed({}), STAND_IN)->format, 0x7777); // decodes to nothing

    SoundHandle pcm = test::pcm_sound(16, 1, 22050, {1});
    EXPECT_EQ(sound_to_pcm(pcm, STAND_IN), pcm);
    SoundHandle short_header = compressed({1});
    short_header->header_length = 10;
    EXPECT_EQ(sound_to_pcm(short_header, STAND_IN), short_header);
    // The host has no decoder of its own.
    EXPECT_EQ(sound_to_pcm(s), s);
}

} // namespace
} // namespace kuvix
