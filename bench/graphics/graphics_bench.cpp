// Times the picture paths on a 1024 x 768 image and prints each beside its peer, with the ratio
// (peer time / our time: above 1, ours is faster):
//   bmp     loading a 24-bit BMP with error diffusion, against the same rows mapped without diffusion
//           and against memcpy of the file's bytes;
//   jpeg    the JPEG reader (library decoding plus diffusion) against the library decoding alone and
//           against djpeg writing the same file as a BMP (one process per run);
//   resize  smooth resizing to 800 x 600 against nearest-neighbour resizing;
//   codec   decoding the pixel codec's stream of a picture against memcpy of its pixels.
//   kuvix_graphics_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "bench/bench_timing.h"
#include "foundation/memory.h"
#include "graphics/bmp.h"
#include "graphics/jpeg.h"
#include "graphics/palette.h"
#include "graphics/picture_files.h"
#include "graphics/picture_transforms.h"
#include "graphics/pictures.h"
#include "graphics/pixel_codec.h"

using namespace kuvix;

namespace {

constexpr int W = 1024, H = 768;

void report(const char* what, double ours, const char* peer, double theirs) {
    std::printf("%-8s %9.3f ms   %-28s %9.3f ms   ratio %.2f\n", what, ours * 1e3, peer, theirs * 1e3,
                theirs / ours);
}

// A photograph-like test image: smooth gradients with some texture, 0xRRGGBB per pixel, top row first.
std::vector<uint8_t> make_rgb() {
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            int noise = static_cast<int>((seed >> 16) & 15) - 8;
            uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
            p[0] = static_cast<uint8_t>(std::min(255, std::max(0, x * 255 / W + noise)));
            p[1] = static_cast<uint8_t>(std::min(255, std::max(0, y * 255 / H + noise)));
            p[2] = static_cast<uint8_t>(std::min(255, std::max(0, ((x + y) / 7) % 256 + noise)));
        }
    return rgb;
}

std::vector<uint8_t> make_bmp(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> f(54 + size_t(W) * H * 3);
    f[0] = 'B', f[1] = 'M';
    store_u32(&f[2], static_cast<uint32_t>(f.size()));
    store_u32(&f[10], 54);
    store_u32(&f[14], 40);
    store_u32(&f[18], W);
    store_u32(&f[22], H);
    store_u16(&f[26], 1);
    store_u16(&f[28], 24);
    for (int y = 0; y < H; ++y) // bottom row first, blue first
        for (int x = 0; x < W; ++x) {
            const uint8_t* s = &rgb[(size_t(H - 1 - y) * W + x) * 3];
            uint8_t* d = &f[54 + (size_t(y) * W + x) * 3];
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    return f;
}

std::vector<uint8_t> make_jpeg(const std::vector<uint8_t>& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = W, c.image_height = H, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * W * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> j(out, out + size);
    free(out);
    jpeg_destroy_compress(&c);
    return j;
}

// What the library alone does for the reader: floating-point decoding of every row.
void library_decode(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rows) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rows[size_t(d.output_scanline) * W * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) rounds = 1;
    memory_init();
    build_palette(g_palette);
    static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    compute_rgb_index_table(g_palette.header, table.data());
    g_palette.rgb_index = table.data();
    install_graphics_records();

    std::vector<uint8_t> rgb = make_rgb();
    std::vector<uint8_t> bmp = make_bmp(rgb);
    std::vector<uint8_t> copy(bmp.size());
    std::vector<uint8_t> plain(size_t(W) * H);
    PictureHandle picture;
    double load = best_of(rounds, [&] {
        MemorySource m{bmp.data(), static_cast<int64_t>(bmp.size())};
        picture_read(m.source(), &picture);
    });
    double nearest = best_of(rounds, [&] {
        for (size_t i = 0; i < plain.size(); ++i) {
            const uint8_t* p = &bmp[54 + 3 * i];
            plain[i] = rgb_to_index(p[2], p[1], p[0]);
        }
    });
    double bytes = best_of(rounds, [&] { std::memcpy(copy.data(), bmp.data(), bmp.size()); });
    std::printf("1024 x 768, %d rounds, best of each\n", rounds);
    report("bmp", load, "nearest index, no diffusion", nearest);
    report("bmp", load, "memcpy of the file", bytes);

    std::vector<uint8_t> jpeg = make_jpeg(rgb);
    std::vector<uint8_t> rows(size_t(W) * H * 3);
    double ours = best_of(rounds, [&] {
        MemorySource m{jpeg.data(), static_cast<int64_t>(jpeg.size())};
        PictureHandle p;
        jpeg_decode(m.source(), &p);
    });
    double library = best_of(rounds, [&] { library_decode(jpeg, rows); });
    report("jpeg", ours, "library decoding alone", library);
    char path[] = "/tmp/kuvix-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0 && write(fd, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size())) {
        close(fd);
        std::string command = std::string("djpeg -dct float -bmp -outfile /dev/null ") + path;
        if (std::system(command.c_str()) == 0) {
            double djpeg = best_of(rounds, [&] {
                if (std::system(command.c_str()) != 0) std::exit(1);
            });
            report("jpeg", ours, "djpeg -dct float -bmp (process)", djpeg);
        } else {
            std::printf("jpeg     djpeg not found (Debian's libjpeg-turbo-progs)\n");
        }
        unlink(path);
    }

    double smooth = best_of(rounds, [&] { picture_resize(picture, 800, 600, true, true); });
    double fast = best_of(rounds, [&] { picture_resize(picture, 800, 600, false, false); });
    report("resize", smooth, "nearest neighbour", fast);

    std::vector<uint8_t> stream(pixel_codec_bound(W * H));
    uint32_t n = pixel_codec_encode(stream.data(), picture->pixels, W * H, W);
    std::vector<uint8_t> decoded(size_t(W) * H);
    double codec =
        best_of(rounds * 4, [&] { pixel_codec_decode(decoded.data(), W * H, W, stream.data(), n); });
    double pixels = best_of(rounds * 4, [&] { std::memcpy(decoded.data(), picture->pixels, size_t(W) * H); });
    report("codec", codec, "memcpy of the pixels", pixels);
    std::printf("codec    %u bytes for %d pixels (%.1f%%)\n", n, W * H, 100.0 * n / (W * H));
    return 0;
}
