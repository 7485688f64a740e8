// Host builds only: the scriptable serial devices that tests set up and inspect. A device answers to
// its name; it keeps the settings written to it, hands out its queued input and records what was
// written, purged and set.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace kuvix::platform {

struct HostSerialDevice {
    std::string name;
    // Scripted behaviour.
    bool settings_readable = true;          // false: reading the settings fails
    bool lines_supported = true;            // false: the modem lines fail (as on a pty)
    bool one_and_half_reads_as_two = false; // as a Linux device reads 1.5 stop bits back
    bool parity_check_reads_off = false;    // as the comm API reports the parity check
    uint32_t modem_status = 0;
    std::deque<uint8_t> input; // bytes waiting to be received
    // What the run-time did.
    bool open = false;
    SerialSettings settings;
    SerialTimeouts timeouts{};
    int32_t input_buffer = 0, output_buffer = 0;
    uint32_t event_mask = 0xFFFFFFFFu;
    std::vector<uint8_t> output; // every byte written, in order
    int32_t writes = 0, purges = 0, settings_writes = 0;
    bool rts = false, dtr = false;
};

// Adds a device (its settings start as given) and returns it; it lives until host_serial_reset.
HostSerialDevice& host_serial_add(const std::string& name, const SerialSettings& settings = {});
void host_serial_reset();
// serial_open calls since the last reset, whether they found a device or not.
int32_t host_serial_open_calls();

} // namespace kuvix::platform
