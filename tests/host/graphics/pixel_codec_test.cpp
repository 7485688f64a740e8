/*
 * Pins down the pixel codec in both directions: round trips over sample images, exact streams for
 * small inputs, and decoding of cut, wrong and random streams. The encode and decode helpers work
 * on prefilled buffers, so that bytes written or left alone can be told apart. StreamBuilder lays
 * out streams by hand, which the tests compare with the encoder's output or feed to the decoder.
 * Pixels lie row after row, and a copy operation refers to pixels already produced, a short way to
 * the left or about one width back.
 */
#include "graphics/pixel_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kuvix {
namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& pixels, uint32_t width) {
    // The 64 bytes beyond the bound keep the marker 0xEE, so the loop below also catches writes
    // past the bound.
    std::vector<uint8_t> out(pixel_codec_bound(static_cast<uint32_t>(pixels.size())) + 64, 0xEE);
    uint32_t n = pixel_codec_encode(out.data(), pixels.data(), static_cast<uint32_t>(pixels.size()), width);
    EXPECT_LE(n, pixel_codec_bound(static_cast<uint32_t>(pixels.size())));
    for (size_t i = n; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xEE) << "encoder wrote past its result at " << i;
    out.resize(n);
    return out;
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& stream, uint32_t length, uint32_t width,
                            uint8_t fill = 0xAA) {
    // Pixels the decoder does not reach keep the fill value, which is how the tests see where it
    // stopped.
    std::vector<uint8_t> out(length, fill);
    pixel_codec_decode(out.data(), length, width, stream.data(), static_cast<uint32_t>(stream.size()));
    return out;
}

// Builds a stream from explicit operations, the way the format lays them out.
struct StreamBuilder {
    std::vector<uint8_t> bytes;
    // An offset rather than a pointer, since growing the vector may move its storage.
    size_t word_at = 0;
    // Starting at 16 marks the word as full, so the first bit opens a word.
    int bits = 16;
    // Literal values whose flag bits are in the current word; they follow that word in the stream.
    std::vector<uint8_t> queued;
    // Flags fill a two-byte word from the low bit of its first byte: the bit numbered 9 goes to
    // the second byte with mask 2. Before a new word opens, the literals queued for the full one
    // are written out.
    void bit(int b) {
        if (bits == 16) {
            close();
            word_at = bytes.size();
            bytes.push_back(0), bytes.push_back(0);
            bits = 0;
        }
        if (b) bytes[word_at + bits / 8] |= static_cast<uint8_t>(1 << (bits % 8));
        ++bits;
    }
    void close() {
        bytes.insert(bytes.end(), queued.begin(), queued.end());
        queued.clear();
    }
    // The flag has to come first. If the word is full, bit() flushes the older literals and opens
    // the next word, and this value then belongs behind the new one. A stream of just literal(8)
    // is 0, 0, 8.
    void literal(uint8_t v) { bit(0), queued.push_back(v); }
    // After a leading 1, the second bit picks left (0) or the row before (1). A third bit of 0
    // copies one pixel; 1 means that a count follows.
    void op(int a, int b, int c) { bit(a), bit(b), bit(c); }
    // Three bits, lowest first, so 3 is sent as 1, 1, 0. A count of 1 is not a run, since a single
    // copy has its own shorter form: it means two to the left, or above right when the second bit
    // is 1. For left runs 0 stands for 22.
    void count(int v) { bit(v & 1), bit((v >> 1) & 1), bit((v >> 2) & 1); }
    std::vector<uint8_t> done() {
        close();
        return bytes;
    }
};

struct Image {
    const char* name;
    std::vector<uint8_t> pixels;
    uint32_t width;
};

std::vector<Image> sample_images() {
    std::vector<Image> images;
    images.push_back({"single colour icon", std::vector<uint8_t>(1024, 37), 32});
    std::vector<uint8_t> runs(40 * 30);
    // Runs of nine do not divide the width of 40, so they cross row ends at changing places.
    for (uint32_t i = 0; i < runs.size(); ++i) runs[i] = static_cast<uint8_t>((i / 9) % 5 + 2);
    images.push_back({"runs of nine", runs, 40});
    std::vector<uint8_t> dither(32 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) dither[y * 32 + x] = ((x + y) & 1) ? 212 : 223;
    images.push_back({"checker dithering", dither, 32});
    std::vector<uint8_t> rows(64 * 20);
    // The fixed seed makes the images the same on each run. The generator is shared with the
    // images below, so drawing more or fewer numbers here changes those too.
    std::mt19937 rng(7);
    for (uint32_t x = 0; x < 64; ++x) rows[x] = static_cast<uint8_t>(rng());
    for (uint32_t i = 64; i < rows.size(); ++i) rows[i] = rows[i - 64];
    images.push_back({"rows copied from below", rows, 64});
    std::vector<uint8_t> diagonal(50 * 50);
    for (uint32_t i = 0; i < diagonal.size(); ++i)
        diagonal[i] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 5);
    // With a width of 50, going back 49 reaches the row before, one pixel to the right.
    for (uint32_t i = 50; i < diagonal.size(); i += 7) diagonal[i] = diagonal[i - 49];
    images.push_back({"noise with above-right copies", diagonal, 50});
    std::vector<uint8_t> noise(33 * 17);
    for (auto& v : noise) v = static_cast<uint8_t>(rng());
    images.push_back({"noise", noise, 33});
    images.push_back({"one pixel", {9}, 1});
    images.push_back({"two pixels", {9, 9}, 2});
    images.push_back({"long single run", std::vector<uint8_t>(5000, 0), 5000});
    return images;
}

