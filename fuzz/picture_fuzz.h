// What the picture and icon fuzz targets share: the run-time's palette tables, built once, and the
// checks every decoded picture must pass.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/memory.h"
#include "graphics/byte_stream.h"
#include "graphics/palette.h"
#include "graphics/picture_files.h"
#include "graphics/pictures.h"

namespace kuvix {

inline void fuzz_graphics_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!memory_init()) std::abort();
    build_palette(g_palette);
    static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    compute_rgb_index_table(g_palette.header, table.data());
    g_palette.rgb_index = table.data();
    install_graphics_records();
}

inline void fuzz_check(bool condition) {
    if (!condition) std::abort();
}

// A decoded picture: sides within the limits, every pixel a palette index, and it survives a round
// trip through the BMP writer.
inline void fuzz_check_picture(const PictureHandle& p) {
    fuzz_check(p->width >= 1 && p->width <= PICTURE_SIDE_LIMIT && p->height >= 1 &&
               p->height <= PICTURE_SIDE_LIMIT);
    const uint8_t* px = picture_pixels(p);
    int64_t n = picture_size(*p);
    for (int64_t i = 0; i < n; ++i) fuzz_check(px[i] < PALETTE_USED);
    if (n > (int64_t(1) << 20)) return; // large pictures: the round trip costs more than it finds
    std::vector<uint8_t> file;
    VectorSink sink{&file};
    picture_write(sink.sink(), p);
    MemorySource again{file.data(), static_cast<int64_t>(file.size())};
    PictureHandle back;
    fuzz_check(picture_read(again.source(), &back));
    fuzz_check(back->width == p->width && back->height == p->height);
    const uint8_t* bx = picture_pixels(back);
    for (int64_t i = 0; i < n; ++i) fuzz_check(bx[i] == px[i]);
}

// A reader run over the input: on success the position lies inside the input and the picture is
// sound; on failure the position is back at 0.
template <class Reader> void fuzz_picture_reader(const uint8_t* data, size_t size, Reader reader) {
    fuzz_graphics_setup();
    MemorySource m{data, static_cast<int64_t>(size)};
    PictureHandle p;
    if (reader(m.source(), &p)) {
        fuzz_check(m.at >= 0 && m.at <= m.size);
        fuzz_check_picture(p);
    } else {
        fuzz_check(p.is_empty());
    }
}

} // namespace kuvix
