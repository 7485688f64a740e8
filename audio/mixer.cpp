#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_data.h"
#include "foundation/integers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kuvix {

namespace {

// x within lo .. hi; not-a-number gives fallback.
double bounded(double x, double lo, double hi, double fallback) {
    if (std::isnan(x)) return fallback;
    return std::clamp(x, lo, hi);
}

// Largest gain that still changes a result: beyond it every non-zero sample saturates anyway.
constexpr double GAIN_LIMIT = 32768;

// Floor of x for read positions (well inside the 32-bit range).
inline int32_t floor_int(double x) {
    int32_t i = static_cast<int32_t>(x);
    return x < i ? i - 1 : i;
}

template <int SAMPLE> inline int32_t sample_value(const uint8_t* p) {
    if constexpr (SAMPLE == 1) {
        return (int32_t(*p) - 128) * 256;
    } else {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// One channel of a voice at a read position: its frame index and, when in the data, its value.
template <int SAMPLE, int CHANNELS, bool EXACT> struct ChannelRead {
    static constexpr int32_t FRAME = SAMPLE * CHANNELS;
    int32_t frame;
    double value;

    ChannelRead(const uint8_t* data, int32_t frames, double position, int32_t channel) {
        double t = 0;
        if constexpr (EXACT) {
            // Rounded to the byte, then to the frame that holds it.
            frame = to_int32(position) >> (FRAME == 4 ? 2 : FRAME == 2 ? 1 : 0);
        } else {
            double f = position * (1.0 / FRAME);
            frame = floor_int(f);
            t = f - frame;
        }
        if (frame < 0 || frame >= frames) {
            value = 0;
            return;
        }
        const uint8_t* p = data + frame * FRAME + channel * SAMPLE;
        int32_t s0 = sample_value<SAMPLE>(p);
        if constexpr (EXACT) {
            value = s0;
        } else {
            int32_t s1 = frame + 1 < frames ? sample_value<SAMPLE>(p + FRAME) : s0;
            value = s0 + (s1 - s0) * t;
        }
    }
    bool inside(int32_t frames) const { return frame >= 0 && frame < frames; }
};

inline void add_saturated(int16_t& to, double value, double gain) {
    int32_t x = to + to_int32(value * gain);
    to = static_cast<int16_t>(std::clamp(x, -MIX_SAMPLE_LIMIT, MIX_SAMPLE_LIMIT));
}

// Frames from the current one on for which both read positions stay where every read they make is
// inside the data, with a byte of slack for the rounding of the running position.
int32_t frames_inside(const SoundVoice& v, int32_t frames, int32_t limit) {
    double low = v.position - std::fabs(v.delay), high = v.position + std::fabs(v.delay);
    double top = static_cast<double>(frames - 1) * v.frame_bytes - 1; // interpolation reads the next frame
    if (!(low >= 1 && high < top)) return 0;
    double room = v.step > 0 ? (top - high) / v.step : v.step < 0 ? (low - 1) / -v.step : limit;
    return room >= limit ? limit : std::max(static_cast<int32_t>(room) - 1, 0);
}

// The frames where every read is inside the data: no checks. With SSE2 the two sides go through one
// pair of doubles, with the same operations, and so the same results, as one side at a time.
template <int SAMPLE, int CHANNELS, bool EXACT> void mix_inside(SoundVoice& v, int16_t* out, int32_t count) {
    constexpr int32_t FRAME = SAMPLE * CHANNELS;
    constexpr int32_t SHIFT = FRAME == 4 ? 2 : FRAME == 2 ? 1 : 0;
    constexpr int32_t RIGHT = (CHANNELS - 1) * SAMPLE; // the right channel's offset in a frame
    const uint8_t* data = v.data;
    double position = v.position;
    const double step = v.step, delay = v.delay;
    // One side's value at read position p, from the channel that starts at `at`.
    auto read = [](const uint8_t* at, double p) -> double {
        if constexpr (EXACT) {
            return sample_value<SAMPLE>(at + (to_int32(p) >> SHIFT) * FRAME);
        } else {
            double f = p * (1.0 / FRAME);
            int32_t i = static_cast<int32_t>(f); // positions are >= 0 here: truncation is the floor
            at += i * FRAME;
            int32_t s0 = sample_value<SAMPLE>(at);
            return s0 + (sample_value<SAMPLE>(at + FRAME) - s0) * (f - i);
        }
    };
#if defined(__SSE2__)
    const __m128d offsets = _mm_set_pd(delay, -delay), gains = _mm_set_pd(v.gain_right, v.gain_left);
    const __m128i floor_limit = _mm_set1_epi16(-MIX_SAMPLE_LIMIT);
    // The pair of values times the gains, rounded and added to the frame with saturation.
    auto add = [&](int16_t* frame, __m128d values) {
        __m128i sample = _mm_cvtpd_epi32(_mm_mul_pd(values, gains));
        int32_t pair;
        std::memcpy(&pair, frame, 4);
        __m128i old = _mm_cvtsi32_si128(pair);
        old = _mm_srai_epi32(_mm_unpacklo_epi16(old, old), 16);
        __m128i sum = _mm_max_epi16(_mm_packs_epi32(_mm_add_epi32(old, sample), sample), floor_limit);
        pair = _mm_cvtsi128_si32(sum);
        std::memcpy(frame, &pair, 4);
    };
    if (CHANNELS == 1 && delay == 0) { // both sides read the same sample
        for (int32_t i = 0; i < count; ++i, position += step)
            add(out + 2 * i, _mm_set1_pd(read(data, position)));
        v.position = position;
        return;
    }
    for (int32_t i = 0; i < count; ++i, position += step) {
        __m128d p = _mm_add_pd(_mm_set1_pd(position), offsets);
        if constexpr (EXACT) {
            __m128i frame = _mm_srai_epi32(_mm_cvtpd_epi32(p), SHIFT);
            int32_t fl = _mm_cvtsi128_si32(frame), fr = _mm_cvtsi128_si32(_mm_srli_si128(frame, 4));
            add(out + 2 * i,
                _mm_cvtepi32_pd(_mm_set_epi32(0, 0, sample_value<SAMPLE>(data + fr * FRAME + RIGHT),
                                              sample_value<SAMPLE>(data + fl * FRAME))));
        } else {
            __m128d f = _mm_mul_pd(p, _mm_set1_pd(1.0 / FRAME));
            __m128i frame = _mm_cvttpd_epi32(f);
            __m128d t = _mm_sub_pd(f, _mm_cvtepi32_pd(frame));
            const uint8_t* l = data + _mm_cvtsi128_si32(frame) * FRAME;
            const uint8_t* r = data + _mm_cvtsi128_si32(_mm_srli_si128(frame, 4)) * FRAME + RIGHT;
            __m128i s0 = _mm_set_epi32(0, 0, sample_value<SAMPLE>(r), sample_value<SAMPLE>(l));
            __m128i s1 =
                _mm_set_epi32(0, 0, sample_value<SAMPLE>(r + FRAME), sample_value<SAMPLE>(l + FRAME));
            add(out + 2 * i,
                _mm_add_pd(_mm_cvtepi32_pd(s0), _mm_mul_pd(_mm_cvtepi32_pd(_mm_sub_epi32(s1, s0)), t)));
        }
    }
#else
    for (int32_t i = 0; i < count; ++i, position += step) {
        add_saturated(out[2 * i], read(data, position - delay), v.gain_left);
        add_saturated(out[2 * i + 1], read(data + RIGHT, position + delay), v.gain_right);
    }
#endif
    v.position = position;
}

template <int SAMPLE, int CHANNELS, bool EXACT>
void mix_voice(Mixer& m, int32_t index, int16_t* out, int32_t count) {
    using Read = ChannelRead<SAMPLE, CHANNELS, EXACT>;
    SoundVoice& v = m.voices[index];
    const uint8_t* data = v.data;
    const int32_t frames = v.size / Read::FRAME;
    const bool forward = v.step >= 0;
    const int32_t right_channel = CHANNELS - 1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t inside = frames_inside(v, frames, count - i);
        if (inside > 0) {
            mix_inside<SAMPLE, CHANNELS, EXACT>(v, out + 2 * i, inside);
            i += inside;
            if (i >= count) return;
        }
        Read left(data, frames, v.position - v.delay, 0);
        Read right(data, frames, v.position + v.delay, right_channel);
        bool ran_out =
            forward ? left.frame >= frames && right.frame >= frames : left.frame < 0 && right.frame < 0;
        if (ran_out) {
            if (v.loops != PLAYS_ENDLESS) --v.loops;
            if (v.loops <= 0) {
                mixer_free_voice(m, index);
                return;
            }
            // The start position lies in the data, so this frame does not run out again.
            v.position = voice_start_position(v);
            --i;
            continue;
        }
        if (left.inside(frames)) add_saturated(out[2 * i], left.value, v.gain_left);
        if (right.inside(frames)) add_saturated(out[2 * i + 1], right.value, v.gain_right);
        v.position += v.step;
    }
}

using MixFn = void (*)(Mixer&, int32_t, int16_t*, int32_t);

// By [16-bit][stereo][exact].
const MixFn MIX_FUNCTIONS[2][2][2] = {
    {{mix_voice<1, 1, false>, mix_voice<1, 1, true>}, {mix_voice<1, 2, false>, mix_voice<1, 2, true>}},
    {{mix_voice<2, 1, false>, mix_voice<2, 1, true>}, {mix_voice<2, 2, false>, mix_voice<2, 2, true>}},
};

// Bytes left in the direction the voice plays.
double bytes_left(const SoundVoice& v) {
    return v.step >= 0 ? v.size - v.position : v.position;
}

} // namespace

double voice_start_position(const SoundVoice& v) {
    double d = std::fabs(v.delay);
    return v.step >= 0 ? -d : d + v.size - v.frame_bytes;
}

int32_t voice_byte_position(const SoundVoice& v) {
    return std::clamp(to_int32(bounded(v.position, 0, v.size, 0)), 0, v.size);
}

int32_t mixer_find(const Mixer& m, const SoundRecord* sound) {
    for (int32_t i = 0; i < VOICE_COUNT; ++i)
        if (m.voices[i].size > 0 && m.voices[i].sound.get() == sound) return i;
    return -1;
}

int32_t mixer_play(Mixer& m, const SoundHandle& s, const PlayRequest& q, bool* started) {
    const SoundRecord& r = *s;
    int32_t frame = pcm_frame_bytes(r);
    *started = false;
    if (!sound_is_pcm(r) || r.size < frame) return -1;
    double size = r.size;
    double b = bounded(q.balance, -10, 10, 0);
    double left = std::clamp(0.8 - 0.2 * b, -1.0, 1.0);
    double right = std::clamp(0.8 + 0.2 * b, -1.0, 1.0);
    double speed = std::isnan(q.speed) ? 1 : q.speed;
    double step = bounded(static_cast<double>(r.rate) * frame * speed / MIX_RATE, -size, size, 0);
    double delay = bounded((right - left) * step * 20, -size, size, 0);
    double gain_left = bounded(left * q.volume, -GAIN_LIMIT, GAIN_LIMIT, 0);
    double gain_right = bounded(right * q.volume, -GAIN_LIMIT, GAIN_LIMIT, 0);
    int32_t plays = q.plays <= 0 ? PLAYS_ENDLESS : std::min(q.plays, PLAYS_ENDLESS);

    int32_t index = mixer_find(m, s.get());
    *started = index < 0;
    if (index < 0) {
        for (int32_t i = 0; i < VOICE_COUNT && index < 0; ++i)
            if (m.voices[i].size <= 0) index = i;
        if (index < 0) {
            index = 0;
            for (int32_t i = 1; i < VOICE_COUNT; ++i)
                if (bytes_left(m.voices[i]) < bytes_left(m.voices[index])) index = i;
        } else {
            ++m.playing;
        }
    }
    SoundVoice& v = m.voices[index];
    v.delay = delay;
    v.step = step;
    v.gain_left = gain_left;
    v.gain_right = gain_right;
    v.loops = plays;
    if (*started) {
        v.sound = s;
        v.data = r.data;
        v.size = r.size;
        v.frame_bytes = frame;
        v.sample_bytes = pcm_sample_bytes(r);
        v.position = voice_start_position(v);
    } else {
        if (q.restart) v.position = voice_start_position(v);
        double d = std::fabs(delay);
        v.position = std::clamp(v.position, -d, d + v.size - v.frame_bytes);
    }
    return index;
}

void mixer_free_voice(Mixer& m, int32_t index) {
    SoundVoice& v = m.voices[index];
    if (v.size <= 0) return;
    v.size = 0;
    v.data = nullptr;
    v.sound = SoundHandle();
    --m.playing;
}

void mixer_stop_sound(Mixer& m, const SoundRecord* sound) {
    int32_t i = mixer_find(m, sound);
    if (i >= 0) mixer_free_voice(m, i);
}

void mixer_stop_all(Mixer& m) {
    for (int32_t i = 0; i < VOICE_COUNT; ++i) mixer_free_voice(m, i);
    m.playing = 0;
}

void mixer_fill(Mixer& m, int16_t* out, int32_t frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * MIX_FRAME_BYTES);
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        const SoundVoice& v = m.voices[i];
        if (v.size <= 0) continue;
        bool exact = std::fabs(v.step) == v.frame_bytes;
        MIX_FUNCTIONS[v.sample_bytes == 2][v.frame_bytes != v.sample_bytes][exact](m, i, out, frames);
    }
}

} // namespace kuvix