TEST(PixelCodec, RoundTripsSampleImages) {
    for (const Image& img : sample_images()) {
        SCOPED_TRACE(img.name);
        uint32_t length = static_cast<uint32_t>(img.pixels.size());
        std::vector<uint8_t> stream = encode(img.pixels, img.width);
        EXPECT_EQ(decode(stream, length, img.width), img.pixels);
    }
}

TEST(PixelCodec, SingleColourIconIsOneLiteralThenLeftRuns) {
    std::vector<uint8_t> stream = encode(std::vector<uint8_t>(1024, 37), 32);
    // literal, then 1023 pixels: 46 runs of 22 and one of 11 = 7 + 4 pieces; 1 + 6 * 49 bits
    ASSERT_GE(stream.size(), 3u);
    // A clear lowest bit marks a literal, and its value comes right after the two-byte flag word,
    // at index 2.
    EXPECT_EQ(stream[0] & 1, 0);
    EXPECT_EQ(stream[2], 37);
    // Even 295 bits fit in 19 words, or 38 bytes; with the one literal that makes 39.
    EXPECT_LT(stream.size(), 50u);
}

TEST(PixelCodec, FirstRowTakesWidthOperationsThenRowsBelowAreUsed) {
    // Width 4: the literal 1, then four operations without the row below: literal 2, the pixel two to
    // the left, literal 3 and again two to the left (at position 4, already in the second row); then an
    // up run of 3.
    std::vector<uint8_t> pixels = {1, 2, 1, 3, 1, 2, 1, 3};
    StreamBuilder b;
    b.literal(1);
    b.literal(2);
    b.op(1, 0, 1), b.count(1);
    b.literal(3);
    b.op(1, 0, 1), b.count(1);
    // Positions 5 to 7 hold 2, 1, 3, the same as positions 1 to 3, one width of 4 back.
    b.op(1, 1, 1), b.count(3);
    EXPECT_EQ(encode(pixels, 4), b.done());
}

TEST(PixelCodec, LeftRunWinsATie) {
    // At position 4 the pixel equals both its left and its lower neighbour, each run one long.
    std::vector<uint8_t> pixels = {1, 4, 3, 4, 4, 9};
    StreamBuilder b;
    b.literal(1);
    b.literal(4);
    b.literal(3);
    // Position 3 holds 4, as position 1 does two to the left. This sets up the tie at position 4,
    // where the single left copy must be chosen over the single up copy.
    b.op(1, 0, 1), b.count(1);
    b.op(1, 0, 0);
    b.literal(9);
    EXPECT_EQ(encode(pixels, 3), b.done());
}

TEST(PixelCodec, AboveRightCopyWhenNoRunStarts) {
    // Width 4, position 5: no left or up run, not equal two to the left, equal to position 2 (above right).
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 7, 3};
    StreamBuilder b;
    b.literal(1);
    b.literal(2);
    b.literal(3);
    b.literal(4);
    b.literal(7);
    // Above right is width - 1 back: 5 - 3 = 2, where the pixel is 3.
    b.op(1, 1, 1), b.count(1);
    std::vector<uint8_t> stream = b.done();
    EXPECT_EQ(encode(pixels, 4), stream);
    EXPECT_EQ(decode(stream, 6, 4), pixels);
}

TEST(PixelCodec, RunsOfEightToTwentyOneAreSplitIntoSevens) {
    std::vector<uint8_t> pixels(1 + 9, 4); // literal then a run of 9 = 7 + 2
    StreamBuilder b;
    b.literal(4);
    b.op(1, 0, 1), b.count(7);
    b.op(1, 0, 1), b.count(2);
    EXPECT_EQ(encode(pixels, 10), b.done());
    // The remainder of 1 cannot be sent as a count, because 1 would mean two to the left; it takes
    // the short left copy instead.
    std::vector<uint8_t> pixels8(1 + 8, 4); // 7 + the single copy
    StreamBuilder b8;
    b8.literal(4);
    b8.op(1, 0, 1), b8.count(7);
    b8.op(1, 0, 0);
    EXPECT_EQ(encode(pixels8, 9), b8.done());
}

