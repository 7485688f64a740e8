// kuvix-resbuild: builds the run-time's resources at build time.
//   kuvix-resbuild loader <out>   the LOADER resource: header + block-coded colour lookup table
//   kuvix-resbuild icon <out.ico> the application icon (32 x 32, drawn here)
//   kuvix-resbuild cursor <out.cur> the playfield cursor (32 x 32 monochrome arrow)
#include "tools/common/resources.h"
#include "tools/common/source_text.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace kuvix;

namespace {

void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

void put_bitmap_header(std::vector<uint8_t>& v, int bits, uint32_t image_bytes, uint32_t colors) {
    put32(v, 40);
    put32(v, 32);
    put32(v, 64); // colour image and mask
    put16(v, 1);
    put16(v, bits);
    put32(v, 0);
    put32(v, image_bytes);
    put32(v, 0);
    put32(v, 0);
    put32(v, colors);
    put32(v, 0);
}

// An icon (type 1) or cursor (type 2) file of one 32 x 32 image; the two words are the planes and bits
// of an icon, the hot spot of a cursor.
std::vector<uint8_t> icon_file(uint16_t type, uint16_t word1, uint16_t word2,
                               const std::vector<uint8_t>& image) {
    std::vector<uint8_t> file;
    put16(file, 0);
    put16(file, type);
    put16(file, 1);
    file.insert(file.end(), {32, 32, 0, 0});
    put16(file, word1);
    put16(file, word2);
    put32(file, static_cast<uint32_t>(image.size()));
    put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// A rounded tile in a deep blue with a light "K" across it.
std::vector<uint8_t> build_icon() {
    std::vector<uint8_t> image;
    const uint32_t pixel_bytes = 32 * 32 * 4, mask_bytes = 32 * 4;
    put_bitmap_header(image, 32, pixel_bytes + mask_bytes, 0);
    for (int row = 31; row >= 0; --row) { // bottom-up
        for (int x = 0; x < 32; ++x) {
            int y = row;
            bool corner = (x < 3 || x > 28) && (y < 3 || y > 28) &&
                          ((x < 3 ? 3 - x : x - 28) + (y < 3 ? 3 - y : y - 28)) > 3;
            bool stem = x >= 8 && x <= 12 && y >= 6 && y <= 25;
            int arm_up = (x - 12) - (15 - y);   // diagonal towards the top right
            int arm_down = (x - 12) - (y - 15); // towards the bottom right
            bool arm =
                x > 12 && x <= 24 && y >= 6 && y <= 25 &&
                ((y <= 15 && arm_up >= -2 && arm_up <= 2) || (y > 15 && arm_down >= -2 && arm_down <= 2));
            uint8_t b = 150, g = 60, r = 30, a = 255;
            if (stem || arm) b = 240, g = 235, r = 255;
            if (corner) b = g = r = a = 0;
            image.push_back(b);
            image.push_back(g);
            image.push_back(r);
            image.push_back(a);
        }
    }
    image.insert(image.end(), mask_bytes, 0); // alpha carries the shape
    return icon_file(1, 1, 32, image);        // one plane, 32 bits
}

// A classic arrow with a white fill and black outline, hot spot at its tip.
std::vector<uint8_t> build_cursor() {
    static const char* ARROW[] = {
        "X",        "XX",       "X.X",       "X..X",       "X...X",       "X....X",
        "X.....X",  "X......X", "X.......X", "X........X", "X.....XXXXX", "X..X..X",
        "X.X X..X", "XX  X..X", "X    X..X", "     X..X",  "      X..X",  "      XXX",
    };
    constexpr int rows = sizeof ARROW / sizeof ARROW[0];
    std::vector<uint8_t> image;
    put_bitmap_header(image, 1, 2 * 32 * 4, 2);
    put32(image, 0x000000);
    put32(image, 0xFFFFFF);
    std::vector<uint8_t> xor_bits(32 * 4, 0), and_bits(32 * 4, 0xFF);
    for (int y = 0; y < rows; ++y) {
        int stored = 31 - y; // bottom-up
        for (int x = 0; ARROW[y][x]; ++x) {
            char c = ARROW[y][x];
            if (c == ' ') continue;
            uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            and_bits[stored * 4 + x / 8] &= static_cast<uint8_t>(~bit);
            if (c == '.') xor_bits[stored * 4 + x / 8] |= bit; // white
        }
    }
    image.insert(image.end(), xor_bits.begin(), xor_bits.end());
    image.insert(image.end(), and_bits.begin(), and_bits.end());
    return icon_file(2, 0, 0, image); // hot spot at the top left
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kuvix-resbuild loader|icon|cursor <output>\n");
        return 2;
    }
    std::string what = argv[1];
    std::vector<uint8_t> bytes;
    if (what == "loader")
        bytes = tools::build_loader_resource();
    else if (what == "icon")
        bytes = build_icon();
    else if (what == "cursor")
        bytes = build_cursor();
    else {
        std::fprintf(stderr, "kuvix-resbuild: unknown resource '%s'\n", what.c_str());
        return 2;
    }
    if (bytes.empty()) return 1;
    std::string error;
    if (!tools::write_file_atomic(argv[2], bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "kuvix-resbuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
