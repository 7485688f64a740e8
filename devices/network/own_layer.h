// The own session layer: sessions over UDP and TCP on the platform's sockets, without threads. Each
// program has one UDP socket (discovery and player messages) and one TCP listener; the host keeps a
// connection to every member and hands out their identities; when it goes, the lowest surviving
// identity hosts and the others connect to it again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "devices/network/net_transport.h"
#include "platform/sockets.h"

namespace kuvix {

constexpr uint16_t NET_DISCOVERY_PORT = 47800;
constexpr int32_t NET_DISCOVERY_PORTS = 16;
constexpr uint32_t NET_JOIN_TIMEOUT_MS = 2000;
constexpr uint32_t NET_RECONNECT_TIMEOUT_MS = 3000;
constexpr uint32_t NET_SESSION_EXPIRY_MS = 2000; // a session not heard of for this long is gone
constexpr size_t NET_QUEUE_LIMIT = 1024;         // incoming messages kept; later ones are dropped
constexpr size_t NET_OUTPUT_LIMIT = 1 << 20;     // bytes waiting on one connection before it counts as broken

struct OwnLayerConfig {
    NetId application{};
    bool loopback_only = false; // discovery on 127.0.0.1 only, no broadcast
    uint16_t first_port = NET_DISCOVERY_PORT;
    // Called while a join or reconnection waits (at most timeout_ms); the sockets' wait by default.
    void (*wait)(void* context, uint32_t timeout_ms) = nullptr;
    void* wait_context = nullptr;
};

struct OwnLink {
    platform::Socket socket = platform::NO_SOCKET;
    std::vector<uint8_t> input, output;
    uint32_t since_ms = 0; // when it was accepted or started
    uint32_t peer = 0;     // the address it came from
    bool connected = true; // false while a connection started here is being made
    bool readable = true;  // as the service's poll found it
    bool broken = false;
};

struct OwnMember {
    uint32_t identity = 0;
    uint32_t address = 0; // 0: the host's address
    uint16_t udp_port = 0, tcp_port = 0;
    NetPlayerState player;
    OwnLink link;         // the host's connection to this member
    uint32_t lost_at = 0; // the host is waiting for it to reconnect since then
    bool reconnecting = false;
};

struct OwnFound {
    NetSessionInfo info;
    uint32_t address = 0;
    uint16_t tcp_port = 0;
    uint32_t seen_ms = 0;
};

enum class OwnState : uint8_t { CLOSED, IDLE, JOINING, MEMBER, RECONNECTING, HOST };

struct OwnLayer {
    OwnLayerConfig config;
    OwnState state = OwnState::CLOSED;
    platform::Socket udp = platform::NO_SOCKET, listener = platform::NO_SOCKET;
    uint16_t udp_port = 0, tcp_port = 0;
    std::vector<OwnFound> found;
    // The session.
    NetId instance{};
    std::string name;
    NetDescription description;
    uint32_t own = 0, host_identity = 0, next_identity = 1;
    uint32_t host_address = 0;
    std::vector<OwnMember> members; // the own entry included
    OwnLink host_link;              // a member's connection to the host
    uint32_t deadline_ms = 0;       // JOINING, RECONNECTING
    bool refused = false;
    std::vector<OwnLink> pending; // the host's accepted connections that have not joined yet
    std::deque<NetIncoming> queue;
    std::vector<uint8_t> scratch, chunk;
    bool udp_readable = true, listener_readable = true;
    std::vector<platform::Socket> watched;
};

// The transport over layer (which must outlive it). Its one connection is "Internet TCP/IP Connection".
NetTransport own_layer_transport(OwnLayer& layer);
void own_layer_service(OwnLayer& layer);
void own_layer_close(OwnLayer& layer);

} // namespace kuvix
