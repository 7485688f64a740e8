// kuvix_net_bench: two network sessions of the own layer in one process (a host and a member, each
// with its player) against two raw UDP sockets, all on 127.0.0.1 with discovery held to loopback:
// the round trip of a small message, 500 messages a second for two seconds (counting what is lost), the
// largest rate without loss, and the time the servicing of one tick takes under that traffic. Prints
// the times, the ratios session / raw and the targets.
//
// With --raw-echo PORT or --raw-ping PORT it is instead one of the two raw Winsock programs that
// bench/net/run_net_bench.py sets against two run-times: the echo sends back every datagram below
// the burst mark and counts the others until the end mark; the ping times ROUND_TRIPS round trips and
// then sends BURST datagrams BURST_PER_WAIT at a time, one wait of 55 ms between.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/network/net_session.h"
#include "devices/network/own_layer.h"
#include "foundation/memory.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace {

using namespace kuvix;

constexpr int32_t ROUND_TRIPS = 2000;
constexpr int32_t TICK_MS = 30;
constexpr int32_t RATE = 500; // messages a second
constexpr int32_t SECONDS = 2;
constexpr int32_t BURST = 1000;
constexpr int32_t BURST_PER_WAIT = 28; // about 500 a second
constexpr int32_t BURST_MARK = 1000000, END_MARK = -1;

double now_us() {
    static int64_t frequency = [] {
        int64_t f = 1;
        platform::performance_frequency(f);
        return f;
    }();
    return static_cast<double>(platform::performance_count()) * 1e6 / static_cast<double>(frequency);
}

void sleep_until(double us) {
    while (now_us() < us) platform::sockets_wait(nullptr, 0, 1);
}

TextString txt(const char* s) {
    return text_from_chars(s);
}

struct Peer {
    OwnLayer layer;
    NetSession session;
};
std::vector<std::unique_ptr<Peer>> g_peers;

NetSession& peer() {
    g_peers.push_back(std::make_unique<Peer>());
    Peer& p = *g_peers.back();
    p.layer.config.application = net_application_id("Network bench");
    p.layer.config.loopback_only = true;
    p.layer.config.first_port = 47760;
    p.layer.config.wait = [](void*, uint32_t ms) {
        platform::sockets_wait(nullptr, 0, ms > 1 ? 1 : ms);
        for (auto& other : g_peers) own_layer_service(other->layer);
    };
    p.session.transport = own_layer_transport(p.layer);
    net_select_connection(p.session, txt("tcp"));
    return p.session;
}

// A hosts, B joins; both have their players. False when B never finds the session.
bool set_up(NetSession& a, NetSession& b) {
    net_set_session(a, txt("Bench"));
    net_set_player(a, txt("A"));
    for (int32_t i = 0; i < 2000 && net_sessions(b).empty(); ++i) {
        net_tick(a);
        net_tick(b);
        platform::sockets_wait(nullptr, 0, 1);
    }
    net_set_session(b, txt("Bench"));
    net_set_player(b, txt("B"));
    for (int32_t i = 0; i < 200; ++i) {
        net_players(a);
        net_tick(a);
        net_tick(b);
    }
    return b.in_session && b.own_number == 1 && net_players(a).line_count() == 2;
}

// Waits at most 1 s for s's next message.
int32_t take(NetSession& s) {
    double deadline = now_us() + 1e6;
    while (now_us() < deadline) {
        int32_t from = net_receive(s);
        if (from >= 0) return from;
    }
    return -1;
}

double session_round_trip_us(NetSession& a, NetSession& b) {
    double start = now_us();
    for (int32_t i = 0; i < ROUND_TRIPS; ++i) {
        net_append_number(b, i);
        net_send(b, 0);
        if (take(a) != 1) return -1;
        net_append_number(a, net_read_number(a));
        net_send(a, 1);
        if (take(b) != 0 || net_read_number(b) != i) return -1;
    }
    return (now_us() - start) / ROUND_TRIPS;
}

struct RawPair {
    platform::Socket a, b;
    uint16_t port_a, port_b;
};

int32_t raw_take(platform::Socket s, uint8_t* buffer, int32_t capacity) {
    double deadline = now_us() + 1e6;
    while (now_us() < deadline) {
        uint32_t address;
        uint16_t port;
        bool truncated;
        int32_t n = platform::udp_receive(s, buffer, capacity, &address, &port, &truncated);
        if (n > 0) return n;
    }
    return -1;
}

