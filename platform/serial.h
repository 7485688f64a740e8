// Serial ports: opening a port by name, its line settings, time-outs, reads and writes, and the modem
// lines. Every call reports failure by its result and never stops the caller.
#pragma once

#include <cstdint>

namespace kuvix::platform {

using SerialHandle = void*; // nullptr: no port

// The line settings as the device keeps them (the fields of its control block the run-time uses).
struct SerialSettings {
    uint32_t baud = 0;
    uint8_t data_bits = 0;     // 5 .. 8
    uint8_t parity = 0;        // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stop_bits = 0;     // 0 one, 1 one and a half, 2 two
    uint8_t dtr_control = 0;   // 0 off, 1 on, 2 handshake
    uint8_t rts_control = 0;   // 0 off, 1 on, 2 handshake, 3 toggle
    bool binary = false;       // no end-of-file processing
    bool parity_check = false; // parity is checked on received bytes
    bool cts_flow = false;     // output waits for CTS
    bool dsr_flow = false;     // output waits for DSR
    bool dsr_sensitive = false;
    bool xon_xoff_out = false;
    bool xon_xoff_in = false;
    bool error_replace = false; // bytes received with errors become error_char
    bool null_strip = false;
    bool abort_on_error = false;
    uint8_t error_char = 0;
    uint8_t eof_char = 0;

    bool operator==(const SerialSettings&) const = default;
};

// Read and write time-outs in milliseconds: a read waits at most interval between bytes and
// read_per_byte * count + read_constant in all; a write at most write_per_byte * count + write_constant.
struct SerialTimeouts {
    uint32_t interval, read_per_byte, read_constant, write_per_byte, write_constant;
};

// An existing serial port (a name such as "COM7"), opened exclusively for reading and writing; nullptr
// when the name is no character device or cannot be opened.
SerialHandle serial_open(const char* name);
void serial_close(SerialHandle port);
bool serial_set_buffers(SerialHandle port, int32_t input, int32_t output);
bool serial_watch_events(SerialHandle port, uint32_t mask); // 0: none
bool serial_purge(SerialHandle port);                       // discards pending input and output
bool serial_set_timeouts(SerialHandle port, const SerialTimeouts& timeouts);
bool serial_read_settings(SerialHandle port, SerialSettings& out);
bool serial_write_settings(SerialHandle port, const SerialSettings& settings);
// Up to count bytes within the time-outs: the number read (0 when nothing came), -1 on failure.
int32_t serial_read(SerialHandle port, void* target, int32_t count);
// The number of bytes written, -1 on failure.
int32_t serial_write(SerialHandle port, const void* source, int32_t count);
// Received bytes waiting to be read; 0 on failure.
int32_t serial_waiting(SerialHandle port);

enum class SerialLine : uint8_t { RTS, DTR };
bool serial_set_line(SerialHandle port, SerialLine line, bool on);
// The modem status bits (SERIAL_CTS_ON, SERIAL_DSR_ON ...); false when the device cannot say.
constexpr uint32_t SERIAL_CTS_ON = 0x10;
constexpr uint32_t SERIAL_DSR_ON = 0x20;
bool serial_modem_status(SerialHandle port, uint32_t& status);

} // namespace kuvix::platform
