// The CD player: the media control interface's "cdaudio" device, opened shareable on first use, with a
// status cache that asks the device at most every CD_STATUS_TICKS ticks (a command asks at once). With
// no drive or no disc every value is the default of CdPlayer; an open that failed is not tried again
// for CD_OPEN_RETRY_TICKS ticks.
#pragma once
#include <cstdint>

#include "platform/mci.h"

namespace kuvix {

constexpr int32_t CD_STATUS_TICKS = 18;
constexpr int32_t CD_OPEN_RETRY_TICKS = 54;
constexpr int32_t CD_LONGEST = 86400000; // milliseconds
constexpr int32_t CD_TRACK_LIMIT = 999;
// A stopped disc whose position is past this many milliseconds is paused.
constexpr int32_t CD_PAUSED_POSITION = 800;

struct CdPlayer {
    platform::MciDevice device = 0;
    int32_t open_countdown = 0;   // ticks before another open is tried
    int32_t status_countdown = 0; // ticks before the device is asked again; 0: at the next look
    bool media_known = false;
    bool playing = false;
    bool paused = false;
    int32_t start_offset = 2000;   // milliseconds where the first track starts
    int32_t disc_length = 3600000; // milliseconds
    int32_t tracks = 1;
    int32_t track = 1;
    int32_t track_length = 3600000; // milliseconds
    int32_t position = 0;           // on the disc, from the first track's start (milliseconds)
    int32_t track_position = 0;     // in the current track (milliseconds)
};

extern CdPlayer g_cd;

// The status as the device last told it: asks the device when the cache has run out (or always with
// force) and opens it if needed. False when there is no disc to play.
bool cd_refresh_status(bool force = false);

// t wrapped into 1 .. tracks by whole turns of the track count.
int32_t cd_wrap_track(int64_t t, int32_t tracks);
// Frames (75 a second) of the part of a second in ms, 0 to 74.
int32_t cd_frames_of(int32_t ms);

void cd_play(double track);
void cd_stop();
void cd_toggle_pause();
void cd_set_pause(bool pause);
void cd_set_track(double track);
void cd_set_position(double seconds);
void cd_set_track_position(double seconds);
// Opens or closes the door; without a choice, opens it when a disc is known, else closes it.
void cd_door(bool open);
void cd_toggle_door();

// One timer tick: the countdowns.
void cd_tick();
// Program end: closes the device and forgets the disc.
void cd_close();

} // namespace kuvix