double raw_round_trip_us(RawPair& p) {
    uint8_t message[10] = {1, 0}, buffer[64];
    double start = now_us();
    for (int32_t i = 0; i < ROUND_TRIPS; ++i) {
        std::memcpy(message + 2, &i, sizeof i);
        platform::udp_send(p.b, platform::LOOPBACK_ADDRESS, p.port_a, message, sizeof message);
        if (raw_take(p.a, buffer, sizeof buffer) != sizeof message) return -1;
        platform::udp_send(p.a, platform::LOOPBACK_ADDRESS, p.port_b, buffer, sizeof message);
        if (raw_take(p.b, buffer, sizeof buffer) != sizeof message) return -1;
    }
    return (now_us() - start) / ROUND_TRIPS;
}

struct Stream {
    int32_t sent = 0, received = 0;
    double worst_tick_us = 0, total_tick_us = 0;
    int32_t ticks = 0;
};

// B sends rate messages a second in one burst per tick; A, at each tick, is serviced and takes every
// message waiting (the time of both is the tick's servicing).
Stream session_stream(NetSession& a, NetSession& b, int32_t rate) {
    Stream r;
    int32_t per_tick = rate * TICK_MS / 1000;
    double next = now_us();
    for (int32_t t = 0; t < SECONDS * 1000 / TICK_MS; ++t) {
        for (int32_t k = 0; k < per_tick; ++k, ++r.sent) {
            net_append_number(b, r.sent);
            net_append_text(b, txt("payload"));
            net_send(b, 0);
        }
        next += TICK_MS * 1000.0;
        sleep_until(next);
        double start = now_us();
        net_tick(a);
        while (net_receive(a) >= 0) ++r.received;
        double spent = now_us() - start;
        r.worst_tick_us = std::max(r.worst_tick_us, spent);
        r.total_tick_us += spent;
        ++r.ticks;
        net_tick(b);
    }
    sleep_until(now_us() + 50000);
    net_tick(a);
    while (net_receive(a) >= 0) ++r.received;
    return r;
}

Stream raw_stream(RawPair& p, int32_t rate) {
    Stream r;
    int32_t per_tick = rate * TICK_MS / 1000;
    uint8_t message[20] = {1, 0}, buffer[64];
    double next = now_us();
    auto drain = [&] {
        uint32_t address;
        uint16_t port;
        bool truncated;
        while (platform::udp_receive(p.a, buffer, sizeof buffer, &address, &port, &truncated) > 0)
            ++r.received;
    };
    for (int32_t t = 0; t < SECONDS * 1000 / TICK_MS; ++t) {
        for (int32_t k = 0; k < per_tick; ++k, ++r.sent)
            platform::udp_send(p.b, platform::LOOPBACK_ADDRESS, p.port_a, message, sizeof message);
        next += TICK_MS * 1000.0;
        sleep_until(next);
        double start = now_us();
        drain();
        double spent = now_us() - start;
        r.worst_tick_us = std::max(r.worst_tick_us, spent);
        r.total_tick_us += spent;
        ++r.ticks;
    }
    sleep_until(now_us() + 50000);
    drain();
    return r;
}

// The largest of the tried rates (doubling from 500) at which nothing is lost.
template <class Run> int32_t lossless_rate(Run run) {
    int32_t best = 0;
    for (int32_t rate = RATE; rate <= 64000; rate *= 2) {
        Stream s = run(rate);
        if (s.received != s.sent) break;
        best = rate;
    }
    return best;
}

// The raw programs: each datagram is a 4-byte signed number.
int raw_echo(uint16_t port) {
    platform::Socket s = platform::udp_open(platform::LOOPBACK_ADDRESS, port, false);
    if (s == platform::NO_SOCKET) return 1;
    int32_t burst = 0;
    double deadline = now_us() + 60e6;
    while (now_us() < deadline) {
        int32_t v = 0;
        uint32_t address;
        uint16_t from;
        bool truncated;
        platform::sockets_wait(&s, 1, 10);
        if (platform::udp_receive(s, &v, sizeof v, &address, &from, &truncated) != sizeof v) continue;
        if (v == END_MARK) break;
        if (v >= BURST_MARK)
            ++burst;
        else
            platform::udp_send(s, address, from, &v, sizeof v);
    }
    std::printf("burst received %d\n", burst);
    return 0;
}

