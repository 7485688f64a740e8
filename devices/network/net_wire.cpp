// The own session layer's datagrams and frames: encoders, and decoders that take nothing on trust.
#include "devices/network/net_wire.h"

#include <cstring>

namespace kuvix {

namespace {

// Packs session data into the byte layout used on the network and unpacks it again. The decoders
// read their fields in order through a WireReader, whose first failure sticks, so one check at the
// end covers every read before it. The encoders append the same fields in the same order through a
// WireWriter, so a change to a kind has to be made on both sides. Frames are encoded with a length
// in front, but decode_frame expects the caller to have removed it.
constexpr uint8_t MAGIC[4] = {'K', 'V', 'N', '1'};

// Reads from a byte range; a read past the end fails and stays failed.
struct WireReader {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    bool take(void* target, int32_t n) {
        // The remaining bytes are counted before anything moves, so a short range leaves both
        // target and at unchanged.
        if (!ok || n < 0 || end - at < n) return ok = false;
        std::memcpy(target, at, static_cast<size_t>(n));
        at += n;
        return true;
    }
    // Little-endian, built from the highest byte down: 34 12 gives 0x12, then 0x1234. bytes may be
    // at most 4, the size of b; a failed read yields 0.
    uint32_t u(int32_t bytes) {
        uint8_t b[4] = {};
        if (!take(b, bytes)) return 0;
        uint32_t v = 0;
        for (int32_t i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(u(1)); }
    uint16_t u16() { return static_cast<uint16_t>(u(2)); }
    uint32_t u32() { return u(4); }
    NetId id() {
        NetId v{};
        take(v.data(), 16);
        return v;
    }
    std::string bytes(int32_t limit, bool is_name) {
        int32_t n = u8();
        // The length byte can say up to 255, so this check bites for player data (limit 16) and
        // cannot fail for names (limit 255).
        if (n > limit) ok = false;
        if (!ok || end - at < n) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(n));
        at += n;
        // The string is still returned, but the reader is now failed, so the decoder's closing
        // done() rejects the whole datagram or frame.
        if (is_name && s.find('\0') != std::string::npos) ok = false;
        return s;
    }
    std::string name() { return bytes(NET_NAME_LIMIT, true); }
    NetDescription description() {
        NetDescription d;
        d.max_members = u32();
        for (uint32_t& f : d.fields) f = u32();
        return d;
    }
    NetPlayerState player() {
        NetPlayerState p;
        uint8_t flags = u8();
        // Only bit 0 has a meaning; a flags byte of 2 or more fails the frame instead of being
        // half understood.
        if (flags > 1) ok = false;
        p.present = flags & 1;
        p.data = bytes(NET_PLAYER_DATA_LIMIT, false);
        p.name = name();
        return p;
    }
    // Bytes left over count as an error too, so a body must have exactly the length its fields
    // need.
    bool done() const { return ok && at == end; }
};

struct WireWriter {
    std::vector<uint8_t>& out;
    void u(uint32_t v, int bytes) {
        // Low byte first, the mirror of WireReader::u: 0x1234 in 2 bytes goes out as 34 12. Higher
        // bits that do not fit are dropped.
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u8(uint32_t v) { u(v, 1); }
    void u16(uint32_t v) { u(v, 2); }
    void u32(uint32_t v) { u(v, 4); }
    void raw(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        out.insert(out.end(), b, b + n);
    }
    void id(const NetId& v) { raw(v.data(), v.size()); }
    // Cuts silently at limit, which must not exceed 255 because the length goes out as one byte.
    void bytes(const std::string& s, size_t limit) {
        size_t n = s.size() < limit ? s.size() : limit;
        u8(static_cast<uint32_t>(n));
        raw(s.data(), n);
    }
    // Cutting at a byte 0 matters here: the receiving decoder would refuse the entire frame
    // because of it.
    void name(const std::string& s) { bytes(wire_name(s), NET_NAME_LIMIT); }
    void description(const NetDescription& d) {
        u32(d.max_members);
        for (uint32_t f : d.fields) u32(f);
    }
    // Data and name are written even for a player that is not present, since the decoder reads
    // them regardless of the flag.
    void player(const NetPlayerState& p) {
        u8(p.present ? 1 : 0);
        bytes(p.data, NET_PLAYER_DATA_LIMIT);
        name(p.name);
    }
};

void datagram_head(WireWriter& w, DatagramKind kind) {
    w.raw(MAGIC, 4);
    w.u8(static_cast<uint8_t>(kind));
}

} // namespace

std::string wire_name(const std::string& name) {
    // Without a byte 0, find gives npos and substr keeps the whole name.
    std::string s = name.substr(0, name.find('\0'));
    if (s.size() > static_cast<size_t>(NET_NAME_LIMIT)) s.resize(NET_NAME_LIMIT);
    return s;
}

// For a MESSAGE, out.message points into data, so data must stay unchanged for as long as out is
// used.
bool decode_datagram(const uint8_t* data, int32_t size, Datagram& out) {
    // 5 is the magic and the kind byte; the size is tested before memcmp reads the first 4.
    if (data == nullptr || size < 5 || size > NET_DATAGRAM_LIMIT || std::memcmp(data, MAGIC, 4) != 0)
        return false;
    WireReader r{data + 5, data + size};
    out = Datagram{};
    // Any byte can be cast here; an unknown kind matches no case and ends at the final return
    // false.
    out.kind = static_cast<DatagramKind>(data[4]);
    switch (out.kind) {
    case DatagramKind::QUERY: out.id = r.id(); return r.done();
    case DatagramKind::ANSWER:
        out.id = r.id();
        out.instance = r.id();
        out.tcp_port = r.u16();
        out.members = r.u16();
        out.max_members = r.u32();
        out.name = r.name();
        return r.done() && out.tcp_port != 0;
    case DatagramKind::MESSAGE:
        out.id = r.id();
        out.sender = r.u32();
        out.target = r.u32();
        // The message is whatever follows the header, so done() does not apply. The header takes
        // 29 bytes: a datagram of 29 bytes is a valid empty message, one of 28 fails.
        if (!r.ok) return false;
        out.message = r.at;
        out.message_size = static_cast<int32_t>(r.end - r.at);
        // Identity 0 stands for "all" or "none" elsewhere, so it cannot be a sender.
        return out.sender != 0;
    }
    return false;
}

bool decode_frame(const uint8_t* data, int32_t size, Frame& out) {
    if (data == nullptr || size < 1 || size > NET_FRAME_LIMIT) return false;
    WireReader r{data + 1, data + size};
    out = Frame{};
    out.kind = static_cast<FrameKind>(data[0]);
    switch (out.kind) {
    case FrameKind::JOIN:
        out.application = r.id();
        out.instance = r.id();
        out.identity = r.u32();
        out.udp_port = r.u16();
        out.tcp_port = r.u16();
        return r.done() && out.udp_port != 0 && out.tcp_port != 0;
    case FrameKind::WELCOME:
        out.identity = r.u32();
        out.host = r.u32();
        out.description = r.description();
        return r.done() && out.identity != 0 && out.host != 0;
    case FrameKind::REFUSE: out.reason = static_cast<RefuseReason>(r.u8()); return r.done();
    case FrameKind::MEMBER:
        out.identity = r.u32();
        out.address = r.u32();
        out.udp_port = r.u16();
        out.tcp_port = r.u16();
        out.player = r.player();
        return r.done() && out.identity != 0;
    case FrameKind::GONE: out.identity = r.u32(); return r.done() && out.identity != 0;
    case FrameKind::PLAYER: out.player = r.player(); return r.done();
    case FrameKind::DESCRIPTION: out.description = r.description(); return r.done();
    }
    return false;
}

void encode_query(std::vector<uint8_t>& out, const NetId& application) {
    WireWriter w{out};
    datagram_head(w, DatagramKind::QUERY);
    w.id(application);
}

void encode_answer(std::vector<uint8_t>& out, const NetId& application, const NetId& instance,
                   uint16_t tcp_port, uint16_t members, uint32_t max_members, const std::string& name) {
    WireWriter w{out};
    datagram_head(w, DatagramKind::ANSWER);
    w.id(application);
    w.id(instance);
    w.u16(tcp_port);
    w.u16(members);
    w.u32(max_members);
    w.name(name);
}

// The size is not checked here; op_send keeps it within NET_MESSAGE_LIMIT, which is 65507 - 29 =
// 65478 bytes.
void encode_message(std::vector<uint8_t>& out, const NetId& instance, uint32_t sender, uint32_t target,
                    const uint8_t* message, int32_t size) {
    WireWriter w{out};
    datagram_head(w, DatagramKind::MESSAGE);
    w.id(instance);
    w.u32(sender);
    w.u32(target);
    w.raw(message, static_cast<size_t>(size));
}

void encode_frame(std::vector<uint8_t>& out, const Frame& f) {
    // out may already hold frames waiting to be sent, so the length is patched relative to this
    // frame's own start.
    size_t start = out.size();
    WireWriter w{out};
    w.u32(0); // the length, written below
    w.u8(static_cast<uint8_t>(f.kind));
    switch (f.kind) {
    case FrameKind::JOIN:
        w.id(f.application);
        w.id(f.instance);
        w.u32(f.identity);
        w.u16(f.udp_port);
        w.u16(f.tcp_port);
        break;
    case FrameKind::WELCOME:
        w.u32(f.identity);
        w.u32(f.host);
        w.description(f.description);
        break;
    case FrameKind::REFUSE: w.u8(static_cast<uint8_t>(f.reason)); break;
    case FrameKind::MEMBER:
        w.u32(f.identity);
        w.u32(f.address);
        w.u16(f.udp_port);
        w.u16(f.tcp_port);
        w.player(f.player);
        break;
    case FrameKind::GONE: w.u32(f.identity); break;
    case FrameKind::PLAYER: w.player(f.player); break;
    case FrameKind::DESCRIPTION: w.description(f.description); break;
    }
    // The length does not count its own 4 bytes: a GONE frame has a kind byte and an identity, so
    // it says 5 and occupies 9 bytes.
    uint32_t length = static_cast<uint32_t>(out.size() - start - 4);
    for (int i = 0; i < 4; ++i) out[start + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
}

} // namespace kuvix
