// Sound output: the wave-out device fed through three buffers that the timer tick refills, either by
// the mixer (PCM sounds, any number up to 32 at once) or straight from one compressed sound's data in
// its own format (direct mode). A failed open keeps sound_play quiet for SOUND_FAILURE_TICKS ticks.
#pragma once

#include <cstdint>

#include "audio/mixer.h"
#include "platform/wave_out.h"

namespace kuvix {

constexpr int32_t SOUND_FAILURE_TICKS = 36;
constexpr int32_t SOUND_BUFFER_BYTES = MIX_FRAMES * MIX_FRAME_BYTES;

struct SoundOutput {
    platform::WaveOut* device = nullptr; // nullptr while closed
    bool direct = false;
    bool paused = false;
    int32_t failure_countdown = 0;
    SoundHandle current; // the sound last passed to sound_play
    Mixer mixer;
    int16_t buffers[platform::WAVE_OUT_BUFFERS][MIX_FRAMES * MIX_CHANNELS];
    // Direct mode: the data still to queue, the plays left (this one included), the piece queued per
    // buffer, the stream's bytes per second and the position that playback started from.
    const uint8_t* next = nullptr;
    int64_t bytes_left = 0;
    int32_t plays_left = 0;
    int32_t block = 1024;
    int32_t chunk = 16384;
    double bytes_per_second = 1;
    double position_offset = 0;
};

extern SoundOutput g_sound;

// Starts or updates playback of s (see PlayRequest). A compressed sound stops everything and plays
// alone in direct mode; a PCM sound ends direct mode and the pause and becomes the current sound.
void sound_play(const SoundHandle& s, const PlayRequest& request);
// Mixing mode: frees the voice playing s; direct mode: stops everything when s is the current sound.
void sound_stop_one(const SoundHandle& s);
// Closes the device and frees every voice; the current sound becomes empty and the pause ends.
void sound_stop_all();

// Only with an open device and a changed value.
void sound_set_pause(bool paused);
// Seconds into the current sound; 0 without a device or a voice playing it.
double sound_get_position();
// Moves the current sound to t seconds (negative: 0). Nothing while paused or without a device; in
// direct mode only for the formats that can start anywhere in their stream (2 and 85).
void sound_set_position(double t);

// Without a sound: the device is open. With one: in mixing mode a voice plays that record, in direct
// mode the device is open and it is the current sound.
bool sound_is_playing();
bool sound_is_playing(const SoundRecord* sound);

// The timer tick: counts the failure countdown down, then, unless paused, refills the buffers that
// have played and closes the device once everything has been heard.
void sound_output_tick();
// The run's first step and its shutdown step.
void sound_start();
void sound_shutdown();

} // namespace kuvix
