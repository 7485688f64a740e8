// What the network elements need of a session service: connections, sessions found and joined or
// created, one own player per program, the session description, and unguaranteed messages. A transport
// is a table of operations over its own state; nothing in it waits longer than a join.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/network/net_wire.h"

namespace kuvix {

struct NetSessionInfo {
    std::string name;
    NetId instance{};
};

struct NetPlayerInfo {
    uint32_t identity = 0; // unique within the session, never 0
    std::string name;
    std::string data;
};

// What receive hands out: player messages and the service's own news, in the order they came.
enum class NetEvent : uint8_t { MESSAGE, PLAYERS_CHANGED, BECAME_HOST, DESCRIPTION_CHANGED, SESSION_LOST };

struct NetIncoming {
    NetEvent kind = NetEvent::MESSAGE;
    uint32_t sender = 0; // MESSAGE: the sending player's identity
    std::vector<uint8_t> bytes;
};

struct NetTransport {
    void* self = nullptr;
    // The connections this service offers, each name followed by CR LF.
    const char* connections = "";
    // Prepares the service for connection index (into the list); false when it cannot be used.
    bool (*open)(void* self, int32_t connection);
    void (*close)(void* self); // leaves any session
    void (*service)(void* self);
    // The sessions found while not in one (asking for them again); false while still connecting.
    bool (*sessions)(void* self, std::vector<NetSessionInfo>& out);
    bool (*create)(void* self, const std::string& name, const NetDescription& description);
    bool (*join)(void* self, const NetId& instance);
    void (*leave)(void* self);
    NetId (*instance)(void* self);
    bool (*host)(void* self);
    // Creates, changes or (not present) removes the own player: its identity, 0 when there is none.
    uint32_t (*set_player)(void* self, const NetPlayerState& player);
    void (*players)(void* self, std::vector<NetPlayerInfo>& out); // every player, the own one included
    NetDescription (*description)(void* self);
    void (*set_description)(void* self, const NetDescription& description); // the host's only
    // To the player of that identity, or to every other player for 0.
    void (*send)(void* self, uint32_t target, const uint8_t* data, int32_t size);
    bool (*receive)(void* self, NetIncoming& out);
};

} // namespace kuvix
