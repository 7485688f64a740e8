// A program image as editable records, written out byte by byte in the run-time's layout and read back
// from bytes (for the tools: assembler, disassembler, tests).
#pragma once
#include "image/program_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kuvix {

struct LanguageBlock {
    uint32_t language = 9; // primary language id
    uint32_t code_page = 1252;
};

struct MapItem {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> cells; // two words per cell: icon index, cell value
};

struct PictureItem {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> payload; // pixel-codec stream
};

struct SpriteItem {
    uint32_t phases = 1, directions = 1, standing = 1;
    uint16_t width = 32, height = 32;
    uint32_t delay = 55, level = 1000;
    double steps = 8.0;
    std::vector<std::vector<uint8_t>> pictures; // phases x directions pixel-codec streams
};

struct SoundItem {
    uint32_t rate = 22050;
    uint16_t format_tag = 1;
    uint8_t channels = 1, bits = 8;
    std::vector<uint8_t> data;
};

struct ImageModel {
    bool alternate = false;
    uint8_t version = 1;
    uint32_t editor_word = 2110;
    uint32_t header_size = IMAGE_HEADER_SIZE;
    uint32_t section_count_word = SECTION_COUNT;
    // Names, extra words and reserved words of the sixteen entries; sizes and counts are computed on writing.
    SectionEntry entries[SECTION_COUNT];
    std::vector<uint8_t> header_gap; // bytes between the entry table and header_size

    std::vector<std::string> imports;
    uint32_t class_count = 0, struc_count = 0;
    std::vector<uint8_t> class_data, struc_data;
    std::vector<ProgramTreeNode> forest[3]; // GLOBAL, LOCAL, PROGRAM
    std::vector<double> reals;
    std::vector<LanguageBlock> languages;
    std::vector<std::vector<std::string>> texts; // texts[t][block]: bytes in the block's code page, as meant
    std::vector<uint8_t> bools;
    std::vector<std::vector<uint8_t>> icons; // pixel-codec streams of 32 x 32 icons
    std::vector<MapItem> maps;
    std::vector<PictureItem> pictures;
    std::vector<SpriteItem> sprites;
    std::vector<SoundItem> sounds;
    std::vector<std::vector<uint8_t>> music;
    uint32_t palette_count = 224;
    std::vector<uint8_t> palette;                     // palette_count x 4 bytes
    std::vector<uint8_t> section_tail[SECTION_COUNT]; // bytes of a section beyond its items
    std::vector<uint8_t> trailing;                    // bytes after the last section

    ImageModel();
};

// The entries an editor writes: names, extra word 1 of TEXT, PICTURE, BACKGRND and SPRITE, IMPORT's word.
void default_section_entries(SectionEntry* entries);

// The forest index (0..2) of a section number GLOBAL/LOCAL/PROGRAM.
inline int forest_of(int section) {
    return section - SECTION_GLOBAL;
}

std::vector<uint8_t> write_image(const ImageModel& model);

// Reads an image; false with a message when it is malformed (sizes past the end, counts beyond the data).
bool read_image(const uint8_t* data, size_t size, ImageModel& model, std::string& error);

} // namespace kuvix
