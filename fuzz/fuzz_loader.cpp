// Arbitrary bytes as a program image: the load either refuses them or leaves pools and forests whose
// every index stays inside what it indexes. Any other outcome stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/pools.h"
#include "fuzz/fuzz_checks.h"
#include "image/language.h"
#include "image/loader.h"
#include "image/value_types.h"

using namespace kuvix;

namespace {

bool inside(const uint8_t* p, uint64_t n, const uint8_t* data, size_t size) {
    return p >= data && static_cast<uint64_t>(p - data) + n <= size;
}

// A size word and the bytes it counts lie inside the image.
bool sized_inside(const uint8_t* p, const uint8_t* data, size_t size) {
    if (!inside(p, 4, data, size)) return false;
    uint32_t n;
    std::memcpy(&n, p, 4);
    return inside(p + 4, n, data, size);
}

int32_t pool_count(int32_t section) {
    ValueType type = section_value_type(section);
    return type == ValueType::COMMAND ? 0 : with_pool(type, [](auto& pool) { return pool.count(); });
}

void check_forest(const Forest& f) {
    for (int32_t i = 0; i < f.count; ++i) {
        const NodeInfo& info = f.info[i];
        require(info.subtree_size >= 1 && int64_t(i) + info.subtree_size <= f.count);
        require(info.parent < i && info.parent >= -1);
        if (info.parent >= 0) require(i < info.parent + f.info[info.parent].subtree_size);
        require(info.list_index >= -1 && info.list_index < list_pool.count());
        // Nodes under a sprite carry the sprite's pool index instead of their own.
        bool under_sprite = false;
        for (int32_t a = info.parent; a >= 0 && !under_sprite; a = f.info[a].parent)
            under_sprite = forest_node(f, a).element_id == 49;
        int32_t section = node_value_section(forest_node(f, i));
        if (section >= 0 && !under_sprite)
            require(info.pool_index >= -1 && info.pool_index < pool_count(section));
        if (info.list_index >= 0) {
            const ListDescriptor& d = list_pool.get(info.list_index);
            require(d.size >= 1 && d.size <= LIST_SIZE_LIMIT && d.index >= 0 && d.index < d.size);
        }
        (void)evaluate_number_literal(f, i);
    }
}

void check_records(const uint8_t* data, size_t size) {
    for (int32_t i = 0; i < icon_pool.count(); ++i) {
        const IconRecord* icon = icon_pool.get(i).get();
        if (icon->kind == 4) require(sized_inside(icon->pixels, data, size));
    }
    for (int32_t i = 0; i < picture_pool.count(); ++i) {
        const PictureRecord* p = picture_pool.get(i).get();
        require(p->width >= 1 && p->width <= 32768 && p->height >= 1 && p->height <= 32768);
        if (p->kind == 4) require(sized_inside(p->pixels, data, size));
    }
    for (int32_t i = 0; i < map_pool.count(); ++i) {
        const MapRecord* m = map_pool.get(i).get();
        require(m->width >= 1 && m->height >= 1);
        // The first and the last cells: a map of millions would cost more than the rest of the run.
        int64_t cells = int64_t(m->width) * m->height;
        for (int64_t c = 0; c < cells; c = c == 65535 && cells > 131072 ? cells - 65536 : c + 1)
            require(m->cells[c].icon->count > 0);
    }
    require(sprite_pool.count() >= 2);
    for (int32_t i = 0; i < sprite_pool.count(); ++i) {
        const SpriteDefinition* d = sprite_pool.get(i).definition.get();
        require(d->standing >= 0 && d->standing <= d->phases);
        for (int32_t k = 0; k < d->phases * d->directions; ++k) {
            const PictureRecord* p = d->pictures[k].get();
            if (p->kind == 4) require(sized_inside(p->pixels, data, size));
        }
    }
    for (int32_t i = 0; i < sound_pool.count(); ++i) {
        const SoundRecord* s = sound_pool.get(i).get();
        require(inside(s->data, uint32_t(s->size), data, size));
        require(s->header_length >= 0 && s->header_length <= s->size);
    }
    for (int32_t i = 0; i < music_pool.count(); ++i) {
        const MusicRecord* m = music_pool.get(i).get();
        require(inside(m->data, uint32_t(m->size), data, size));
    }
    for (int32_t i = 0; i < text_pool.count(); ++i) require(text_pool.get(i).length() >= 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_init();
    RecordKind<MapRecord>::free = map_record_free;
    // Loads of at most 65536 items not stored in the image: every limit is still reached and passed.
    g_load_item_limit = int64_t(1) << 16;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 26)) return 0;
    // The language row comes from the size, so that every fallback path is reached.
    select_language(static_cast<int>(size % LANGUAGE_ROWS));
    ProgramImage image{data, static_cast<uint32_t>(size), false};
    if (load_program_image(image) == LoadResult::OK) {
        check_forest(g_tree.global);
        check_forest(g_tree.local);
        check_forest(g_tree.program);
        require(g_tree.texts_before_lists <= g_tree.texts_after_lists);
        check_records(data, size);
        // Re-reading the texts, as the language command does.
        text_reading_start();
        for (int32_t t = 0; t <= program_text_count(); ++t) (void)read_text();
    }
    pools_clear();
    loader_release();
    return 0;
}
