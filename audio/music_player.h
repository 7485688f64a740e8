// The music player: one MIDI file at a time on the media control interface's "sequencer" device,
// through a temporary file that holds it in the standard form, with the times in milliseconds. Polled on the
// timer tick, never called back: the device's completion notification only sets a flag that the next tick
// reads.
//
// A device that stops reporting progress at the end of the music (less than MUSIC_END_MARGIN before
// its length, the position not moving) counts as finished after MUSIC_STALL_TICKS ticks. A play that
// fails leaves the player paused and is tried again after MUSIC_RETRY_TICKS; a file or device that
// cannot be opened blocks new plays for as long.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "foundation/music_record.h"
#include "platform/mci.h"

namespace kuvix {

constexpr int32_t MUSIC_CLOSED_LENGTH = 86400000; // milliseconds; also the longest length
constexpr int32_t MUSIC_STALL_TICKS = 72;
constexpr int32_t MUSIC_RETRY_TICKS = 90;
constexpr int32_t MUSIC_END_MARGIN = 20; // milliseconds

struct MusicPlayer {
    bool open = false;   // a device is open (music_playing)
    bool paused = false; // set by music_pause and by a failed play
    bool loop = false;
    bool finished = false; // the device has notified the end of a play
    platform::MciDevice device = 0;
    char temporary_name[272] = {};        // the file the device plays; empty when there is none
    int32_t length = MUSIC_CLOSED_LENGTH; // milliseconds, 1 .. MUSIC_CLOSED_LENGTH
    int32_t position = 0;                 // milliseconds, last seen or asked for
    int32_t stall_countdown = MUSIC_STALL_TICKS;
    int32_t retry_countdown = -1;         // -1: idle
    WindowHandle notify_window = nullptr; // where the device notifies the end of a play
};

extern MusicPlayer g_music;

// Plays m once or repeatedly, replacing any music; ignored while a retry is pending. Empty music only
// stops what plays. A paused player opens the music and waits for the pause to end.
void music_play(const MusicRecord& m, bool loop);
// Stops and closes the device, removes its file; the position goes back to 0, the pause ends.
void music_stop();
void music_toggle_pause();
// Pauses or resumes; nothing when the state is already so.
void music_set_pause(bool pause);
// Moves to seconds (clamped into the music) and remembers the position for the next play.
void music_set_position(double seconds);
double music_position_seconds();
double music_length_seconds();

// The window procedure's row: a notification from the music's device. True when it was the music's.
bool music_notify(uintptr_t code, intptr_t device);
// One timer tick: the retry countdown, the end of a play, the position and the stall countdown.
void music_tick();
// Shutdown: stops the music and forgets everything.
void music_shutdown();

} // namespace kuvix
