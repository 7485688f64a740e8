// Network sessions between peers in one process, each a NetSession over its own layer on real
// loopback sockets: discovery, joining and its limit, unique names and numbers, messages and their
// items, session values, two sessions of one name, the host leaving, and traffic from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "devices/network/net_session.h"
#include "devices/network/own_layer.h"
#include "foundation/memory.h"
#include "platform/sockets.h"

namespace kuvix::test {
namespace {

TextString txt(const std::string& s) {
    return text_from_chars(s.data(), static_cast<ptrdiff_t>(s.size()));
}
std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

// Each test is an application of its own (named after the test and the process), with a range of
// discovery ports picked by its name below the programs' range: tests that run at the same time, here
// or from another checkout, never find each other's sessions nor take all of each other's ports.
std::string test_title() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->name()) + " " + std::to_string(getpid());
}
uint16_t test_ports() {
    return static_cast<uint16_t>(
        47000 + std::hash<std::string>{}(::testing::UnitTest::GetInstance()->current_test_info()->name()) %
                    32 * NET_DISCOVERY_PORTS);
}

struct Peer {
    OwnLayer layer;
    NetSession session;
};

class NetSessionTest : public ::testing::Test {
  protected:
    std::vector<std::unique_ptr<Peer>> peers;

    void SetUp() override { ASSERT_TRUE(memory_init()); }
    void TearDown() override {
        for (auto& p : peers) net_shutdown(p->session);
    }

    // A peer of the test's application, with the TCP/IP connection selected.
    NetSession& peer(const std::string& title = test_title()) {
        peers.push_back(std::make_unique<Peer>());
        Peer& p = *peers.back();
        p.layer.config.application = net_application_id(title.c_str());
        p.layer.config.loopback_only = true;
        p.layer.config.first_port = test_ports();
        // While one peer waits for a join, the others go on being serviced.
        p.layer.config.wait = [](void* self, uint32_t ms) {
            auto* test = static_cast<NetSessionTest*>(self);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms > 1 ? 1 : ms));
            for (auto& other : test->peers) own_layer_service(other->layer);
        };
        p.layer.config.wait_context = this;
        p.session.transport = own_layer_transport(p.layer);
        net_select_connection(p.session, txt("tcp"));
        EXPECT_EQ(str(net_connection(p.session)), "Internet TCP/IP Connection");
        return p.session;
    }

    // Ticks every peer (a tick about every 2 ms) until done says yes, at most ticks times.
    template <class Done> bool ticks_until(Done done, int32_t ticks = 1500) {
        for (int32_t i = 0; i < ticks; ++i) {
            if (done()) return true;
            for (auto& p : peers) net_tick(p->session);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    void ticks(int32_t n) {
        ticks_until([] { return false; }, n);
    }

    // Waits until s lists a session named name (at most about 3 s).
    bool sees(NetSession& s, const std::string& list) {
        return ticks_until([&] { return str(net_sessions(s)) == list; });
    }

    // The next message for s within the ticks, or -1.
    int32_t receive(NetSession& s, int32_t within = 200) {
        int32_t from = -1;
        ticks_until([&] { return (from = net_receive(s)) >= 0; }, within);
        return from;
    }

    // A hosts "Game" as Ann; B joins as Ann too.
    void two_players(NetSession& a, NetSession& b) {
        net_set_session(a, txt("Game"));
        net_set_player(a, txt("Ann"));
        ASSERT_TRUE(sees(b, "Game\r\n"));
        net_set_session(b, txt("Game"));
        net_set_player(b, txt("Ann"));
        ASSERT_EQ(b.own_number, 1);
        ASSERT_TRUE(ticks_until([&] { return str(net_players(a)) == "Ann\r\nAnn 2\r\n"; }));
    }
};

TEST_F(NetSessionTest, ConnectionsAreChosenByNameOrKind) {
    NetSession& s = peer();
    EXPECT_EQ(str(net_connections(s)), "Internet TCP/IP Connection\r\n");
    struct Case {
        const char* name;
        const char* current;
    };
    const Case cases[] = {
        {"internet tcp/ip connection", "Internet TCP/IP Connection"},
        {"  Internet TCP/IP Connection ", "Internet TCP/IP Connection"},
        {"", ""},
        {"via Tcp", "Internet TCP/IP Connection"},
        {"IPX", ""},
        {"serial", ""},
        {"TCP", "Internet TCP/IP Connection"},
        {"modem", ""},
    };
    for (const Case& c : cases) {
        net_select_connection(s, txt(c.name));
        EXPECT_EQ(str(net_connection(s)), c.current) << c.name;
    }
}

TEST_F(NetSessionTest, UniqueNamesTakeTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> taken;
        const char* name;
        const char* unique;
    };
    const Case cases[] = {
        {{}, "Ann", "Ann"},
        {{"Ann"}, "Ann", "Ann 2"},
        {{"Ann", "Ann 2"}, "Ann", "Ann 3"},
        {{"Ann", "Ann 3"}, "Ann", "Ann 2"},
        {{"Ann 2"}, "Ann 2", "Ann 3"},
        {{"Ann"}, "ann", "ann"},
        {{"Bob 7\t"}, "Bob 7\t", "Bob 2"},
    };
    for (const Case& c : cases) {
        std::vector<TextString> taken;
        for (const std::string& t : c.taken) taken.push_back(txt(t));
        EXPECT_EQ(str(net_unique_name(txt(c.name), taken)), c.unique) << c.name;
    }
}

