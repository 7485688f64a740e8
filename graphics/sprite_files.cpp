/*
 * Creates and frees sprite definitions and converts them to and from sprite files. Reading checks
 * the header, builds a table from the file's colours to the current palette, fetches the pixels
 * into one buffer and cuts that into translated pictures. Writing goes the other way: it brings
 * the pictures to one size, joins them and compresses the result in one stream. In memory a
 * definition is one block, the record followed by its picture handles, so creating and freeing
 * must agree on that layout.
 */
#include "graphics/sprite_files.h"

#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "graphics/bmp.h"
#include "graphics/color_conversion.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/pixel_codec.h"

namespace kuvix {

namespace {

constexpr uint8_t MAGIC[4] = {'K', 'S', 'P', 'R'};
constexpr int32_t HEADER_SIZE = 40;
constexpr int32_t WRITTEN_COLORS = 224;

struct SpriteFileHeader {
    int32_t phases, directions, standing, width, height, delay, level;
    double steps;
    int32_t colors, compression;
};

// Loads the fields by byte offset, so the struct's padding and order have no bearing on the file.
// f may be partly or wholly filled when the result is false.
bool parse_header(const uint8_t* h, SpriteFileHeader& f) {
    if (std::memcmp(h, MAGIC, 4) != 0) return false;
    f.phases = load_i32(h + 4);
    f.directions = load_i32(h + 8);
    f.standing = load_i32(h + 12);
    f.width = load_u16(h + 16);
    f.height = load_u16(h + 18);
    f.delay = load_i32(h + 20);
    f.level = load_i32(h + 24);
    // Offset 28 is not a multiple of 8, so the double is copied bytewise and not read through a
    // pointer.
    std::memcpy(&f.steps, h + 28, 8);
    f.colors = load_u16(h + 36);
    f.compression = load_u16(h + 38);
    // The lower bounds also refuse negative counts, and a NaN in steps fails its comparisons.
    // level may have any value. These limits are what sprite_read's arithmetic and its colour
    // buffer rely on.
    return f.phases >= 1 && f.phases <= 2048 && f.directions >= 1 && f.directions <= 1024 &&
           f.standing >= 1 && f.standing <= 1024 && f.standing <= f.phases && f.phases - f.standing <= 1024 &&
           f.width >= 1 && f.width <= 32768 && f.height >= 1 && f.height <= 32768 && f.delay >= 0 &&
           f.delay <= 3600000 && f.steps >= 0 && f.steps <= 1000000 && f.colors >= 10 && f.colors <= 256 &&
           f.compression <= 1;
}

// Every picture's pixels in one buffer (translated), or nullptr.
uint8_t* read_pixels(const ByteSource& source, const SpriteFileHeader& f, int64_t pixels) {
    // The indices stay as the file has them here; sprite_read translates them while filling the
    // pictures. On success the caller owns the buffer and frees it.
    uint8_t* all = static_cast<uint8_t*>(memory_alloc(pixels));
    bool ok;
    if (f.compression == 0) {
        ok = source.read_all(all, pixels);
    } else {
        uint8_t word[4];
        ok = source.read_all(word, 4);
        uint32_t length = load_u32(word);
        // The stored length is checked against what the source still holds before memory is
        // requested for it.
        ok = ok && length <= uint64_t(source.remaining());
        // The extra byte keeps the request above zero when the length is 0.
        uint8_t* coded = ok ? static_cast<uint8_t*>(memory_alloc(int64_t(length) + 1)) : nullptr;
        ok = ok && source.read_all(coded, length);
        // The stream must decode to exactly the expected number of pixels; a shorter result counts
        // as failure.
        ok = ok && pixel_codec_decode(all, static_cast<uint32_t>(pixels), static_cast<uint32_t>(f.width),
                                      coded, length) == pixels;
        memory_free(coded);
    }
    if (!ok) {
        memory_free(all);
        return nullptr;
    }
    return all;
}

} // namespace

SpriteDefinitionHandle sprite_definition_create(int32_t phases, int32_t directions) {
    // Multiplied in 64 bits. 3 phases in 4 directions give 12 handles behind the record.
    int64_t slots = int64_t(phases) * directions;
    size_t bytes = sizeof(SpriteDefinition) + size_t(slots) * sizeof(PictureHandle);
    auto* d = new (memory_alloc(static_cast<ptrdiff_t>(bytes))) SpriteDefinition{1};
    d->phases = phases;
    d->directions = directions;
    d->pictures = reinterpret_cast<PictureHandle*>(d + 1);
    // The memory is raw, so each handle must be constructed before anything is assigned to it.
    for (int64_t k = 0; k < slots; ++k) new (d->pictures + k) PictureHandle();
    return SpriteDefinitionHandle::adopt(d);
}

// The handles are destroyed first, which gives up their pictures. The array needs no free of its
// own because it lies in the record's block.
void sprite_definition_free(SpriteDefinition* d) {
    if (d->pictures != nullptr)
        for (int64_t k = 0, n = int64_t(d->phases) * d->directions; k < n; ++k)
            d->pictures[k].~PictureHandle();
    memory_free(d);
}

bool sprite_read(const ByteSource& source, SpriteDefinitionHandle* out) {
    uint8_t h[HEADER_SIZE];
    SpriteFileHeader f;
    if (!source.read_all(h, HEADER_SIZE) || !parse_header(h, f)) return false;
    uint8_t colors[4 * 256];
    if (!source.read_all(colors, 4 * int64_t(f.colors))) return false;
    // Entry 0 takes the palette's own first colour, whatever the file says, before the table is
    // built. Entry 1 is replaced likewise when the file has at least PALETTE_USED entries.
    std::memcpy(colors, &g_palette.header.colors[0], 4);
    if (f.colors >= PALETTE_USED) std::memcpy(colors + 4, &g_palette.header.colors[1], 4);
    uint8_t table[256];
    translation_table(colors, f.colors, table);

    const int64_t picture = int64_t(f.width) * f.height, count = int64_t(f.phases) * f.directions;
    const int64_t pixels = picture * count; // at most 2^51: no overflow in 64 bits
    if (pixels > READ_PIXEL_LIMIT) return false;
    // Without compression the size needed is known already, so a file cut short is refused before
    // the buffer is allocated.
    if (f.compression == 0 && pixels > source.remaining()) return false;
    uint8_t* all = read_pixels(source, f, pixels);
    if (all == nullptr) return false;

    // No step from here on returns false, so the buffer is freed once below and *out stays
    // untouched on failure.
    SpriteDefinitionHandle d = sprite_definition_create(f.phases, f.directions);
    d->standing = f.standing;
    d->delay = f.delay;
    d->level = f.level;
    d->steps = f.steps;
    for (int64_t k = 0; k < count; ++k) {
        PictureHandle p = picture_create(f.width, f.height);
        // Picture k is phase + phases * direction: with 3 phases, phase 1 of direction 2 is
        // picture 7.
        const uint8_t* from = all + k * picture;
        for (int64_t i = 0; i < picture; ++i) p->pixels[i] = table[from[i]];
        d->pictures[k] = std::move(p);
    }
    memory_free(all);
    *out = std::move(d);
    return true;
}

void sprite_write(const ByteSink& sink, const SpriteDefinitionHandle& definition) {
    const SpriteDefinition& d = *definition;
    const int64_t count = int64_t(d.phases) * d.directions;
    // Stands in for the pictures of a definition that has no array, so the code below needs no
    // separate case.
    static const PictureHandle none;
    auto picture_of = [&](int64_t k) -> const PictureHandle& {
        return d.pictures != nullptr ? d.pictures[k] : none;
    };
    const int32_t width = picture_of(0)->width, height = picture_of(0)->height;
    const int64_t picture = int64_t(width) * height;

    uint8_t h[HEADER_SIZE] = {};
    std::memcpy(h, MAGIC, 4);
    store_u32(h + 4, static_cast<uint32_t>(d.phases));
    store_u32(h + 8, static_cast<uint32_t>(d.directions));
    store_u32(h + 12, static_cast<uint32_t>(d.standing));
    store_u16(h + 16, static_cast<uint32_t>(width));
    store_u16(h + 18, static_cast<uint32_t>(height));
    store_u32(h + 20, static_cast<uint32_t>(d.delay));
    store_u32(h + 24, static_cast<uint32_t>(d.level));
    std::memcpy(h + 28, &d.steps, 8);
    store_u16(h + 36, WRITTEN_COLORS);
    store_u16(h + 38, 1);
    sink.write(h, HEADER_SIZE);
    uint8_t colors[4 * WRITTEN_COLORS];
    for (int32_t i = 0; i < WRITTEN_COLORS; ++i) {
        const PaletteEntry& e = g_palette.header.colors[i];
        colors[4 * i] = e.blue, colors[4 * i + 1] = e.green, colors[4 * i + 2] = e.red, colors[4 * i + 3] = 0;
    }
    sink.write(colors, sizeof colors);

    // The pictures side by side in one buffer: each cut to the first one's size or filled with index 0.
    const int64_t pixels = picture * count;
    uint8_t* all = static_cast<uint8_t*>(memory_alloc(pixels));
    for (int64_t k = 0; k < count; ++k) {
        const PictureHandle& p = picture_of(k);
        const uint8_t* from = picture_pixels(p);
        uint8_t* to = all + k * picture;
        if (p->width == width && p->height == height) {
            std::memcpy(to, from, static_cast<size_t>(picture));
            continue;
        }
        // Filled first, then the common part is copied over it. Rows start at the bottom, so a
        // smaller picture keeps its lower left corner. The strides differ: a picture 40 wide in a
        // file 32 wide copies 32 bytes a row and moves on by 40.
        std::memset(to, COLOR_TRANSPARENT, static_cast<size_t>(picture));
        int32_t w = p->width < width ? p->width : width, rows = p->height < height ? p->height : height;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(to + int64_t(y) * width, from + int64_t(y) * p->width, static_cast<size_t>(w));
    }
    uint8_t* coded = static_cast<uint8_t*>(memory_alloc(pixel_codec_bound(static_cast<uint32_t>(pixels))));
    // The length goes before the data but is known after encoding, and a sink can just append, so
    // the stream is finished in memory first.
    uint32_t length =
        pixel_codec_encode(coded, all, static_cast<uint32_t>(pixels), static_cast<uint32_t>(width));
    uint8_t word[4];
    store_u32(word, length);
    sink.write(word, 4);
    sink.write(coded, length);
    memory_free(coded);
    memory_free(all);
}

} // namespace kuvix
