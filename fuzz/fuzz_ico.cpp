// fuzz_ico: every input is read as an icon file; an icon read is written back and must read again
// to the same pixels.
#include "graphics/ico.h"
#include "picture_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kuvix;
    fuzz_graphics_setup();
    MemorySource m{data, static_cast<int64_t>(size)};
    IconHandle icon;
    if (!icon_read(m.source(), &icon)) {
        fuzz_check(m.at == 0 && icon.is_empty());
        return 0;
    }
    fuzz_check(m.at >= 0 && m.at <= m.size);
    const uint8_t* px = icon_pixels_of(icon);
    for (int i = 0; i < ICON_PIXEL_COUNT; ++i) fuzz_check(px[i] < PALETTE_USED);
    uint8_t file[ICO_WRITTEN_SIZE];
    icon_write_bytes(px, file);
    MemorySource again{file, ICO_WRITTEN_SIZE};
    IconHandle back;
    fuzz_check(icon_read(again.source(), &back));
    fuzz_check(std::memcmp(icon_pixels_of(back), px, ICON_PIXEL_COUNT) == 0);
    CursorPlanes planes;
    icon_cursor_planes(px, planes);
    fuzz_check(planes.hot_x >= 0 && planes.hot_x < 32 && planes.hot_y >= 0 && planes.hot_y < 32);
    return 0;
}
