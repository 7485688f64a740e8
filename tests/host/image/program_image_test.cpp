/*
 * Checks the steps that come before loading: telling the kind of an image by its size and first
 * four bytes, finding the data of a section, and choosing a language. The image tests build small
 * byte vectors by hand and pass them straight to the functions, without the image writer. The
 * language tests go through the global selection, which other code reads, so the selection test
 * puts English back at its end.
 */
#include "foundation/language_state.h"
#include "image/language.h"
#include "image/program_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kuvix;

namespace {

// The guard keeps the copy inside vectors shorter than the four bytes, such as the empty one.
std::vector<uint8_t> image_with_magic(const char* magic, size_t size) {
    std::vector<uint8_t> v(size, 0);
    if (size >= 4) std::memcpy(v.data(), magic, 4);
    return v;
}

TEST(ImageCheck, SizeAndMagic) {
    // The smallest accepted size is 500, so 499 fails even with a good magic. All four bytes
    // count, including letter case and the last byte; memcpy takes four bytes, so the zero in
    // "REL\x00" is copied too.
    struct Case {
        const char* magic;
        size_t size;
        ImageCheck expected;
    } cases[] = {
        {"KUV\x01", 500, ImageCheck::NORMAL},    {"REL\x01", 500, ImageCheck::ALTERNATE},
        {"KUV\x01", 499, ImageCheck::TOO_SMALL}, {"KUV\x02", 600, ImageCheck::BAD_MAGIC},
        {"kuv\x01", 600, ImageCheck::BAD_MAGIC}, {"REL\x00", 600, ImageCheck::BAD_MAGIC},
        {"KUV\x01", 0, ImageCheck::TOO_SMALL},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = image_with_magic(c.magic, c.size);
        EXPECT_EQ(check_image(v.data(), static_cast<uint32_t>(v.size())), c.expected)
            << c.magic << " " << c.size;
    }
}

TEST(ImageSections, DataFollowsTheTableInOrder) {
    // Room for the 32 bytes of GLOBAL and the 8 of REAL, the two sections given a size below.
    std::vector<uint8_t> v(IMAGE_HEADER_SIZE + 40, 0);
    ImageHeader h{{'K', 'U', 'V'}, 1, 2110, IMAGE_HEADER_SIZE, 16};
    std::memcpy(v.data(), &h, sizeof h);
    auto* entries = reinterpret_cast<SectionEntry*>(v.data() + sizeof h);
    entries[SECTION_GLOBAL].data_size = 32;
    entries[SECTION_REAL].data_size = 8;
    entries[SECTION_REAL].item_count = 1;
    entries[SECTION_TEXT].extra2 = 3;
    ProgramImage img{v.data(), static_cast<uint32_t>(v.size()), false};
    // A section starts after the sizes of those before it: IMPORT at 0, LOCAL behind the 32 bytes
    // of GLOBAL, TEXT at 32 + 8 = 40. Empty sections take no space.
    EXPECT_EQ(section_data(img, SECTION_IMPORT), v.data() + IMAGE_HEADER_SIZE);
    EXPECT_EQ(section_data(img, SECTION_LOCAL), v.data() + IMAGE_HEADER_SIZE + 32);
    EXPECT_EQ(section_data(img, SECTION_TEXT), v.data() + IMAGE_HEADER_SIZE + 40);
    EXPECT_EQ(section_count(img, SECTION_REAL), 1u);
    // The number of language blocks comes from the extra2 field of the TEXT entry.
    EXPECT_EQ(language_block_count(img), 3u);
}

// Czech and Slovak name each other as fallback and Polish names Czech. The unknown id 99 has no
// row, so English is selected in its place.
TEST(Language, SelectionSetsSeparatorAndFallback) {
    struct Case {
        uint32_t id;
        int row;
        char separator;
        int fallback;
        uint32_t code_page;
    } cases[] = {
        {9, 5, '.', 5, 1252},   {7, 3, ',', 5, 1252},   {5, 1, ',', 19, 1250},
        {21, 14, ',', 1, 1250}, {27, 19, ',', 1, 1250}, {99, -1, '.', 5, 1252},
    };
    for (const Case& c : cases) {
        int row = language_row_for(c.id);
        EXPECT_EQ(row, c.row) << "language " << c.id;
        select_language(row >= 0 ? row : LANGUAGE_ENGLISH_ROW);
        EXPECT_EQ(language_state.decimal_separator, c.separator) << "language " << c.id;
        EXPECT_EQ(g_language.fallback_row, c.fallback) << "language " << c.id;
        EXPECT_EQ(language_state.code_page, c.code_page) << "language " << c.id;
    }
    select_language(LANGUAGE_ENGLISH_ROW);
}

TEST(Language, CodePageCharsets) {
    // The last pair is a code page outside the known ones, which gives charset 1.
    const std::pair<uint32_t, uint32_t> cases[] = {{1250, 238}, {1251, 204}, {1252, 0},   {1253, 161},
                                                   {1254, 162}, {1256, 178}, {1257, 186}, {437, 1}};
    for (auto [cp, charset] : cases) EXPECT_EQ(charset_for_code_page(cp), charset) << cp;
}

} // namespace
