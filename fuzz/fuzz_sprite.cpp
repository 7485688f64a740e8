// fuzz_sprite: every input is read as a sprite file; a definition read has pictures of palette indices
// and must come back unchanged through the sprite writer.
#include "graphics/sprite_files.h"
#include "picture_fuzz.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kuvix;
    fuzz_graphics_setup();
    // Installed before the first definition handle exists, so the hook is in place by the time a
    // definition is released.
    RecordKind<SpriteDefinition>::free = sprite_definition_free;
    MemorySource m{data, static_cast<int64_t>(size)};
    SpriteDefinitionHandle d;
    if (!sprite_read(m.source(), &d)) {
        fuzz_check(d.is_empty());
        return 0;
    }
    // Bytes may remain after the sprite, so the position is bounded by the size instead of having
    // to equal it.
    fuzz_check(m.at <= m.size);
    // One array holds the pictures of all directions: 4 phases in 8 directions give k from 0 to
    // 31. Widening before the multiplication keeps a large product from overflowing.
    const int64_t count = int64_t(d->phases) * d->directions;
    for (int64_t k = 0; k < count; ++k) {
        const PictureHandle& p = d->pictures[k];
        const uint8_t* px = picture_pixels(p);
        for (int64_t i = 0; i < picture_size(*p); ++i) fuzz_check(px[i] < PALETTE_USED);
    }
    std::vector<uint8_t> file;
    VectorSink sink{&file};
    sprite_write(sink.sink(), d);
    MemorySource again{file.data(), static_cast<int64_t>(file.size())};
    SpriteDefinitionHandle back;
    fuzz_check(sprite_read(again.source(), &back));
    // Phases and directions are compared before the picture loop because it indexes back->pictures
    // with the count taken from d.
    fuzz_check(back->phases == d->phases && back->directions == d->directions &&
               back->standing == d->standing);
    fuzz_check(back->delay == d->delay && back->level == d->level && back->steps == d->steps);
    for (int64_t k = 0; k < count; ++k)
        fuzz_check(std::memcmp(picture_pixels(back->pictures[k]), picture_pixels(d->pictures[k]),
                               static_cast<size_t>(picture_size(*d->pictures[k]))) == 0);
    return 0;
}
