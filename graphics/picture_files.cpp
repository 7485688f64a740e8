/*
 * Recognises a picture file by its first bytes, decodes it into a palette picture, and writes
 * pictures as BMP. picture_read looks at the head of the stream, rewinds as needed and passes
 * control to the BMP, AVI or JPEG decoder; if that fails it restores the position. The AVI path
 * walks the chunks to the first uncompressed frame and reduces its rows to palette indices by
 * error diffusion. Sizes taken from the file are checked against limits or the remaining bytes
 * before buffers are allocated.
 */
#include "graphics/picture_files.h"

#include <cstring>

#include "foundation/memory.h"
#include "graphics/bmp.h"
#include "graphics/color_conversion.h"
#include "graphics/jpeg.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

// Reaches to the end of the main AVI header: its 56 data bytes start at offset 32, which puts the
// width at 64 and the height at 68.
constexpr int64_t AVI_HEADER_BYTES = 88;

bool bmp_read_file(const ByteSource& source, const uint8_t head[BMP_FILE_HEADER_SIZE], PictureHandle* out) {
    // The file size field is outside input: what the file still holds bounds it.
    int64_t stream = int64_t(load_u32(head + 2)) - BMP_FILE_HEADER_SIZE;
    // The source already stands behind the file header. A truncated file is cut to what is left
    // and still reaches the decoder.
    int64_t left = source.remaining();
    if (stream > left) stream = left;
    if (stream > READ_BUFFER_LIMIT + 4096) return false;
    auto* bytes = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(stream)));
    bool ok = source.read_all(bytes, stream) && bmp_decode_stream(bytes, stream, out);
    memory_free(bytes);
    return ok;
}

bool same(const uint8_t* p, const char* text) {
    return std::memcmp(p, text, std::strlen(text)) == 0;
}

// Chunk sizes count the data only; odd ones are followed by one pad byte.
int64_t padded(uint32_t size) {
    // Widened first, so even the largest 32-bit size cannot wrap; 5 gives 6 and 6 stays 6.
    return int64_t(size) + (size & 1);
}

bool is_avi_header(const uint8_t* h, int64_t n) {
    // The length test comes first because the others read up to offset 71. Each eight-letter text
    // spans two neighbouring four-letter fields.
    if (n < AVI_HEADER_BYTES || !same(h, "RIFF") || !same(h + 8, "AVI LIST") || !same(h + 20, "hdrlavih"))
        return false;
    int32_t list = load_i32(h + 16), w = load_i32(h + 64), hgt = load_i32(h + 68);
    return list > 40 && w > 4 && w <= PICTURE_SIDE_LIMIT && hgt > 4 && hgt <= PICTURE_SIDE_LIMIT;
}

} // namespace

bool avi_read_frame(const ByteSource& source, PictureHandle* out) {
    int64_t start = source.position();
    uint8_t h[AVI_HEADER_BYTES];
    if (source.read(h, AVI_HEADER_BYTES) != AVI_HEADER_BYTES || !is_avi_header(h, AVI_HEADER_BYTES))
        return false;
    int32_t w = load_i32(h + 64), height = load_i32(h + 68);
    if (int64_t(w) * height > READ_PIXEL_LIMIT) return false;
    int64_t at = start + 20 + padded(load_u32(h + 16)); // behind the header list
    // An absolute position, so it stays valid while read_chunk seeks about.
    const int64_t end = source.position() + source.remaining();
    uint8_t chunk[8];
    // Loads the eight-byte chunk header at `at` without moving `at`; the callers advance it
    // themselves.
    auto read_chunk = [&]() {
        if (at + 8 > end) return false;
        source.seek(at);
        return source.read_all(chunk, 8);
    };
    if (!read_chunk()) return false;
    if (same(chunk, "JUNK") && load_i32(chunk + 4) > 0) {
        at += 8 + padded(load_u32(chunk + 4));
        if (!read_chunk()) return false;
    }
    at += 12; // the movie list's header
    // Skips padding, compressed frames, palette changes and sound until a "db" chunk, the
    // uncompressed frame. Each round moves on by at least 8 bytes, so a file without one ends in a
    // failed read_chunk.
    for (;;) {
        if (!read_chunk()) return false;
        int32_t size = load_i32(chunk + 4);
        if (size < 0) return false;
        bool stream_chunk = chunk[0] == '0';
        if (stream_chunk && same(chunk + 2, "db")) break;
        if (!(same(chunk, "JUNK") ||
              (stream_chunk && (same(chunk + 2, "dc") || same(chunk + 2, "pc") || same(chunk + 2, "wb")))))
            return false;
        at += 8 + padded(static_cast<uint32_t>(size));
    }
    // The frame: 16-bit rows bottom-up, each padded to 4 bytes; what the chunk (or the file) lacks is 0.
    int64_t stride = (int64_t(w) * 2 + 3) / 4 * 4;
    // read_chunk left the source at the frame data, and at + 8 is at most end, so available is not
    // negative.
    int64_t chunk_size = load_u32(chunk + 4);
    int64_t available = end - (at + 8);
    if (chunk_size > available) chunk_size = available;
    int64_t frame = stride * height;
    if (frame > READ_BUFFER_LIMIT) return false;
    auto* data = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(frame)));
    int64_t got = source.read(data, chunk_size < frame ? chunk_size : frame);
    std::memset(data + got, 0, static_cast<size_t>(frame - got));
    PictureHandle picture = picture_create(w, height);
    uint8_t* bgr = static_cast<uint8_t*>(memory_alloc(3 * int64_t(w)));
    // Carries the rounding error from row to row, so the rows have to be processed in sequence
    // between begin and end.
    Diffusion d;
    diffusion_begin(d, w);
    for (int32_t y = 0; y < height; ++y) {
        expand_rgb555_row(data + y * stride, w, bgr);
        diffuse_row(d, bgr, 3, false, picture->pixels + int64_t(y) * w);
    }
    diffusion_end(d);
    memory_free(bgr);
    memory_free(data);
    int64_t behind = at + 8 + padded(static_cast<uint32_t>(chunk_size));
    // The pad byte of the last chunk may be absent, hence the bound at the end.
    source.seek(behind < end ? behind : end);
    *out = std::move(picture);
    return true;
}

bool picture_read(const ByteSource& source, PictureHandle* out) {
    const int64_t start = source.position();
    uint8_t head[AVI_HEADER_BYTES];
    int64_t n = source.read(head, BMP_FILE_HEADER_SIZE);
    bool ok = false;
    if (n == BMP_FILE_HEADER_SIZE && head[0] == 'B' && head[1] == 'M' && load_u32(head + 2) >= 44) {
        ok = bmp_read_file(source, head, out);
    } else {
        // Tops up the same buffer to the length the AVI test wants; n is smaller if the file is
        // short.
        n += source.read(head + n, AVI_HEADER_BYTES - n);
        // The AVI and JPEG decoders read their own headers from the beginning, unlike
        // bmp_read_file, which continues behind the head.
        source.seek(start);
        if (is_avi_header(head, n)) {
            ok = avi_read_frame(source, out);
            if (!ok) source.seek(start);
        }
        // These three bytes are the JPEG start marker and the first byte of the marker after it.
        if (!ok && n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            ok = jpeg_decode(source, out);
    }
    if (!ok) source.seek(start);
    return ok;
}

void picture_write(const ByteSink& sink, const PictureHandle& picture) {
    bmp_write(sink, picture);
}

} // namespace kuvix
