// Host version: no decoder is installed, so every compressed format is refused.
#include "platform/audio_codec.h"

namespace kuvix::platform {

bool audio_codec_suggest(const uint8_t*, int32_t, PcmFormat*) {
    return false;
}
AudioCodecStream* audio_codec_open(const uint8_t*, int32_t, const PcmFormat&) {
    return nullptr;
}
bool audio_codec_convert(AudioCodecStream*, const uint8_t*, int32_t, bool, AudioCodecStep*) {
    return false;
}
void audio_codec_close(AudioCodecStream*) {}

} // namespace kuvix::platform
