// Decompression: a compressed sound (any format the system's audio compression manager decodes) into
// PCM, converted step by step until the whole stream is consumed.
#pragma once

#include "foundation/handles.h"
#include "platform/audio_codec.h"

namespace kuvix {

// The decoder's four operations (the system's, or a stand-in in tests).
struct AudioCodec {
    bool (*suggest)(const uint8_t* format, int32_t format_length, platform::PcmFormat* pcm);
    platform::AudioCodecStream* (*open)(const uint8_t* format, int32_t format_length,
                                        const platform::PcmFormat& pcm);
    bool (*convert)(platform::AudioCodecStream* stream, const uint8_t* input, int32_t length, bool last,
                    platform::AudioCodecStep* step);
    void (*close)(platform::AudioCodecStream* stream);
};

extern const AudioCodec SYSTEM_AUDIO_CODEC;

// PCM sounds come back as they are. A compressed one is decoded into the PCM format the decoder
// suggests (from 2 channels, 22 050 Hz, 16 bits; 1 or 2 channels, 8 or 16 bits). A sound that cannot
// be decoded, or decodes to nothing or to more than SOUND_SIZE_LIMIT, comes back unchanged.
SoundHandle sound_to_pcm(const SoundHandle& s, const AudioCodec& codec = SYSTEM_AUDIO_CODEC);

} // namespace kuvix