TEST_F(NetSessionTest, JoiningGivesUniqueNamesNumbersAndTheLimit) {
    NetSession& a = peer();
    NetSession& b = peer();
    NetSession& c = peer();
    net_set_player(a, txt("Ann")); // no own player without a session
    EXPECT_EQ(a.own_number, -1);
    EXPECT_EQ(str(a.own_name), "");
    net_set_session(a, txt("Game"));
    net_set_player(a, txt("Ann"));
    EXPECT_TRUE(a.host);
    EXPECT_EQ(a.own_number, 0);
    net_set_max_players(a, 2);
    EXPECT_EQ(net_max_players(a), 2);

    ASSERT_TRUE(sees(b, "Game\r\n"));
    net_set_session(b, txt("game")); // matched ignoring case
    EXPECT_TRUE(b.in_session);
    EXPECT_FALSE(b.host);
    EXPECT_EQ(str(b.session_name), "Game");
    EXPECT_EQ(net_max_players(b), 2);
    net_set_player(b, txt("Ann"));
    EXPECT_EQ(str(b.own_name), "Ann 2");
    EXPECT_EQ(b.own_number, 1);
    EXPECT_TRUE(ticks_until([&] { return str(net_players(a)) == "Ann\r\nAnn 2\r\n"; }));
    EXPECT_EQ(str(net_players(b)), "Ann\r\nAnn 2\r\n");

    // The session is full: the third program stays outside it.
    ASSERT_TRUE(sees(c, "Game\r\n"));
    net_set_session(c, txt("Game"));
    EXPECT_FALSE(c.in_session);
    EXPECT_EQ(str(c.session_name), "");
    net_set_player(c, txt("Cid"));
    EXPECT_EQ(c.own_number, -1);

    // B leaves: A lists Ann alone again, and C gets in.
    net_set_session(b, txt(""));
    EXPECT_EQ(b.own_number, -1);
    EXPECT_TRUE(ticks_until([&] { return str(net_players(a)) == "Ann\r\n"; }));
    net_set_session(c, txt("Game"));
    EXPECT_TRUE(c.in_session);
}

TEST_F(NetSessionTest, MessagesCarryTheirItemsToTheOtherPlayers) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);

    net_append_number(b, 3.25);
    net_append_text(b, txt("hi"));
    net_append_byte(b, 1); // true
    net_append_byte(b, 300);
    net_send(b, 0);
    ASSERT_EQ(receive(a), 1);
    const std::vector<uint8_t> wire = {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0x0A, 0x40, 'h', 'i', 0, 0x01, 0xFF, 0};
    EXPECT_EQ(a.incoming, wire); // the message, and the byte 0 kept after it
    EXPECT_EQ(net_read_number(a), 3.25);
    EXPECT_EQ(str(net_read_text(a)), "hi");
    EXPECT_EQ(net_read_byte(a), 1);
    EXPECT_EQ(net_read_byte(a), 255);
    EXPECT_EQ(net_read_number(a), 0);
    EXPECT_EQ(str(net_read_text(a)), "");
    EXPECT_EQ(net_read_byte(a), 0);

    // To the own number nothing goes, and the message is emptied: a bare send after sends nothing.
    net_append_number(a, 1);
    net_send(a, 0);
    net_send(a, -1);
    EXPECT_EQ(receive(b, 50), -1);
    net_append_text(a, txt("to all"));
    net_send(a, -1);
    ASSERT_EQ(receive(b), 0);
    EXPECT_EQ(str(net_read_text(b)), "to all");
    // Nothing waiting: -1, and the incoming message is empty.
    EXPECT_EQ(net_receive(b), -1);
    EXPECT_EQ(net_read_number(b), 0);
}

