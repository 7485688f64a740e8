/*
 * Checks that the element table and the lookups over it agree with each other and with fixed id
 * numbers. The first test walks the whole table and sends the name and identifier of each row back
 * through the lookups. The second pins a sample of names to their numbers and kinds, and the third
 * covers second names and lookups that find nothing. The tests share no state.
 */
#include "image/vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kuvix {
namespace {

TEST(Vocabulary, EveryNameAndIdentifierFindsItsOwnId) {
    int count = 0;
    const ElementInfo* table = element_table(&count);
    ASSERT_GT(count, 800);
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].name);
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(table[i].name).second) << "name used twice";
        EXPECT_EQ(element_by_name(table[i].name), table[i].id);
        EXPECT_EQ(element_by_name(table[i].identifier), table[i].id);
        // Compares addresses, not contents: if two rows had the same id, the lookup could return
        // only one of them and the other would fail here.
        EXPECT_EQ(element_info(table[i].id), &table[i]);
    }
}

TEST(Vocabulary, KnownElements) {
    struct Case {
        const char* name;
        int32_t id;
        ElementKind kind;
    } cases[] = {
        {"group", EL_group, ElementKind::STRUCTURAL},
        {"if", 2, ElementKind::COMMAND},
        {"if_then", 4, ElementKind::SLOT},
        {"num", 16, ElementKind::NUMBER},
        {"0", 17, ElementKind::NUMBER},
        {"9", 26, ElementKind::NUMBER},
        {"+", 39, ElementKind::NUMBER},
        {"<>", 30, ElementKind::TRUTH},
        {"function", 47, ElementKind::STRUCTURAL},
        {"text_const", 64, ElementKind::TEXT},
        {"sound_play", 299, ElementKind::COMMAND},
        {"sound_play_volume", 399, ElementKind::SLOT},
        {"color_synth_alpha", 928, ElementKind::SLOT},
        {"return_code", 245, ElementKind::NUMBER},
        {"list_size", 255, ElementKind::NUMBER},
        {"key_test", 124, ElementKind::TRUTH},
        {"vk_z", 171, ElementKind::NUMBER},
        {"vk_0", 198, ElementKind::NUMBER},
        {"d3d_cube", 803, ElementKind::NUMBER},
        {"d3d_morph_level", 959, ElementKind::NUMBER},
        {"file_background", 478, ElementKind::PICTURE},
        {"label_center_new", 685, ElementKind::NUMBER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element_by_name(c.name), c.id);
        // Asserted because the kind is read through this pointer below.
        ASSERT_NE(element_info(c.id), nullptr);
        EXPECT_STREQ(element_name(c.id), c.name);
        EXPECT_EQ(element_info(c.id)->kind, c.kind);
    }
    EXPECT_EQ(EL_plus, 39);
    EXPECT_EQ(EL_digit_0, 17);
    EXPECT_EQ(EL_sound_play, 299);
}

TEST(Vocabulary, SecondNamesAndUnknowns) {
    // Two names may lead to one id, but the id gives back only one of them: net_send finds 677,
    // whose name is net_receive.
    EXPECT_EQ(element_by_name("net_send"), 677);
    EXPECT_STREQ(element_name(677), "net_receive");
    EXPECT_EQ(element_by_name("plus"), 39);
    EXPECT_EQ(element_by_name("no_such_element"), -1);
    EXPECT_EQ(element_by_name(""), -1);
    EXPECT_EQ(element_name(19999), nullptr);
    EXPECT_EQ(element_name(-1), nullptr);
}

} // namespace
} // namespace kuvix
