// The network elements: exec functions and rows. A value that is also a command (set with one operand)
// has two rows.
#include "devices/network/net_elements.h"

#include "compiler/compile.h"
#include "devices/network/net_session.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// The functions here take their operand through Operands, pass it to the session layer with the
// one session net() hands out, and return the result or write it to out. NET_ROWS ties them to
// element codes, with a nullary row for reading and an operand row for setting or appending.
// Functions that only read session state call net_service first to give the transport a turn; the
// others leave any servicing to the session layer. The tick and shutdown hooks use g_net directly,
// because net() would set up the transport even in a program that has used no network element.
NetSession& net() {
    return net_default();
}

TextString text_operand(const ExecItem* self) {
    TextString t;
    Operands(self).text(&t);
    return t;
}

void exec_net_connections(const ExecItem*, TextString* out) {
    *out = net_connections(net());
}
void exec_net_connection(const ExecItem*, TextString* out) {
    *out = net_connection(net());
}
void exec_set_net_connection(const ExecItem* self) {
    net_select_connection(net(), text_operand(self));
}
void exec_net_sessions(const ExecItem*, TextString* out) {
    *out = net_sessions(net());
}
void exec_net_session(const ExecItem*, TextString* out) {
    net_service(net());
    *out = net().session_name;
}
void exec_set_net_session(const ExecItem* self) {
    net_set_session(net(), text_operand(self));
}
void exec_net_players(const ExecItem*, TextString* out) {
    *out = net_players(net());
}
void exec_net_player(const ExecItem*, TextString* out) {
    // The name can differ from the one asked for: net_set_player adds a number to a duplicate and
    // cuts the bytes to NET_NAME_LIMIT.
    net_service(net());
    *out = net().own_name;
}
void exec_set_net_player(const ExecItem* self) {
    net_set_player(net(), text_operand(self));
}
double exec_net_player_id(const ExecItem*) {
    net_service(net());
    // This is -1 while there is no own player.
    return net().own_number;
}
uint8_t exec_net_host(const ExecItem*) {
    net_service(net());
    // When this program takes over as host during a session, the flag turns true once net_receive
    // has taken the BECAME_HOST event.
    return net().host;
}
double exec_net_max_players(const ExecItem*) {
    net_service(net());
    return net_max_players(net());
}
void exec_set_net_max_players(const ExecItem* self) {
    net_set_max_players(net(), Operands(self).number());
}

// Value and flag K (1 .. 8).
template <int32_t K> double exec_net_value(const ExecItem*) {
    net_service(net());
    return net_value(net(), K);
}
template <int32_t K> void exec_set_net_value(const ExecItem* self) {
    net_set_value(net(), K, Operands(self).number());
}
template <int32_t K> uint8_t exec_net_flag(const ExecItem*) {
    net_service(net());
    return net_flag(net(), K);
}
template <int32_t K> void exec_set_net_flag(const ExecItem* self) {
    net_set_flag(net(), K, Operands(self).truth());
}

double exec_net_receive(const ExecItem*) {
    // Gives the sender's number, or -1 when no message came; either way the message read before is
    // gone.
    return net_receive(net());
}
void exec_net_send(const ExecItem* self) {
    net_send(net(), to_int32(Operands(self).number()));
}
void exec_net_send_all(const ExecItem*) {
    // -1 is outside the player numbers, so net_send finds no single target and passes identity 0
    // to the transport.
    net_send(net(), -1);
}

double exec_net_number(const ExecItem*) {
    return net_read_number(net());
}
void exec_append_net_number(const ExecItem* self) {
    net_append_number(net(), Operands(self).number());
}
void exec_net_text(const ExecItem*, TextString* out) {
    *out = net_read_text(net());
}
void exec_append_net_text(const ExecItem* self) {
    net_append_text(net(), text_operand(self));
}
uint8_t exec_net_bool(const ExecItem*) {
    // Past the end of the message the byte reads as 0, so this is false there.
    return net_read_byte(net()) != 0;
}
void exec_append_net_bool(const ExecItem* self) {
    net_append_byte(net(), Operands(self).truth() ? 1 : 0);
}
double exec_net_byte(const ExecItem*) {
    return net_read_byte(net());
}
void exec_append_net_byte(const ExecItem* self) {
    net_append_byte(net(), Operands(self).number());
}
void exec_net_ip_address(const ExecItem*, TextString* out) {
    *out = net_ip_address(net());
}

