// The own session layer: discovery, joining, the roster, the description, messages and host migration,
// all serviced by polling non-blocking sockets.
#include "devices/network/own_layer.h"

#include <algorithm>
#include <random>

#include "platform/clock.h"

namespace kuvix {

namespace {

using platform::NO_SOCKET;
using platform::Socket;

constexpr int32_t SERVICE_DATAGRAMS = 256; // datagrams taken per service, so that a flood cannot stall a tick
// With READ_CHUNK this bounds one link to 64 * 16384 bytes, 1 MiB, per service; the rest waits in
// the socket.
constexpr int32_t SERVICE_READS = 64;      // reads per connection and service
constexpr int32_t READ_CHUNK = 16384;

uint32_t now_ms() {
    return platform::millisecond_clock();
}
bool passed(uint32_t since, uint32_t span) {
    // The unsigned difference survives the clock's wrap: since 0xFFFFFFF0 and now 0x10 give 0x20,
    // 32 ms.
    return now_ms() - since >= span;
}
bool expired(uint32_t deadline) {
    // The signed difference also works across the wrap, as long as the deadline is less than 2^31
    // ms away, about 24 days.
    return static_cast<int32_t>(now_ms() - deadline) >= 0;
}

NetId random_instance() {
    // Seeded once per program run and then advanced, so sessions created one after another get
    // different instances even within the same millisecond.
    static std::mt19937 random(std::random_device{}() ^ now_ms());
    NetId id;
    for (uint8_t& b : id) b = static_cast<uint8_t>(random());
    return id;
}

// Streams.

void link_close(OwnLink& link) {
    platform::socket_close(link.socket);
    // Resetting the whole link also discards its unread input and unsent output and clears broken,
    // so the object can be used for a new connection.
    link = OwnLink{};
}

void link_flush(OwnLink& link) {
    while (!link.broken && !link.output.empty()) {
        // The cap of 65536 bytes per call keeps the size within int32_t whatever has piled up.
        int32_t size = static_cast<int32_t>(std::min<size_t>(link.output.size(), 1 << 16));
        int32_t n = platform::tcp_send(link.socket, link.output.data(), size);
        if (n < 0) link.broken = true;
        // 0 means the socket takes nothing more for now; the remaining bytes stay in front of the
        // output and go out with a later flush.
        if (n <= 0) break;
        link.output.erase(link.output.begin(), link.output.begin() + n);
    }
}

void link_send(OwnLink& link, const Frame& frame) {
    // Links that are closed or broken are skipped silently, so host_broadcast need not sort out
    // members that are still reconnecting.
    if (link.socket == NO_SOCKET || link.broken) return;
    // Frames always pass through the output buffer, which keeps them in order behind any that are
    // still waiting.
    encode_frame(link.output, frame);
    // A peer that does not read lets the output grow; past the limit it is given up, and the flush
    // below then does nothing.
    if (link.output.size() > NET_OUTPUT_LIMIT) link.broken = true;
    link_flush(link);
}

// Hands each whole frame waiting in the link's input to take (which returns false to stop); false when
// it stopped. A length outside the limits or a frame that does not decode breaks the link. Each frame
// leaves the input before take sees it, so take may move the link elsewhere.
template <class Take> bool link_take_frames(OwnLink& link, Take& take) {
    while (!link.broken && link.input.size() >= 4) {
        const uint8_t* p = link.input.data();
        // The top byte is widened before its shift, because 0x80 or more shifted by 24 would not
        // fit an int.
        uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (length < 1 || length > static_cast<uint32_t>(NET_FRAME_LIMIT)) {
            link.broken = true;
            break;
        }
        // The frame is not complete yet: of a GONE frame, 8 bytes leave 4 after the length while 5
        // are needed. They stay until more arrives.
        if (link.input.size() - 4 < length) break;
        Frame frame;
        bool ok = decode_frame(p + 4, static_cast<int32_t>(length), frame);
        // p is invalid from here on; frame holds its own copies of the strings.
        link.input.erase(link.input.begin(), link.input.begin() + 4 + length);
        if (!ok) {
            link.broken = true;
            break;
        }
        if (!take(frame)) return false;
    }
    return true;
}

// Takes the frames waiting and those that come now, within a bounded number of reads.
template <class Take> void link_read(OwnLink& link, Take take, std::vector<uint8_t>& chunk) {
    // Frames already buffered are handled even when the socket has nothing new. That is how frames
    // that arrived together with a JOIN reach the host once the link belongs to a member.
    if (!link_take_frames(link, take) || !link.readable) return;
    chunk.resize(READ_CHUNK);
    for (int32_t reads = 0; !link.broken && link.socket != NO_SOCKET && reads < SERVICE_READS; ++reads) {
        int32_t n = platform::tcp_receive(link.socket, chunk.data(), READ_CHUNK);
        if (n < 0) link.broken = true;
        if (n <= 0) break;
        link.input.insert(link.input.end(), chunk.begin(), chunk.begin() + n);
        // After a stop the link may have been moved away by take, so nothing may touch it any
        // more.
        if (!link_take_frames(link, take)) return;
    }
}

// Members.

OwnMember* member(OwnLayer& l, uint32_t identity) {
    // The result points into l.members; adding or removing a member can invalidate it, so callers
    // look the identity up again after such steps.
    for (OwnMember& m : l.members)
        if (m.identity == identity) return &m;
    return nullptr;
}

uint32_t address_of(const OwnLayer& l, const OwnMember& m) {
    // Address 0 marks the host's own entry. The host sends it that way, and each member puts in
    // the address at which it reached the host.
    return m.address != 0 ? m.address : l.host_address;
}

void post(OwnLayer& l, NetEvent kind) {
    // The event carries no details; whoever receives it reads the players or the description anew.
    // With the queue full it is dropped.
    if (l.queue.size() < NET_QUEUE_LIMIT) l.queue.push_back({kind, 0, {}});
}

Frame member_frame(const OwnMember& m) {
    Frame f;
    f.kind = FrameKind::MEMBER;
    f.identity = m.identity;
    f.address = m.address;
    f.udp_port = m.udp_port;
    f.tcp_port = m.tcp_port;
    f.player = m.player;
    return f;
}

// The host tells every connected member except one (0: none).
void host_broadcast(OwnLayer& l, const Frame& frame, uint32_t except) {
    for (OwnMember& m : l.members)
        if (m.identity != l.own && m.identity != except) link_send(m.link, frame);
}

// Returns to the state between sessions. The UDP socket, the listener and the sessions found are
// kept, so searching and joining can go on at once; a closed layer stays closed.
void reset_session(OwnLayer& l) {
    for (OwnMember& m : l.members) link_close(m.link);
    for (OwnLink& p : l.pending) link_close(p);
    link_close(l.host_link);
    l.members.clear();
    l.pending.clear();
    l.queue.clear();
    l.own = l.host_identity = 0;
    l.next_identity = 1;
    l.host_address = 0;
    l.instance = NetId{};
    l.name.clear();
    l.description = NetDescription{};
    l.refused = false;
    if (l.state != OwnState::CLOSED) l.state = OwnState::IDLE;
}

void lose_session(OwnLayer& l) {
    // The reset comes first because it empties the queue, which would take the SESSION_LOST event
    // with it.
    reset_session(l);
    post(l, NetEvent::SESSION_LOST);
}

void remove_member(OwnLayer& l, uint32_t identity) {
    auto it = std::find_if(l.members.begin(), l.members.end(),
                           [&](const OwnMember& m) { return m.identity == identity; });
    // An unknown identity changes nothing and posts no event.
    if (it == l.members.end()) return;
    link_close(it->link);
    l.members.erase(it);
    post(l, NetEvent::PLAYERS_CHANGED);
}

// Discovery and datagrams.

void send_queries(OwnLayer& l) {
    l.scratch.clear();
    encode_query(l.scratch, l.config.application);
    int32_t size = static_cast<int32_t>(l.scratch.size());
    // Each program on a computer holds a different port of this range (op_open takes the first
    // free one), so all of them are asked.
    for (int32_t i = 0; i < NET_DISCOVERY_PORTS; ++i) {
        auto port = static_cast<uint16_t>(l.config.first_port + i);
        // Over loopback the own port would only reach this program itself. The broadcast below
        // does include that port number, since other computers may be using it.
        if (port != l.udp_port)
            platform::udp_send(l.udp, platform::LOOPBACK_ADDRESS, port, l.scratch.data(), size);
        if (!l.config.loopback_only)
            platform::udp_send(l.udp, platform::BROADCAST_ADDRESS, port, l.scratch.data(), size);
    }
}

void answer_query(OwnLayer& l, uint32_t address, uint16_t port) {
    l.scratch.clear();
    encode_answer(l.scratch, l.config.application, l.instance, l.tcp_port,
                  static_cast<uint16_t>(std::min<size_t>(l.members.size(), 0xFFFF)),
                  l.description.max_members, l.name);
    platform::udp_send(l.udp, address, port, l.scratch.data(), static_cast<int32_t>(l.scratch.size()));
}

void take_answer(OwnLayer& l, const Datagram& d, uint32_t address) {
    // Answers that arrive late, during a join or within a session, leave the list as it is.
    if (l.state != OwnState::IDLE) return;
    for (OwnFound& f : l.found)
        if (f.info.instance == d.instance) {
            // A repeated answer refreshes the entry in place, including its time, which keeps a
            // session that still answers from expiring.
            f = {{d.name, d.instance}, address, d.tcp_port, now_ms()};
            return;
        }
    if (l.found.size() < 256) l.found.push_back({{d.name, d.instance}, address, d.tcp_port, now_ms()});
}

// A player message counts only from a player of the roster, from its own address and port, within
// this session and to the own player.
void take_message(OwnLayer& l, const Datagram& d, uint32_t address, uint16_t port) {
    // Reconnecting counts as being in the session: messages do not pass through the host, so they
    // keep flowing while it is being replaced.
    bool in_session =
        l.state == OwnState::MEMBER || l.state == OwnState::HOST || l.state == OwnState::RECONNECTING;
    if (!in_session || d.id != l.instance || d.sender == l.own) return;
    if (d.target != 0 && d.target != l.own) return;
    const OwnMember* self = member(l, l.own);
    const OwnMember* from = member(l, d.sender);
    if (self == nullptr || !self->player.present || from == nullptr || !from->player.present) return;
    // The source port can be compared because op_send uses the same UDP socket whose port the
    // member announced in its JOIN.
    if (address_of(l, *from) != address || from->udp_port != port) return;
    if (d.message_size > NET_MESSAGE_LIMIT || l.queue.size() >= NET_QUEUE_LIMIT) return;
    // The bytes are copied, as d.message points into the receive buffer that the next datagram
    // overwrites.
    l.queue.push_back(
        {NetEvent::MESSAGE, d.sender, std::vector<uint8_t>(d.message, d.message + d.message_size)});
}

void read_datagrams(OwnLayer& l) {
    // One buffer for all layers, too large for the stack to be a good place; two layers must not
    // be serviced at the same time from different threads.
    static uint8_t buffer[NET_DATAGRAM_LIMIT + 1];
    if (!l.udp_readable) return;
    for (int32_t i = 0; i < SERVICE_DATAGRAMS; ++i) {
        uint32_t address = 0;
        uint16_t port = 0;
        bool truncated = false;
        int32_t n = platform::udp_receive(l.udp, buffer, sizeof buffer, &address, &port, &truncated);
        if (n == 0) break;
        Datagram d;
        // A failed, truncated or malformed datagram uses up one of the 256 turns but does not stop
        // the ones behind it from being read.
        if (n < 0 || truncated || !decode_datagram(buffer, n, d)) continue;
        switch (d.kind) {
        case DatagramKind::QUERY:
            if (l.state == OwnState::HOST && d.id == l.config.application) answer_query(l, address, port);
            break;
        case DatagramKind::ANSWER:
            if (d.id == l.config.application) take_answer(l, d, address);
            break;
        case DatagramKind::MESSAGE: take_message(l, d, address, port); break;
        }
    }
}

// The host's side of the session.

void send_roster(OwnLayer& l, OwnMember& to) {
    for (const OwnMember& m : l.members)
        if (m.identity != to.identity) link_send(to.link, member_frame(m));
    // WELCOME goes last on purpose. It is what turns the joiner into a MEMBER and ends the wait in
    // op_join, so by then every other member must already be in its roster.
    Frame welcome;
    welcome.kind = FrameKind::WELCOME;
    welcome.identity = to.identity;
    welcome.host = l.own;
    welcome.description = l.description;
    link_send(to.link, welcome);
}

void refuse(OwnLink& link, RefuseReason reason) {
    Frame f;
    f.kind = FrameKind::REFUSE;
    f.reason = reason;
    // The frame has to be sent before the link is marked broken, because link_send ignores a
    // broken link.
    link_send(link, f);
    link.broken = true; // closed once the answer is on its way
}

// A pending connection's JOIN: checked for application, instance and room, or a returning identity.
void host_take_join(OwnLayer& l, OwnLink& link, const Frame& f) {
    if (f.kind != FrameKind::JOIN) return refuse(link, RefuseReason::APPLICATION);
    if (f.application != l.config.application) return refuse(link, RefuseReason::APPLICATION);
    if (f.instance != l.instance) return refuse(link, RefuseReason::INSTANCE);
    OwnMember* m = nullptr;
    if (f.identity != 0) {
        m = member(l, f.identity);
        // Only an entry that become_host marked as reconnecting can be claimed again; an identity
        // that is unknown or still connected is refused.
        if (m == nullptr || !m->reconnecting) return refuse(link, RefuseReason::IDENTITY);
        m->reconnecting = false;
    } else {
        // The host counts as a member: with a maximum of 2, the host and one member fill the
        // session. A returning member skips this test, as its entry was kept.
        if (l.description.max_members != 0 && l.members.size() >= l.description.max_members)
            return refuse(link, RefuseReason::FULL);
        l.members.push_back({});
        m = &l.members.back();
        m->identity = l.next_identity++;
    }
    // The address is the one the connection came from, but the ports are those from the JOIN: the
    // connection's own source port is neither the member's UDP port nor its listener.
    m->address = link.peer;
    m->udp_port = f.udp_port;
    m->tcp_port = f.tcp_port;
    m->link = std::move(link);
    // A plain socket number survives a move, so without this reset the clean-up of pending links
    // would close the socket the member now uses.
    link = OwnLink{};
    send_roster(l, *m);
    // The others learn of the newcomer here; the newcomer itself is left out, since it adds its
    // own entry on WELCOME.
    host_broadcast(l, member_frame(*m), m->identity);
    post(l, NetEvent::PLAYERS_CHANGED);
}

void host_take_frame(OwnLayer& l, OwnMember& m, const Frame& f) {
    if (f.kind != FrameKind::PLAYER) {
        m.link.broken = true; // a member speaks only of its own player
        return;
    }
    // An unchanged player causes no traffic and no event.
    if (m.player == f.player) return;
    m.player = f.player;
    host_broadcast(l, member_frame(m), m.identity);
    post(l, NetEvent::PLAYERS_CHANGED);
}

void accept_pending(OwnLayer& l) {
    for (int32_t i = 0; i < 16 && l.listener_readable; ++i) {
        OwnLink link;
        uint16_t port = 0;
        link.socket = platform::tcp_accept(l.listener, &link.peer, &port);
        if (link.socket == NO_SOCKET) break;
        link.since_ms = now_ms();
        // Above 64 waiting connections, new ones are still accepted but closed at once, so they do
        // not sit in the listener's queue.
        if (l.pending.size() >= 64)
            link_close(link);
        else
            l.pending.push_back(std::move(link));
    }
    // Connections wait here until the program hosts (a member that is about to take over keeps the
    // early ones); whatever has not joined within the reconnection time goes.
    std::erase_if(l.pending, [](OwnLink& p) {
        bool gone = p.broken || p.socket == NO_SOCKET || passed(p.since_ms, NET_RECONNECT_TIMEOUT_MS);
        if (gone) link_close(p);
        return gone;
    });
}

void host_service(OwnLayer& l) {
    // host_take_join changes l.members but not the pending list itself, so p stays valid during
    // this loop.
    for (OwnLink& p : l.pending)
        link_read(
            p,
            [&](const Frame& f) {
                host_take_join(l, p, f);
                return false; // what follows belongs to the member (or the link is refused)
            },
            l.chunk);
    // Links handed to a member are now empty and refused ones are broken; both leave the list.
    // What remains has not sent a complete JOIN yet.
    std::erase_if(l.pending, [](OwnLink& p) {
        if (p.socket != NO_SOCKET && !p.broken) return false;
        link_close(p);
        return true;
    });
    // host_take_join may have added members: walk by index and by identity.
    std::vector<uint32_t> gone;
    for (size_t i = 0; i < l.members.size(); ++i) {
        uint32_t identity = l.members[i].identity;
        if (identity == l.own) continue;
        // After a takeover such an entry has no link yet. Its place and its player are kept until
        // the member returns or the time is up.
        if (l.members[i].reconnecting) {
            if (passed(l.members[i].lost_at, NET_RECONNECT_TIMEOUT_MS)) gone.push_back(identity);
            continue;
        }
        link_read(
            l.members[i].link,
            [&](const Frame& f) {
                // The member is looked up for each frame rather than captured, so no reference
                // into l.members is held across the calls.
                if (OwnMember* m = member(l, identity)) host_take_frame(l, *m, f);
                return true;
            },
            l.chunk);
        OwnMember* m = member(l, identity);
        if (m == nullptr) continue;
        // Retries output the socket would not take earlier; without it, a quiet session would
        // leave those bytes waiting for the next frame.
        link_flush(m->link);
        if (m->link.broken || m->link.socket == NO_SOCKET) gone.push_back(identity);
    }
    // Removal waits until the walk is over, because erasing inside it would shift the indices.
    // Each member is removed before GONE is broadcast, so the frame goes only to those who remain.
    for (uint32_t identity : gone) {
        remove_member(l, identity);
        Frame f;
        f.kind = FrameKind::GONE;
        f.identity = identity;
        host_broadcast(l, f, 0);
    }
}

// The member's side of the session.

void become_host(OwnLayer& l) {
    l.state = OwnState::HOST;
    l.host_identity = l.own;
    link_close(l.host_link);
    uint32_t highest = l.own;
    for (OwnMember& m : l.members) {
        highest = std::max(highest, m.identity);
        if (m.identity == l.own) {
            m.address = 0; // the host's address is where the members reach it
            continue;
        }
        // Must happen before l.host_address is cleared below, since address_of falls back on it.
        m.address = address_of(l, m);
        // The others have yet to connect to this program; host_service drops those that have not
        // done so within NET_RECONNECT_TIMEOUT_MS of lost_at.
        m.reconnecting = true;
        m.lost_at = now_ms();
    }
    l.host_address = 0;
    // New identities continue above the highest one known: with 2, 3 and 5 left, the next newcomer
    // gets 6.
    l.next_identity = highest + 1;
    post(l, NetEvent::BECAME_HOST);
}

void start_connection(OwnLayer& l, uint32_t address, uint16_t port) {
    link_close(l.host_link);
    l.host_link.socket = platform::tcp_connect(address, port);
    l.host_link.connected = false;
    l.host_link.since_ms = now_ms();
    if (l.host_link.socket == NO_SOCKET) {
        // A failure to start is reported through the link: member_service ends a join because of
        // it, and tries again when reconnecting.
        l.host_link.broken = true;
        return;
    }
    Frame join;
    join.kind = FrameKind::JOIN;
    join.application = l.config.application;
    join.instance = l.instance;
    join.identity = l.own; // 0 for a new member
    join.udp_port = l.udp_port;
    join.tcp_port = l.tcp_port;
    // Only encoded here, not sent with link_send, which would flush at once although the
    // connection is still being made. member_service flushes once it is up.
    encode_frame(l.host_link.output, join);
}

// The host is gone: the lowest surviving identity hosts, and the others connect to it.
void host_gone(OwnLayer& l) {
    link_close(l.host_link);
    uint32_t old_address = l.host_address;
    remove_member(l, l.host_identity);
    // No vote is needed: each survivor takes the minimum of its own roster, itself included. If
    // host 1 goes and 2, 3 and 5 remain, 2 becomes host while 3 and 5 connect to it.
    uint32_t next = l.own;
    for (const OwnMember& m : l.members) next = std::min(next, m.identity);
    if (next == l.own) return become_host(l);
    OwnMember* m = member(l, next);
    for (OwnMember& other : l.members)
        if (other.address == 0) other.address = old_address;
    l.state = OwnState::RECONNECTING;
    l.host_identity = next;
    l.host_address = m->address;
    // One deadline for the whole reconnection; the repeated attempts in member_service do not
    // extend it.
    l.deadline_ms = now_ms() + NET_RECONNECT_TIMEOUT_MS;
    start_connection(l, m->address, m->tcp_port);
}

// Applies one frame from the host. False makes member_service break the link, so it is kept for
// frames that make no sense in the current state and for a refusal; frames that are merely ignored
// return true.
bool member_take_frame(OwnLayer& l, const Frame& f) {
    switch (f.kind) {
    case FrameKind::MEMBER: {
        // The own entry is maintained locally. While joining, l.own is still 0 and every MEMBER
        // frame is taken.
        if (f.identity == l.own && l.own != 0) break;
        OwnMember* m = member(l, f.identity);
        if (m == nullptr) {
            if (l.members.size() >= 1024) break;
            l.members.push_back({});
            m = &l.members.back();
            m->identity = f.identity;
        }
        m->address = f.address;
        m->udp_port = f.udp_port;
        m->tcp_port = f.tcp_port;
        // A member without a player equals the default entry, so its arrival posts nothing;
        // op_players would not list it either.
        if (!(m->player == f.player)) {
            m->player = f.player;
            post(l, NetEvent::PLAYERS_CHANGED);
        }
        break;
    }
    case FrameKind::GONE:
        if (f.identity != l.own) remove_member(l, f.identity);
        break;
    case FrameKind::DESCRIPTION:
        l.description = f.description;
        post(l, NetEvent::DESCRIPTION_CHANGED);
        break;
    case FrameKind::WELCOME: {
        if (l.state != OwnState::JOINING && l.state != OwnState::RECONNECTING) return false;
        bool rejoined = l.state == OwnState::RECONNECTING;
        // A new host must confirm the identity this member already has and be the host that was
        // expected.
        if (rejoined && (f.identity != l.own || f.host != l.host_identity)) return false;
        l.own = f.identity;
        l.host_identity = f.host;
        l.description = f.description;
        l.state = OwnState::MEMBER;
        // True on a first join only. After a reconnection the own entry is still there, with its
        // player.
        if (member(l, l.own) == nullptr) {
            l.members.push_back({});
            OwnMember& self = l.members.back();
            self.identity = l.own;
            self.udp_port = l.udp_port;
            self.tcp_port = l.tcp_port;
        }
        post(l, NetEvent::PLAYERS_CHANGED);
        // The new host's description replaces the one held so far and may differ from it.
        if (rejoined) post(l, NetEvent::DESCRIPTION_CHANGED);
        break;
    }
    // refused is kept apart from broken because a refusal is final, while a broken link is retried
    // during a reconnection.
    case FrameKind::REFUSE: l.refused = true; return false;
    default: return false; // members never hear JOIN or PLAYER
    }
    return true;
}

void member_service(OwnLayer& l) {
    OwnLink& link = l.host_link;
    if (!link.connected && !link.broken) {
        // Negative is a failed attempt, 0 one still under way; in that case the JOIN stays in the
        // output.
        int32_t r = platform::tcp_connected(link.socket, 0);
        if (r < 0) link.broken = true;
        if (r > 0) link.connected = true;
    }
    if (link.connected) {
        link_flush(link);
        link_read(
            link,
            [&](const Frame& f) {
                if (!member_take_frame(l, f)) link.broken = true;
                return !link.broken;
            },
            l.chunk);
    }
    bool failed = link.broken || l.refused;
    switch (l.state) {
    case OwnState::JOINING:
        // A failed join goes back to IDLE without an event; op_join reports it through its return
        // value.
        if (failed || expired(l.deadline_ms)) reset_session(l);
        break;
    case OwnState::RECONNECTING:
        // Only a refusal or the deadline ends the session here. A broken link by itself leads to
        // another attempt, at least 100 ms after the previous one began.
        if (l.refused || expired(l.deadline_ms)) {
            lose_session(l);
        } else if (link.broken && passed(link.since_ms, 100)) {
            // The new host may not have its listener's backlog free yet: try again shortly.
            if (OwnMember* m = member(l, l.host_identity)) start_connection(l, l.host_address, m->tcp_port);
        }
        break;
    case OwnState::MEMBER:
        // Losing the host does not lose the session: host_gone either takes over or starts to
        // reconnect.
        if (failed) host_gone(l);
        break;
    default: break;
    }
}

// Waits until the state leaves from (a join or a reconnection) or its time runs out.
void wait_while(OwnLayer& l, OwnState from) {
    // Ends because member_service leaves both waiting states by their deadline at the latest; any
    // other state passed here could loop without end.
    while (l.state == from) {
        // The program can supply its own wait to stay responsive; otherwise the sockets are
        // watched for up to 5 ms per round.
        if (l.config.wait != nullptr) {
            l.config.wait(l.config.wait_context, 5);
        } else {
            Socket s[2] = {l.udp, l.host_link.socket};
            platform::sockets_wait(s, 2, 5);
        }
        own_layer_service(l);
    }
}

bool in_session(const OwnLayer& l) {
    return l.state == OwnState::MEMBER || l.state == OwnState::HOST || l.state == OwnState::RECONNECTING;
}

// The transport's operations.

OwnLayer& layer(void* self) {
    return *static_cast<OwnLayer*>(self);
}

bool op_open(void* self, int32_t connection) {
    OwnLayer& l = layer(self);
    // The transport offers a single connection name, so index 0 is the only valid one.
    if (connection != 0) return false;
    if (l.state != OwnState::CLOSED) return true;
    if (!platform::sockets_start()) return false;
    uint32_t address = l.config.loopback_only ? platform::LOOPBACK_ADDRESS : platform::ANY_ADDRESS;
    for (int32_t i = 0; i < NET_DISCOVERY_PORTS && l.udp == NO_SOCKET; ++i)
        l.udp = platform::udp_open(address, static_cast<uint16_t>(l.config.first_port + i),
                                   !l.config.loopback_only);
    // With every discovery port taken, the program can still find and join sessions, but not be found.
    if (l.udp == NO_SOCKET) l.udp = platform::udp_open(address, 0, !l.config.loopback_only);
    // Port 0 lets the system choose; the number reaches others through ANSWER, JOIN and MEMBER.
    l.listener = platform::tcp_listen(address, 0);
    l.udp_port = platform::socket_port(l.udp);
    l.tcp_port = platform::socket_port(l.listener);
    if (l.udp == NO_SOCKET || l.listener == NO_SOCKET || l.udp_port == 0 || l.tcp_port == 0) {
        // Whichever socket did open is closed again, and the layer ends up CLOSED.
        own_layer_close(l);
        return false;
    }
    l.state = OwnState::IDLE;
    return true;
}

void op_close(void* self) {
    own_layer_close(layer(self));
}

void op_service(void* self) {
    own_layer_service(layer(self));
}

bool op_sessions(void* self, std::vector<NetSessionInfo>& out) {
    OwnLayer& l = layer(self);
    out.clear();
    if (l.state != OwnState::IDLE) return true;
    // Collects the answers to earlier queries before new ones go out. The queries sent now are
    // answered in a later call, so the first call usually finds nothing.
    own_layer_service(l);
    send_queries(l);
    for (const OwnFound& f : l.found) out.push_back(f.info);
    return true;
}

bool op_create(void* self, const std::string& name, const NetDescription& description) {
    OwnLayer& l = layer(self);
    if (l.state != OwnState::IDLE) return false;
    reset_session(l);
    l.instance = random_instance();
    l.name = wire_name(name);
    l.description = description;
    // The creator is always identity 1, and those who join count up from 2; the lowest identity
    // left is therefore the longest-standing member.
    l.own = l.host_identity = 1;
    l.next_identity = 2;
    l.members.push_back({});
    l.members.back().identity = l.own;
    l.members.back().udp_port = l.udp_port;
    l.members.back().tcp_port = l.tcp_port;
    l.state = OwnState::HOST;
    return true;
}

bool op_join(void* self, const NetId& instance) {
    OwnLayer& l = layer(self);
    if (l.state != OwnState::IDLE) return false;
    // Brings the list up to date, so that a session that has expired is not joined.
    own_layer_service(l);
    auto found = std::find_if(l.found.begin(), l.found.end(),
                              [&](const OwnFound& f) { return f.info.instance == instance; });
    if (found == l.found.end()) return false;
    // found stays valid because reset_session leaves l.found alone; the servicing during the wait
    // below may change that list, so everything needed is copied first.
    reset_session(l);
    l.instance = instance;
    l.name = found->info.name;
    l.host_address = found->address;
    l.state = OwnState::JOINING;
    l.deadline_ms = now_ms() + NET_JOIN_TIMEOUT_MS;
    start_connection(l, found->address, found->tcp_port);
    wait_while(l, OwnState::JOINING);
    return l.state == OwnState::MEMBER;
}

void op_leave(void* self) {
    OwnLayer& l = layer(self);
    // A last attempt to pass on the host's waiting frames, since the reset throws away unsent
    // output. No frame announces the departure: the closed connection does.
    for (OwnMember& m : l.members) link_flush(m.link);
    reset_session(l);
}

NetId op_instance(void* self) {
    return layer(self).instance;
}

bool op_host(void* self) {
    return layer(self).state == OwnState::HOST;
}

uint32_t op_set_player(void* self, const NetPlayerState& player) {
    OwnLayer& l = layer(self);
    OwnMember* self_entry = in_session(l) ? member(l, l.own) : nullptr;
    if (self_entry == nullptr) return 0;
    NetPlayerState p = player;
    // Name and data are cut before the comparison below, so the stored player matches what the
    // others receive. A name of 300 bytes is kept as 255 and compares equal when it is set again.
    p.name = wire_name(p.name);
    if (p.data.size() > static_cast<size_t>(NET_PLAYER_DATA_LIMIT)) p.data.resize(NET_PLAYER_DATA_LIMIT);
    // A removed player is blanked entirely, so a leftover name cannot make two absent players look
    // different.
    if (!p.present) p = NetPlayerState{};
    if (!(self_entry->player == p)) {
        self_entry->player = p;
        // The host tells everyone directly; a member tells only the host, which passes the change
        // on in host_take_frame.
        if (l.state == OwnState::HOST) {
            host_broadcast(l, member_frame(*self_entry), 0);
        } else {
            Frame f;
            f.kind = FrameKind::PLAYER;
            f.player = p;
            link_send(l.host_link, f);
        }
    }
    return p.present ? l.own : 0;
}

void op_players(void* self, std::vector<NetPlayerInfo>& out) {
    OwnLayer& l = layer(self);
    out.clear();
    if (!in_session(l)) return;
    for (const OwnMember& m : l.members)
        if (m.player.present) out.push_back({m.identity, m.player.name, m.player.data});
}

NetDescription op_description(void* self) {
    return layer(self).description;
}

void op_set_description(void* self, const NetDescription& description) {
    OwnLayer& l = layer(self);
    // Only the host may change the description, and setting the same one again sends nothing.
    if (l.state != OwnState::HOST || l.description == description) return;
    l.description = description;
    Frame f;
    f.kind = FrameKind::DESCRIPTION;
    f.description = description;
    host_broadcast(l, f, 0);
}

void op_send(void* self, uint32_t target, const uint8_t* data, int32_t size) {
    OwnLayer& l = layer(self);
    if (!in_session(l) || size < 0 || size > NET_MESSAGE_LIMIT) return;
    l.scratch.clear();
    encode_message(l.scratch, l.instance, l.own, target, data, size);
    // Encoded once and sent to each recipient directly. The own player is left out even when it is
    // the target, and members without a player get nothing.
    for (const OwnMember& m : l.members)
        if (m.identity != l.own && m.player.present && (target == 0 || m.identity == target))
            platform::udp_send(l.udp, address_of(l, m), m.udp_port, l.scratch.data(),
                               static_cast<int32_t>(l.scratch.size()));
}

bool op_receive(void* self, NetIncoming& out) {
    OwnLayer& l = layer(self);
    if (l.queue.empty()) return false;
    out = std::move(l.queue.front());
    l.queue.pop_front();
    return true;
}

// One poll of every socket, so that a service reads only those with something waiting (each call on a
// socket costs a system call).
void poll_sockets(OwnLayer& l) {
    std::vector<Socket>& w = l.watched;
    // The slots are fixed: 0 UDP, 1 listener, 2 the host link, then members, then pending links.
    // The host link counts only once connected; until then member_service asks tcp_connected
    // instead.
    w.assign({l.udp, l.listener, l.host_link.connected ? l.host_link.socket : NO_SOCKET});
    for (const OwnMember& m : l.members) w.push_back(m.link.socket);
    for (const OwnLink& p : l.pending) w.push_back(p.socket);
    bool r[platform::SOCKETS_WAIT_LIMIT];
    // With more sockets than one poll can take, the poll is skipped and all count as readable. The
    // reads then find out for themselves, and r is never looked at.
    bool all = w.size() > static_cast<size_t>(platform::SOCKETS_WAIT_LIMIT);
    if (!all) platform::sockets_wait(w.data(), static_cast<int32_t>(w.size()), 0, r);
    auto readable = [&](size_t i) { return all || r[i]; };
    l.udp_readable = readable(0);
    l.listener_readable = readable(1);
    l.host_link.readable = readable(2);
    // The same order as above, with one slot per entry even for a member without a socket. With
    // two members and one pending link, the members use 3 and 4 and the link uses 5.
    size_t i = 3;
    for (OwnMember& m : l.members) m.link.readable = readable(i++);
    for (OwnLink& p : l.pending) p.readable = readable(i++);
}

} // namespace

void own_layer_service(OwnLayer& l) {
    if (l.state == OwnState::CLOSED) return;
    poll_sockets(l);
    accept_pending(l);
    switch (l.state) {
    case OwnState::HOST: host_service(l); break;
    case OwnState::JOINING:
    case OwnState::RECONNECTING:
    case OwnState::MEMBER: member_service(l); break;
    default: break;
    }
    // After the roster: a player's first message follows the frame that announced the player.
    read_datagrams(l);
    // Sessions that have not answered for NET_SESSION_EXPIRY_MS drop off the list.
    std::erase_if(l.found, [](const OwnFound& f) { return passed(f.seen_ms, NET_SESSION_EXPIRY_MS); });
}

void own_layer_close(OwnLayer& l) {
    op_leave(&l);
    platform::socket_close(l.udp);
    platform::socket_close(l.listener);
    l.udp = l.listener = NO_SOCKET;
    l.udp_port = l.tcp_port = 0;
    // reset_session keeps the sessions found, so they are cleared here.
    l.found.clear();
    l.queue.clear();
    // Set after op_leave, whose reset may have put the state to IDLE.
    l.state = OwnState::CLOSED;
}

NetTransport own_layer_transport(OwnLayer& layer) {
    NetTransport t;
    // The transport refers to the layer without owning it, so the layer must stay at its address
    // for as long as the transport is used.
    t.self = &layer;
    t.connections = "Internet TCP/IP Connection\r\n";
    t.open = op_open;
    t.close = op_close;
    t.service = op_service;
    t.sessions = op_sessions;
    t.create = op_create;
    t.join = op_join;
    t.leave = op_leave;
    t.instance = op_instance;
    t.host = op_host;
    t.set_player = op_set_player;
    t.players = op_players;
    t.description = op_description;
    t.set_description = op_set_description;
    t.send = op_send;
    t.receive = op_receive;
    return t;
}

} // namespace kuvix
