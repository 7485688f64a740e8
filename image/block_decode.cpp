/*
 * Decodes a compressed stream into a caller's buffer, turning control bits into literal bytes and
 * back-references that copy earlier output. One read position serves both control words and data
 * bytes, so the two kinds of read must happen in exactly the order the encoder wrote them. The
 * main loop takes a kind bit, then either one literal or a length, a distance and a copy, until
 * the end marker, a lack of input or an impossible distance stops it.
 */
#include "image/block_codec.h"

namespace kuvix {

namespace {

// The stream position is shared by control words and data bytes.
struct BlockReader {
    const uint8_t* p;
    const uint8_t* end;
    // Starting at 0 makes the first take_bit load a word, so no separate priming step is needed.
    uint32_t bits = 0; // reservoir; the 0x8000 marker tells when a word is used up
    bool exhausted = false;

    int take_bit() {
        uint32_t bit = bits & 1;
        bits >>= 1;
        if (bits != 0) return static_cast<int>(bit);
        if (end - p < 2) {
            exhausted = true;
            return 0;
        }
        uint32_t w = p[0] | (p[1] << 8);
        p += 2;
        // The first bit of the word is returned at once, so 15 remain below the marker. When only
        // the marker is left, the next call shifts it out, gets 0 and loads a word. That load
        // waits until a 17th bit is wanted, so data bytes belonging to the first 16 bits come
        // before it.
        bits = (w >> 1) | 0x8000;
        return static_cast<int>(w & 1);
    }

    bool take_byte(uint32_t& value) {
        if (p >= end) {
            exhausted = true;
            return false;
        }
        value = *p++;
        return true;
    }
};

} // namespace

BlockDecodeResult block_decompress(uint8_t* out, uint32_t capacity, const uint8_t* stream,
                                   uint32_t stream_size) {
    BlockReader in{stream, stream + stream_size};
    uint32_t pos = 0;
    bool end_marker = false;
    for (;;) {
        int kind = in.take_bit();
        if (in.exhausted) break;
        if (kind == 0) {
            uint32_t byte;
            if (pos >= capacity || !in.take_byte(byte)) break;
            out[pos++] = static_cast<uint8_t>(byte);
            continue;
        }
        uint32_t n = 2 + static_cast<uint32_t>(in.take_bit());
        for (;;) {
            int more = in.take_bit();
            if (in.exhausted || more == 0) break;
            n += 2;
            if (n > 23) break; // was above 21 before the addition: complete, no closing bit
        }
        if (in.exhausted) break;
        // Code 7 is the escape for long matches, so lengths from 7 up are sent one higher: code 8
        // means 7 and code 25 means 24. An extension byte of 0 to 254 gives 25 to 279.
        if (n == 7) {
            uint32_t x;
            if (!in.take_byte(x)) break;
            if (x == 255) {
                end_marker = true;
                break;
            }
            n = x + 25;
        } else if (n >= 8) {
            n -= 1;
        }
        // Length 2 has no high distance part and so reaches back at most 255 bytes. Otherwise a
        // first bit of 1 leaves d at 0, and a 0 starts a variable-length code up to 31: v = 7 with
        // three 1 bits gives 14, 22, then 31, a distance of at most 8191.
        uint32_t d = 0;
        if (n != 2 && in.take_bit() == 0) {
            uint32_t v = 0;
            for (int i = 0; i < 3; ++i) v = (v << 1) | static_cast<uint32_t>(in.take_bit());
            if (v <= 1) {
                d = v + 1;
            } else {
                d = 2 * v + static_cast<uint32_t>(in.take_bit()) - 1;
                if (d > 6) d = 2 * d + static_cast<uint32_t>(in.take_bit()) - 7;
                if (d > 13) d = 2 * d + static_cast<uint32_t>(in.take_bit()) - 14;
            }
        }
        uint32_t lo;
        if (in.exhausted || !in.take_byte(lo)) break;
        uint32_t distance = 256 * d + lo;
        if (distance > pos) break;
        uint32_t src = pos - distance;
        // Copying must go forward byte by byte because source and target may overlap: distance 1
        // with length 5 repeats the last byte five times. A full buffer cuts the copy short but
        // not the loop, so an end marker after the last byte is still seen.
        for (uint32_t i = 0; i < n && pos < capacity; ++i) out[pos++] = out[src++];
    }
    return {pos, static_cast<uint32_t>(in.p - stream), end_marker};
}

} // namespace kuvix
