// The serial port table over the platform's serial devices.
#include "devices/serial/serial_ports.h"

#include <cstring>
#include <vector>

#include "foundation/integers.h"

namespace kuvix {

SerialState g_serial;

namespace {

using platform::SerialSettings;

// Upper case, trimmed, every inner space removed: " co m7 " names COM7. False when nothing is left or
// the name does not fit.
bool port_name(const TextString& text, char (&out)[SERIAL_NAME_CAPACITY]) {
    const char* s = text.chars();
    int32_t begin = 0, end = text.length();
    while (begin < end && static_cast<uint8_t>(s[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<uint8_t>(s[end - 1]) <= ' ') --end;
    int32_t n = 0;
    for (int32_t i = begin; i < end; ++i) {
        char c = s[i];
        if (c == ' ') continue;
        if (c == '\0' || n == SERIAL_NAME_CAPACITY - 1) return false;
        out[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
    return n > 0;
}

// What the run-time wants of every port: binary data, errors read as 255, no flow control, the modem
// outputs left to the program, no end-of-file character.
SerialSettings normalised(SerialSettings s) {
    s.binary = true;
    s.error_replace = true;
    s.error_char = 255;
    s.cts_flow = s.dsr_flow = false;
    s.dsr_sensitive = false;
    s.xon_xoff_out = s.xon_xoff_in = false;
    s.null_strip = false;
    s.abort_on_error = false;
    s.dtr_control = LINE_DISABLED;
    s.rts_control = LINE_DISABLED;
    s.eof_char = 0;
    return s;
}

// The settings as the device now has them. Whether parity is checked is not reported back (the comm
// API reads it as off whatever was written), so the table keeps what was asked for.
void read_back(SerialPort& port, bool parity_check) {
    if (!platform::serial_read_settings(port.handle, port.settings)) {
        port.settings = serial_default_settings();
        return;
    }
    port.settings.parity_check = parity_check;
}

uint8_t data_mask(const SerialPort& port) {
    uint8_t bits = port.settings.data_bits;
    return bits >= 5 && bits <= 7 ? static_cast<uint8_t>((1u << bits) - 1) : 0xFF;
}

// The current port's settings, changed by one field, applied.
template <typename Change> void change_settings(Change change) {
    SerialPort* port = serial_current();
    if (!port) return;
    SerialSettings wanted = port->settings;
    change(wanted);
    serial_apply(*port, wanted);
}

// The control mode of one modem output recorded (written without a purge), then the line set.
void drive_line(platform::SerialLine line, bool on) {
    SerialPort* port = serial_current();
    if (!port) return;
    SerialSettings& s = port->settings;
    uint8_t& mode = line == platform::SerialLine::RTS ? s.rts_control : s.dtr_control;
    uint8_t wanted = on ? LINE_ENABLED : LINE_DISABLED;
    if (mode != wanted) {
        mode = wanted;
        platform::serial_write_settings(port->handle, s);
    }
    platform::serial_set_line(port->handle, line, on);
}

bool modem_bit(uint32_t bit) {
    SerialPort* port = serial_current();
    uint32_t status = 0;
    return port && platform::serial_modem_status(port->handle, status) && (status & bit) != 0;
}

} // namespace

SerialSettings serial_default_settings() {
    SerialSettings s;
    s.baud = 1200;
    s.data_bits = 8;
    s.parity = 0;
    s.stop_bits = STOP_ONE;
    return s;
}

int32_t serial_open_port(const TextString& name) {
    int32_t index = 0;
    while (index < SERIAL_PORTS && g_serial.ports[index].handle) ++index;
    if (index == SERIAL_PORTS) return -1;
    char device[SERIAL_NAME_CAPACITY];
    if (!port_name(name, device)) return -1;
    // Exclusive access: not every system refuses a second open of a port within one process.
    for (const SerialPort& other : g_serial.ports)
        if (other.handle && std::strcmp(other.name, device) == 0) return -1;
    platform::SerialHandle handle = platform::serial_open(device);
    if (!handle) return -1;
    platform::serial_set_buffers(handle, SERIAL_INPUT_BUFFER, SERIAL_OUTPUT_BUFFER);
    platform::serial_watch_events(handle, 0);
    platform::serial_purge(handle);
    platform::serial_set_timeouts(handle, {SERIAL_TIMEOUT_MS, SERIAL_TIMEOUT_MS, 0, SERIAL_TIMEOUT_MS, 0});
    SerialPort& port = g_serial.ports[index];
    // A device whose settings cannot be read (NUL, a console) is no serial port.
    if (!platform::serial_read_settings(handle, port.settings)) {
        platform::serial_close(handle);
        port.settings = {};
        return -1;
    }
    port.handle = handle;
    std::memcpy(port.name, device, sizeof device);
    g_serial.current = index;
    serial_apply(port, normalised(port.settings));
    return index;
}

void serial_close_port(int32_t index) {
    if (index < 0 || index >= SERIAL_PORTS) return;
    SerialPort& port = g_serial.ports[index];
    if (!port.handle) return;
    platform::serial_close(port.handle);
    port = SerialPort{};
}

void serial_close_all() {
    for (int32_t i = 0; i < SERIAL_PORTS; ++i) serial_close_port(i);
    g_serial.current = 0;
}

void serial_select(int32_t index) {
    if (index >= 0 && index < SERIAL_PORTS && g_serial.ports[index].handle) g_serial.current = index;
}

SerialPort* serial_current() {
    SerialPort& port = g_serial.ports[g_serial.current];
    return port.handle ? &port : nullptr;
}

void serial_apply(SerialPort& port, SerialSettings wanted) {
    if (wanted.stop_bits != STOP_ONE) wanted.stop_bits = wanted.data_bits == 5 ? STOP_ONE_AND_HALF : STOP_TWO;
    if (wanted == port.settings) return;
    platform::serial_purge(port.handle);
    platform::serial_write_settings(port.handle, wanted);
    read_back(port, wanted.parity_check);
}

uint32_t serial_baud() {
    SerialPort* port = serial_current();
    return port ? port->settings.baud : 1200;
}
int32_t serial_data_bits() {
    SerialPort* port = serial_current();
    return port ? port->settings.data_bits : 8;
}
int32_t serial_parity() {
    SerialPort* port = serial_current();
    return port && port->settings.parity_check ? port->settings.parity : 0;
}
bool serial_two_stop_bits() {
    SerialPort* port = serial_current();
    return port && port->settings.stop_bits != STOP_ONE;
}

void serial_set_baud(double baud) {
    int32_t rate = to_int32(baud);
    uint32_t value = rate < 0 ? 0u : static_cast<uint32_t>(rate);
    change_settings([value](SerialSettings& s) { s.baud = value; });
}
void serial_set_data_bits(double bits) {
    int32_t n = to_int32(bits);
    uint8_t value = static_cast<uint8_t>(n < 5 ? 5 : n > 8 ? 8 : n);
    change_settings([value](SerialSettings& s) { s.data_bits = value; });
}
void serial_set_parity(double parity) {
    int32_t n = to_int32(parity);
    uint8_t value = static_cast<uint8_t>(n < 0 || n > 4 ? 0 : n);
    change_settings([value](SerialSettings& s) {
        s.parity = value;
        s.parity_check = value != 0;
    });
}
void serial_set_two_stop_bits(bool on) {
    // serial_apply turns "more than one" into one and a half or two by the data bits.
    change_settings([on](SerialSettings& s) { s.stop_bits = on ? STOP_TWO : STOP_ONE; });
}

int32_t serial_receive_byte() {
    SerialPort* port = serial_current();
    if (!port) return 0;
    uint8_t byte = 0;
    if (platform::serial_read(port->handle, &byte, 1) != 1) return 0;
    return byte & data_mask(*port);
}

TextString serial_receive_text() {
    int32_t code = serial_receive_byte();
    SerialPort* port = serial_current();
    if (port && (port->settings.data_bits == 5 || port->settings.data_bits == 6)) code |= 64;
    return text_from_char(static_cast<char>(code));
}

void serial_send_byte(double value) {
    SerialPort* port = serial_current();
    if (!port) return;
    uint8_t byte = static_cast<uint8_t>(to_int32(value)) & data_mask(*port);
    platform::serial_write(port->handle, &byte, 1);
}

void serial_send_text(const TextString& text) {
    SerialPort* port = serial_current();
    if (!port || text.length() == 0) return;
    uint8_t mask = data_mask(*port);
    if (mask == 0xFF) {
        platform::serial_write(port->handle, text.chars(), text.length());
        return;
    }
    // One write for the whole text, as with 8 data bits.
    static std::vector<uint8_t> masked;
    masked.assign(text.chars(), text.chars() + text.length());
    for (uint8_t& b : masked) b &= mask;
    platform::serial_write(port->handle, masked.data(), text.length());
}

bool serial_has_input() {
    SerialPort* port = serial_current();
    return port && platform::serial_waiting(port->handle) > 0;
}

void serial_set_rts(bool on) {
    drive_line(platform::SerialLine::RTS, on);
}
void serial_set_dtr(bool on) {
    drive_line(platform::SerialLine::DTR, on);
}
bool serial_cts() {
    return modem_bit(platform::SERIAL_CTS_ON);
}
bool serial_dsr() {
    return modem_bit(platform::SERIAL_DSR_ON);
}

} // namespace kuvix
