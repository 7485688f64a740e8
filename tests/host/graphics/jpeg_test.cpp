// JPEG through the library: colour and grey images against the library's own rows, damaged data.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "graphics/jpeg.h"
#include "graphics/picture_files.h"
#include "graphics_fixture.h"

namespace kuvix {
namespace {

// Compresses small gradients in memory and reads them back through the picture reader. The
// expected pixels come from decoding the same bytes directly with the library, turning the rows
// bottom first and running the fixture's diffusion over them. Other tests alter the compressed
// bytes and check that a failed read leaves the source at its start and the handle empty.
class Jpeg : public Graphics {};

// A JPEG of a gradient, compressed by the library.
Bytes make_jpeg(int w, int h, bool grey, int quality = 90) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the create call, which can already report errors
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer the library allocates the output itself, and the caller has to release it
    // with free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w, c.image_height = h;
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before. The quality comes
    // after, because the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w * c.input_components));
    for (int y = 0; y < h; ++y) {
        // The casts and the mask let values wrap. At 64 x 48 the last pixel's blue is (63 + 47) *
        // 4 = 440, stored as 184, so the picture has sharp edges as well as smooth slopes.
        for (int x = 0; x < w; ++x) {
            if (grey)
                row[x] = static_cast<uint8_t>((x * 255 / w + y * 3) & 255);
            else
                row[3 * x] = static_cast<uint8_t>(x * 255 / w),
                        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h),
                        row[3 * x + 2] = static_cast<uint8_t>((x + y) * 4);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing flushes the remaining data and sets the final pointer and size, so the copy must
    // wait for it.
    jpeg_finish_compress(&c);
    Bytes b(out, out + size);
    free(out);
    jpeg_destroy_compress(&c);
    return b;
}

// The library's own rows (floating-point transform), as 0xRRGGBB bottom row first.
std::vector<uint32_t> library_rows(const Bytes& file, int& w, int& h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header resets the decoding parameters, so the transform is chosen after it and
    // before decompression starts.
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
    int n = d.output_components;
    std::vector<uint32_t> top_down;
    std::vector<uint8_t> row(static_cast<size_t>(w * n));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < w; ++x)
            top_down.push_back(n == 1 ? row[x] * 0x010101u : bgr(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    // The library delivers the top row first, while the diffusion carries its errors from the
    // bottom row up. The order must be turned before diffusing, not after.
    std::vector<uint32_t> bottom_up;
    for (int y = h - 1; y >= 0; --y)
        bottom_up.insert(bottom_up.end(), top_down.begin() + y * w, top_down.begin() + (y + 1) * w);
    return bottom_up;
}

TEST_F(Jpeg, ColourAndGreyDecodeAsTheLibrarysRowsDiffused) {
    for (bool grey : {false, true}) {
        Bytes file = make_jpeg(37, 21, grey);
        file.insert(file.end(), {1, 2, 3}); // whatever follows the image stays unread
        int w, h;
        std::vector<uint32_t> rgb = library_rows(file, w, h);
        MemorySource m{file.data(), static_cast<int64_t>(file.size())};
        PictureHandle p;
        ASSERT_TRUE(picture_read(m.source(), &p)) << grey;
        EXPECT_EQ(p->width, 37);
        EXPECT_EQ(p->height, 21);
        EXPECT_EQ(pixels_of(p), reference_diffusion(w, h, rgb, true)) << grey;
        // The source must stop right after the image, at the three added bytes, even if the
        // decoder fetched its input in larger blocks.
        EXPECT_EQ(m.at, static_cast<int64_t>(file.size()) - 3);
    }
}

TEST_F(Jpeg, DamagedDataFailsWithoutEndingTheProcess) {
    Bytes good = make_jpeg(64, 48, false);
    struct Case {
        const char* name;
        Bytes file;
        int decodes; // 1 decodes, 0 fails, -1 either (but cleanly)
    };
    std::vector<Case> cases;
    // Half of the file still holds the headers and some image data; such a picture is expected to
    // decode at its full width.
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    cases.push_back({"cut in the middle of the data", truncated, 1});
    // Twenty bytes cover the start marker and the JFIF segment (2 + 18), so no frame or table
    // follows.
    Bytes header_only(good.begin(), good.begin() + 20);
    cases.push_back({"header only", header_only, 0});
    Bytes lossless = good;
    for (size_t i = 0; i + 1 < lossless.size(); ++i)
        if (lossless[i] == 0xFF && lossless[i + 1] == 0xC0) {
            lossless[i + 1] = 0xC3; // a process the library does not decode
            break;
        }
    cases.push_back({"lossless frame", lossless, 0});
    Bytes zero_size = good;
    // After the two marker bytes come a two-byte length and the precision, which puts the height
    // at i + 5 and the width at i + 7. The loop bound keeps i + 8 inside the file.
    for (size_t i = 0; i + 8 < zero_size.size(); ++i)
        if (zero_size[i] == 0xFF && zero_size[i + 1] == 0xC0) { // start of frame: height and width
            zero_size[i + 5] = zero_size[i + 6] = 0;
            break;
        }
    cases.push_back({"height 0", zero_size, 0});
    Bytes garbage = good;
    // From a third of the way in, one byte in seven is altered. The last two bytes, the end
    // marker, are left alone.
    for (size_t i = good.size() / 3; i < good.size() - 2; i += 7) garbage[i] ^= 0x5A;
    cases.push_back({"scrambled entropy data", garbage, -1});
    for (const Case& c : cases) {
        MemorySource m{c.file.data(), static_cast<int64_t>(c.file.size())};
        PictureHandle p;
        bool ok = picture_read(m.source(), &p);
        // For -1 the outcome itself is not checked, but the rules below for a failure or a success
        // still apply.
        if (c.decodes >= 0) {
            EXPECT_EQ(ok, c.decodes == 1) << c.name;
        }
        if (!ok) {
            EXPECT_EQ(m.at, 0) << c.name;
            EXPECT_TRUE(p.is_empty()) << c.name;
        } else {
            EXPECT_EQ(p->width, 64) << c.name;
        }
    }
}

TEST_F(Jpeg, SizesBeyondTheLimitsAreRefusedAfterTheHeader) {
    Bytes file = make_jpeg(16, 16, true);
    for (size_t i = 0; i + 8 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            // JPEG stores the high byte first, so 80 01 reads as 0x8001.
            file[i + 5] = 0x80, file[i + 6] = 0x01; // height 32769
            break;
        }
    MemorySource m{file.data(), static_cast<int64_t>(file.size())};
    PictureHandle p;
    EXPECT_FALSE(jpeg_decode(m.source(), &p));
}

} // namespace
} // namespace kuvix
