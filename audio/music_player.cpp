/*
 * Plays one MIDI record at a time: writes it to a temporary file, opens the sequencer device on
 * that file and then follows the device from music_tick. All state is in g_music, which music_play
 * fills, the setters change and music_notify only flags. One countdown spaces retries after a
 * failure, the other finds the end of music whose position stands still. A device is given up
 * through close_device, which closes it before removing the file it plays.
 */
#include "audio/music_player.h"

#include <algorithm>

#include "audio/music_files.h"
#include "foundation/integers.h"
#include "platform/files.h"

namespace kuvix {

MusicPlayer g_music;

namespace {

using namespace platform;

int32_t clamp_ms(int64_t v, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, low, high));
}

void remove_temporary_file() {
    if (g_music.temporary_name[0] == 0) return;
    file_remove(g_music.temporary_name);
    g_music.temporary_name[0] = 0;
}

// Position, pause and loop are left alone, so music_play can close the old device and still honour
// a position or pause set beforehand. music_stop resets position and pause itself.
void close_device() {
    if (g_music.device != 0) {
        mci_stop(g_music.device);
        mci_close(g_music.device);
    }
    g_music.device = 0;
    g_music.open = false;
    g_music.finished = false;
    g_music.length = MUSIC_CLOSED_LENGTH;
    remove_temporary_file();
}

// Starts the device from where it is; a failure pauses the player and schedules a retry.
void start_play() {
    if (mci_play(g_music.device, nullptr, g_music.notify_window)) {
        g_music.paused = false;
        return;
    }
    // The pause doubles as the mark of a failed play: music_tick starts the device again only when
    // the player is paused and the countdown stands at 0.
    g_music.paused = true;
    g_music.retry_countdown = MUSIC_RETRY_TICKS;
}

// After a failed open or write the name stays set, so that the caller can remove the file already
// created. Only a failed creation clears it.
bool write_temporary_file(const MusicRecord& m) {
    if (!file_create_temporary(g_music.temporary_name, sizeof g_music.temporary_name)) {
        g_music.temporary_name[0] = 0;
        return false;
    }
    FileHandle f = file_open_write(g_music.temporary_name);
    if (!f) return false;
    MidiBytes midi = music_midi_bytes(m);
    bool ok = file_write_at(f, 0, midi.data, midi.size) == midi.size;
    // The close comes first in the condition so that the handle is released after a short write
    // too.
    return file_close(f) && ok;
}

void end_of_play() {
    g_music.stall_countdown = MUSIC_STALL_TICKS;
    g_music.retry_countdown = -1;
    if (!g_music.open) return;
    if (!g_music.loop) {
        music_stop();
        return;
    }
    // Paused until start_play succeeds, which clears it again.
    g_music.paused = true;
    g_music.position = 0;
    mci_seek(g_music.device, 0);
    start_play();
}

} // namespace

void music_play(const MusicRecord& m, bool loop) {
    if (g_music.retry_countdown > 0) return;
    // A position remembered from the music this one replaces is not a position in it.
    if (g_music.open) g_music.position = 0;
    close_device();
    if (m.size <= 0) return;
    if (!write_temporary_file(m)) {
        remove_temporary_file();
        g_music.retry_countdown = MUSIC_RETRY_TICKS;
        return;
    }
    g_music.device = mci_open("sequencer", g_music.temporary_name, false);
    if (g_music.device == 0) {
        remove_temporary_file();
        g_music.retry_countdown = MUSIC_RETRY_TICKS;
        return;
    }
    mci_set_time_format(g_music.device, MciTimeFormat::MILLISECONDS);
    uint32_t length = 0;
    // When the length is unknown the longest one stands in. A reported 0 becomes 1, so length - 1
    // stays a valid upper bound for positions.
    if (!mci_status(g_music.device, MciItem::LENGTH, 0, &length)) length = MUSIC_CLOSED_LENGTH;
    g_music.length = clamp_ms(length, 1, MUSIC_CLOSED_LENGTH);
    g_music.open = true;
    g_music.loop = loop;
    g_music.stall_countdown = MUSIC_STALL_TICKS;
    if (g_music.position > 0) {
        g_music.position = clamp_ms(g_music.position, 0, g_music.length - 1);
        mci_seek(g_music.device, static_cast<uint32_t>(g_music.position));
    }
    if (!g_music.paused) start_play();
}

void music_stop() {
    close_device();
    g_music.position = 0;
    g_music.paused = false;
}

void music_toggle_pause() {
    g_music.paused = !g_music.paused;
    g_music.stall_countdown = MUSIC_STALL_TICKS;
    if (!g_music.open) return;
    if (g_music.paused)
        mci_pause(g_music.device);
    else
        start_play();
}

void music_set_pause(bool pause) {
    // Drops a pending retry, which would otherwise end a pause asked for after a failed play. With
    // no device open the countdown stays and goes on blocking music_play.
    if (g_music.open) g_music.retry_countdown = -1;
    if (pause != g_music.paused) music_toggle_pause();
}

void music_set_position(double seconds) {
    // With no music open the length is MUSIC_CLOSED_LENGTH, so 2.5 seconds is kept as 2500 and
    // clamped again by music_play once the real length is known.
    g_music.position = clamp_ms(to_count(seconds * 1000), 0, g_music.length - 1);
    if (!g_music.open) return;
    auto to = static_cast<uint32_t>(g_music.position);
    if (g_music.paused) {
        mci_seek(g_music.device, to);
        return;
    }
    mci_pause(g_music.device);
    mci_seek(g_music.device, to);
    start_play();
}

double music_position_seconds() {
    return g_music.position / 1000.0;
}

double music_length_seconds() {
    return g_music.length / 1000.0;
}

bool music_notify(uintptr_t code, intptr_t device) {
    // A late message that carries another device's number is turned away and cannot end the
    // current music.
    if (!g_music.open || static_cast<uint32_t>(device) != g_music.device) return false;
    // Superseded and aborted plays (a seek, a pause, a new play) are no end.
    if (code == MCI_NOTIFY_SUCCESSFUL) g_music.finished = true;
    return true;
}

void music_tick() {
    // Counts 90 down to 0, where the last line of this function retries, and one tick later to -1,
    // which is idle.
    if (g_music.retry_countdown >= 0) --g_music.retry_countdown;
    if (g_music.finished) {
        g_music.finished = false;
        end_of_play();
    }
    if (!g_music.open) return;
    uint32_t seen = 0;
    if (mci_status(g_music.device, MciItem::POSITION, 0, &seen)) {
        int32_t p = clamp_ms(seen, 0, g_music.length);
        // With a length of 10000, an unchanged position from 9980 on uses up the countdown; any
        // movement, pause or earlier position refills it.
        if (g_music.paused || p < g_music.length - MUSIC_END_MARGIN || p != g_music.position) {
            g_music.position = p;
            g_music.stall_countdown = MUSIC_STALL_TICKS;
        } else if (--g_music.stall_countdown < 0) {
            end_of_play();
        }
    }
    if (g_music.open && g_music.retry_countdown == 0 && g_music.paused) start_play();
}

void music_shutdown() {
    // Must come before the reset, which would lose the device and file name needed to close and
    // remove them.
    music_stop();
    g_music = MusicPlayer{};
}

} // namespace kuvix
