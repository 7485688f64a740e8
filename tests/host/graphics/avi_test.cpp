// The first frame of an uncompressed AVI: the chunks before it, padding, and broken files.
#include "graphics/picture_files.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

// Builds small AVI files in memory, hands them to picture_read, and checks the picture and where
// the source position ends. An AviSpec holds the size, the optional JUNK chunk, the chunks placed
// ahead of the frame and the frame bytes; avi_file turns it into a complete file. frame_of makes
// the frame together with its expected colours in the same row order, which reference_diffusion
// converts to the indices to compare. Broken files come from changing a good AviSpec or from
// cutting or patching the finished bytes.
class Avi : public Graphics {};

// The size field holds the length without the pad byte: 3 data bytes are stored with size 3 but
// take up 4, so a reader that steps by the size alone loses its place.
void chunk(Bytes& b, const char* id, const Bytes& data, bool pad = true) {
    put_text(b, id);
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (pad && data.size() % 2) b.push_back(0);
}

struct AviSpec {
    int32_t width = 5, height = 6;
    bool junk = true;
    std::vector<std::pair<std::string, Bytes>> chunks; // before the frame
    Bytes frame;
};

// Every list is filled before its size is written, so the size covers the list's four-letter type
// and the padding inside it. For hdrl that is 4 + (8 + 56) + (8 + 14) = 90.
Bytes avi_file(const AviSpec& s) {
    Bytes avih(56, 0);
    store_u32(avih.data() + 32, static_cast<uint32_t>(s.width));
    store_u32(avih.data() + 36, static_cast<uint32_t>(s.height));
    Bytes hdrl;
    put_text(hdrl, "hdrl");
    chunk(hdrl, "avih", avih);
    chunk(hdrl, "strl", Bytes(13, 7)); // odd: padded
    Bytes movi;
    put_text(movi, "movi");
    for (const auto& [id, data] : s.chunks) chunk(movi, id.c_str(), data);
    chunk(movi, "00db", s.frame);
    Bytes body;
    put_text(body, "AVI ");
    put_text(body, "LIST");
    put32(body, static_cast<uint32_t>(hdrl.size()));
    body.insert(body.end(), hdrl.begin(), hdrl.end());
    if (s.junk) chunk(body, "JUNK", Bytes(33, 0));
    put_text(body, "LIST");
    put32(body, static_cast<uint32_t>(movi.size()));
    body.insert(body.end(), movi.begin(), movi.end());
    Bytes file;
    put_text(file, "RIFF");
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A frame of 16-bit pixels, rows padded to 4 bytes, and the colours the reader widens them to.
Bytes frame_of(int32_t w, int32_t h, std::vector<uint32_t>& rgb) {
    // Each row starts at a multiple of 4, so checking the whole size pads just the current row: 5
    // pixels take 10 bytes, padded to 12, and 6 rows take 72.
    Bytes f;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t r = (x * 7) & 31, g = (y * 5) & 31, b = (x + y) & 31;
            put16(f, (r << 10) | (g << 5) | b);
            // Repeating the top bits at the bottom makes the range complete: 31 becomes 248 | 7 =
            // 255, and 0 stays 0.
            auto widen = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
            rgb.push_back(bgr(widen(r), widen(g), widen(b)));
        }
        while (f.size() % 4) f.push_back(0);
    }
    return f;
}

TEST_F(Avi, TheFirstFrameAfterStreamAndJunkChunks) {
    AviSpec s;
    std::vector<uint32_t> rgb;
    s.frame = frame_of(s.width, s.height, rgb);
    // None of these may be taken for the picture, and the odd sizes 3 and 1 make the reader step
    // over pad bytes.
    s.chunks = {{"01wb", Bytes(3, 1)}, {"JUNK", Bytes(4, 0)}, {"00dc", Bytes(1, 9)}, {"00pc", Bytes(2, 9)}};
    Bytes file = avi_file(s);
    // Two bytes behind the RIFF data show that reading stops at the frame's end, not at the end of
    // the source.
    file.insert(file.end(), {9, 9});
    MemorySource m{file.data(), static_cast<int64_t>(file.size())};
    PictureHandle p;
    ASSERT_TRUE(picture_read(m.source(), &p));
    EXPECT_EQ(p->width, 5);
    EXPECT_EQ(p->height, 6);
    EXPECT_EQ(pixels_of(p), reference_diffusion(5, 6, rgb, false));
    EXPECT_EQ(m.at, static_cast<int64_t>(file.size()) - 2) << "behind the frame chunk";
}

TEST_F(Avi, AShortFrameReadsZerosAtItsEnd) {
    AviSpec s;
    s.junk = false;
    std::vector<uint32_t> rgb;
    Bytes full = frame_of(s.width, s.height, rgb);
    s.frame = Bytes(full.begin(), full.begin() + 12); // the bottom row only
    Bytes file = avi_file(s);
    MemorySource m{file.data(), static_cast<int64_t>(file.size())};
    PictureHandle p;
    ASSERT_TRUE(picture_read(m.source(), &p));
    // The first 5 colours belong to the stored row; a missing pixel reads as 0, which widens to
    // black.
    for (size_t i = 5; i < rgb.size(); ++i) rgb[i] = 0;
    EXPECT_EQ(pixels_of(p), reference_diffusion(5, 6, rgb, false));
}

TEST_F(Avi, BrokenFilesFail) {
    std::vector<uint32_t> rgb;
    std::vector<std::pair<const char*, Bytes>> cases;
    AviSpec s;
    s.frame = frame_of(5, 6, rgb);
    {
        AviSpec t = s;
        t.chunks = {{"idx1", Bytes(4, 0)}};
        cases.push_back({"another chunk first", avi_file(t)});
    }
    {
        AviSpec t = s;
        t.width = 4;
        cases.push_back({"width 4", avi_file(t)});
    }
    {
        AviSpec t = s;
        t.height = 32769;
        cases.push_back({"height 32769", avi_file(t)});
    }
    {
        Bytes f = avi_file(s);
        // Drops 72 frame bytes and the 8 of id and size; the list sizes still count them.
        f.resize(f.size() - s.frame.size() - 8); // the frame chunk is missing
        cases.push_back({"no frame", f});
    }
    // The audio chunk's size made negative, and made larger than the file.
    auto with_audio_size = [&](uint32_t size) {
        AviSpec t = s;
        t.chunks = {{"01wb", Bytes(4, 0)}};
        Bytes f = avi_file(t);
        for (size_t i = 0; i + 4 < f.size(); ++i)
            if (std::memcmp(f.data() + i, "01wb", 4) == 0) {
                // The size field follows the four-byte id; 0xFFFFFFF0 is -16 as a signed value.
                store_u32(f.data() + i + 4, size);
                break;
            }
        return f;
    };
    cases.push_back({"negative chunk size", with_audio_size(0xFFFFFFF0u)});
    cases.push_back({"chunk beyond the file", with_audio_size(0x7FFFFFF0u)});
    for (const auto& [name, file] : cases) {
        MemorySource m{file.data(), static_cast<int64_t>(file.size())};
        PictureHandle p;
        EXPECT_FALSE(picture_read(m.source(), &p)) << name;
        // A refusal has to put the position back, even after several chunks were passed.
        EXPECT_EQ(m.at, 0) << name;
    }
}

} // namespace
} // namespace kuvix
