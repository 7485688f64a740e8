/*
 * Plays sounds through a single output device in one of two modes, with the state held in g_sound:
 * PCM sounds are mixed into one fixed format, while a compressed sound has the device to itself
 * and is fed in its own format. sound_play picks the mode and opens the device but queues nothing.
 * sound_output_tick has to be called repeatedly: it refills buffers that are done and closes the
 * device when the sound has run out. After a failed open, a countdown in ticks makes sound_play
 * ignore requests.
 */
#include "audio/sound_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_data.h"
#include "audio/sound_files.h"
#include "foundation/integers.h"

namespace kuvix {

SoundOutput g_sound;

namespace {

using platform::WAVE_OUT_BUFFERS;

// PCM, 2 channels, 22 050 Hz, 88 200 bytes per second, block 4, 16 bits.
const uint8_t MIX_FORMAT[16] = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0};

bool all_done() {
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i)
        if (!platform::wave_out_done(g_sound.device, i)) return false;
    return true;
}

// A sound with nothing to play.
bool nothing_to_play(const SoundRecord& s) {
    // Less than one whole PCM frame, or a format block with no data behind it, is turned away
    // here, so refill_direct can count on at least one byte per pass.
    if (sound_is_pcm(s)) return s.size < pcm_frame_bytes(s);
    return s.header_length < WAVE_FORMAT_COMMON_SIZE || s.size <= s.header_length;
}

// The device opens in the sound's own format; MPEG audio with its stream's lowest byte rate as the
// average, because the device's decoder sizes what each buffer may give from that rate and would cut
// the slower stretches of a variable-rate stream short.
platform::WaveOut* open_direct(const SoundRecord& r) {
    uint8_t format[64];
    int32_t n = r.header_length;
    if (!is_mpeg_format(r.format) || n < 12 || n > static_cast<int32_t>(sizeof format))
        return platform::wave_out_open(r.data, n);
    std::memcpy(format, r.data, static_cast<size_t>(n));
    MpegRates rates = mpeg_stream_rates(r.data + n, r.size - n);
    if (rates.frames >= 2) {
        uint32_t lowest = static_cast<uint32_t>(rates.lowest);
        for (int32_t i = 0; i < 4; ++i) format[8 + i] = static_cast<uint8_t>(lowest >> (8 * i));
    }
    return platform::wave_out_open(format, n);
}

// Expects everything to be stopped, as sound_play sees to beforehand. If the device does not open,
// direct and current stay unset and the failure countdown starts.
void start_direct(const SoundHandle& s, int32_t plays) {
    const SoundRecord& r = *s;
    bool mpeg = is_mpeg_format(r.format);
    g_sound.block = mpeg ? std::max<int32_t>(static_cast<int32_t>(sound_header_u16(r, 24)), 2) : 1024;
    // Rounds 16384 up to whole blocks: a block of 417 gives 40 * 417 = 16680, one of 1024 gives
    // exactly 16384.
    g_sound.chunk = g_sound.block * ((16384 + g_sound.block - 1) / g_sound.block);
    // Outside MPEG the estimate is half a byte per sample, so stereo at 22050 gives 22050 bytes
    // per second. The floor below keeps later divisions away from zero.
    double estimate = mpeg ? sound_header_u32(r, 8) : static_cast<double>(r.channels) * r.rate / 2;
    g_sound.bytes_per_second = std::max(estimate, mpeg ? 2.0 : 1.0);
    g_sound.device = open_direct(r);
    if (!g_sound.device) {
        g_sound.failure_countdown = SOUND_FAILURE_TICKS;
        return;
    }
    g_sound.direct = true;
    g_sound.current = s;
    g_sound.position_offset = 0;
    g_sound.plays_left = plays;
    g_sound.next = r.data + r.header_length;
    g_sound.bytes_left = r.size - r.header_length;
}

void refill_mixing() {
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS && g_sound.mixer.playing > 0; ++i) {
        if (!platform::wave_out_done(g_sound.device, i)) continue;
        mixer_fill(g_sound.mixer, g_sound.buffers[i], MIX_FRAMES);
        platform::wave_out_queue(g_sound.device, i, g_sound.buffers[i], SOUND_BUFFER_BYTES);
    }
}

// With 3 plays, plays_left goes from 3 to 2 to 1 as the data runs out, and the next time it runs
// out playing ends; PLAYS_ENDLESS is not counted down. Setting 0 leaves the device open, so queued
// buffers play out before sound_output_tick closes it.
void refill_direct() {
    const SoundRecord& r = *g_sound.current;
    for (int32_t i = 0; i < WAVE_OUT_BUFFERS; ++i) {
        if (!platform::wave_out_done(g_sound.device, i)) continue;
        if (g_sound.bytes_left == 0) {
            if (g_sound.plays_left <= 1) {
                g_sound.plays_left = 0;
                return;
            }
            if (g_sound.plays_left != PLAYS_ENDLESS) --g_sound.plays_left;
            g_sound.next = r.data + r.header_length;
            g_sound.bytes_left = r.size - r.header_length;
            g_sound.position_offset = 0;
        }
        int32_t n = static_cast<int32_t>(std::min<int64_t>(g_sound.chunk, g_sound.bytes_left));
        // A piece the device refuses stays unqueued: the next tick offers it again.
        if (!platform::wave_out_queue(g_sound.device, i, g_sound.next, n)) return;
        g_sound.next += n;
        g_sound.bytes_left -= n;
    }
}

} // namespace

