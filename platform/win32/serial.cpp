// Win32 version over the communications API. Ports open by their device path (\\.\NAME), which every
// port name takes, COM10 and above included.
#include <windows.h>

#include <string>

#include "platform/serial.h"

namespace kuvix::platform {

namespace {

HANDLE handle_of(SerialHandle port) {
    return static_cast<HANDLE>(port);
}

// The counterpart of from_settings: a setting added to one has to be added to the other, or it is
// lost when settings are read and written back.
void to_settings(const DCB& dcb, SerialSettings& out) {
    out.baud = dcb.BaudRate;
    out.data_bits = dcb.ByteSize;
    out.parity = dcb.Parity;
    out.stop_bits = dcb.StopBits;
    out.dtr_control = static_cast<uint8_t>(dcb.fDtrControl);
    out.rts_control = static_cast<uint8_t>(dcb.fRtsControl);
    out.binary = dcb.fBinary;
    out.parity_check = dcb.fParity;
    out.cts_flow = dcb.fOutxCtsFlow;
    out.dsr_flow = dcb.fOutxDsrFlow;
    out.dsr_sensitive = dcb.fDsrSensitivity;
    out.xon_xoff_out = dcb.fOutX;
    out.xon_xoff_in = dcb.fInX;
    out.error_replace = dcb.fErrorChar;
    out.null_strip = dcb.fNull;
    out.abort_on_error = dcb.fAbortOnError;
    out.error_char = static_cast<uint8_t>(dcb.ErrorChar);
    out.eof_char = static_cast<uint8_t>(dcb.EofChar);
}

// Overwrites only the members that SerialSettings carries, so dcb must come in already filled or
// zeroed.
void from_settings(const SerialSettings& s, DCB& dcb) {
    dcb.BaudRate = s.baud;
    dcb.ByteSize = s.data_bits;
    dcb.Parity = s.parity;
    dcb.StopBits = s.stop_bits;
    // The bit-field is two bits wide. The mask makes the cut explicit: a value of 5 would be
    // stored as 1.
    dcb.fDtrControl = s.dtr_control & 3u;
    dcb.fRtsControl = s.rts_control & 3u;
    dcb.fBinary = s.binary;
    dcb.fParity = s.parity_check;
    dcb.fOutxCtsFlow = s.cts_flow;
    dcb.fOutxDsrFlow = s.dsr_flow;
    dcb.fDsrSensitivity = s.dsr_sensitive;
    dcb.fOutX = s.xon_xoff_out;
    dcb.fInX = s.xon_xoff_in;
    dcb.fErrorChar = s.error_replace;
    dcb.fNull = s.null_strip;
    dcb.fAbortOnError = s.abort_on_error;
    dcb.ErrorChar = static_cast<char>(s.error_char);
    dcb.EofChar = static_cast<char>(s.eof_char);
}

} // namespace

// Failure is nullptr, not the system's INVALID_HANDLE_VALUE, so a plain null test such as the one
// in serial_close works.
SerialHandle serial_open(const char* name) {
    std::string path = std::string("\\\\.\\") + name;
    // Share mode 0 keeps other opens of the port out while this handle lives. Without the
    // overlapped flag, reads and writes block until they finish or the port's timeouts end them.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    // Files and pipes open too: only a character device can be a port.
    if (GetFileType(h) != FILE_TYPE_CHAR) {
        CloseHandle(h);
        return nullptr;
    }
    return h;
}

void serial_close(SerialHandle port) {
    if (port) CloseHandle(handle_of(port));
}

bool serial_set_buffers(SerialHandle port, int32_t input, int32_t output) {
    return SetupComm(handle_of(port), static_cast<DWORD>(input), static_cast<DWORD>(output)) != 0;
}

bool serial_watch_events(SerialHandle port, uint32_t mask) {
    return SetCommMask(handle_of(port), mask) != 0;
}

// Ends outstanding reads and writes and empties both queues, so bytes not yet sent are lost.
bool serial_purge(SerialHandle port) {
    return PurgeComm(handle_of(port), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != 0;
}

bool serial_set_timeouts(SerialHandle port, const SerialTimeouts& t) {
    // The values follow the member order of COMMTIMEOUTS and are milliseconds. A whole read may
    // take read_per_byte * count + read_constant: 10 and 100 with 20 bytes give 300 ms.
    COMMTIMEOUTS c = {t.interval, t.read_per_byte, t.read_constant, t.write_per_byte, t.write_constant};
    return SetCommTimeouts(handle_of(port), &c) != 0;
}

// out is changed only on success.
bool serial_read_settings(SerialHandle port, SerialSettings& out) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_of(port), &dcb)) return false;
    to_settings(dcb, out);
    return true;
}

bool serial_write_settings(SerialHandle port, const SerialSettings& settings) {
    // The fields the run-time does not keep (flow limits, XON and XOFF characters) stay as they are.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_of(port), &dcb)) {
        // The failed call may have left dcb partly filled, so the settings go into a freshly
        // zeroed one.
        dcb = DCB{};
        dcb.DCBlength = sizeof dcb;
    }
    from_settings(settings, dcb);
    return SetCommState(handle_of(port), &dcb) != 0;
}

// A timeout is no failure: the result is then the number of bytes that did arrive, possibly 0. A
// failed call gives -1.
int32_t serial_read(SerialHandle port, void* target, int32_t count) {
    DWORD got = 0;
    if (!ReadFile(handle_of(port), target, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return static_cast<int32_t>(got);
}

// A timeout can end the call early, so the result may be less than count, and the rest is then
// still to be sent by the caller.
int32_t serial_write(SerialHandle port, const void* source, int32_t count) {
    DWORD put = 0;
    if (!WriteFile(handle_of(port), source, static_cast<DWORD>(count), &put, nullptr)) return -1;
    return static_cast<int32_t>(put);
}

int32_t serial_waiting(SerialHandle port) {
    DWORD errors = 0;
    COMSTAT status = {};
    // This call also clears the port's error state, and the flags it reports are dropped here. The
    // result 0 stands for an empty input queue and for a failed query alike.
    if (!ClearCommError(handle_of(port), &errors, &status)) return 0;
    return static_cast<int32_t>(status.cbInQue);
}

bool serial_set_line(SerialHandle port, SerialLine line, bool on) {
    // Any line other than RTS is handled as DTR, so a further SerialLine value would need its own
    // case here.
    DWORD function = line == SerialLine::RTS ? (on ? SETRTS : CLRRTS) : (on ? SETDTR : CLRDTR);
    return EscapeCommFunction(handle_of(port), function) != 0;
}

// status receives the system's modem status bits unchanged, and only on success.
bool serial_modem_status(SerialHandle port, uint32_t& status) {
    DWORD bits = 0;
    if (!GetCommModemStatus(handle_of(port), &bits)) return false;
    status = bits;
    return true;
}

} // namespace kuvix::platform
