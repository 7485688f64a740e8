// The serial port table: 64 ports with their line settings, the current port, and the rules for opening
// a port, changing its settings, moving data and driving the modem lines.
#pragma once

#include <cstdint>

#include "foundation/text.h"
#include "platform/serial.h"

namespace kuvix {

constexpr int32_t SERIAL_PORTS = 64;
constexpr int32_t SERIAL_INPUT_BUFFER = 1010;
constexpr int32_t SERIAL_OUTPUT_BUFFER = 64;
constexpr uint32_t SERIAL_TIMEOUT_MS = 100;
constexpr int32_t SERIAL_NAME_CAPACITY = 260;

// Stop-bit codes and modem line control modes as the device keeps them.
constexpr uint8_t STOP_ONE = 0, STOP_ONE_AND_HALF = 1, STOP_TWO = 2;
constexpr uint8_t LINE_DISABLED = 0, LINE_ENABLED = 1;

struct SerialPort {
    platform::SerialHandle handle = nullptr; // nullptr: not open
    platform::SerialSettings settings;
    char name[SERIAL_NAME_CAPACITY] = {}; // as opened: upper case, without spaces
};

struct SerialState {
    SerialPort ports[SERIAL_PORTS];
    int32_t current = 0;
};
extern SerialState g_serial;

// The settings of a port whose settings cannot be read: 1200 baud, 8 data bits, no parity, one stop bit.
platform::SerialSettings serial_default_settings();

// Opens the named port in the first free entry and makes it current: its index, or -1.
int32_t serial_open_port(const TextString& name);
void serial_close_port(int32_t index);
void serial_close_all(); // shutdown: every port closed, the current port 0 again
// Selects port index when it is open.
void serial_select(int32_t index);
// The current port when it is open, else nullptr.
SerialPort* serial_current();

// Writes changed settings to the port: the stop-bit rule, purge, write, read back. Unchanged settings
// are not written again.
void serial_apply(SerialPort& port, platform::SerialSettings wanted);

// The current port's settings, and their setters (nothing happens on a port that is not open).
uint32_t serial_baud();
int32_t serial_data_bits();
int32_t serial_parity();
bool serial_two_stop_bits();
void serial_set_baud(double baud);
void serial_set_data_bits(double bits);
void serial_set_parity(double parity);
void serial_set_two_stop_bits(bool on);

// Data on the current port: a received byte (masked to the data bits; 0 when nothing came within the
// time-out), a received character as a text, and sending.
int32_t serial_receive_byte();
TextString serial_receive_text();
void serial_send_byte(double value);
void serial_send_text(const TextString& text);
bool serial_has_input();

// Modem lines: RTS and DTR are driven, CTS and DSR read.
void serial_set_rts(bool on);
void serial_set_dtr(bool on);
bool serial_cts();
bool serial_dsr();

} // namespace kuvix
