// The program image: a header, sixteen section entries and the sections' data, read in place.
#pragma once
#include <cstdint>

namespace kuvix {

constexpr uint32_t IMAGE_MIN_SIZE = 500;
constexpr uint32_t IMAGE_HEADER_SIZE = 528; // 16 + 16 x 32
constexpr int SECTION_COUNT = 16;

// Section indices, in table order.
enum Section : int {
    SECTION_IMPORT = 0,
    SECTION_CLASS = 1,
    SECTION_GLOBAL = 2,
    SECTION_LOCAL = 3,
    SECTION_PROGRAM = 4,
    SECTION_STRUC = 5,
    SECTION_REAL = 6,
    SECTION_TEXT = 7,
    SECTION_BOOL = 8,
    SECTION_PICTURE = 9,
    SECTION_MAP = 10,
    SECTION_BACKGRND = 11,
    SECTION_SPRITE = 12,
    SECTION_SOUND = 13,
    SECTION_MUSIC = 14,
    SECTION_PALETTE = 15,
};

// The eight-byte names of the section entries, space padded.
extern const char SECTION_NAMES[SECTION_COUNT][9];

struct ImageHeader {
    char magic[3];          // "KUV", or "REL" for the alternate image
    uint8_t version;        // 1
    uint32_t editor_word;   // 2110; not read
    uint32_t header_size;   // offset of the first section's data
    uint32_t section_count; // 16; not read
};
static_assert(sizeof(ImageHeader) == 16);

struct SectionEntry {
    uint32_t data_size;
    uint32_t item_count;
    char name[8];
    uint32_t extra1;
    uint32_t extra2; // TEXT: number of language blocks
    uint32_t reserved[2];
};
static_assert(sizeof(SectionEntry) == 32);

// Node flag bits.
constexpr uint32_t NODE_HAS_CHILDREN = 0x01;
constexpr uint32_t NODE_HAS_SIBLING = 0x02;
constexpr uint32_t NODE_OFF_MASK = 0x10 | 0x80;

// Reference kinds.
constexpr uint32_t REF_ELEMENT = 0;
constexpr uint32_t REF_GLOBAL = 2;
constexpr uint32_t REF_LOCAL = 3;

struct ProgramTreeNode {
    uint32_t flags;
    uint32_t ref_kind;
    int32_t ref_index;    // IMPORT name (kind 0) or referenced node (kinds 2, 3)
    int32_t data_section; // -1 if none
    int32_t data_index;   // -1 if none
    int32_t icon_index;   // PICTURE item the editor shows, -1 if none
    int32_t text_index;   // TEXT item with the node's name or literal, -1 if none
    int32_t element_id;
};
static_assert(sizeof(ProgramTreeNode) == 32);

inline bool node_is_off(const ProgramTreeNode& n) {
    return (n.flags & NODE_OFF_MASK) != 0;
}

// The first word of an image as one little-endian value.
constexpr uint32_t IMAGE_MAGIC_NORMAL = 'K' | ('U' << 8) | ('V' << 16) | (1u << 24);
constexpr uint32_t IMAGE_MAGIC_ALTERNATE = 'R' | ('E' << 8) | ('L' << 16) | (1u << 24);

// In an alternate image every text byte b is stored as (TEXT_STORE_CONSTANT - b) mod 256.
constexpr uint8_t TEXT_STORE_CONSTANT = 0xA5;

enum class ImageCheck { NORMAL, ALTERNATE, TOO_SMALL, BAD_MAGIC };

// Start-up's check: size and magic only.
ImageCheck check_image(const uint8_t* data, uint32_t size);

// A program image in memory, located by start-up. Read in place, never copied or freed.
struct ProgramImage {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool alternate = false;
};

extern ProgramImage g_image;

const SectionEntry& section_entry(const ProgramImage& image, int section);
const uint8_t* section_data(const ProgramImage& image, int section);
inline uint32_t section_count(const ProgramImage& image, int section) {
    return section_entry(image, section).item_count;
}
inline uint32_t language_block_count(const ProgramImage& image) {
    return section_entry(image, SECTION_TEXT).extra2;
}

} // namespace kuvix