TEST_F(NetSessionTest, TheOutgoingMessageStopsAtWhatADatagramCarries) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);
    std::string big(60000, 'x');
    net_append_text(b, txt(big));
    size_t before = b.outgoing.size();
    net_append_text(b, txt(std::string(10000, 'y'))); // does not fit: left out whole
    EXPECT_EQ(b.outgoing.size(), before);
    net_append_number(b, 2.5);
    net_send(b, 0);
    ASSERT_EQ(receive(a), 1);
    EXPECT_EQ(str(net_read_text(a)), big);
    EXPECT_EQ(net_read_number(a), 2.5);
}

TEST_F(NetSessionTest, SessionValuesAreTheHostsAndReachTheMembers) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);
    net_set_value(a, 3, 20000);
    net_set_flag(a, 3, true);
    net_set_value(a, 1, -5);
    net_set_value(a, 8, -30000);
    EXPECT_EQ(net_value(a, 3), 16383);
    EXPECT_TRUE(net_flag(a, 3));
    net_set_value(a, 3, 12); // the flag stays
    EXPECT_TRUE(net_flag(a, 3));
    EXPECT_EQ(a.description.fields[1] & 0xFFFF, 0x8000u + 12 + 16384);
    EXPECT_TRUE(ticks_until(
        [&] {
            return net_value(b, 3) == 12 && net_flag(b, 3) && net_value(b, 1) == -5 &&
                   net_value(b, 8) == -16384;
        },
        40));
    net_set_value(b, 1, 7); // not the host's
    net_set_flag(b, 2, true);
    EXPECT_EQ(net_value(b, 1), -5);
    EXPECT_FALSE(net_flag(b, 2));
    ticks(40);
    EXPECT_EQ(net_value(a, 1), -5);
    EXPECT_FALSE(net_flag(a, 2));
}

TEST_F(NetSessionTest, TwoSessionsOfOneNameAreListedApart) {
    NetSession& a = peer();
    NetSession& b = peer();
    NetSession& c = peer();
    net_set_session(a, txt("Game"));
    net_set_session(b, txt("Game")); // B does not see A's yet: it hosts one of its own
    ASSERT_TRUE(b.host);
    EXPECT_TRUE(sees(c, "Game\r\nGame 2\r\n"));
    // Another application's sessions are not found.
    NetSession& other = peer(test_title() + " and another");
    ticks(100);
    EXPECT_EQ(str(net_sessions(other)), "");
}

TEST_F(NetSessionTest, WhenTheHostLeavesTheLowestIdentityHostsAndTheOthersStay) {
    NetSession& a = peer();
    NetSession& b = peer();
    NetSession& c = peer();
    two_players(a, b);
    ASSERT_TRUE(sees(c, "Game\r\n"));
    net_set_session(c, txt("Game"));
    net_set_player(c, txt("Cid"));
    ASSERT_EQ(c.own_number, 2);
    ASSERT_TRUE(ticks_until([&] { return str(net_players(b)) == "Ann\r\nAnn 2\r\nCid\r\n"; }));

    net_set_session(a, txt(""));
    EXPECT_FALSE(b.host);
    EXPECT_EQ(net_receive(b), -1);
    EXPECT_TRUE(ticks_until([&] { return net_receive(b), b.host; }, 50));
    EXPECT_FALSE(c.host);
    EXPECT_TRUE(ticks_until([&] { return str(net_players(c)) == "\r\nAnn 2\r\nCid\r\n"; }));
    // C has reconnected to B: the session goes on, with messages and values.
    net_append_text(c, txt("still here"));
    net_send(c, 1);
    ASSERT_EQ(receive(b), 2);
    EXPECT_EQ(str(net_read_text(b)), "still here");
    net_set_value(b, 2, 99);
    EXPECT_TRUE(ticks_until([&] { return net_receive(c), net_value(c, 2) == 99; }, 100));
    EXPECT_TRUE(c.in_session);
}

// A player's number is its data only when that is 4 bytes, read as an unsigned number below 1024.
TEST_F(NetSessionTest, PlayerNumbersComeOnlyFromFourBytesOfData) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);
    struct Case {
        std::string data;
        const char* listed;
    };
    const Case cases[] = {
        {std::string("\x01\x00\x00", 3), "Ann\r\n"},
        {std::string("\x01\x00\x00\x00\x00", 5), "Ann\r\n"},
        {std::string("\xFF\xFF\xFF\xFF", 4), "Ann\r\n"},
        {std::string("\x00\x04\x00\x00", 4), "Ann\r\n"},
        {std::string("\x03\x00\x00\x00", 4), "Ann\r\n\r\n\r\nBob\r\n"},
    };
    for (const Case& c : cases) {
        b.transport.set_player(b.transport.self, {true, c.data, "Bob"});
        EXPECT_TRUE(ticks_until([&] { return str(net_players(a)) == c.listed; })) << str(net_players(a));
    }
}

