// Encoder for the block codec, used by the resource builder. Greedy matching with one step of lazy
// evaluation over hash chains; the bit codes are derived from the decoder's rules.
#include "image/block_codec.h"

#include <array>
#include <cstddef>

namespace kuvix {

namespace {

constexpr uint32_t MAX_DISTANCE = 8191;
constexpr uint32_t MAX_LENGTH = 279;
constexpr int MAX_CHAIN = 512;

struct BitCode {
    uint32_t bits = 0; // first bit to send in bit 0
    int count = 0;
};

// Control bits go into 16-bit words reserved in the byte stream at the place where the decoder will
// need them; data bytes follow in order.
struct BlockWriter {
    std::vector<uint8_t> out;
    size_t word_at = 0;
    int used = 16;

    void bit(uint32_t b) {
        if (used == 16) {
            word_at = out.size();
            out.push_back(0);
            out.push_back(0);
            used = 0;
        }
        if (b) out[word_at + used / 8] |= static_cast<uint8_t>(1u << (used % 8));
        ++used;
    }
    void code(BitCode c) {
        for (int i = 0; i < c.count; ++i) bit((c.bits >> i) & 1);
    }
    void byte(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
};

// Bits that make the decoder's distance reader produce the high part f (0 to 31).
std::array<BitCode, 32> distance_codes() {
    std::array<BitCode, 32> codes{};
    for (uint32_t pattern = 0; pattern < 256; ++pattern) {
        int taken = 0;
        auto take = [&] { return (pattern >> taken++) & 1; };
        uint32_t d = 0;
        if (take() == 0) {
            uint32_t v = 0;
            for (int i = 0; i < 3; ++i) v = (v << 1) | take();
            if (v <= 1) {
                d = v + 1;
            } else {
                d = 2 * v + take() - 1;
                if (d > 6) d = 2 * d + take() - 7;
                if (d > 13) d = 2 * d + take() - 14;
            }
        }
        BitCode& c = codes[d];
        if (c.count == 0 || taken < c.count) c = {pattern & ((1u << taken) - 1), taken};
    }
    return codes;
}

// The length code n (2 to 25): the low bit of the start, a 1 per addition of 2, a closing 0 while
// n is 23 or less.
BitCode length_code(uint32_t n) {
    BitCode c;
    auto put = [&](uint32_t b) { c.bits |= b << c.count++; };
    put(n & 1);
    for (uint32_t k = (n - 2 - (n & 1)) / 2; k > 0; --k) put(1);
    if (n <= 23) put(0);
    return c;
}

void put_match(BlockWriter& w, const std::array<BitCode, 32>& dist, uint32_t length, uint32_t distance) {
    w.bit(1);
    uint32_t extension = 256;
    uint32_t n = length;
    if (length >= 25) {
        n = 7;
        extension = length - 25;
    } else if (length >= 7) {
        n = length + 1;
    }
    w.code(length_code(n));
    if (extension != 256) w.byte(extension);
    if (n != 2) w.code(dist[distance >> 8]);
    w.byte(distance & 0xFF);
}

struct MatchFinder {
    const uint8_t* data;
    uint32_t size;
    std::vector<int32_t> head = std::vector<int32_t>(1 << 16, -1);
    std::vector<int32_t> prev;

    MatchFinder(const uint8_t* d, uint32_t s) : data(d), size(s), prev(s, -1) {}

    static uint32_t hash(const uint8_t* p) { return (p[0] | (p[1] << 8)) ^ (p[2] << 5); }

    void insert(uint32_t pos) {
        if (pos + 3 > size) return;
        uint32_t h = hash(data + pos) & 0xFFFF;
        prev[pos] = head[h];
        head[h] = static_cast<int32_t>(pos);
    }

    // Longest match at pos; length 2 only counts within the reach of the short distance form.
    void find(uint32_t pos, uint32_t& best_len, uint32_t& best_dist) const {
        best_len = 0;
        best_dist = 0;
        uint32_t limit = size - pos < MAX_LENGTH ? size - pos : MAX_LENGTH;
        if (limit < 2) return;
        if (limit >= 3) {
            int chain = MAX_CHAIN;
            for (int32_t cand = head[hash(data + pos) & 0xFFFF]; cand >= 0 && chain-- > 0;
                 cand = prev[cand]) {
                uint32_t dist = pos - static_cast<uint32_t>(cand);
                if (dist > MAX_DISTANCE) break;
                uint32_t len = 0;
                while (len < limit && data[cand + len] == data[pos + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_dist = dist;
                    if (len == limit) break;
                }
            }
        }
        if (best_len < 3) {
            best_len = 0;
            for (uint32_t dist = 1; dist <= 255 && dist <= pos; ++dist) {
                if (data[pos - dist] == data[pos] && data[pos - dist + 1] == data[pos + 1]) {
                    best_len = 2;
                    best_dist = dist;
                    break;
                }
            }
        }
    }
};

} // namespace

std::vector<uint8_t> block_compress(const uint8_t* data, uint32_t size) {
    static const std::array<BitCode, 32> dist = distance_codes();
    BlockWriter w;
    MatchFinder finder(data, size);
    uint32_t pos = 0;
    while (pos < size) {
        uint32_t len, distance;
        finder.find(pos, len, distance);
        if (len >= 2 && len < 32 && pos + 1 < size) {
            // Lazy step: a longer match one byte later is worth a literal.
            uint32_t next_len, next_dist;
            finder.find(pos + 1, next_len, next_dist);
            if (next_len > len + 1) {
                w.bit(0);
                w.byte(data[pos]);
                finder.insert(pos);
                ++pos;
                len = next_len;
                distance = next_dist;
            }
        }
        if (len >= 2) {
            put_match(w, dist, len, distance);
            for (uint32_t i = 0; i < len; ++i) finder.insert(pos + i);
            pos += len;
        } else {
            w.bit(0);
            w.byte(data[pos]);
            finder.insert(pos);
            ++pos;
        }
    }
    // End marker: length code 7, then the byte 255.
    w.bit(1);
    w.code(length_code(7));
    w.byte(255);
    return std::move(w.out);
}

} // namespace kuvix