int raw_ping(uint16_t port) {
    platform::Socket s = platform::udp_open(platform::LOOPBACK_ADDRESS, 0, false);
    if (s == platform::NO_SOCKET) return 1;
    int32_t lost = 0;
    uint8_t buffer[16];
    double start = now_us();
    for (int32_t k = 0; k < ROUND_TRIPS; ++k) {
        platform::udp_send(s, platform::LOOPBACK_ADDRESS, port, &k, sizeof k);
        if (raw_take(s, buffer, sizeof buffer) != sizeof k) ++lost;
    }
    double round_trip = (now_us() - start) / ROUND_TRIPS;
    start = now_us();
    for (int32_t k = 0; k < BURST; ++k) {
        int32_t v = BURST_MARK + k;
        platform::udp_send(s, platform::LOOPBACK_ADDRESS, port, &v, sizeof v);
        if ((k + 1) % BURST_PER_WAIT == 0) sleep_until(now_us() + 55000);
    }
    double burst = (now_us() - start) / 1e6;
    sleep_until(now_us() + 200000);
    int32_t end = END_MARK;
    platform::udp_send(s, platform::LOOPBACK_ADDRESS, port, &end, sizeof end);
    std::printf("round trip %.1f us lost %d burst %.3f s\n", round_trip, lost, burst);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!memory_init() || !platform::sockets_start()) return 1;
    if (argc == 3 && std::strcmp(argv[1], "--raw-echo") == 0)
        return raw_echo(static_cast<uint16_t>(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "--raw-ping") == 0)
        return raw_ping(static_cast<uint16_t>(std::atoi(argv[2])));
    NetSession& a = peer();
    NetSession& b = peer();
    if (!set_up(a, b)) {
        std::printf("the member did not join the session\n");
        return 1;
    }
    RawPair raw{platform::udp_open(platform::LOOPBACK_ADDRESS, 0, false),
                platform::udp_open(platform::LOOPBACK_ADDRESS, 0, false), 0, 0};
    raw.port_a = platform::socket_port(raw.a);
    raw.port_b = platform::socket_port(raw.b);

    double session_rt = session_round_trip_us(a, b), raw_rt = raw_round_trip_us(raw);
    Stream session = session_stream(a, b, RATE), plain = raw_stream(raw, RATE);
    int32_t session_best = lossless_rate([&](int32_t r) { return session_stream(a, b, r); });
    int32_t raw_best = lossless_rate([&](int32_t r) { return raw_stream(raw, r); });

    std::printf("%-34s %12s %12s %8s   %s\n", "", "session", "raw UDP", "ratio", "target");
    std::printf("%-34s %10.1f us %10.1f us %8.2f   the round trip within 2 ticks (%d ms): %s\n",
                "round trip of a message", session_rt, raw_rt, session_rt / raw_rt, 2 * TICK_MS,
                session_rt >= 0 && session_rt < 2 * TICK_MS * 1000 ? "met" : "MISSED");
    std::printf("%-34s %7d/%-5d %7d/%-5d %8s   none lost: %s\n", "500 messages a second, 2 s",
                session.received, session.sent, plain.received, plain.sent, "",
                session.received == session.sent ? "met" : "MISSED");
    std::printf("%-34s %12d %12d %8.2f\n", "largest rate without loss (per s)", session_best, raw_best,
                raw_best > 0 ? static_cast<double>(session_best) / raw_best : 0.0);
    std::printf("%-34s %10.1f us %10.1f us %8.2f   at most 1 ms: %s\n", "servicing a tick, worst",
                session.worst_tick_us, plain.worst_tick_us,
                session.worst_tick_us / std::max(plain.worst_tick_us, 1.0),
                session.worst_tick_us <= 1000 ? "met" : "MISSED");
    std::printf("%-34s %10.1f us %10.1f us %8.2f\n", "servicing a tick, mean",
                session.total_tick_us / session.ticks, plain.total_tick_us / plain.ticks,
                (session.total_tick_us / session.ticks) / std::max(plain.total_tick_us / plain.ticks, 1.0));
    for (auto& p : g_peers) net_shutdown(p->session);
    platform::socket_close(raw.a);
    platform::socket_close(raw.b);
    return 0;
}
