// Non-blocking IPv4 sockets for the network sessions: UDP datagrams, TCP streams and a listener, the
// computer's own address, and the settings that hold discovery to the loopback network. No call ever
// waits longer than its time-out; every call reports failure by its result.
#pragma once

#include <cstdint>

namespace kuvix::platform {

using Socket = intptr_t;
constexpr Socket NO_SOCKET = -1;

// Addresses and ports in host order (127.0.0.1 is 0x7F000001).
constexpr uint32_t LOOPBACK_ADDRESS = 0x7F000001u;
constexpr uint32_t BROADCAST_ADDRESS = 0xFFFFFFFFu;
constexpr uint32_t ANY_ADDRESS = 0;

// Loads and starts the socket library the first time; false when there is none.
bool sockets_start();

// A UDP socket bound to address:port (port 0: any free one), non-blocking; NO_SOCKET when the port is
// taken or there are no sockets. broadcast allows sending to BROADCAST_ADDRESS.
Socket udp_open(uint32_t address, uint16_t port, bool broadcast);
// The whole datagram or nothing: true when it was handed to the system.
bool udp_send(Socket socket, uint32_t address, uint16_t port, const void* data, int32_t size);
// The next datagram into target: its size (cut to capacity: then *truncated is set), 0 when none is
// waiting, -1 on failure or an empty datagram (go on to the next). The sender's address and port are
// stored.
int32_t udp_receive(Socket socket, void* target, int32_t capacity, uint32_t* address, uint16_t* port,
                    bool* truncated);

// A listening TCP socket on address:port (0: any free port), non-blocking.
Socket tcp_listen(uint32_t address, uint16_t port);
// A waiting connection (non-blocking, with Nagle's delay off), or NO_SOCKET when none is waiting.
Socket tcp_accept(Socket listener, uint32_t* address, uint16_t* port);
// Starts connecting; the socket is usable once tcp_connected says 1.
Socket tcp_connect(uint32_t address, uint16_t port);
// Waits at most timeout_ms: 1 connected, 0 still connecting, -1 refused or failed.
int32_t tcp_connected(Socket socket, uint32_t timeout_ms);
// Bytes handed to the system (0 when its buffer is full), -1 when the connection is broken.
int32_t tcp_send(Socket socket, const void* data, int32_t size);
// Bytes read (0 when nothing is waiting), -1 when the connection was closed or broken.
int32_t tcp_receive(Socket socket, void* target, int32_t capacity);

// Waits at most timeout_ms (0: not at all) for one of the sockets to become readable; NO_SOCKET entries
// are ignored. With readable, sets readable[i] for each socket that has something to read (or has
// closed); beyond SOCKETS_WAIT_LIMIT sockets every one counts as readable.
constexpr int32_t SOCKETS_WAIT_LIMIT = 64;
void sockets_wait(const Socket* sockets, int32_t count, uint32_t timeout_ms, bool* readable = nullptr);

// The port a socket is bound to, 0 on failure.
uint16_t socket_port(Socket socket);
void socket_close(Socket socket);

// The first address of the computer's host name, in dotted form, into target (at least 16 bytes); false
// when the name or its address cannot be found.
bool own_address_text(char* target, int32_t capacity);

// What the setting KUVIX_NET_DISCOVERY asks (documented in docs/network.md): true when discovery
// stays on 127.0.0.1 and sends no broadcast.
bool discovery_loopback_only();

} // namespace kuvix::platform
