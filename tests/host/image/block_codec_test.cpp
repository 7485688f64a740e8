/*
 * Checks the block decoder against hand-built streams and the encoder by round trip. The streams
 * come from a small builder that interleaves 16-bit control words with data bytes. Decoding goes
 * through one helper that puts guard bytes behind the output, so each test also checks that
 * nothing is written past the capacity. The result tells how much was produced and consumed and
 * whether the end marker was met. Random inputs use fixed seeds, so a failure can be repeated.
 */
#include "image/block_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kuvix;

namespace {

// Writes control bits and data bytes in the order the decoder consumes them.
struct StreamBuilder {
    std::vector<uint8_t> bytes;
    // An index and not a pointer, because appending data bytes may move the vector's storage while
    // the word is still being filled.
    size_t word_at = 0;
    // Starting at 16 counts as a full word, so the first bit reserves a fresh one.
    int used = 16;
    StreamBuilder& bits(std::initializer_list<int> list) {
        for (int b : list) {
            // A new word is reserved only when a bit needs it, not when the old one fills up. Data
            // bytes written after the sixteenth bit therefore come before the next word.
            if (used == 16) {
                word_at = bytes.size();
                bytes.insert(bytes.end(), {0, 0});
                used = 0;
            }
            // Bits fill the word from the lowest up, low byte first: bit 9 sets 0x02 in the second
            // byte.
            if (b) bytes[word_at + used / 8] |= static_cast<uint8_t>(1 << (used % 8));
            ++used;
        }
        return *this;
    }
    StreamBuilder& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    StreamBuilder& end() { return bits({1, 1, 1, 1, 0}).byte(255); }
};

std::vector<uint8_t> decode(const std::vector<uint8_t>& stream, uint32_t capacity,
                            BlockDecodeResult* result = nullptr) {
    std::vector<uint8_t> out(capacity + 8, 0xEE); // guard bytes after the capacity
    BlockDecodeResult r =
        block_decompress(out.data(), capacity, stream.data(), static_cast<uint32_t>(stream.size()));
    for (uint32_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the capacity";
    // Cut to what the decoder reports, so callers compare only bytes it claims to have written.
    out.resize(r.produced);
    if (result) *result = r;
    return out;
}

TEST(BlockCodec, EndMarkerFirstProducesNothing) {
    BlockDecodeResult r;
    StreamBuilder s;
    s.end().byte('x'); // never reached
    EXPECT_TRUE(decode(s.bytes, 16, &r).empty());
    EXPECT_TRUE(r.end_marker);
    // Two bytes of control word plus the 255; the 'x' behind the marker is not counted.
    EXPECT_EQ(r.consumed, 3u);
}

TEST(BlockCodec, DistanceOneLengthTenRepeatsTheLastByte) {
    // Length 10 is code 11: start 3 (bit 1), four additions of 2, closing 0; distance high part 0.
    StreamBuilder s;
    s.bits({0}).byte('a').bits({0}).byte('b');
    s.bits({1, 1, 1, 1, 1, 1, 0}).bits({1}).byte(1);
    s.end();
    std::vector<uint8_t> out = decode(s.bytes, 64);
    // The match is longer than its distance, so it reads bytes it has just written. A copy that is
    // not byte by byte and forward would repeat the wrong data.
    EXPECT_EQ(std::string(out.begin(), out.end()), "ab" + std::string(10, 'b'));
}

TEST(BlockCodec, OutputCapacityStopsLiteralsAndMatches) {
    StreamBuilder s;
    s.bits({0}).byte('a').bits({1, 1, 1, 1, 1, 1, 0}).bits({1}).byte(1).bits({0}).byte('z').end();
    struct Case {
        uint32_t capacity;
        // The full output is 1 + 10 + 1 = 12 bytes. Capacity 5 cuts the match after four copied
        // bytes, 11 ends exactly with it, and 12 just admits the final literal.
        std::string expected;
    } cases[] = {{0, ""}, {1, "a"}, {5, "aaaaa"}, {11, "aaaaaaaaaaa"}, {12, "aaaaaaaaaaaz"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> out = decode(s.bytes, c.capacity);
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << "capacity " << c.capacity;
    }
}

TEST(BlockCodec, DistanceBeforeTheStartAndTruncationStopQuietly) {
    StreamBuilder before;
    before.bits({0}).byte('a').bits({1, 0, 0}).byte(2).bits({0}).byte('b'); // length 2, distance 2 > 1
    // Only the 'a' comes out: decoding ends at the bad distance, so the literal 'b' behind it is
    // not reached.
    EXPECT_EQ(decode(before.bytes, 16).size(), 1u);

    StreamBuilder whole;
    whole.bits({0}).byte('a').bits({0}).byte('b').bits({0}).byte('c').end();
    // The cut stays below the full size, so the closing 255 is missing each time and the end
    // marker can't be reported.
    for (size_t cut = 0; cut < whole.bytes.size(); ++cut) {
        std::vector<uint8_t> truncated(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut));
        BlockDecodeResult r;
        decode(truncated, 16, &r);
        EXPECT_LE(r.consumed, cut);
        EXPECT_FALSE(r.end_marker);
    }
}

TEST(BlockCodec, EncoderRoundTripsAndEndsWithTheMarker) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs;
    // Even an empty input must give a stream that holds the end marker.
    inputs.push_back({});
    inputs.push_back({42});
    inputs.push_back(std::vector<uint8_t>(100000, 9)); // longest matches, distance 1
    std::vector<uint8_t> noise(50000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    inputs.push_back(noise); // literals only
    std::vector<uint8_t> text;
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon "};
    while (text.size() < 60000)
        for (const char* w : words)
            if (rng() % 3) text.insert(text.end(), w, w + strlen(w));
    inputs.push_back(text); // every length and distance form
    std::vector<uint8_t> far(20000);
    // After 8191 random bytes the data repeats with exactly that period, so matches have to reach
    // back 8191 bytes.
    for (size_t i = 0; i < far.size(); ++i) far[i] = static_cast<uint8_t>(i < 8191 ? rng() : far[i - 8191]);
    inputs.push_back(far); // the longest distance
    for (const auto& in : inputs) {
        std::vector<uint8_t> stream = block_compress(in.data(), static_cast<uint32_t>(in.size()));
        BlockDecodeResult r;
        // The spare 100 bytes make sure that decoding stops at the marker and not because the
        // output is full.
        std::vector<uint8_t> out = decode(stream, static_cast<uint32_t>(in.size()) + 100, &r);
        EXPECT_EQ(out, in) << "input of " << in.size() << " bytes";
        EXPECT_TRUE(r.end_marker);
        EXPECT_EQ(r.consumed, stream.size());
        EXPECT_EQ(stream.back(), 255);
    }
}

TEST(BlockCodec, ArbitraryStreamsStayInBounds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> stream(rng() % 64);
        for (auto& b : stream) b = static_cast<uint8_t>(rng());
        BlockDecodeResult r;
        // The check for stray writes is inside decode(); the stream may be empty and the capacity
        // may be 0.
        decode(stream, rng() % 300, &r);
        EXPECT_LE(r.consumed, stream.size());
    }
}

} // namespace
