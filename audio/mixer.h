// The software mixer: up to 32 voices, each a PCM sound with its own volume, balance, speed, direction
// and plays, mixed into 16-bit stereo frames at 22 050 Hz. Pure over its state and the caller's
// buffers: no device, no allocation.
//
// A voice reads its sound at a fractional byte position that advances by step bytes per output frame
// (negative: backward). The left channel reads at position - delay, the right at position + delay, so
// a balance off centre also delays the quieter side. When |step| is exactly one frame the sample at the
// rounded position is taken, otherwise the two frames around the position are interpolated. Positions
// outside the data give nothing; a voice whose two read positions have both left the data in its
// direction has run out: it starts over while it has plays left, else its slot is freed.
#pragma once

#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

constexpr int32_t MIX_RATE = 22050;
constexpr int32_t MIX_CHANNELS = 2;
constexpr int32_t MIX_FRAME_BYTES = 4;
constexpr int32_t MIX_FRAMES = 4096; // frames of one output buffer
constexpr int32_t VOICE_COUNT = 32;
constexpr int32_t PLAYS_ENDLESS = 0x40000000;
constexpr int32_t MIX_SAMPLE_LIMIT = 32767; // mixed samples saturate at +-this

struct SoundVoice {
    int32_t size = 0; // data bytes; > 0 while the voice plays
    const uint8_t* data = nullptr;
    double gain_left = 0, gain_right = 0; // volume x channel factor
    double position = 0;                  // read position in bytes
    double step = 0;                      // bytes per output frame
    double delay = 0;                     // bytes between the left and the right read position
    int32_t loops = 0;                    // plays left, PLAYS_ENDLESS when endless
    int32_t frame_bytes = 2;
    int32_t sample_bytes = 2; // 1: unsigned 8-bit samples, 2: signed 16-bit
    SoundHandle sound;        // the record played: it identifies the voice
};

struct Mixer {
    SoundVoice voices[VOICE_COUNT];
    int32_t playing = 0;
};

struct PlayRequest {
    double volume = 1;
    double balance = 0;
    double speed = 1;
    int32_t plays = 1;   // 0 or less: endless
    bool restart = true; // a voice already playing the sound starts over
};

// The voice playing this record, or -1.
int32_t mixer_find(const Mixer& m, const SoundRecord* sound);

// Starts s (a PCM sound with at least one frame) or, when a voice plays it already, updates that
// voice. A new voice takes the first free slot, else the one with the fewest bytes left in the
// direction it plays. The voice's index; *started tells whether it was newly filled.
int32_t mixer_play(Mixer& m, const SoundHandle& s, const PlayRequest& request, bool* started);

void mixer_free_voice(Mixer& m, int32_t index);
void mixer_stop_sound(Mixer& m, const SoundRecord* sound);
void mixer_stop_all(Mixer& m);

// Clears frames stereo frames of out and mixes every playing voice into them.
void mixer_fill(Mixer& m, int16_t* out, int32_t frames);

// The position of a voice in bytes, rounded and kept within its data.
int32_t voice_byte_position(const SoundVoice& v);
// The start position of a voice: before the data by |delay| forward, its last frame (plus |delay|)
// backward.
double voice_start_position(const SoundVoice& v);

} // namespace kuvix
