// The value sections: numbers, truth values, and the resource records that point into the image.
// Each section with items of their own sizes is walked twice by one walker: check_* hands the items to
// nothing, so that a short section refuses the image before any pool is filled; load_* makes them.
#include <new>

#include "foundation/memory.h"
#include "foundation/pools.h"
#include "image/load_internal.h"

namespace kuvix::load {

namespace {

constexpr int32_t PICTURE_SIDE_LIMIT = 32768;

int32_t clamp_side(uint32_t side) {
    if (side < 1) return 1;
    return side > uint32_t(PICTURE_SIDE_LIMIT) ? PICTURE_SIDE_LIMIT : static_cast<int32_t>(side);
}

template <class Record> Record* new_record() {
    return new (memory_alloc(sizeof(Record))) Record{RECORD_PERMANENT};
}

// The pool's holder adds its reference to the record's own permanent count.
template <class Record> Handle<Record> hold(Record* record) {
    return Handle<Record>::share(record);
}

// Kind 4: pixels point at the item's size word; the stream follows it.
PictureRecord* image_picture(const uint8_t* size_word, int32_t width, int32_t height) {
    PictureRecord* p = new_record<PictureRecord>();
    p->kind = 4;
    p->width = width;
    p->height = height;
    p->pixels = const_cast<uint8_t*>(size_word);
    track_record(RECORD_PICTURE, p);
    return p;
}

// A stored item of a word n and n bytes: the address of the word, or null when it runs past the data.
const uint8_t* sized_item(ByteReader& in) {
    const uint8_t* at = in.position();
    in.take(in.u32());
    return in.ok() ? at : nullptr;
}

// Counts that even the smallest items could not fit in the data are refused before anything is made.
bool count_fits(const SectionView& s, uint64_t least_item_size) {
    return uint64_t(s.count) * least_item_size <= s.size;
}

// Definitions made here hold image pictures and are shared by every copy of the sprite value: like the
// records in the image they start at RECORD_PERMANENT, so none is ever freed or changed in place.
SpriteDefinition* new_sprite_definition(int32_t phases, int32_t directions) {
    int32_t slots = phases * directions;
    size_t bytes = sizeof(SpriteDefinition) + size_t(slots) * sizeof(PictureHandle);
    SpriteDefinition* d =
        new (memory_alloc(static_cast<ptrdiff_t>(bytes))) SpriteDefinition{RECORD_PERMANENT};
    d->phases = phases;
    d->directions = directions;
    d->pictures = reinterpret_cast<PictureHandle*>(d + 1);
    for (int32_t k = 0; k < slots; ++k) new (d->pictures + k) PictureHandle();
    track_record(RECORD_SPRITE, d);
    return d;
}

void push_sprite(SpriteDefinition* d) {
    SpriteValue value;
    value.definition = hold(d);
    sprite_pool.push(value);
}

// Items of a word and that many bytes (icons, pictures after their sides, music): the item's address.
template <class Make> bool walk_icons(const SectionView& s, Make make) {
    if (!count_fits(s, 4)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        const uint8_t* item = sized_item(in);
        if (!item) return false;
        make(item);
    }
    return true;
}

// Maps: width, height and the stored cells. A zero dimension stores no cells but still makes a map of at
// least one cell per side: those cells count against the budget, the stored ones are backed by the image.
template <class Make> bool walk_maps(const SectionView& s, Budget& budget, Make make) {
    if (!count_fits(s, 8)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        uint32_t width = in.u32();
        uint32_t height = in.u32();
        uint64_t stored = uint64_t(width) * height;
        const uint8_t* cells = in.take(stored * 8);
        if (!cells) return false;
        uint64_t made = uint64_t(width < 1 ? 1 : width) * (height < 1 ? 1 : height);
        if (made > uint64_t(INT32_MAX) / 2) return false;
        if (made > stored && !budget.take(static_cast<int64_t>(made), sizeof(MapCell))) return false;
        make(static_cast<int32_t>(width < 1 ? 1 : width), static_cast<int32_t>(height < 1 ? 1 : height),
             cells, stored);
    }
    return true;
}

template <class Make> bool walk_pictures(const SectionView& s, Make make) {
    if (!count_fits(s, 12)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        uint32_t width = in.u32();
        uint32_t height = in.u32();
        const uint8_t* item = sized_item(in);
        if (!item) return false;
        make(item, clamp_side(width), clamp_side(height));
    }
    return true;
}

struct SpriteHeader {
    int32_t phases, directions, standing, width, height, delay, level;
    double steps;
};

// Sprites: a header, then phases x directions pictures; begin(header) gives what picture(that, k, item)
// fills, end(that) follows the last picture.
template <class Begin, class Picture, class End>
bool walk_sprites(const SectionView& s, Begin begin, Picture picture, End end) {
    if (!count_fits(s, 32 + 4)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        uint32_t phases = in.u32();
        uint32_t directions = in.u32();
        SpriteHeader h;
        h.standing = in.i32();
        h.width = clamp_side(in.u16());
        h.height = clamp_side(in.u16());
        h.delay = in.i32();
        h.level = in.i32();
        h.steps = in.f64();
        if (phases < 1) phases = 1;
        if (directions < 1) directions = 1;
        // Every picture takes at least its size word: more than the data can hold is refused.
        uint64_t slots = uint64_t(phases) * directions;
        if (!in.ok() || slots * 4 > in.left()) return false;
        h.phases = static_cast<int32_t>(phases);
        h.directions = static_cast<int32_t>(directions);
        auto made = begin(h);
        for (uint64_t k = 0; k < slots; ++k) {
            const uint8_t* item = sized_item(in);
            if (!item) return false;
            picture(made, k, item, h);
        }
        end(made);
    }
    return true;
}

struct SoundHeader {
    uint32_t size, rate;
    uint16_t format;
    uint8_t channels, bits;
};

template <class Make> bool walk_sounds(const SectionView& s, Make make) {
    if (!count_fits(s, 12)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        SoundHeader h;
        h.size = in.u32();
        h.rate = in.u32();
        h.format = in.u16();
        h.channels = in.u8();
        h.bits = in.u8();
        const uint8_t* data = in.take(h.size);
        if (!data || h.size > uint32_t(INT32_MAX)) return false;
        make(h, data);
    }
    return true;
}

template <class Make> bool walk_music(const SectionView& s, Make make) {
    if (!count_fits(s, 4)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) {
        uint32_t size = in.u32();
        const uint8_t* data = in.take(size);
        if (!data || size > uint32_t(INT32_MAX)) return false;
        make(size, data);
    }
    return true;
}

constexpr auto nothing = [](auto&&...) {};

} // namespace

bool check_value_sections(const SectionView* sections) {
    Budget budget; // the load takes the same items again from its own
    return count_fits(sections[SECTION_REAL], 8) && check_texts(sections[SECTION_TEXT]) &&
           count_fits(sections[SECTION_BOOL], 1) && walk_icons(sections[SECTION_PICTURE], nothing) &&
           walk_maps(sections[SECTION_MAP], budget, nothing) &&
           walk_pictures(sections[SECTION_BACKGRND], nothing) &&
           walk_sprites(
               sections[SECTION_SPRITE], [](const SpriteHeader&) { return 0; }, nothing, nothing) &&
           walk_sounds(sections[SECTION_SOUND], nothing) && walk_music(sections[SECTION_MUSIC], nothing);
}

bool load_reals(const SectionView& s) {
    if (!count_fits(s, 8)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) number_pool.push(in.f64());
    return in.ok();
}

bool load_bools(const SectionView& s) {
    if (!count_fits(s, 1)) return false;
    ByteReader in(s);
    for (uint32_t i = 0; i < s.count; ++i) bool_pool.push(in.u8() != 0 ? 1 : 0);
    return in.ok();
}

bool load_icons(const SectionView& s) {
    bool ok = walk_icons(s, [](const uint8_t* item) {
        IconRecord* icon = new_record<IconRecord>();
        icon->kind = 4;
        icon->pixels = const_cast<uint8_t*>(item);
        track_record(RECORD_ICON, icon);
        icon_pool.push(hold(icon));
    });
    if (s.count == 0) {
        // One block: the record and its 1024 transparent pixels.
        void* block = memory_alloc(sizeof(IconRecord) + 1024);
        IconRecord* icon = new (block) IconRecord{1};
        icon->kind = 3;
        icon->pixels = reinterpret_cast<uint8_t*>(icon + 1);
        std::memset(icon->pixels, 0, 1024);
        icon_pool.push(IconHandle::adopt(icon));
    }
    return ok;
}

bool load_maps(const SectionView& s, Budget& budget) {
    bool ok = walk_maps(s, budget, [](int32_t width, int32_t height, const uint8_t* cells, uint64_t stored) {
        MapRecord* map = map_record_new(width, height);
        for (uint64_t c = 0; c < stored; ++c) {
            int32_t icon;
            uint32_t value;
            std::memcpy(&icon, cells + c * 8, 4);
            std::memcpy(&value, cells + c * 8 + 4, 4);
            map->cells[c].icon = icon_pool.get(icon); // the empty icon outside the icons
            map->cells[c].value = value;
        }
        map_pool.push(MapHandle::adopt(map));
    });
    if (s.count == 0) map_pool.push(MapHandle::adopt(map_record_new(15, 10)));
    return ok;
}

bool load_pictures(const SectionView& s) {
    return walk_pictures(s, [](const uint8_t* item, int32_t width, int32_t height) {
        picture_pool.push(hold(image_picture(item, width, height)));
    });
}

bool load_sprites(const SectionView& s) {
    bool ok = walk_sprites(
        s,
        [](const SpriteHeader& h) {
            SpriteDefinition* d = new_sprite_definition(h.phases, h.directions);
            d->standing = h.standing < 0 ? 0 : h.standing > d->phases ? d->phases : h.standing;
            d->delay = h.delay;
            d->level = h.level;
            d->steps = h.steps;
            // Held at once, so that loader_release() finds it complete whatever follows.
            push_sprite(d);
            return d;
        },
        [](SpriteDefinition* d, uint64_t k, const uint8_t* item, const SpriteHeader& h) {
            d->pictures[k] = hold(image_picture(item, h.width, h.height));
        },
        nothing);
    while (sprite_pool.count() < 2) push_sprite(new_sprite_definition(1, 1));
    return ok;
}

bool load_sounds(const SectionView& s) {
    return walk_sounds(s, [](const SoundHeader& h, const uint8_t* data) {
        SoundRecord* sound = new_record<SoundRecord>();
        sound->size = static_cast<int32_t>(h.size);
        sound->rate = static_cast<int32_t>(h.rate);
        sound->format = h.format;
        sound->channels = h.channels;
        sound->bits = h.bits;
        sound->data = const_cast<uint8_t*>(data);
        if (h.format != 1) {
            // The wave format block's extra-size field; a block longer than the data is cut to it.
            uint16_t extra = 0;
            if (h.size >= 18) std::memcpy(&extra, data + 16, 2);
            uint32_t length = 18u + extra;
            sound->header_length = static_cast<int32_t>(length > h.size ? h.size : length);
        }
        track_record(RECORD_SOUND, sound);
        sound_pool.push(hold(sound));
    });
}

bool load_music(const SectionView& s) {
    return walk_music(s, [](uint32_t size, const uint8_t* data) {
        MusicRecord* music = new_record<MusicRecord>();
        music->size = static_cast<int32_t>(size);
        music->data = const_cast<uint8_t*>(data);
        track_record(RECORD_MUSIC, music);
        music_pool.push(hold(music));
    });
}

} // namespace kuvix::load
