// jpeg-check: the Win32 build of libjpeg-turbo works: a 64 x 48 picture compressed in memory at full
// quality decodes back to within a few steps of every pixel. Exit code 0, or 1 with a message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

int main() {
    const int width = 64, height = 48;
    std::vector<unsigned char> pixels(width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(y * width + x) * 3];
            // The largest values are 63 * 4 = 252 and 47 * 5 = 235, so neither gradient wraps
            // around in a byte.
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = 128;
        }

    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The standard handler prints a message and exits the process on a fatal error, so the calls
    // below need no error checks.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* stream = nullptr;
    unsigned long stream_size = 0;
    // Given a null buffer, the library allocates the output itself and the caller must free it.
    // The pointer and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &stream, &stream_size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which sets its own quality and itself needs in_color_space to
    // be set.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &pixels[c.next_scanline * width * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);

    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, stream, stream_size);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    if (d.output_width != width || d.output_height != height || d.output_components != 3) {
        std::printf("decoded %ux%u with %d components\n", d.output_width, d.output_height,
                    d.output_components);
        return 1;
    }
    std::vector<unsigned char> row(width * 3);
    int worst = 0;
    while (d.output_scanline < d.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        int y = static_cast<int>(d.output_scanline);
        JSAMPROW out = row.data();
        jpeg_read_scanlines(&d, &out, 1);
        for (int i = 0; i < width * 3; ++i)
            worst = std::max(worst, std::abs(row[i] - pixels[y * width * 3 + i]));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::free(stream);
    // Even at quality 100, colour conversion, rounding and the default chroma subsampling lose a
    // little, so an exact match cannot be expected.
    if (worst > 8) {
        std::printf("a pixel differs by %d\n", worst);
        return 1;
    }
    std::printf("ok, largest difference %d\n", worst);
    return 0;
}
