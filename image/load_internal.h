// Shared by the loader's files: bounded reading of the image, the allocation budget and the record list.
#pragma once

#include <cstdint>
#include <cstring>

#include "image/loader.h"

namespace kuvix::load {

// One section as the loader sees it: its data (inside the image, checked) and its entry's words.
struct SectionView {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t extra2 = 0;
};

// Reads little-endian values up to an end; past the end it reads zeros and ok() turns false for good.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, uint32_t size) : p_(data), end_(data + size) {}
    explicit ByteReader(const SectionView& s) : ByteReader(s.data, s.size) {}

    bool ok() const { return ok_; }
    uint64_t left() const { return ok_ ? static_cast<uint64_t>(end_ - p_) : 0; }
    const uint8_t* position() const { return p_; }

    // The next n bytes, or null (and not ok) when fewer are left.
    const uint8_t* take(uint64_t n) {
        if (!ok_ || n > static_cast<uint64_t>(end_ - p_)) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    uint32_t u32() { return read<uint32_t>(); }
    int32_t i32() { return static_cast<int32_t>(read<uint32_t>()); }
    uint16_t u16() { return read<uint16_t>(); }
    uint8_t u8() { return read<uint8_t>(); }
    double f64() { return read<double>(); }

  private:
    template <class T> T read() {
        T value{};
        if (const uint8_t* at = take(sizeof(T))) std::memcpy(&value, at, sizeof(T));
        return value;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// Items and bytes the load creates that the image does not store one by one.
struct Budget {
    int64_t items = 0;
    int64_t bytes = 0;
    static constexpr int64_t BYTES_PER_ITEM = 16; // 256 MB at LOAD_ITEM_LIMIT

    bool take(int64_t n, int64_t element_size) {
        items += n;
        bytes += n * element_size;
        return items <= g_load_item_limit && bytes <= g_load_item_limit * BYTES_PER_ITEM;
    }
};

// The records the loader made that point into the image, freed by loader_release().
enum RecordType { RECORD_ICON, RECORD_PICTURE, RECORD_SOUND, RECORD_MUSIC, RECORD_SPRITE, RECORD_TYPES };
void track_record(RecordType type, void* record);

// The value sections' counts and item sizes against their bytes (maps also against the budget), all
// of them before anything is made: false when an item runs past its data.
bool check_value_sections(const SectionView* sections);
bool check_texts(const SectionView& s);
// The sections, each false when an item runs past its data (which the check has ruled out).
bool load_reals(const SectionView& s);
bool load_texts(const SectionView& s, bool alternate);
bool load_bools(const SectionView& s);
bool load_icons(const SectionView& s);
bool load_maps(const SectionView& s, Budget& budget);
bool load_pictures(const SectionView& s);
bool load_sprites(const SectionView& s);
bool load_sounds(const SectionView& s);
bool load_music(const SectionView& s);
void release_texts();

// The forests.
bool forest_attach(Forest& forest, const SectionView& s);
// Parents and subtree sizes; pool index = data index where that names an item (value_counts: items per
// section after loading the sections).
// False for a forest nested deeper than TREE_DEPTH_LIMIT.
bool build_node_info(Forest& forest, const int32_t* value_counts);
// False when a reference or function node names a node outside its forest.
bool check_node_references(const ProgramTree& tree);
bool create_lists(Forest& forest, bool replicate, Budget& budget);
bool compute_frame_offsets(Forest& forest);
void propagate_sprite_data(Forest& forest);

} // namespace kuvix::load
