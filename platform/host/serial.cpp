// Host version: the scriptable devices of host_serial.h, so that the serial logic above runs natively in
// unit tests. A device keeps what is written to it; reads never wait.
#include <algorithm>
#include <memory>

#include "platform/host_serial.h"
#include "platform/serial.h"

namespace kuvix::platform {

namespace {

// Lets tests play the far side of a serial port. A test adds a device, serial_open finds it by
// name and returns its address as the handle, and the other calls read or change its fields
// directly. Input waits in the device until serial_read takes it; output gathers there for the
// test to inspect. Each device has its own allocation, so handles and references survive further
// additions.
std::vector<std::unique_ptr<HostSerialDevice>> g_devices;
int32_t g_open_calls = 0;

// Only a cast: the port must come from serial_open and its device must still exist.
HostSerialDevice* device_of(SerialHandle port) {
    return static_cast<HostSerialDevice*>(port);
}

} // namespace

HostSerialDevice& host_serial_add(const std::string& name, const SerialSettings& settings) {
    g_devices.push_back(std::make_unique<HostSerialDevice>());
    g_devices.back()->name = name;
    g_devices.back()->settings = settings;
    return *g_devices.back();
}

// Ends the life of all handles and of references from host_serial_add.
void host_serial_reset() {
    g_devices.clear();
    g_open_calls = 0;
}

int32_t host_serial_open_calls() {
    return g_open_calls;
}

SerialHandle serial_open(const char* name) {
    // Counted before the search, so failed attempts are included.
    ++g_open_calls;
    for (auto& d : g_devices) {
        // The first device of that name decides; if it is open, a second one of the same name is
        // not tried.
        if (d->name != name) continue;
        if (d->open) return nullptr; // exclusive
        d->open = true;
        return d.get();
    }
    return nullptr;
}

void serial_close(SerialHandle port) {
    // The device keeps its settings and its data, so they can be checked after closing and are
    // there on the next open.
    if (port) device_of(port)->open = false;
}

bool serial_set_buffers(SerialHandle port, int32_t input, int32_t output) {
    device_of(port)->input_buffer = input;
    device_of(port)->output_buffer = output;
    return true;
}

bool serial_watch_events(SerialHandle port, uint32_t mask) {
    device_of(port)->event_mask = mask;
    return true;
}

// Drops only the unread input; what was written stays available to the test.
bool serial_purge(SerialHandle port) {
    HostSerialDevice* d = device_of(port);
    ++d->purges;
    d->input.clear();
    return true;
}

bool serial_set_timeouts(SerialHandle port, const SerialTimeouts& timeouts) {
    device_of(port)->timeouts = timeouts;
    return true;
}

bool serial_read_settings(SerialHandle port, SerialSettings& out) {
    HostSerialDevice* d = device_of(port);
    if (!d->settings_readable) return false;
    out = d->settings;
    // Changes only the copy handed out, imitating a driver that does not report the flag; the
    // device keeps what was written.
    if (d->parity_check_reads_off) out.parity_check = false;
    return true;
}

bool serial_write_settings(SerialHandle port, const SerialSettings& settings) {
    HostSerialDevice* d = device_of(port);
    ++d->settings_writes;
    d->settings = settings;
    // Imitates a driver that changes a setting: 1 is stored as 2, so reading back differs from
    // what was written.
    if (d->one_and_half_reads_as_two && d->settings.stop_bits == 1) d->settings.stop_bits = 2;
    return true;
}

int32_t serial_read(SerialHandle port, void* target, int32_t count) {
    HostSerialDevice* d = device_of(port);
    // Takes what is there, down to 0 bytes, rather than waiting for the full count.
    int32_t n = std::min<int32_t>(count, static_cast<int32_t>(d->input.size()));
    auto* bytes = static_cast<uint8_t*>(target);
    for (int32_t i = 0; i < n; ++i) {
        bytes[i] = d->input.front();
        d->input.pop_front();
    }
    return n;
}

int32_t serial_write(SerialHandle port, const void* source, int32_t count) {
    HostSerialDevice* d = device_of(port);
    ++d->writes;
    const auto* bytes = static_cast<const uint8_t*>(source);
    // Everything is accepted at once, so there are no partial writes.
    d->output.insert(d->output.end(), bytes, bytes + count);
    return count;
}

int32_t serial_waiting(SerialHandle port) {
    return static_cast<int32_t>(device_of(port)->input.size());
}

bool serial_set_line(SerialHandle port, SerialLine line, bool on) {
    HostSerialDevice* d = device_of(port);
    // Without line support both outputs keep their state and the caller sees a failure.
    if (!d->lines_supported) return false;
    (line == SerialLine::RTS ? d->rts : d->dtr) = on;
    return true;
}

bool serial_modem_status(SerialHandle port, uint32_t& status) {
    HostSerialDevice* d = device_of(port);
    if (!d->lines_supported) return false;
    status = d->modem_status;
    return true;
}

} // namespace kuvix::platform
