// The wire format of the own session layer: discovery and player datagrams over UDP, the session's
// frames over TCP, and their decoders, which check every length, count and name where they read it.
//
// FORMAT (little-endian; docs/network.md has the full tables)
// Every datagram starts with the 4 bytes "KVN1" and a kind byte:
//   QUERY    application id[16]                              who hosts a session of this application?
//   ANSWER   application id[16] instance[16] tcp port u16 members u16 max members u32 name
//   MESSAGE  instance[16] sender identity u32 target identity u32 (0: all) message bytes
// A TCP frame is its length u32 (kind byte and body, 1 .. NET_FRAME_LIMIT) and a kind byte:
//   JOIN        application id[16] instance[16] identity u32 (0: new) udp port u16 tcp port u16
//   WELCOME     identity u32 host identity u32 description
//   REFUSE      reason u8
//   MEMBER      identity u32 address u32 (0: the host's) udp port u16 tcp port u16 player
//   GONE        identity u32
//   PLAYER      player                                        a member's own player, to the host
//   DESCRIPTION description
// A name is its length u8 and its bytes (no byte 0 among them); a player is flags u8 (bit 0: present),
// its data (length u8 <= NET_PLAYER_DATA_LIMIT, bytes) and its name; a description is the maximum
// number of members u32 and four user fields u32.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kuvix {

constexpr int32_t NET_FRAME_LIMIT = 65536;                  // a TCP frame's kind byte and body
constexpr int32_t NET_NAME_LIMIT = 255;                     // bytes of a session or player name
constexpr int32_t NET_PLAYER_DATA_LIMIT = 16;               // bytes of a player's data
constexpr int32_t NET_DATAGRAM_HEADER = 4 + 1 + 16 + 4 + 4; // of a MESSAGE datagram
constexpr int32_t NET_DATAGRAM_LIMIT = 65507;               // the largest UDP datagram over IPv4
constexpr int32_t NET_MESSAGE_LIMIT = NET_DATAGRAM_LIMIT - NET_DATAGRAM_HEADER;

using NetId = std::array<uint8_t, 16>; // an application id or a session instance

enum class DatagramKind : uint8_t { QUERY = 1, ANSWER = 2, MESSAGE = 3 };
enum class FrameKind : uint8_t {
    JOIN = 1,
    WELCOME = 2,
    REFUSE = 3,
    MEMBER = 4,
    GONE = 5,
    PLAYER = 6,
    DESCRIPTION = 7
};
enum class RefuseReason : uint8_t { APPLICATION = 1, INSTANCE = 2, FULL = 3, IDENTITY = 4 };

struct NetDescription {
    uint32_t max_members = 0; // 0: no limit
    uint32_t fields[4] = {};
    bool operator==(const NetDescription&) const = default;
};

struct NetPlayerState {
    bool present = false;
    std::string data; // bytes
    std::string name;
    bool operator==(const NetPlayerState&) const = default;
};

struct Datagram {
    DatagramKind kind{};
    NetId id{}; // QUERY, ANSWER: the application; MESSAGE: the session instance
    NetId instance{};
    uint16_t tcp_port = 0;
    uint16_t members = 0;
    uint32_t max_members = 0;
    std::string name;
    uint32_t sender = 0, target = 0;
    const uint8_t* message = nullptr; // MESSAGE: into the decoded bytes
    int32_t message_size = 0;
};

struct Frame {
    FrameKind kind{};
    NetId application{}, instance{};
    uint32_t identity = 0, host = 0, address = 0;
    uint16_t udp_port = 0, tcp_port = 0;
    RefuseReason reason{};
    NetDescription description;
    NetPlayerState player;
};

// False for anything that is not exactly one well-formed datagram or frame body (its kind byte first,
// without the length): unknown kinds, short or long bodies, names or data past their limits or with a
// byte 0 in a name.
bool decode_datagram(const uint8_t* data, int32_t size, Datagram& out);
bool decode_frame(const uint8_t* data, int32_t size, Frame& out);

// Encoders append to out; a frame comes with its length in front.
void encode_query(std::vector<uint8_t>& out, const NetId& application);
void encode_answer(std::vector<uint8_t>& out, const NetId& application, const NetId& instance,
                   uint16_t tcp_port, uint16_t members, uint32_t max_members, const std::string& name);
void encode_message(std::vector<uint8_t>& out, const NetId& instance, uint32_t sender, uint32_t target,
                    const uint8_t* message, int32_t size);
void encode_frame(std::vector<uint8_t>& out, const Frame& frame);

// Cuts a name to NET_NAME_LIMIT bytes and at its first byte 0, as every encoder does.
std::string wire_name(const std::string& name);

} // namespace kuvix
