/*
 * Decodes a compressed sound into a new PCM record through a table of four codec functions.
 * sound_to_pcm asks for a target format, opens a stream and lets decode_all feed it the bytes
 * behind the format block, while Output collects what comes out. The stream is closed before the
 * result is judged, and a failure at any step gives back the operand itself.
 */
#include "audio/sound_decode.h"

#include <algorithm>
#include <cstring>

#include "audio/sound_data.h"
#include "foundation/memory.h"

namespace kuvix {

const AudioCodec SYSTEM_AUDIO_CODEC = {platform::audio_codec_suggest, platform::audio_codec_open,
                                       platform::audio_codec_convert, platform::audio_codec_close};

namespace {

// The decoded bytes, grown by doubling.
struct Output {
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    int64_t capacity = 0;
    ~Output() { memory_free(bytes); }
    bool append(const uint8_t* from, int32_t n) {
        if (n <= 0) return true;
        // Tested before growing, so an endless or oversized stream stops here, and the later cast
        // of the length to 32 bits holds.
        if (length + n > SOUND_SIZE_LIMIT) return false;
        if (length + n > capacity) {
            capacity = std::max<int64_t>({capacity * 2, length + n, 65536});
            bytes = static_cast<uint8_t*>(memory_resize(bytes, static_cast<ptrdiff_t>(capacity)));
        }
        std::memcpy(bytes + length, from, static_cast<size_t>(n));
        length += n;
        return true;
    }
};

// Steps until the decoder takes no more input and gives no more output. A single step is not enough:
// a decoder sizes what one step may give from the average rate, which cuts variable-rate streams short.
bool decode_all(const AudioCodec& codec, platform::AudioCodecStream* stream, const uint8_t* in,
                int64_t length, Output& out) {
    int64_t at = 0;
    for (;;) {
        // Becomes 0 once the input is used up. The loop then goes on with last set, to fetch what
        // the decoder still holds.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(length - at, platform::AUDIO_CODEC_STEP_INPUT));
        bool last = at + n == length;
        platform::AudioCodecStep step{};
        if (!codec.convert(stream, in + at, n, last, &step)) return false;
        // A count outside 0 .. n would move the read position out of the input.
        if (step.used < 0 || step.used > n || step.produced < 0) return false;
        if (!out.append(step.output, step.produced)) return false;
        at += step.used;
        // Also ends the loop when the decoder leaves some input untaken; what was decoded until
        // then counts.
        if (step.used == 0 && step.produced == 0) return true;
    }
}

} // namespace

SoundHandle sound_to_pcm(const SoundHandle& s, const AudioCodec& codec) {
    const SoundRecord& r = *s;
    // The codec is given header_length bytes from the start of the data, so the block must be
    // complete and lie inside it.
    if (sound_is_pcm(r) || r.header_length < WAVE_FORMAT_COMMON_SIZE || r.header_length > r.size) return s;
    platform::PcmFormat pcm{22050, 2, 16};
    if (!codec.suggest(r.data, r.header_length, &pcm)) return s;
    // Brings the suggestion to the values the PCM functions tell apart, so the frame size below
    // agrees with theirs.
    pcm.channels = pcm.channels == 2 ? 2 : 1;
    pcm.bits = pcm.bits == 8 ? 8 : 16;
    if (pcm.rate <= 0) return s;
    platform::AudioCodecStream* stream = codec.open(r.data, r.header_length, pcm);
    if (!stream) return s;
    Output out;
    bool ok = decode_all(codec, stream, r.data + r.header_length, r.size - r.header_length, out);
    codec.close(stream);
    int32_t frame = pcm.channels * pcm.bits / 8;
    // Drops an incomplete last frame: with 4-byte frames, 10003 bytes become 10000.
    int64_t length = out.length - out.length % frame;
    if (!ok || length == 0) return s;
    SoundHandle result = sound_create(static_cast<int32_t>(length));
    std::memcpy(result->data, out.bytes, static_cast<size_t>(length));
    result->rate = pcm.rate;
    result->channels = pcm.channels;
    result->bits = pcm.bits;
    return result;
}

} // namespace kuvix
