/*
 * Classifies an image by its first word and locates a section's table entry and data in place,
 * without bounds checks of its own.
 */
#include "image/program_image.h"

#include <cstring>

namespace kuvix {

// Rows follow the Section order; the ninth byte holds the terminating zero.
const char SECTION_NAMES[SECTION_COUNT][9] = {
    "IMPORT  ", "CLASS   ", "GLOBAL  ", "LOCAL   ", "PROGRAM ", "STRUC   ", "REAL    ", "TEXT    ",
    "BOOL    ", "PICTURE ", "MAP     ", "BACKGRND", "SPRITE  ", "SOUND   ", "MUSIC   ", "PALETTE ",
};

ProgramImage g_image;

ImageCheck check_image(const uint8_t* data, uint32_t size) {
    // Tested first, so the four-byte read below stays inside the data.
    if (data == nullptr || size < IMAGE_MIN_SIZE) return ImageCheck::TOO_SMALL;
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    if (magic == IMAGE_MAGIC_NORMAL) return ImageCheck::NORMAL;
    if (magic == IMAGE_MAGIC_ALTERNATE) return ImageCheck::ALTERNATE;
    return ImageCheck::BAD_MAGIC;
}

const SectionEntry& section_entry(const ProgramImage& image, int section) {
    return reinterpret_cast<const SectionEntry*>(image.data + sizeof(ImageHeader))[section];
}

const uint8_t* section_data(const ProgramImage& image, int section) {
    const ImageHeader* header = reinterpret_cast<const ImageHeader*>(image.data);
    const uint8_t* p = image.data + header->header_size;
    // Sections lie back to back: section 2 starts at header_size plus the sizes of sections 0 and
    // 1.
    for (int i = 0; i < section; ++i) p += section_entry(image, i).data_size;
    return p;
}

} // namespace kuvix
