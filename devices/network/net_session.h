// What the network elements see of a session service: the connection and session lists with unique
// names, the player table and its numbers, the session values, and the outgoing and incoming messages.
// A NetSession works over any NetTransport; the elements use g_net over the own session layer.
//
// A message, on the wire and in the buffers (little-endian): the sender's player number (2 bytes), then
// the items as they were appended: a number as an 8-byte double, a text as its characters and a byte 0,
// a truth value or a byte as one byte.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/network/net_transport.h"
#include "foundation/text.h"

namespace kuvix {

constexpr int32_t NET_PLAYERS = 1024; // player numbers 0 .. 1023
constexpr int32_t NET_HEADER = 2;     // the sender number in front of a message's items
constexpr int32_t NET_MAX_PLAYERS_LIMIT = 1048575;
constexpr int32_t NET_CONNECTION_RETRY_TICKS = 36;
constexpr int32_t NET_DESCRIPTION_TICKS = 37; // the description is read again every this many ticks
constexpr int32_t NET_ADDRESS_TICKS = 54;

struct NetPlayerEntry {
    uint32_t identity = 0; // 0: the number is free
    TextString name;
};

struct NetSession {
    NetTransport transport;
    uint32_t ticks = 0;
    // Connections.
    bool connections_read = false;
    int32_t connection_retry = 0;
    TextString connection_list;
    int32_t connection = -1;
    // Sessions: the list as last found, with names made unique, and the current one.
    std::vector<NetSessionInfo> sessions;
    TextString session_list;
    int32_t session_countdown = 0;
    bool in_session = false;
    TextString session_name;
    NetId instance{};
    bool host = false;
    NetDescription description; // also what a new session starts with
    int32_t description_countdown = NET_DESCRIPTION_TICKS;
    // Players.
    NetPlayerEntry players[NET_PLAYERS];
    int32_t player_countdown = 0;
    int32_t own_number = -1;
    uint32_t own_identity = 0;
    TextString own_name;
    // Messages.
    std::vector<uint8_t> outgoing = std::vector<uint8_t>(NET_HEADER, 0);
    std::vector<uint8_t> incoming; // the message and a byte 0 after it; empty when there is none
    size_t read_position = 0;
    // The computer's address.
    TextString address;
    bool address_known = false;
    uint32_t address_tick = 0;
};

// The elements' session, over the own layer with the program's application id.
extern NetSession g_net;
NetSession& net_default();

// Once per tick: the service, the countdowns, the description every NET_DESCRIPTION_TICKS ticks.
void net_tick(NetSession& s);
void net_service(NetSession& s); // what every element does first
void net_shutdown(NetSession& s);

// The program's application id: a fixed id whose bytes 4 .. 9 have the title's characters added in turn.
NetId net_application_id(const char* title);

// A name made unique against taken (compared exactly): kept when free, else with its trailing spaces,
// tabs and digits replaced by a space and the first free number from 2.
TextString net_unique_name(const TextString& name, const std::vector<TextString>& taken);

// Connections.
TextString net_connections(NetSession& s);
TextString net_connection(NetSession& s);
void net_select_connection(NetSession& s, const TextString& name);
// Sessions.
TextString net_sessions(NetSession& s);
void net_set_session(NetSession& s, const TextString& name);
// Players.
TextString net_players(NetSession& s);
void net_set_player(NetSession& s, const TextString& name);
// Session values (value and flag numbers 1 .. 8) and the maximum number of players.
double net_value(NetSession& s, int32_t number);
void net_set_value(NetSession& s, int32_t number, double value);
bool net_flag(NetSession& s, int32_t number);
void net_set_flag(NetSession& s, int32_t number, bool on);
double net_max_players(NetSession& s);
void net_set_max_players(NetSession& s, double count);
// Messages: send to player number target (-1: to all), receive (the sender's number or -1), and the
// items appended to the outgoing message or read from the incoming one.
void net_send(NetSession& s, int32_t target);
int32_t net_receive(NetSession& s);
void net_append(NetSession& s, const void* bytes, size_t size);
void net_append_number(NetSession& s, double value);
void net_append_text(NetSession& s, const TextString& text);
void net_append_byte(NetSession& s, double value);
double net_read_number(NetSession& s);
TextString net_read_text(NetSession& s);
uint8_t net_read_byte(NetSession& s);
// The computer's own address, computed again after NET_ADDRESS_TICKS ticks.
TextString net_ip_address(NetSession& s);

} // namespace kuvix