TEST(PixelCodec, CountFieldZeroRepeatsTwentyTwoPixels) {
    StreamBuilder b;
    b.literal(8);
    b.op(1, 0, 1), b.count(0);
    std::vector<uint8_t> out = decode(b.done(), 30, 30, 0xAA);
    // One literal and 22 copies fill positions 0 to 22; the stream then ends and the rest keeps
    // the fill.
    for (int i = 0; i < 23; ++i) EXPECT_EQ(out[i], 8) << i;
    for (int i = 23; i < 30; ++i) EXPECT_EQ(out[i], 0xAA) << i;
}

TEST(PixelCodec, DecodingStopsAtLengthInsideARun) {
    StreamBuilder b;
    b.literal(3);
    b.op(1, 0, 1), b.count(0); // 22 more, only 4 fit
    std::vector<uint8_t> stream = b.done();
    // Three bytes more than the length of 5 passed below, to show that the run is cut off at the
    // length and not at the buffer's end.
    std::vector<uint8_t> out(8, 0xAA);
    EXPECT_EQ(pixel_codec_decode(out.data(), 5, 5, stream.data(), static_cast<uint32_t>(stream.size())), 5u);
    EXPECT_EQ(out, (std::vector<uint8_t>{3, 3, 3, 3, 3, 0xAA, 0xAA, 0xAA}));
}

TEST(PixelCodec, WideRowsMeanNoRowBelow) {
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 1, 2, 3, 4, 9};
    // At width 9 the repeated 1, 2, 3, 4 lies out of reach of any copy, so the stream is all
    // literals and decodes alike for whatever width is given.
    std::vector<uint8_t> stream = encode(pixels, 9);
    for (uint32_t w : {9u, 10u, 1000u, 1u, 0u}) EXPECT_EQ(decode(stream, 9, w), pixels) << w;
    // An up reference with the width taken as the length lies before the start: decoding stops.
    StreamBuilder b;
    b.literal(1);
    b.op(1, 1, 0);
    // Width 0 counts as the length, 4, so the copy at position 1 would read position -3.
    std::vector<uint8_t> out = decode(b.done(), 4, 0, 0xAA);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0xAA, 0xAA, 0xAA}));
}

TEST(PixelCodec, ReferenceBeforeTheStartStops) {
    StreamBuilder b;
    b.op(1, 0, 0); // copy left at position 0
    b.literal(7);
    // Decoding ends at the bad reference, so the literal 7 after it is not written either.
    EXPECT_EQ(decode(b.done(), 3, 3), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA}));
    StreamBuilder two;
    two.literal(7);
    two.op(1, 0, 1), two.count(1); // two to the left at position 1
    EXPECT_EQ(decode(two.done(), 3, 3), (std::vector<uint8_t>{7, 0xAA, 0xAA}));
}

TEST(PixelCodec, TruncatedStreamsLeaveTheRestUntouched) {
    std::vector<uint8_t> pixels(32 * 32);
    std::mt19937 rng(3);
    for (auto& v : pixels) v = static_cast<uint8_t>(rng() % 4);
    std::vector<uint8_t> stream = encode(pixels, 32);
    // Whatever the cut, starting with an empty stream, the decoder must give a correct but
    // incomplete prefix and leave the pixels after it alone.
    for (size_t cut = 0; cut < stream.size(); cut += 5) {
        std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<long>(cut));
        std::vector<uint8_t> out(1024, 0xAA);
        uint32_t produced =
            pixel_codec_decode(out.data(), 1024, 32, part.data(), static_cast<uint32_t>(part.size()));
        ASSERT_LT(produced, 1024u) << cut;
        for (uint32_t i = 0; i < produced; ++i) ASSERT_EQ(out[i], pixels[i]) << cut;
        for (uint32_t i = produced; i < 1024; ++i) ASSERT_EQ(out[i], 0xAA) << cut;
    }
}

TEST(PixelCodec, GarbageNeverLeavesTheBuffers) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        uint32_t size = rng() % 64;
        // The source lives at the very end of its allocation so that a read past it is seen by the sanitizer.
        std::vector<uint8_t> src(size);
        for (auto& v : src) v = static_cast<uint8_t>(rng());
        // Length, width and source size can each come out as 0, so those edges are tried as well.
        // The 16 bytes added to the output are guards.
        uint32_t length = rng() % 300;
        uint32_t width = rng() % 40;
        std::vector<uint8_t> out(length + 16, 0xCD);
        uint32_t produced = pixel_codec_decode(out.data(), length, width, src.data(), size);
        ASSERT_LE(produced, length);
        for (uint32_t i = length; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);
    }
}

TEST(PixelCodec, NoPixelsEncodeToNothing) {
    uint8_t dst[8] = {};
    uint8_t src[1] = {1};
    // With no pixels not even a flag word is written.
    EXPECT_EQ(pixel_codec_encode(dst, src, 0, 32), 0u);
    uint8_t out[1] = {0xAA};
    EXPECT_EQ(pixel_codec_decode(out, 0, 32, src, 1), 0u);
    EXPECT_EQ(out[0], 0xAA);
}

} // namespace
} // namespace kuvix
