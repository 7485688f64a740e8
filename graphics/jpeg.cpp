/*
 * Decodes a JPEG stream into a palette picture in two stages. Under setjmp, the library pulls
 * bytes from the ByteSource through the callbacks while jpeg_decode collects the rows in one
 * buffer; a library error jumps back there. The second stage lies outside that block: it turns the
 * rows bottom-up, orders them as BGR and diffuses them to palette indices. One heap-allocated
 * Decoding holds the state both stages and the clean-up share, and its rows_done decides whether
 * the second stage runs.
 */
#include "graphics/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <new>

#include "foundation/memory.h"
#include "graphics/bmp.h"
#include "graphics/color_conversion.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

constexpr size_t SOURCE_BUFFER = 4096;

// pub must stay the first member: the library hands back a pointer to it, which the callbacks cast
// to the whole struct. ErrorManager relies on the same layout.
struct SourceManager {
    jpeg_source_mgr pub;
    const ByteSource* source;
    JOCTET buffer[SOURCE_BUFFER];
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Returns TRUE even at the end of the data, as FALSE would tell the library to suspend and wait
// for more.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* m = reinterpret_cast<SourceManager*>(cinfo->src);
    int64_t n = m->source->read(m->buffer, SOURCE_BUFFER);
    if (n <= 0) { // the data ended early: an end marker lets the library finish with what it has
        WARNMS(cinfo, JWRN_JPEG_EOF);
        m->buffer[0] = 0xFF;
        m->buffer[1] = JPEG_EOI;
        n = 2;
    }
    m->pub.next_input_byte = m->buffer;
    m->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    auto* m = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0) return;
    if (static_cast<size_t>(count) <= m->pub.bytes_in_buffer) {
        m->pub.next_input_byte += count;
        m->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    // The skip reaches past the buffer: with 5000 to skip and 1000 buffered, the source moves on
    // 4000 bytes, or to its end if fewer remain. The emptied buffer makes the library call
    // fill_input_buffer next.
    int64_t beyond = count - static_cast<int64_t>(m->pub.bytes_in_buffer);
    int64_t left = m->source->remaining();
    m->source->seek(m->source->position() + (beyond < left ? beyond : left));
    m->pub.bytes_in_buffer = 0;
}

// The library requires that this never returns. The jump runs no destructors, so the setjmp block
// must hold no objects that need one.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void output_message(j_common_ptr) {} // nothing is printed

// What the decoding owns, reachable after a jump back to the set-up point.
struct Decoding {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    SourceManager source;
    uint8_t* rows = nullptr; // the decoded rows, top row first
    bool rows_done = false;
};

} // namespace

bool jpeg_decode(const ByteSource& source, PictureHandle* out) {
    // On the heap because locals changed after setjmp may be indeterminate after the jump. The
    // zeroed cinfo also lets jpeg_destroy_decompress run if creation fails.
    auto* d = new (memory_alloc(sizeof(Decoding))) Decoding{};
    // The error handler comes first, since jpeg_create_decompress can already report errors; src
    // is set after creation, which clears the struct.
    d->cinfo.err = jpeg_std_error(&d->error.pub);
    d->error.pub.error_exit = error_exit;
    d->error.pub.output_message = output_message;
    bool ok = false;
    if (setjmp(d->error.jump) == 0) {
        jpeg_create_decompress(&d->cinfo);
        d->cinfo.mem->max_memory_to_use = static_cast<long>(READ_BUFFER_LIMIT);
        d->source.source = &source;
        d->source.pub.init_source = init_source;
        d->source.pub.fill_input_buffer = fill_input_buffer;
        d->source.pub.skip_input_data = skip_input_data;
        d->source.pub.resync_to_restart = jpeg_resync_to_restart;
        d->source.pub.term_source = term_source;
        d->cinfo.src = &d->source.pub;
        jpeg_read_header(&d->cinfo, TRUE);
        jpeg_decompress_struct& c = d->cinfo;
        // jpeg_read_header fills in default parameters, so these settings belong between it and
        // jpeg_start_decompress.
        c.out_color_space = c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
        c.dct_method = JDCT_FLOAT;
        c.quantize_colors = FALSE;
        c.dither_mode = JDITHER_NONE;
        // The sizes the header gives are outside input: checked before anything is made from them.
        int64_t w = c.image_width, h = c.image_height;
        int64_t components = c.out_color_space == JCS_GRAYSCALE ? 1 : 3;
        if (w >= 1 && h >= 1 && w <= PICTURE_SIDE_LIMIT && h <= PICTURE_SIDE_LIMIT &&
            w * h <= READ_PIXEL_LIMIT && w * h * components <= READ_BUFFER_LIMIT) {
            jpeg_start_decompress(&c);
            int64_t stride = int64_t(c.output_width) * c.output_components;
            if (c.output_width == w && c.output_height == h && stride == w * components) {
                d->rows = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(stride * h)));
                while (c.output_scanline < c.output_height) {
                    JSAMPROW row = d->rows + int64_t(c.output_scanline) * stride;
                    jpeg_read_scanlines(&c, &row, 1);
                }
                d->rows_done = true;
                jpeg_finish_decompress(&c);
            }
        }
    }
    if (d->rows_done) { // also when the library gave up after the last row
        jpeg_decompress_struct& c = d->cinfo;
        int32_t w = static_cast<int32_t>(c.output_width), h = static_cast<int32_t>(c.output_height);
        int32_t components = c.output_components;
        PictureHandle picture = picture_create(w, h);
        uint8_t* bgr = static_cast<uint8_t*>(memory_alloc(3 * int64_t(w)));
        Diffusion diffusion;
        diffusion_begin(diffusion, w);
        // As a bottom-up bitmap: the last decoded row is the picture's first.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = d->rows + int64_t(h - 1 - y) * w * components;
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = row + x * components;
                // A single grey component is repeated three times; RGB is reversed, so (10, 20,
                // 30) becomes 30, 20, 10.
                bgr[3 * x] = p[components == 1 ? 0 : 2];
                bgr[3 * x + 1] = p[components == 1 ? 0 : 1];
                bgr[3 * x + 2] = p[0];
            }
            diffuse_row(diffusion, bgr, 3, true, picture->pixels + int64_t(y) * w);
        }
        diffusion_end(diffusion);
        memory_free(bgr);
        // The source is read in blocks of up to 4096 bytes; if 100 of them are still unused, it
        // steps back 100.
        source.seek(source.position() - static_cast<int64_t>(d->source.pub.bytes_in_buffer));
        *out = std::move(picture);
        ok = true;
    }
    jpeg_destroy_decompress(&d->cinfo);
    memory_free(d->rows);
    memory_free(d);
    return ok;
}

} // namespace kuvix
