/*
 * Manages reference-counted picture, icon and map records whose pixels or cells may be shared by
 * several handles. A packed record points at coded data, and the first access through the unpack
 * functions swaps in a decoded buffer. Readers take the pixel getters, while writers go through
 * the make_unique functions, which copy a shared record and reset the kind to raw. The classify
 * functions then scan the pixels once and keep the result in the record until the next write. The
 * free functions reach the records through RecordKind, so install_graphics_records has to run
 * first.
 */
#include "graphics/pictures.h"

#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/pixel_codec.h"
#include "image/loader.h"

namespace kuvix {

namespace {

// The pixels of the empty picture and the empty icon: 32 x 32, all transparent.
const uint8_t EMPTY_PIXELS[ICON_PIXEL_COUNT] = {};

// Records made here hold their pixels in the same block, right behind the record; unpacked image
// records hold a block of their own.
template <class Record> uint8_t* inline_pixels(Record* r) {
    return reinterpret_cast<uint8_t*>(r + 1);
}

template <class Record> Record* record_with_pixels(int64_t pixels) {
    // One allocation serves record and pixels, so freeing the record frees both. The count starts
    // at 1, the reference that the adopting handle takes over.
    void* block = memory_alloc(static_cast<ptrdiff_t>(int64_t(sizeof(Record)) + pixels));
    Record* r = new (block) Record{1};
    r->pixels = inline_pixels(r);
    return r;
}

void free_picture(PictureRecord* p) {
    if (p->texture_cache && g_free_texture_cache) g_free_texture_cache(p->texture_cache);
    // Only a decoded buffer is freed separately: inline pixels go with the record, and packed ones
    // still point into the program image, which this heap does not own.
    if (p->pixels != inline_pixels(p) && p->kind != KIND_PACKED) memory_free(p->pixels);
    memory_free(p);
}

void free_icon(IconRecord* icon) {
    if (icon->system_icon != nullptr && g_destroy_system_icon != nullptr)
        g_destroy_system_icon(icon->system_icon);
    if (icon->system_cursor != nullptr && g_destroy_system_cursor != nullptr)
        g_destroy_system_cursor(icon->system_cursor);
    if (icon->pixels != inline_pixels(icon) && icon->kind != KIND_PACKED) memory_free(icon->pixels);
    memory_free(icon);
}

// Decodes a program-image item (size word, then the coded pixels) into a new zeroed buffer.
uint8_t* unpack_item(const uint8_t* item, int64_t length, int32_t width) {
    uint8_t* pixels = static_cast<uint8_t*>(memory_alloc(static_cast<ptrdiff_t>(length)));
    // The decoder leaves pixels it does not reach untouched, so a stream that ends early shows
    // index 0 there instead of leftover memory.
    std::memset(pixels, 0, static_cast<size_t>(length));
    uint32_t size;
    // Copied bytewise because the item need not be aligned for a 32-bit read.
    std::memcpy(&size, item, 4);
    pixel_codec_decode(pixels, static_cast<uint32_t>(length), static_cast<uint32_t>(width), item + 4, size);
    return pixels;
}

} // namespace

void (*g_destroy_system_icon)(void*) = nullptr;
void (*g_destroy_system_cursor)(void*) = nullptr;

void install_graphics_records() {
    RecordKind<PictureRecord>::free = free_picture;
    RecordKind<IconRecord>::free = free_icon;
    RecordKind<MapRecord>::free = map_record_free;
}

int32_t clamp_side(int64_t side) {
    return side < 1 ? 1 : (side > PICTURE_SIDE_LIMIT ? PICTURE_SIDE_LIMIT : static_cast<int32_t>(side));
}

// Indices 0 and 1 are the reserved ones. Pixels 0, 5 give KIND_MIXED at the second pixel; 1, 1 are
// mixed too, and only 0, 0 are KIND_CLEAR. A count of 0 gives KIND_PLAIN.
int32_t classify_pixels(const uint8_t* pixels, int64_t count) {
    bool reserved = false, other = false;
    for (int64_t i = 0; i < count; ++i) {
        if (pixels[i] < 2)
            reserved = true;
        else
            other = true;
        if (reserved && other) return KIND_MIXED;
    }
    if (!reserved) return KIND_PLAIN;
    // Only reserved indices: all transparent draws nothing; shadow pixels still darken.
    for (int64_t i = 0; i < count; ++i)
        if (pixels[i] != 0) return KIND_MIXED;
    return KIND_CLEAR;
}

PictureHandle picture_create(int32_t width, int32_t height) {
    int32_t w = clamp_side(width), h = clamp_side(height);
    PictureRecord* p = record_with_pixels<PictureRecord>(int64_t(w) * h);
    p->width = w;
    p->height = h;
    return PictureHandle::adopt(p);
}

void picture_unpack(PictureRecord* p) {
    if (p->kind != KIND_PACKED) return;
    // The size and width passed here come from the record, so both must be right before the first
    // unpack.
    p->pixels = unpack_item(p->pixels, picture_size(*p), p->width);
    p->kind = KIND_RAW;
    // A packed record carries RECORD_PERMANENT in its count; without it the record is counted and
    // freed like one made at run time.
    p->count -= RECORD_PERMANENT;
}

const uint8_t* picture_pixels(const PictureHandle& picture) {
    PictureRecord* p = picture.get();
    picture_unpack(p);
    return p->pixels != nullptr ? p->pixels : EMPTY_PIXELS;
}

uint8_t* picture_make_unique(PictureHandle& picture) {
    PictureRecord* p = picture.get();
    // Unpacking must precede the count test, because it takes RECORD_PERMANENT off the count.
    picture_unpack(p);
    if (p->count >= 2 || p->pixels == nullptr) {
        PictureHandle copy = picture_create(p->width, p->height);
        // A record without pixels may measure at most 1024 pixels, since EMPTY_PIXELS holds no
        // more.
        std::memcpy(copy->pixels, p->pixels != nullptr ? p->pixels : EMPTY_PIXELS,
                    static_cast<size_t>(picture_size(*p)));
        // The assignment drops this handle's reference to the old record, so p is not used after
        // it.
        picture = std::move(copy);
    }
    picture->kind = KIND_RAW;
    return picture->pixels;
}

int32_t picture_classify(PictureRecord* p) {
    picture_unpack(p);
    // The kind is stored in the record itself, so all handles sharing it profit from one scan.
    if (p->kind == KIND_RAW && p->pixels != nullptr) p->kind = classify_pixels(p->pixels, picture_size(*p));
    return p->pixels != nullptr ? p->kind : KIND_CLEAR;
}

IconHandle icon_create() {
    return IconHandle::adopt(record_with_pixels<IconRecord>(ICON_PIXEL_COUNT));
}

void icon_unpack(IconRecord* icon) {
    if (icon->kind != KIND_PACKED) return;
    icon->pixels = unpack_item(icon->pixels, ICON_PIXEL_COUNT, ICON_SIDE);
    icon->kind = KIND_RAW;
    icon->count -= RECORD_PERMANENT;
}

const uint8_t* icon_pixels_of(const IconHandle& icon) {
    IconRecord* r = icon.get();
    icon_unpack(r);
    return r->pixels != nullptr ? r->pixels : EMPTY_PIXELS;
}

uint8_t* icon_make_unique(IconHandle& icon) {
    IconRecord* r = icon.get();
    icon_unpack(r);
    if (r->count >= 2 || r->pixels == nullptr) {
        IconHandle copy = icon_create();
        std::memcpy(copy->pixels, r->pixels != nullptr ? r->pixels : EMPTY_PIXELS, ICON_PIXEL_COUNT);
        icon = std::move(copy);
    }
    IconRecord* own = icon.get();
    // The system objects show the old pixels.
    if (own->system_icon != nullptr && g_destroy_system_icon != nullptr)
        g_destroy_system_icon(own->system_icon);
    if (own->system_cursor != nullptr && g_destroy_system_cursor != nullptr)
        g_destroy_system_cursor(own->system_cursor);
    // Cleared so that free_icon does not destroy the same objects a second time.
    own->system_icon = own->system_cursor = nullptr;
    own->kind = KIND_RAW;
    return own->pixels;
}

int32_t icon_classify(IconRecord* icon) {
    icon_unpack(icon);
    if (icon->pixels == nullptr) return KIND_CLEAR;
    if (icon->kind == KIND_RAW) icon->kind = classify_pixels(icon->pixels, ICON_PIXEL_COUNT);
    return icon->kind;
}

MapHandle map_create(int64_t width, int64_t height) {
    int32_t w = clamp_side(width), h = clamp_side(height);
    // The width is kept and the height gives way: 3000 x 3000 becomes 3000 x 1398. Even at the
    // widest, 32768, 128 rows remain, so the height cannot reach 0.
    if (int64_t(w) * h > MAP_CELL_LIMIT) h = static_cast<int32_t>(MAP_CELL_LIMIT / w);
    return MapHandle::adopt(map_record_new(w, h));
}

MapCell* map_make_unique(MapHandle& map) {
    MapRecord* m = map.get();
    if (m->count >= 2 || m->cells == nullptr) {
        MapRecord* copy = map_record_new(m->width, m->height);
        int64_t cells = int64_t(m->width) * m->height;
        // Cells are assigned one by one rather than copied as bytes, so that each icon handle
        // counts its new reference.
        if (m->cells != nullptr)
            for (int64_t i = 0; i < cells; ++i) copy->cells[i] = m->cells[i];
        else
            copy->cells[0] = MapCell(); // the empty map: the empty icon, value 0
        map = MapHandle::adopt(copy);
    }
    // Read through the handle, as m may have been replaced by the copy.
    return map->cells;
}

} // namespace kuvix
