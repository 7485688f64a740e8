// Host builds only: the stand-in media control interface that tests set up and read. One medium per
// device type: a sequencer plays the file it is opened over, a cdaudio drive holds a disc of tracks.
// Positions move only when a test moves them; every command is logged in words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mci.h"

namespace kuvix::platform {

struct HostMedium {
    bool available = false;        // opening the type succeeds
    bool play_fails = false;       // play answers an error
    bool status_fails = false;     // status answers an error
    uint32_t mode = MCI_MODE_STOP; // a play makes it MCI_MODE_PLAY unless it fails
    uint32_t length = 0;           // milliseconds (a sequencer's file)
    uint32_t position = 0;         // milliseconds from the medium's start
    uint32_t media_start = 0;      // cdaudio: where the first track starts (milliseconds)
    std::vector<uint32_t> tracks;  // cdaudio: the tracks' lengths in milliseconds
};

// Back to no devices of any type and an empty log.
void host_mci_reset();
HostMedium& host_mci_medium(const char* type);
// The commands since the last reset or clear, in order ("open sequencer", "play from 1200 notify", ...).
const std::vector<std::string>& host_mci_log();
void host_mci_clear_log();
// The bytes of the file the open device of type was opened over, read at the open; its name.
const std::vector<uint8_t>& host_mci_element_bytes(const char* type);
const std::string& host_mci_element_name(const char* type);
// The id of the open device of type, 0 when none is open.
uint32_t host_mci_device(const char* type);

} // namespace kuvix::platform
