// The order of loading, the check of the section table, and the records kept for loader_release().
#include "image/loader.h"

#include <new>

#include "foundation/memory.h"
#include "foundation/pools.h"
#include "image/load_internal.h"
#include "image/value_types.h"

namespace kuvix {

ProgramTree g_tree;
int64_t g_load_item_limit = LOAD_ITEM_LIMIT;

namespace load {

namespace {

struct RecordList {
    void** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

RecordList records[RECORD_TYPES];

template <class Record> void free_unheld(RecordList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        Record* r = static_cast<Record*>(list.items[i]);
        if (r->count == RECORD_PERMANENT) memory_free(r);
    }
}

void free_sprite_definitions(RecordList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        SpriteDefinition* d = static_cast<SpriteDefinition*>(list.items[i]);
        if (d->count != RECORD_PERMANENT) continue;
        int32_t slots = d->phases * d->directions;
        for (int32_t k = 0; k < slots; ++k) d->pictures[k].~Handle();
        memory_free(d);
    }
}

// The section table: every section's data lies inside the image, after the header.
bool attach_sections(const ProgramImage& image, SectionView* sections) {
    constexpr uint32_t table_end = sizeof(ImageHeader) + SECTION_COUNT * sizeof(SectionEntry);
    if (image.data == nullptr || image.size < table_end) return false;
    ImageHeader header;
    std::memcpy(&header, image.data, sizeof header);
    if (header.header_size < table_end || header.header_size > image.size) return false;
    uint64_t offset = header.header_size;
    for (int n = 0; n < SECTION_COUNT; ++n) {
        SectionEntry entry;
        std::memcpy(&entry, image.data + sizeof(ImageHeader) + n * sizeof(SectionEntry), sizeof entry);
        if (offset + entry.data_size > image.size) return false;
        sections[n].data = image.data + offset;
        sections[n].size = entry.data_size;
        sections[n].count = entry.item_count;
        sections[n].extra2 = entry.extra2;
        offset += entry.data_size;
    }
    return true;
}

} // namespace

void track_record(RecordType type, void* record) {
    RecordList& list = records[type];
    if (list.count == list.capacity) {
        list.capacity = list.capacity == 0 ? 64 : list.capacity * 2;
        list.items = static_cast<void**>(
            memory_resize(list.items, static_cast<ptrdiff_t>(list.capacity) * ptrdiff_t(sizeof(void*))));
    }
    list.items[list.count++] = record;
}

} // namespace load

LoadResult load_program_image(const ProgramImage& image) {
    // Maps hold references to their cells' icons, released with the map.
    RecordKind<MapRecord>::free = map_record_free;
    using namespace load;
    ImageCheck check = check_image(image.data, image.size);
    if (check != ImageCheck::NORMAL && check != ImageCheck::ALTERNATE) return LoadResult::BAD_IMAGE;
    SectionView sections[SECTION_COUNT];
    if (!attach_sections(image, sections)) return LoadResult::BAD_IMAGE;

    // The forests first: they are checked as a whole before any pool grows from them.
    g_tree = ProgramTree();
    if (!forest_attach(g_tree.global, sections[SECTION_GLOBAL]) ||
        !forest_attach(g_tree.local, sections[SECTION_LOCAL]) ||
        !forest_attach(g_tree.program, sections[SECTION_PROGRAM]) || !check_node_references(g_tree))
        return LoadResult::BAD_IMAGE;

    // Every value section is checked before the first pool grows: a short section found late would
    // otherwise be found only after the earlier ones made their items.
    if (!check_value_sections(sections)) return LoadResult::BAD_IMAGE;
    Budget budget;
    if (!load_reals(sections[SECTION_REAL]) ||
        !load_texts(sections[SECTION_TEXT], check == ImageCheck::ALTERNATE) ||
        !load_bools(sections[SECTION_BOOL]) || !load_icons(sections[SECTION_PICTURE]) ||
        !load_maps(sections[SECTION_MAP], budget) || !load_pictures(sections[SECTION_BACKGRND]) ||
        !load_sprites(sections[SECTION_SPRITE]) || !load_sounds(sections[SECTION_SOUND]) ||
        !load_music(sections[SECTION_MUSIC]))
        return LoadResult::BAD_IMAGE;

    // Items per value section, defaults included, before any list adds to them.
    int32_t value_counts[SECTION_COUNT] = {};
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.section >= 0)
            value_counts[row.section] = with_pool(row.type, [](auto& pool) { return pool.count(); });

    if (!build_node_info(g_tree.global, value_counts)) return LoadResult::BAD_IMAGE;
    g_tree.texts_before_lists = text_pool.count();
    if (!create_lists(g_tree.global, true, budget)) return LoadResult::BAD_IMAGE;
    g_tree.texts_after_lists = text_pool.count();
    propagate_sprite_data(g_tree.global);

    if (!build_node_info(g_tree.local, value_counts)) return LoadResult::BAD_IMAGE;
    if (!create_lists(g_tree.local, false, budget) || !compute_frame_offsets(g_tree.local))
        return LoadResult::BAD_IMAGE;
    propagate_sprite_data(g_tree.local);

    if (!build_node_info(g_tree.program, value_counts)) return LoadResult::BAD_IMAGE;
    return LoadResult::OK;
}

void loader_release() {
    using namespace load;
    free_unheld<IconRecord>(records[RECORD_ICON]);
    free_sprite_definitions(records[RECORD_SPRITE]);
    free_unheld<PictureRecord>(records[RECORD_PICTURE]);
    free_unheld<SoundRecord>(records[RECORD_SOUND]);
    free_unheld<MusicRecord>(records[RECORD_MUSIC]);
    for (RecordList& list : records) {
        memory_free(list.items);
        list = RecordList();
    }
    for (Forest* f : {&g_tree.global, &g_tree.local, &g_tree.program}) {
        memory_free(f->info);
        memory_free(f->owned_nodes);
    }
    g_tree = ProgramTree();
    release_texts();
}

MapRecord* map_record_new(int32_t width, int32_t height) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    int64_t cells = int64_t(width) * height;
    void* block = memory_alloc(static_cast<ptrdiff_t>(sizeof(MapRecord) + cells * int64_t(sizeof(MapCell))));
    MapRecord* map = new (block) MapRecord{1};
    map->width = width;
    map->height = height;
    map->cells = reinterpret_cast<MapCell*>(map + 1);
    // Every cell holds icon 0: the references are taken at once (a map of millions of cells is made
    // in one pass over its memory).
    IconRecord* icon = icon_pool.get(0).get();
    icon->count += static_cast<int32_t>(cells);
    for (int64_t i = 0; i < cells; ++i) new (map->cells + i) MapCell{IconHandle::adopt(icon), 0};
    return map;
}

void map_record_free(MapRecord* map) {
    // A run of cells with the same icon gives its references back at once, as the cells' handles
    // would one by one.
    int64_t cells = int64_t(map->width) * map->height;
    for (int64_t i = 0; i < cells;) {
        IconRecord* icon = map->cells[i].icon.get();
        int64_t end = i + 1;
        while (end < cells && map->cells[end].icon.get() == icon) ++end;
        icon->count -= static_cast<int32_t>(end - i);
        if (icon->count == 0) RecordKind<IconRecord>::free(icon);
        i = end;
    }
    memory_free(map);
}

} // namespace kuvix
