/*
 * Checks how a program image is joined to a 32-bit run-time executable. The first test joins an
 * image to the small run-time and reads the result back field by field, the second spoils one
 * thing at a time and expects a refusal that names it, and the last works out the checksum by
 * hand. Each join starts from a newly made run-time, except the one that feeds a finished
 * executable back in.
 */
#include "image/image_location.h"
#include "tests/host/tools/join/small_runtime.h"
#include "tools/join/pe_join.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kuvix;

namespace {

TEST(Join, AppendsTheLastSectionAndSetsTheWords) {
    // 1000 is no multiple of an alignment, so the exact size and the rounded one differ: 1000 is
    // 0x3E8, and the raw size becomes 0x400.
    std::vector<uint8_t> image(1000, 0x5A);
    JoinResult r = join_image(small_runtime(), image);
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<uint8_t>& out = r.executable;
    EXPECT_EQ(out[PE + 6], 2);
    const size_t s = TABLE + 40;
    // Eight bytes are compared: the seven characters of the name and the zero that fills the
    // field.
    EXPECT_EQ(std::memcmp(&out[s], ".kuvprg", 8), 0);
    EXPECT_EQ(rd32(out, s + 8), 1000u);    // virtual size
    EXPECT_EQ(rd32(out, s + 12), 0x2000u); // address after .data, section aligned
    EXPECT_EQ(rd32(out, s + 16), 0x400u);  // raw size, file aligned
    EXPECT_EQ(rd32(out, s + 20), 0x400u);  // raw data at the old end of the file
    // The size of the loaded image: the new section starts at 0x2000, and its 1000 bytes round up
    // to one 0x1000 page.
    EXPECT_EQ(rd32(out, OPT + 56), 0x3000u);
    EXPECT_EQ(out.size(), 0x800u);
    EXPECT_EQ(std::memcmp(&out[0x400], image.data(), image.size()), 0);
    EXPECT_EQ(rd32(out, MARKER + 16), 0x2000u);
    EXPECT_EQ(rd32(out, MARKER + 20), 1000u);
    EXPECT_EQ(rd32(out, OPT + 64), pe_checksum(out.data(), out.size(), OPT + 64));
    EXPECT_NE(rd32(out, OPT + 64), 0u);

    // The finished file has its marker words set, so a second join must refuse it.
    JoinResult again = join_image(out, image);
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("already holds a program image"), std::string::npos);
}

TEST(Join, RefusesBadInput) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*spoil)(std::vector<uint8_t>&);
        const char* message;
    } cases[] = {
        {"not MZ", [](std::vector<uint8_t>& v) { v[0] = 'X'; }, "no MZ header"},
        {"no PE", [](std::vector<uint8_t>& v) { v[PE] = 'X'; }, "no PE header"},
        {"header offset out of file", [](std::vector<uint8_t>& v) { wr32(v, 0x3C, 0x7FFFFFF0); },
         "no PE header"},
        {"64-bit",
         [](std::vector<uint8_t>& v) {
             // The machine field is little-endian: these two bytes read as 0x8664, the x64 type.
             v[PE + 4] = 0x64;
             v[PE + 5] = 0x86;
         },
         "32-bit x86"},
        {"no marker", [](std::vector<uint8_t>& v) { v[MARKER] = 0; }, "not the Kuvix run-time"},
        {"words set", [](std::vector<uint8_t>& v) { wr32(v, MARKER + 16, 0x3000); }, "already holds"},
        {"no room", [](std::vector<uint8_t>& v) { wr32(v, OPT + 60, TABLE + 40); }, "no room"},
        {"section past the end", [](std::vector<uint8_t>& v) { wr32(v, TABLE + 16, 0x100000); },
         "past the end"},
        {"signed", [](std::vector<uint8_t>& v) { wr32(v, OPT + 96 + 32 + 4, 0x100); }, "signed"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> runtime = small_runtime();
        c.spoil(runtime);
        JoinResult r = join_image(runtime, std::vector<uint8_t>(600, 1));
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
    }
    EXPECT_FALSE(join_image(std::vector<uint8_t>(10, 0), std::vector<uint8_t>(600, 1)).ok);
    EXPECT_FALSE(join_image(small_runtime(), {}).ok);
}

TEST(Join, ChecksumOfAKnownBlock) {
    // Words 0x0001, 0xFFFF, 0x0002 fold to 0x0003 with the carry; the length 6 is added.
    const uint8_t bytes[] = {1, 0, 0xFF, 0xFF, 2, 0};
    // Offset 100 lies beyond the six bytes, so no word is left out of this sum.
    EXPECT_EQ(pe_checksum(bytes, sizeof bytes, 100), 3u + 6u);
    EXPECT_EQ(pe_checksum(bytes, sizeof bytes, 2), 1u + 6u); // the checksum field itself is skipped
}

} // namespace
