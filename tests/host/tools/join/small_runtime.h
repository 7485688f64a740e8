// A minimal 32-bit PE that the joiner takes for the run-time, with the helpers to read and write its words.
#pragma once
#include "image/image_location.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace kuvix {

inline uint32_t rd32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}
inline void wr32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    std::memcpy(v.data() + at, &x, 4);
}

constexpr size_t PE = 0x40, OPT = PE + 24, TABLE = OPT + 224, MARKER = 0x210;

// A minimal 32-bit PE with one data section holding the run-time's image words.
inline std::vector<uint8_t> small_runtime() {
    std::vector<uint8_t> v(0x400, 0);
    v[0] = 'M';
    v[1] = 'Z';
    wr32(v, 0x3C, PE);
    std::memcpy(&v[PE], "PE\0\0", 4);
    v[PE + 4] = 0x4C;
    v[PE + 5] = 0x01;
    v[PE + 6] = 1;    // sections
    v[PE + 20] = 224; // optional header size
    v[OPT] = 0x0B;
    v[OPT + 1] = 0x01;
    wr32(v, OPT + 32, 0x1000); // section alignment
    wr32(v, OPT + 36, 0x200);  // file alignment
    wr32(v, OPT + 56, 0x2000); // size of image
    wr32(v, OPT + 60, 0x200);  // size of headers
    wr32(v, OPT + 92, 16);
    std::memcpy(&v[TABLE], ".data\0\0\0", 8);
    wr32(v, TABLE + 8, 0x200);
    wr32(v, TABLE + 12, 0x1000);
    wr32(v, TABLE + 16, 0x200);
    wr32(v, TABLE + 20, 0x200);
    std::memcpy(&v[MARKER], IMAGE_LOCATION_MARKER, 16);
    return v;
}

} // namespace kuvix