// Datagrams that do not come from a player of the session under its own number are dropped.
TEST_F(NetSessionTest, MessagesFromOutsideTheRosterOrUnderAnotherNumberAreDropped) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);
    OwnLayer& la = peers[0]->layer;
    OwnLayer& lb = peers[1]->layer;
    platform::Socket stranger = platform::udp_open(platform::LOOPBACK_ADDRESS, 0, false);
    ASSERT_NE(stranger, platform::NO_SOCKET);
    auto datagram = [&](const NetId& instance, uint32_t sender, std::vector<uint8_t> message) {
        std::vector<uint8_t> out;
        encode_message(out, instance, sender, 0, message.data(), static_cast<int32_t>(message.size()));
        return out;
    };
    const std::vector<uint8_t> good = {1, 0, 'x', 0};
    struct Case {
        const char* what;
        platform::Socket from;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a stranger posing as B", stranger, datagram(la.instance, lb.own, good)},
        {"B under A's number", lb.udp, datagram(la.instance, lb.own, {0, 0, 'x', 0})},
        {"B under a number nobody has", lb.udp, datagram(la.instance, lb.own, {9, 0, 'x', 0})},
        {"B in another session", lb.udp, datagram(NetId{}, lb.own, good)},
        {"B naming an identity not its own", lb.udp, datagram(la.instance, 77, good)},
    };
    for (const Case& c : cases) {
        platform::udp_send(c.from, platform::LOOPBACK_ADDRESS, la.udp_port, c.bytes.data(),
                           static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(receive(a, 30), -1) << c.what;
    }
    // A short message ends the receive with -1; the real one after it still comes.
    std::vector<uint8_t> short_one = datagram(la.instance, lb.own, {1, 0});
    platform::udp_send(lb.udp, platform::LOOPBACK_ADDRESS, la.udp_port, short_one.data(),
                       static_cast<int32_t>(short_one.size()));
    std::vector<uint8_t> real = datagram(la.instance, lb.own, good);
    platform::udp_send(lb.udp, platform::LOOPBACK_ADDRESS, la.udp_port, real.data(),
                       static_cast<int32_t>(real.size()));
    ticks(5);
    EXPECT_EQ(net_receive(a), -1);
    EXPECT_EQ(net_receive(a), 1);
    EXPECT_EQ(str(net_read_text(a)), "x");
    platform::socket_close(stranger);
}

// Random datagrams at the discovery port and random bytes on connections to the listener: the
// session goes on, the queue and the pending connections stay bounded.
TEST_F(NetSessionTest, RandomTrafficChangesNothing) {
    NetSession& a = peer();
    NetSession& b = peer();
    two_players(a, b);
    OwnLayer& la = peers[0]->layer;
    std::mt19937 random(24);
    platform::Socket noise = platform::udp_open(platform::LOOPBACK_ADDRESS, 0, false);
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < 10000; ++i) {
        bytes.resize(random() % 200);
        for (uint8_t& v : bytes) v = static_cast<uint8_t>(random());
        // Every fourth one looks like a datagram of the layer, so that the decoders see their kinds.
        if (i % 4 == 0 && bytes.size() >= 5) {
            std::memcpy(bytes.data(), "KVN1", 4);
            bytes[4] = static_cast<uint8_t>(1 + random() % 3);
        }
        platform::udp_send(noise, platform::LOOPBACK_ADDRESS, la.udp_port, bytes.data(),
                           static_cast<int32_t>(bytes.size()));
        if (i % 100 == 0) net_tick(a);
    }
    for (int32_t i = 0; i < 100; ++i) {
        platform::Socket s = platform::tcp_connect(platform::LOOPBACK_ADDRESS, la.tcp_port);
        ASSERT_NE(s, platform::NO_SOCKET);
        platform::tcp_connected(s, 100);
        bytes.resize(1 + random() % 300);
        for (uint8_t& v : bytes) v = static_cast<uint8_t>(random());
        platform::tcp_send(s, bytes.data(), static_cast<int32_t>(bytes.size()));
        net_tick(a);
        platform::socket_close(s);
    }
    ticks(20);
    EXPECT_LE(la.pending.size(), 64u);
    EXPECT_EQ(la.members.size(), 2u);
    EXPECT_EQ(net_receive(a), -1);
    net_append_number(b, 42);
    net_send(b, 0);
    ASSERT_EQ(receive(a), 1);
    EXPECT_EQ(net_read_number(a), 42);
    platform::socket_close(noise);
}

} // namespace
} // namespace kuvix::test
