#include "graphics/pixel_codec.h"

namespace kuvix {

namespace {

struct BitReader {
    const uint8_t* src;
    uint32_t size;
    uint32_t pos = 0;
    uint32_t reservoir = 0;

    // Returns 0 or 1, or -1 when the source has no further control word.
    int bit() {
        int b = reservoir & 1;
        reservoir >>= 1;
        if (reservoir != 0) return b;
        if (size - pos < 2) return -1;
        uint32_t w = src[pos] | (src[pos + 1] << 8);
        pos += 2;
        reservoir = (w >> 1) | 0x8000;
        return w & 1;
    }
    int byte() {
        if (pos >= size) return -1;
        return src[pos++];
    }
    // The 3-bit count field: first bit read = 1, second = 2, third = 4. -1 at the end of the source.
    int count() {
        int v = 0;
        for (int k = 0; k < 3; ++k) {
            int b = bit();
            if (b < 0) return -1;
            v |= b << k;
        }
        return v;
    }
};

// Bits are packed from the low end of a 16-bit word; literals announced in a word follow it in the stream.
struct BitWriter {
    uint8_t* dst;
    uint32_t out = 0; // bytes written so far (complete words with their literals)
    uint32_t word = 0;
    int bits = 0;
    bool started = false;
    uint8_t pending[16]; // at most one literal per bit of the word
    int pending_count = 0;

    void flush_word() {
        dst[out++] = static_cast<uint8_t>(word);
        dst[out++] = static_cast<uint8_t>(word >> 8);
        for (int i = 0; i < pending_count; ++i) dst[out++] = pending[i];
        word = 0;
        bits = 0;
        pending_count = 0;
    }
    void put(int b) {
        if (started && bits == 16) flush_word();
        started = true;
        word |= static_cast<uint32_t>(b) << bits;
        ++bits;
    }
    void put3(int a, int b, int c) { put(a), put(b), put(c); }
    void put_count(int v) { put(v & 1), put((v >> 1) & 1), put((v >> 2) & 1); }
    void literal(uint8_t value) {
        put(0);
        pending[pending_count++] = value;
    }
    uint32_t finish() {
        if (started) flush_word();
        return out;
    }
};

// Writes a run of r pixels copied from the left (up = false) or from the row below (up = true).
void emit_run(BitWriter& w, uint32_t r, bool up) {
    while (r > 0) {
        if (r == 1) {
            w.put3(1, up ? 1 : 0, 0);
            r = 0;
        } else if (r >= 22) {
            w.put3(1, up ? 1 : 0, 1);
            w.put_count(0);
            r -= 22;
        } else {
            uint32_t n = r < 7 ? r : 7;
            w.put3(1, up ? 1 : 0, 1);
            w.put_count(static_cast<int>(n));
            r -= n;
        }
    }
}

uint32_t run_left(const uint8_t* src, uint32_t p, uint32_t length) {
    uint32_t q = p;
    while (q < length && src[q] == src[p - 1]) ++q;
    return q - p;
}

uint32_t run_up(const uint8_t* src, uint32_t p, uint32_t length, uint32_t width) {
    uint32_t q = p;
    while (q < length && src[q] == src[q - width]) ++q;
    return q - p;
}

} // namespace

uint32_t pixel_codec_decode(uint8_t* dst, uint32_t length, uint32_t width, const uint8_t* src,
                            uint32_t src_size) {
    if (width > length || width <= 1) width = length;
    BitReader r{src, src_size};
    uint32_t p = 0;
    while (p < length) {
        int b = r.bit();
        if (b < 0) break;
        if (b == 0) {
            int v = r.byte();
            if (v < 0) break;
            dst[p++] = static_cast<uint8_t>(v);
            continue;
        }
        int up = r.bit();
        int many = r.bit();
        if (up < 0 || many < 0) break;
        uint32_t n = 1;
        uint32_t back = up ? width : 1; // distance of the source pixel
        if (many) {
            int c = r.count();
            if (c < 0) break;
            if (c == 1) {
                back = up ? width - 1 : 2; // above-right, or two to the left
            } else {
                n = c == 0 ? 22 : static_cast<uint32_t>(c);
            }
        }
        if (back == 0 || back > p) break;
        if (n > length - p) n = length - p;
        for (uint32_t k = 0; k < n; ++k, ++p) dst[p] = dst[p - back];
    }
    return p;
}

uint32_t pixel_codec_encode(uint8_t* dst, const uint8_t* src, uint32_t length, uint32_t width) {
    if (length == 0) return 0;
    if (width > length || width <= 1) width = length;
    BitWriter w{};
    w.dst = dst;
    w.literal(src[0]);
    uint32_t p = 1;
    // First phase: `width` operations without references to the row below.
    for (uint32_t op = 0; op < width && p < length; ++op) {
        uint32_t r = run_left(src, p, length);
        if (r >= 1) {
            emit_run(w, r, false);
            p += r;
        } else if (p >= 2 && src[p] == src[p - 2]) {
            w.put3(1, 0, 1);
            w.put_count(1);
            ++p;
        } else {
            w.literal(src[p]);
            ++p;
        }
    }
    // Second phase: every operation is available (p >= width here).
    while (p < length) {
        uint32_t left = run_left(src, p, length);
        uint32_t up = run_up(src, p, length, width);
        if (left == 0 && up == 0) {
            if (src[p] == src[p - 2]) {
                w.put3(1, 0, 1);
                w.put_count(1);
            } else if (src[p] == src[p - width + 1]) {
                w.put3(1, 1, 1);
                w.put_count(1);
            } else {
                w.literal(src[p]);
            }
            ++p;
        } else if (left >= up) {
            emit_run(w, left, false);
            p += left;
        } else {
            emit_run(w, up, true);
            p += up;
        }
    }
    return w.finish();
}

} // namespace kuvix
