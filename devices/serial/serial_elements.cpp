// The serial elements: exec functions and rows. A value that is also a command (set with one operand)
// has two rows.
#include "devices/serial/serial_elements.h"

#include "devices/serial/serial_ports.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Gives the new port's index, 0 to 63, or -1 when the table is full, the name is unusable or
// already open, or the device fails. Success also makes the port current, so the elements below
// act on it at once.
double exec_serial_open(const ExecItem* self) {
    TextString name;
    Operands(self).text(&name);
    return serial_open_port(name);
}
// Closing the current port does not move the selection: the settings then read as their defaults,
// and setters and sends do nothing until another port is opened or selected.
void exec_serial_close(const ExecItem* self) {
    serial_close_port(to_int32(Operands(self).number()));
}
// The index alone does not show that a port is open: it is 0 before the first open too.
double exec_serial_port(const ExecItem*) {
    return g_serial.current;
}
// An index that is out of range or not open leaves the selection as it was.
void exec_set_serial_port(const ExecItem* self) {
    serial_select(to_int32(Operands(self).number()));
}

double exec_serial_baud(const ExecItem*) {
    return serial_baud();
}
void exec_set_serial_baud(const ExecItem* self) {
    serial_set_baud(Operands(self).number());
}
double exec_serial_bits(const ExecItem*) {
    return serial_data_bits();
}
// Clamped to 5 to 8, so 3 gives 5 and 9 gives 8. With more than one stop bit set, going to 5 data
// bits also turns two stop bits into one and a half.
void exec_set_serial_bits(const ExecItem* self) {
    serial_set_data_bits(Operands(self).number());
}
double exec_serial_parity(const ExecItem*) {
    return serial_parity();
}
// A value outside 0 to 4 counts as 0, which also switches parity checking off.
void exec_set_serial_parity(const ExecItem* self) {
    serial_set_parity(Operands(self).number());
}
// True for one and a half stop bits as well.
uint8_t exec_serial_stop2(const ExecItem*) {
    return serial_two_stop_bits();
}
void exec_set_serial_stop2(const ExecItem* self) {
    serial_set_two_stop_bits(Operands(self).truth());
}

// A result of 0 is either a received zero byte or nothing within the time-out;
// exec_serial_received, which takes no byte out, tells them apart beforehand.
double exec_serial_byte(const ExecItem*) {
    return serial_receive_byte();
}
// Cut to the data bits: with 7 of them, 200 is sent as 72.
void exec_send_serial_byte(const ExecItem* self) {
    serial_send_byte(Operands(self).number());
}
// With 5 or 6 data bits, 64 is added to the code, so a received 1 reads as "A" and a time-out as
// "@".
void exec_serial_text(const ExecItem*, TextString* out) {
    *out = serial_receive_text();
}
void exec_send_serial_text(const ExecItem* self) {
    TextString text;
    Operands(self).text(&text);
    serial_send_text(text);
}
uint8_t exec_serial_received(const ExecItem*) {
    return serial_has_input();
}

uint8_t exec_serial_cts(const ExecItem*) {
    return serial_cts();
}
void exec_set_serial_rts(const ExecItem* self) {
    serial_set_rts(Operands(self).truth());
}
uint8_t exec_serial_dsr(const ExecItem*) {
    return serial_dsr();
}
void exec_set_serial_dtr(const ExecItem* self) {
    serial_set_dtr(Operands(self).truth());
}

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType TEXT = ValueType::TEXT;

// The value type in an operand row must match what its function takes from Operands: text(),
// number() or truth().
const ElementRow SERIAL_ROWS[] = {
    // Ports.
    operand<exec_serial_open>(EL_serial_open, TEXT),
    operand<exec_serial_close>(EL_serial_close, NUMBER),
    nullary<exec_serial_port>(EL_serial_port),
    operand<exec_set_serial_port>(EL_serial_port, NUMBER),

    // Line settings.
    nullary<exec_serial_baud>(EL_serial_baud),
    operand<exec_set_serial_baud>(EL_serial_baud, NUMBER),
    nullary<exec_serial_bits>(EL_serial_bits),
    operand<exec_set_serial_bits>(EL_serial_bits, NUMBER),
    nullary<exec_serial_parity>(EL_serial_parity),
    operand<exec_set_serial_parity>(EL_serial_parity, NUMBER),
    nullary<exec_serial_stop2>(EL_serial_stop2),
    operand<exec_set_serial_stop2>(EL_serial_stop2, TRUTH),

    // Data.
    nullary<exec_serial_byte>(EL_serial_byte),
    operand<exec_send_serial_byte>(EL_serial_byte, NUMBER),
    nullary<exec_serial_text>(EL_serial_text),
    operand<exec_send_serial_text>(EL_serial_text, TEXT),
    nullary<exec_serial_received>(EL_serial_received),

    // Modem lines: reading gives the input line, setting drives the output line beside it.
    nullary<exec_serial_cts>(EL_serial_cts),
    operand<exec_set_serial_rts>(EL_serial_cts, TRUTH),
    nullary<exec_serial_dsr>(EL_serial_dsr),
    operand<exec_set_serial_dtr>(EL_serial_dsr, TRUTH),
};

// Only the address is taken here, so the table may be defined further down.
const ElementTable* const SERIAL_TABLES[] = {&SERIAL_ELEMENTS};

} // namespace

const ElementTable SERIAL_ELEMENTS = element_table(SERIAL_ROWS);

// Ports stay open until closed or the end of the program.
const Subsystem SERIAL_SUBSYSTEM = {
    .name = "serial",
    .elements = SERIAL_TABLES,
    .shutdown = serial_close_all,
};

} // namespace kuvix
