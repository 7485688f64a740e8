/*
 * Makes new PCM records with another sample size, channel count, speed or rate, joins two sounds
 * and generates sine tones. The conversions share a pattern: see whether there is anything to do,
 * check the size where the result can grow, create a record from the operand's format, then fill
 * it. The out handle is assigned last, so it may be the operand's own handle, which sound_join
 * relies on. Frame and sample sizes come from the pcm_ helpers, so sizes agree between the steps.
 */
#include "audio/sound_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_data.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Copied bytewise because the address need not be aligned for 16 bits. The sign is kept: bytes FF
// FF give -1.
int32_t read16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void write16(uint8_t* p, int32_t v) {
    int16_t s = static_cast<int16_t>(v);
    std::memcpy(p, &s, 2);
}

// The operand comes back: nothing to do.
bool unchanged(const SoundHandle& s, SoundHandle* out) {
    *out = s;
    return true;
}
// The operand comes back: the result would be too large.
bool refused(const SoundHandle& s, SoundHandle* out) {
    *out = s;
    return false;
}

// At least one whole frame is required, so the index of the last frame in sound_change_speed is
// never negative.
bool convertible(const SoundRecord& s) {
    return sound_is_pcm(s) && s.size >= pcm_frame_bytes(s);
}

// A PCM record shaped like s with bits and channels replaced, for count samples of the new size.
SoundHandle pcm_like(const SoundRecord& s, int32_t bits, int32_t channels, int64_t bytes) {
    // The cast cannot overflow: the conversions that enlarge a sound check SOUND_SIZE_LIMIT first,
    // and the others shrink it.
    SoundHandle r = sound_create_like(s, static_cast<int32_t>(bytes));
    r->bits = bits;
    r->channels = channels;
    r->header_length = 0;
    return r;
}

} // namespace

bool sound_to_8bit(const SoundHandle& s, SoundHandle* out) {
    if (!convertible(*s) || s->bits == 8) return unchanged(s, out);
    int32_t n = s->size / 2;
    SoundHandle r = pcm_like(*s, 8, s->channels, n);
    // Adding 128 before the shift rounds to the nearest step. The top needs the limit: 32767 gives
    // 128 + 128 = 256, stored as 255, while -32768 gives -128 + 128 = 0.
    for (int32_t i = 0; i < n; ++i)
        r->data[i] = static_cast<uint8_t>(std::min(((read16(s->data + 2 * i) + 128) >> 8) + 128, 255));
    *out = r;
    return true;
}

bool sound_to_16bit(const SoundHandle& s, SoundHandle* out) {
    if (!convertible(*s) || s->bits != 8) return unchanged(s, out);
    int64_t n = s->size;
    if (2 * n > SOUND_SIZE_LIMIT) return refused(s, out);
    SoundHandle r = pcm_like(*s, 16, s->channels, 2 * n);
    // Silence stays silence: 128 becomes 0. The ends 0 and 255 become -32768 and 32512, so 16 bits
    // cannot overflow.
    for (int64_t i = 0; i < n; ++i) write16(r->data + 2 * i, s->data[i] * 256 - 32768);
    *out = r;
    return true;
}

bool sound_to_stereo(const SoundHandle& s, SoundHandle* out) {
    if (!convertible(*s) || s->channels == 2) return unchanged(s, out);
    int32_t sample = pcm_sample_bytes(*s);
    int64_t n = s->size / sample;
    if (2 * n * sample > SOUND_SIZE_LIMIT) return refused(s, out);
    SoundHandle r = pcm_like(*s, s->bits, 2, 2 * n * sample);
    const uint8_t* from = s->data;
    uint8_t* to = r->data;
    for (int64_t i = 0; i < n; ++i, from += sample, to += 2 * sample) {
        std::memcpy(to, from, static_cast<size_t>(sample));
        std::memcpy(to + sample, from, static_cast<size_t>(sample));
    }
    *out = r;
    return true;
}

bool sound_to_mono(const SoundHandle& s, SoundHandle* out) {
    if (!convertible(*s) || s->channels != 2) return unchanged(s, out);
    int32_t sample = pcm_sample_bytes(*s);
    // Whole frames only; the bytes of an incomplete last frame are dropped.
    int32_t n = s->size / (2 * sample);
    SoundHandle r = pcm_like(*s, s->bits, 1, int64_t(n) * sample);
    const uint8_t* from = s->data;
    if (sample == 2) {
        for (int32_t i = 0; i < n; ++i, from += 4)
            write16(r->data + 2 * i, (read16(from) + read16(from + 2)) / 2);
    } else {
        // The added 0 or 1 spreads the rounding evenly: samples 10 and 11 give 10 in even frames
        // and 11 in odd ones, where a plain shift would give 10 each time.
        for (int32_t i = 0; i < n; ++i, from += 2)
            r->data[i] = static_cast<uint8_t>((from[0] + from[1] + (i & 1)) >> 1);
    }
    *out = r;
    return true;
}

