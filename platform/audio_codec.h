// The system's audio compression manager: decoding a compressed sound, described by its wave-format
// block, into PCM. Every call reports failure by its result.
#pragma once

#include <cstdint>

namespace kuvix::platform {

struct PcmFormat {
    int32_t rate;
    int32_t channels;
    int32_t bits;
};

// The PCM format the system would decode this wave-format block into, starting from *pcm (16 bits
// are kept); false when no decoder takes the format.
bool audio_codec_suggest(const uint8_t* format, int32_t format_length, PcmFormat* pcm);

struct AudioCodecStream; // an open conversion, with its own input and output buffers

// A non-real-time conversion from the format to pcm; nullptr when the system refuses it.
AudioCodecStream* audio_codec_open(const uint8_t* format, int32_t format_length, const PcmFormat& pcm);

struct AudioCodecStep {
    int32_t used;          // input bytes consumed (the rest is offered again)
    const uint8_t* output; // PCM produced, valid until the next call
    int32_t produced;
};
// The largest input one step takes.
constexpr int32_t AUDIO_CODEC_STEP_INPUT = 65536;
// One step over up to AUDIO_CODEC_STEP_INPUT bytes; last: this is the end of the input, so the
// decoder gives out what it still holds. False when the conversion fails.
bool audio_codec_convert(AudioCodecStream* stream, const uint8_t* input, int32_t length, bool last,
                         AudioCodecStep* step);
void audio_codec_close(AudioCodecStream* stream);

} // namespace kuvix::platform