// Also works with no device open. It leaves failure_countdown alone, so a countdown in progress
// survives a stop.
void sound_stop_all() {
    if (g_sound.device) platform::wave_out_close(g_sound.device);
    g_sound.device = nullptr;
    mixer_stop_all(g_sound.mixer);
    g_sound.direct = false;
    g_sound.current = SoundHandle();
    g_sound.plays_left = 0;
    g_sound.bytes_left = 0;
    g_sound.next = nullptr;
    g_sound.paused = false;
}

void sound_play(const SoundHandle& s, const PlayRequest& request) {
    if (g_sound.failure_countdown > 0 || s.is_empty() || nothing_to_play(*s)) return;
    int32_t plays = request.plays <= 0 ? PLAYS_ENDLESS : std::min(request.plays, PLAYS_ENDLESS);
    if (!sound_is_pcm(*s)) {
        sound_stop_all();
        start_direct(s, plays);
        return;
    }
    if (g_sound.direct) sound_stop_all();
    g_sound.direct = false;
    g_sound.current = s;
    sound_set_pause(false);
    bool started = false;
    int32_t voice = mixer_play(g_sound.mixer, s, request, &started);
    if (voice < 0 || g_sound.device) return;
    g_sound.device = platform::wave_out_open(MIX_FORMAT, sizeof MIX_FORMAT);
    if (!g_sound.device) {
        // The voice was started before the device was tried, so it has to be given back; otherwise
        // it would stay in the mixer with no device to play it.
        mixer_free_voice(g_sound.mixer, voice);
        g_sound.failure_countdown = SOUND_FAILURE_TICKS;
    }
}

void sound_stop_one(const SoundHandle& s) {
    if (!g_sound.direct)
        mixer_stop_sound(g_sound.mixer, s.get());
    else if (s == g_sound.current)
        sound_stop_all();
}

void sound_set_pause(bool paused) {
    if (!g_sound.device || paused == g_sound.paused) return;
    if (paused)
        platform::wave_out_pause(g_sound.device);
    else
        platform::wave_out_restart(g_sound.device);
    g_sound.paused = paused;
}

double sound_get_position() {
    if (!g_sound.device) return 0;
    if (g_sound.direct) return platform::wave_out_played_seconds(g_sound.device) + g_sound.position_offset;
    int32_t i = mixer_find(g_sound.mixer, g_sound.current.get());
    if (i < 0) return 0;
    const SoundVoice& v = g_sound.mixer.voices[i];
    double per_second = static_cast<double>(v.frame_bytes) * g_sound.current->rate;
    return per_second > 0 ? voice_byte_position(v) / per_second : 0;
}

void sound_set_position(double t) {
    if (!g_sound.device || g_sound.paused) return;
    // The negated test turns NaN into 0 as well.
    if (!(t > 0)) t = 0;
    const SoundRecord& r = *g_sound.current;
    if (!g_sound.direct) {
        int32_t i = mixer_find(g_sound.mixer, &r);
        if (i < 0) return;
        SoundVoice& v = g_sound.mixer.voices[i];
        double bytes = t * r.rate * v.frame_bytes;
        v.position = bytes >= v.size ? v.size : std::max(0, to_int32(bytes));
        return;
    }
    if (r.format != WAVE_FORMAT_ADPCM && r.format != WAVE_FORMAT_MPEG_LAYER3) return;
    int64_t total = r.size - r.header_length;
    double seconds = std::min(t, static_cast<double>(total) / g_sound.bytes_per_second);
    // Adding half a block and cutting the remainder picks the nearest block start. For 1 second at
    // 16000 bytes per second and blocks of 417: 16000 + 208 = 16208, less 362, is 15846.
    int64_t offset = to_int64(g_sound.bytes_per_second * seconds + g_sound.block / 2);
    offset = std::clamp<int64_t>(offset - offset % g_sound.block, 0, total);
    int32_t plays = g_sound.plays_left;
    // Reopening gets rid of the pieces queued from the old place; position_offset is what
    // sound_get_position then adds to the new device's played time.
    platform::wave_out_close(g_sound.device);
    g_sound.device = open_direct(r);
    if (!g_sound.device) {
        sound_stop_all();
        g_sound.failure_countdown = SOUND_FAILURE_TICKS;
        return;
    }
    g_sound.plays_left = plays;
    g_sound.next = r.data + r.header_length + offset;
    g_sound.bytes_left = total - offset;
    g_sound.position_offset = static_cast<double>(offset) / g_sound.bytes_per_second;
}

bool sound_is_playing() {
    return g_sound.device != nullptr;
}

bool sound_is_playing(const SoundRecord* sound) {
    if (!g_sound.direct) return mixer_find(g_sound.mixer, sound) >= 0;
    return g_sound.device && sound == g_sound.current.get();
}

// The failure countdown runs even while no device is open. In both modes the device is closed only
// once all buffers are done, so the end of a sound is not cut off.
void sound_output_tick() {
    if (g_sound.failure_countdown > 0) --g_sound.failure_countdown;
    if (g_sound.paused || !g_sound.device) return;
    if (!g_sound.direct) {
        if (g_sound.mixer.playing > 0)
            refill_mixing();
        else if (all_done())
            sound_stop_all();
        return;
    }
    if (g_sound.bytes_left == 0 && g_sound.plays_left <= 1 && all_done()) {
        sound_stop_all();
        return;
    }
    refill_direct();
}

void sound_start() {
    sound_stop_all();
    g_sound.failure_countdown = 0;
}

void sound_shutdown() {
    sound_stop_all();
}

} // namespace kuvix