bool sound_change_speed(const SoundHandle& s, double k, SoundHandle* out) {
    if (!convertible(*s) || k == 1 || std::isnan(k)) return unchanged(s, out);
    k = std::clamp(k, 0.01, 100.0);
    int32_t frame = pcm_frame_bytes(*s);
    int32_t sample = pcm_sample_bytes(*s);
    int32_t channels = frame / sample;
    // 1000 frames of 4 bytes at factor 2 give 4000 / 2 / 4 = 500 frames. A very short sound at a
    // high factor can give 0 frames and so an empty record.
    int64_t frames = to_int64(s->size / k) / frame;
    if (frames * frame > SOUND_SIZE_LIMIT) return refused(s, out);
    SoundHandle r = sound_create_like(*s, static_cast<int32_t>(frames * frame));
    // Frame indices stay below 2^29: 32-bit arithmetic, whatever the build.
    const int32_t last = s->size / frame - 1, count = static_cast<int32_t>(frames);
    const uint8_t* src = s->data;
    uint8_t* to = r->data;
    for (int32_t i = 0; i < count; ++i) {
        // At factor 0.5, frame 3 reads x = 1.5: p is 1, q is 2 and t is 0.5, halfway between them.
        // Past the last source frame p and q are both that frame, so the difference is 0 and t has
        // no effect even above 1.
        double x = k * i;
        int32_t p = x < last ? static_cast<int32_t>(x) : last;
        int32_t q = p < last ? p + 1 : last;
        double t = x - p;
        const uint8_t* a = src + p * frame;
        const uint8_t* b = src + q * frame;
        for (int32_t c = 0; c < channels; ++c, to += sample) {
            if (sample == 2) {
                int32_t sa = read16(a + 2 * c), sb = read16(b + 2 * c);
                write16(to, sa + to_int32((sb - sa) * t));
            } else {
                int32_t sa = a[c], sb = b[c];
                *to = static_cast<uint8_t>(sa + to_int32((sb - sa) * t));
            }
        }
    }
    *out = r;
    return true;
}

bool sound_resample(const SoundHandle& s, int32_t rate, SoundHandle* out) {
    // A rate out of range counts as nothing to do, so it returns true and reports no failure.
    if (!sound_is_pcm(*s) || rate < 100 || rate > 200000 || rate == s->rate) return unchanged(s, out);
    SoundHandle r;
    // From 22050 to 44100 the factor is 0.5: twice the frames at twice the rate, so the duration
    // stays.
    if (!sound_change_speed(s, static_cast<double>(s->rate) / rate, &r)) return refused(s, out);
    // A sound without a whole frame comes back as the operand itself. It needs a record of its own
    // before the rate is written, or the operand would change.
    if (r == s) r = sound_make_unique(s);
    r->rate = rate;
    *out = r;
    return true;
}

bool sound_join(const SoundHandle& first, const SoundHandle& second, SoundHandle* out) {
    if (!sound_is_pcm(*first) || !sound_is_pcm(*second)) return unchanged(first, out);
    if (second->size <= 0) return unchanged(first, out);
    if (first->size <= 0) return unchanged(second, out);
    // Working handles: the conversions below replace these, and first stays at hand to be returned
    // if one is refused.
    SoundHandle a = first, b = second;
    bool ok = true;
    if (a->bits == 16 || b->bits == 16) {
        ok = sound_to_16bit(a, &a) && ok;
        ok = sound_to_16bit(b, &b) && ok;
    }
    if (a->channels == 2 || b->channels == 2) {
        ok = sound_to_stereo(a, &a) && ok;
        ok = sound_to_stereo(b, &b) && ok;
    }
    if (a->rate != b->rate) {
        int32_t m = std::max(a->rate, b->rate);
        // The larger rate picks the step: 8000 with 11025 gives 11025, 11025 with 22050 gives
        // 22050, and 22050 with 32000 gives 44100. Rates above 44100 come down to it.
        int32_t rate = m <= 11050 ? 11025 : m < 22101 ? 22050 : 44100;
        ok = sound_resample(a, rate, &a) && ok;
        ok = sound_resample(b, rate, &b) && ok;
    }
    if (!ok) return refused(first, out);
    // Cuts an incomplete last frame off the first sound so that the second starts on a frame
    // boundary. With 4-byte frames, 10 bytes give a head of 8; keeping all 10 would swap the
    // second sound's channels.
    int64_t head = a->size - a->size % pcm_frame_bytes(*a);
    if (head + b->size > SOUND_SIZE_LIMIT) return refused(first, out);
    SoundHandle r = sound_create_like(*a, static_cast<int32_t>(head + b->size));
    std::memcpy(r->data, a->data, static_cast<size_t>(head));
    std::memcpy(r->data + head, b->data, static_cast<size_t>(b->size));
    *out = r;
    return true;
}

SoundHandle sound_make_tone(double f, double d) {
    constexpr double PI = 3.141592653589793;
    f = std::fabs(f);
    // Written as a negated test so that not-a-number also ends up as 1; the duration below is
    // treated the same way and becomes 0.
    if (!(f >= 1)) f = 1;
    if (f > 11025) f = 11025;
    if (!(d >= 0)) d = 0;
    if (d > 3600) d = 3600;
    int64_t cycles = std::max<int64_t>(to_int64(d * f), 1);
    // 440 Hz for 0.5 seconds is 220 cycles and 11025 samples. The longest tone has 3600 x 22050
    // samples, about 159 million bytes, which fits the 32-bit size.
    int64_t n = to_int64(static_cast<double>(cycles) / f * 22050);
    SoundHandle s = sound_create(static_cast<int32_t>(2 * n));
    s->rate = 22050;
    s->bits = 16;
    s->channels = 1;
    // The phase counts down from n steps to 1, so the step after the last sample would be phase 0
    // and a repeated tone joins without a jump.
    for (int64_t k = 0; k < n; ++k)
        write16(s->data + 2 * k, to_int32(32767 * std::sin(PI * f * static_cast<double>(n - k) / 11025)));
    return s;
}

} // namespace kuvix