// net_send takes its target number when it has one, else it sends to all.
bool compile_net_send(int32_t node) {
    // The choice falls while compiling, so exec_net_send can count on its operand. Both paths
    // return true: a missing number is no error.
    if (compile_operand(node, ValueType::NUMBER, item_fn<exec_net_send>)) return true;
    exec_append(item_fn<exec_net_send_all>);
    return true;
}

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType TEXT = ValueType::TEXT;
constexpr ValueType COMMAND = ValueType::COMMAND;

// NET_VALUE_ROWS(3) gives four rows: exec_net_value<3> and exec_set_net_value<3> for
// EL_net_value3, and the flag pair for EL_net_flag3. K must be a plain digit, since it is pasted
// into the element's name.
#define NET_VALUE_ROWS(K)                                                                                    \
    nullary<exec_net_value<K>>(EL_net_value##K), operand<exec_set_net_value<K>>(EL_net_value##K, NUMBER),    \
        nullary<exec_net_flag<K>>(EL_net_flag##K), operand<exec_set_net_flag<K>>(EL_net_flag##K, TRUTH)

// Rows with the same element code differ in form. EL_net_receive stands out: as a value it
// receives, as a command it sends.
const ElementRow NET_ROWS[] = {
    // Connections, sessions and players.
    nullary<exec_net_connections>(EL_net_connections),
    nullary<exec_net_connection>(EL_net_connection),
    operand<exec_set_net_connection>(EL_net_connection, TEXT),
    nullary<exec_net_sessions>(EL_net_sessions),
    nullary<exec_net_session>(EL_net_session),
    operand<exec_set_net_session>(EL_net_session, TEXT),
    nullary<exec_net_players>(EL_net_players),
    nullary<exec_net_player>(EL_net_player),
    operand<exec_set_net_player>(EL_net_player, TEXT),
    nullary<exec_net_player_id>(EL_net_player_id),
    nullary<exec_net_host>(EL_net_host),
    nullary<exec_net_max_players>(EL_net_max_players),
    operand<exec_set_net_max_players>(EL_net_max_players, NUMBER),

    // The session values and flags.
    NET_VALUE_ROWS(1),
    NET_VALUE_ROWS(2),
    NET_VALUE_ROWS(3),
    NET_VALUE_ROWS(4),
    NET_VALUE_ROWS(5),
    NET_VALUE_ROWS(6),
    NET_VALUE_ROWS(7),
    NET_VALUE_ROWS(8),

    // Messages.
    nullary<exec_net_receive>(EL_net_receive),
    custom(EL_net_receive, COMMAND, compile_net_send),
    nullary<exec_net_number>(EL_net_number),
    operand<exec_append_net_number>(EL_net_number, NUMBER),
    nullary<exec_net_text>(EL_net_text),
    operand<exec_append_net_text>(EL_net_text, TEXT),
    nullary<exec_net_bool>(EL_net_bool),
    operand<exec_append_net_bool>(EL_net_bool, TRUTH),
    nullary<exec_net_byte>(EL_net_byte),
    operand<exec_append_net_byte>(EL_net_byte, NUMBER),
    nullary<exec_net_ip_address>(EL_net_ip_address),
};

#undef NET_VALUE_ROWS

const ElementTable* const NET_TABLES[] = {&NET_ELEMENTS};

void net_tick_default() {
    // self stays null until net_default has run once, so an unused network does no work per tick.
    if (g_net.transport.self != nullptr) net_tick(g_net);
}
void net_shutdown_default() {
    if (g_net.transport.self != nullptr) net_shutdown(g_net);
}

} // namespace

const ElementTable NET_ELEMENTS = element_table(NET_ROWS);

// The session is serviced at every tick (and by every element); the end of the program leaves it.
const Subsystem NET_SUBSYSTEM = {
    .name = "network",
    .elements = NET_TABLES,
    .tick_phase = TickPhase::DEVICE_TIMERS,
    .tick = net_tick_default,
    .shutdown = net_shutdown_default,
};

} // namespace kuvix
