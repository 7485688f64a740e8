// fuzz_net: the network decoders. The first byte chooses what reads the rest: 0 a datagram, 1 a frame
// body, anything else an incoming message whose items are read in the order the next bytes say. A
// decoded datagram or frame is encoded again and must decode to the same; reading a message never
// moves past its end and a text never reaches past it.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devices/network/net_session.h"
#include "devices/network/net_wire.h"
#include "foundation/memory.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_net: %s\n", what);
    std::abort();
}

void datagram(const uint8_t* data, int32_t size) {
    using namespace kuvix;
    Datagram d;
    if (!decode_datagram(data, size, d)) return;
    std::vector<uint8_t> again;
    switch (d.kind) {
    case DatagramKind::QUERY: encode_query(again, d.id); break;
    case DatagramKind::ANSWER:
        encode_answer(again, d.id, d.instance, d.tcp_port, d.members, d.max_members, d.name);
        break;
    case DatagramKind::MESSAGE:
        check(d.message >= data && d.message + d.message_size == data + size, "message outside the datagram");
        encode_message(again, d.id, d.sender, d.target, d.message, d.message_size);
        break;
    }
    check(again == std::vector<uint8_t>(data, data + size), "datagram not encoded back to its bytes");
}

void frame(const uint8_t* data, int32_t size) {
    using namespace kuvix;
    Frame f;
    if (!decode_frame(data, size, f)) return;
    check(f.player.name.size() <= static_cast<size_t>(NET_NAME_LIMIT), "long name");
    check(f.player.data.size() <= static_cast<size_t>(NET_PLAYER_DATA_LIMIT), "long data");
    std::vector<uint8_t> again;
    encode_frame(again, f);
    check(again.size() == static_cast<size_t>(size) + 4, "frame length");
    Frame back;
    check(decode_frame(again.data() + 4, size, back), "frame not read back");
    check(back.kind == f.kind && back.identity == f.identity && back.player == f.player &&
              back.description == f.description && back.application == f.application &&
              back.instance == f.instance,
          "frame read back differently");
}

void message(const uint8_t* data, int32_t size) {
    using namespace kuvix;
    static NetSession* s = [] {
        memory_init();
        return new NetSession;
    }();
    int32_t half = size / 2;
    s->incoming.assign(data, data + half);
    s->incoming.push_back(0);
    s->read_position = NET_HEADER < half ? NET_HEADER : static_cast<size_t>(half);
    for (int32_t i = half; i < size; ++i) {
        switch (data[i] % 3) {
        case 0: net_read_number(*s); break;
        case 1: {
            TextString t = net_read_text(*s);
            check(t.length() <= half, "text longer than the message");
            break;
        }
        default: net_read_byte(*s); break;
        }
        check(s->read_position <= static_cast<size_t>(half), "read past the message");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    auto n = static_cast<int32_t>(size - 1);
    switch (data[0]) {
    case 0: datagram(data + 1, n); break;
    case 1: frame(data + 1, n); break;
    default: message(data + 1, n); break;
    }
    return 0;
}
