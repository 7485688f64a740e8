// The media control interface: devices opened by type ("sequencer" over a MIDI file, "cdaudio"), driven
// by commands and asked for their status. Every call reports failure by its result; none blocks.
// Positions are in the device's current time format; the mode and notification codes are the
// interface's own values.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix::platform {

using MciDevice = uint32_t; // 0: no device

enum class MciTimeFormat : uint8_t { MILLISECONDS, TMSF };
enum class MciItem : uint8_t {
    LENGTH,           // the medium's length (milliseconds: total; TMSF: minutes, seconds, frames)
    POSITION,         // the current position
    MODE,             // one of the MCI_MODE_ values
    NUMBER_OF_TRACKS, // tracks on the medium
    MEDIA_START,      // the position where the medium starts
    TRACK_LENGTH,     // the length of the given track, packed as minutes, seconds, frames
};

constexpr uint32_t MCI_MODE_NOT_READY = 524;
constexpr uint32_t MCI_MODE_STOP = 525;
constexpr uint32_t MCI_MODE_PLAY = 526;
constexpr uint32_t MCI_MODE_RECORD = 527;
constexpr uint32_t MCI_MODE_SEEK = 528;
constexpr uint32_t MCI_MODE_PAUSE = 529;
constexpr uint32_t MCI_MODE_OPEN = 530;

// The notification a device posts to the window given to mci_play: wparam one of the codes below,
// lparam the device.
constexpr uint32_t MSG_MCI_NOTIFY = 0x03B9;
constexpr uintptr_t MCI_NOTIFY_SUCCESSFUL = 1;
constexpr uintptr_t MCI_NOTIFY_SUPERSEDED = 2;
constexpr uintptr_t MCI_NOTIFY_ABORTED = 4;
constexpr uintptr_t MCI_NOTIFY_FAILURE = 8;

// TMSF positions: track, minutes, seconds and frames (75 a second) in the bytes from the lowest up.
constexpr uint32_t tmsf(uint32_t track, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    return (track & 0xFF) | (minutes & 0xFF) << 8 | (seconds & 0xFF) << 16 | (frames & 0xFF) << 24;
}

// A device of type, over the file element (nullptr: none), shared with other programs when shareable;
// 0 when it cannot be opened.
MciDevice mci_open(const char* type, const char* element, bool shareable);
void mci_close(MciDevice device);
bool mci_set_time_format(MciDevice device, MciTimeFormat format);
// The item's value (track: the track TRACK_LENGTH asks about).
bool mci_status(MciDevice device, MciItem item, uint32_t track, uint32_t* value);
// Plays from a position (nullptr: from where it is); with a window, the device posts MSG_MCI_NOTIFY
// to it when the play ends, is stopped or is replaced.
bool mci_play(MciDevice device, const uint32_t* from, WindowHandle notify);
bool mci_seek(MciDevice device, uint32_t to);
bool mci_pause(MciDevice device);
bool mci_stop(MciDevice device);
bool mci_set_door(MciDevice device, bool open);

} // namespace kuvix::platform
