// The own layer's wire format: what the encoders write decodes to the same, and the decoders refuse
// every malformed datagram or frame instead of reading past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/network/net_wire.h"

namespace kuvix::test {
namespace {

// The bytes count up from the seed, wrapping past 255, so two ids with different seeds differ at
// every position. A decoder that swapped the two ids or read one from a shifted offset would fail
// the comparison.
NetId id_of(uint8_t seed) {
    NetId id;
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(seed + i);
    return id;
}

// The body of an encoded frame, without its length.
std::vector<uint8_t> body(const Frame& f) {
    // Frames go over a byte stream, so each starts with four bytes of length, low byte first, that
    // do not count themselves: a body of 300 bytes starts 2C 01 00 00. The decoder takes the body
    // alone, so every test strips the length here, after checking it.
    std::vector<uint8_t> out;
    encode_frame(out, f);
    // The top byte is widened to unsigned before the shift, because a byte of 128 or more shifted
    // by 24 as an int would reach the sign bit.
    uint32_t length = out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
    EXPECT_EQ(length, out.size() - 4);
    return {out.begin() + 4, out.end()};
}

// The player takes its data before its name, the reverse of the parameters here; both are strings,
// so a swap would compile and show only in the results.
Frame member_frame(std::string name, std::string data) {
    Frame f;
    f.kind = FrameKind::MEMBER;
    f.identity = 7;
    f.address = 0x7F000001;
    f.udp_port = 47801;
    f.tcp_port = 5000;
    f.player = {true, std::move(data), std::move(name)};
    return f;
}

TEST(NetWire, FramesComeBackAsTheyWereWritten) {
    Frame join;
    join.kind = FrameKind::JOIN;
    join.application = id_of(1);
    join.instance = id_of(50);
    join.identity = 3;
    join.udp_port = 47802;
    join.tcp_port = 40000;
    Frame welcome;
    welcome.kind = FrameKind::WELCOME;
    welcome.identity = 2;
    welcome.host = 1;
    // Two of the fields have their top bit set, so a decoder that widened a signed byte or dropped
    // the high one would not give them back.
    welcome.description = {2, {0x8000C000u, 1, 2, 0xFFFFFFFFu}};
    Frame description;
    description.kind = FrameKind::DESCRIPTION;
    description.description = welcome.description;
    Frame player;
    player.kind = FrameKind::PLAYER;
    // The data holds zero bytes, so its length is given: built from the literal alone the string
    // would end after the first byte. The name of 255 characters must come back whole, which also
    // needs NET_NAME_LIMIT to be no smaller.
    player.player = {true, std::string("\x01\0\0\0", 4), std::string(255, 'n')};
    for (const Frame& f : {join, welcome, description, player, member_frame("Ann", "ab")}) {
        std::vector<uint8_t> b = body(f);
        // A fresh frame each time, so that the fields a kind does not carry hold their defaults on
        // both sides and the same comparisons serve every kind.
        Frame back;
        ASSERT_TRUE(decode_frame(b.data(), static_cast<int32_t>(b.size()), back)) << int(f.kind);
        EXPECT_EQ(back.kind, f.kind);
        EXPECT_EQ(back.application, f.application);
        EXPECT_EQ(back.instance, f.instance);
        EXPECT_EQ(back.identity, f.identity);
        EXPECT_EQ(back.host, f.host);
        EXPECT_EQ(back.udp_port, f.udp_port);
        EXPECT_EQ(back.tcp_port, f.tcp_port);
        EXPECT_EQ(back.description, f.description);
        EXPECT_EQ(back.player, f.player);
    }
}

TEST(NetWire, EncodersCutNamesAndDataToTheirLimits) {
    // Both strings must be longer than their limits for the cut to show. The lengths written have
    // to be those of the cut strings, or the decoder would refuse the frame.
    Frame f = member_frame(std::string(300, 'x'), std::string(40, 'd'));
    std::vector<uint8_t> b = body(f);
    Frame back;
    ASSERT_TRUE(decode_frame(b.data(), static_cast<int32_t>(b.size()), back));
    EXPECT_EQ(back.player.name, std::string(NET_NAME_LIMIT, 'x'));
    EXPECT_EQ(back.player.data, std::string(NET_PLAYER_DATA_LIMIT, 'd'));
    // A name ends at its first zero byte when written, which fits the decoder's refusal of a name
    // with a zero inside.
    EXPECT_EQ(wire_name(std::string("ab\0cd", 5)), "ab");
}

TEST(NetWire, MalformedFramesAreRefused) {
    // This body has 23 bytes: the kind at 0, the identity at 1 to 4, the player's flags at 13, the
    // data length at 14, the data at 15 to 18, the name length at 19 and the name at 20 to 22. The
    // cases below change bytes at these offsets, so a new field in the frame or another name or
    // data length here moves them.
    std::vector<uint8_t> good = body(member_frame("Ann", "abcd"));
    // The player's fields sit at the end: flags, data length, data, name length, name.
    size_t player = 1 + 4 + 4 + 2 + 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Works on a copy, so each case starts from the same valid body and differs from it in one
    // place.
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    // The length byte and the bytes behind it are raised together: four are there already, so the
    // limit plus one less four are added. The frame stays consistent, and the limit itself is what
    // refuses it, not a length that fails to match.
    std::vector<uint8_t> long_data = good;
    long_data[player + 1] = NET_PLAYER_DATA_LIMIT + 1;
    long_data.insert(long_data.begin() + static_cast<ptrdiff_t>(player + 2), NET_PLAYER_DATA_LIMIT + 1 - 4,
                     'd');
    std::vector<uint8_t> zero_in_name = good;
    // The second byte from the end is the middle letter of the name, so the name length still
    // fits.
    zero_in_name[zero_in_name.size() - 2] = 0;
    const Case cases[] = {
        {"empty", {}},
        {"unknown kind", with(0, 99)},
        {"kind 0", with(0, 0)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a byte too many",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"name longer than the frame", with(good.size() - 4, 200)},
        {"data past its limit", long_data},
        {"a byte 0 in the name", zero_in_name},
        {"flags beyond present", with(player, 2)},
        {"identity 0",
         [&] {
             // The identity is four bytes, and all of them are cleared because the value is zero
             // only when each one is.
             auto b = good;
             b[1] = b[2] = b[3] = b[4] = 0;
             return b;
         }()},
        {"a refuse without its reason", {static_cast<uint8_t>(FrameKind::REFUSE)}},
        {"a join with port 0",
         [&] {
             Frame j;
             j.kind = FrameKind::JOIN;
             j.udp_port = 0;
             // The other port is not zero, so the udp port is the only zero port here.
             j.tcp_port = 1;
             return body(j);
         }()},
    };
    for (const Case& c : cases) {
        Frame out;
        EXPECT_FALSE(decode_frame(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), out)) << c.what;
    }
    // One byte over the limit, under a kind the decoder knows, so the kind is not what refuses it.
    std::vector<uint8_t> huge(NET_FRAME_LIMIT + 1, 0);
    huge[0] = static_cast<uint8_t>(FrameKind::PLAYER);
    Frame out;
    EXPECT_FALSE(decode_frame(huge.data(), static_cast<int32_t>(huge.size()), out));
}

TEST(NetWire, DatagramsDecodeAndMalformedOnesAreRefused) {
    std::vector<uint8_t> answer;
    encode_answer(answer, id_of(1), id_of(9), 4000, 2, 8, "Game");
    Datagram d;
    // Asserted, not expected: the checks that follow read what the decoder filled in.
    ASSERT_TRUE(decode_datagram(answer.data(), static_cast<int32_t>(answer.size()), d));
    EXPECT_EQ(d.kind, DatagramKind::ANSWER);
    EXPECT_EQ(d.id, id_of(1));
    EXPECT_EQ(d.instance, id_of(9));
    EXPECT_EQ(d.tcp_port, 4000);
    EXPECT_EQ(d.members, 2);
    EXPECT_EQ(d.max_members, 8u);
    EXPECT_EQ(d.name, "Game");

    const uint8_t payload[] = {1, 0, 0x41, 0};
    std::vector<uint8_t> message;
    encode_message(message, id_of(9), 2, 0, payload, sizeof payload);
    ASSERT_TRUE(decode_datagram(message.data(), static_cast<int32_t>(message.size()), d));
    EXPECT_EQ(d.sender, 2u);
    EXPECT_EQ(d.target, 0u);
    // The size has to be right before the next line reads four bytes through the pointer.
    ASSERT_EQ(d.message_size, 4);
    EXPECT_EQ(std::vector<uint8_t>(d.message, d.message + 4), std::vector<uint8_t>(payload, payload + 4));

    std::vector<uint8_t> query;
    encode_query(query, id_of(1));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Takes the bytes by value, so the original stays valid for later cases and calls can be
    // nested to change two bytes. The answer's port needs that: it sits at 37 and 38, behind the
    // magic, the kind and two ids, and both bytes of 4000 (0x0FA0) are nonzero.
    auto changed = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    std::vector<uint8_t> from_nobody;
    // Encoding accepts sender 0; it is the decoder that turns the datagram away, since 0 is no
    // member's identity.
    encode_message(from_nobody, id_of(9), 0, 0, payload, sizeof payload);
    const Case cases[] = {
        {"another magic", changed(query, 0, 'X')},
        {"unknown kind", changed(query, 4, 9)},
        {"query cut short", std::vector<uint8_t>(query.begin(), query.end() - 1)},
        {"query too long",
         [&] {
             auto b = query;
             b.push_back(1);
             return b;
         }()},
        {"answer with its name cut", std::vector<uint8_t>(answer.begin(), answer.end() - 1)},
        {"answer with tcp port 0", changed(changed(answer, 37, 0), 38, 0)},
        {"message header cut",
         std::vector<uint8_t>(message.begin(), message.begin() + NET_DATAGRAM_HEADER - 1)},
        {"message from identity 0", from_nobody},
        {"magic alone", std::vector<uint8_t>(query.begin(), query.begin() + 4)},
    };
    // The datagram still holds values from the decodes above, so only the returned result says
    // anything here.
    for (const Case& c : cases)
        EXPECT_FALSE(decode_datagram(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), d)) << c.what;
}

} // namespace
} // namespace kuvix::test
