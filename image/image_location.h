// Where the program image is: two words in the run-time's initialised data that the joiner sets.
#pragma once
#include <cstdint>

namespace kuvix {

// The joiner finds this record by its marker and writes the image's relative virtual address and
// length into it. An unjoined run-time keeps both words 0.
struct ImageLocation {
    char marker[16];
    uint32_t offset; // from the module base
    uint32_t length;
};
static_assert(sizeof(ImageLocation) == 24);

constexpr char IMAGE_LOCATION_MARKER[16] = "KUVIX-IMAGE-LOC";

extern volatile ImageLocation g_image_location;

// Finds the image: in the module when joined; otherwise, for development, the file named by the
// environment variable KUVIX_IMAGE or the file beside the executable with the extension ".kuv".
// False when an unjoined run-time finds no image file.
bool locate_image(const uint8_t*& data, uint32_t& size);

} // namespace kuvix
