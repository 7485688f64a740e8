// Texts: the language blocks, the fallback chain, the alternate storage and the text numbers.
#include "foundation/language_state.h"
#include "loader_fixture.h"

namespace kuvix::test {
namespace {

struct TextCase {
    const char* name;
    uint32_t user_language; // chosen as start-up does: the first row with the id, else English
    std::vector<uint32_t> blocks;
    std::vector<std::vector<std::string>> texts; // texts[t][block]
    std::vector<std::string> expected;
    char separator;
};

class TextSelection : public LoaderTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextSelection, PoolHoldsTheChosenTexts) {
    const TextCase& c = GetParam();
    int row = language_row_for(c.user_language);
    select_language(row >= 0 ? row : LANGUAGE_ENGLISH_ROW);
    for (uint32_t id : c.blocks) model.languages.push_back({id, 1252});
    model.texts = c.texts;
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(language_state.decimal_separator, c.separator);
    ASSERT_EQ(text_pool.count(), static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const TextString& t = text_pool.get(static_cast<int32_t>(i));
        EXPECT_EQ(text(static_cast<int32_t>(i)), c.expected[i]) << "text " << i;
        // A text empty in every row is the shared empty text (number -1): no language can give it more.
        if (c.expected[i].empty())
            EXPECT_EQ(t.record(), TextString().record()) << "text " << i;
        else
            EXPECT_EQ(t.text_number(), static_cast<int32_t>(i));
    }
}

// Blocks: 5 Czech (row 1), 7 German (row 3), 9 English (row 5), 21 Polish (row 14), 27 Slovak (row 19).
INSTANTIATE_TEST_SUITE_P(
    Loader, TextSelection,
    ::testing::Values(
        TextCase{"NoRowForTheUserLanguage",
                 99,
                 {7, 9},
                 {{"Hallo", "Hello"}, {"Ja", "Yes"}},
                 {"Hello", "Yes"},
                 '.'},
        TextCase{"German", 7, {9, 7}, {{"Hello", "Hallo"}, {"Yes", "Ja"}}, {"Hallo", "Ja"}, ','},
        // Czech falls back to Slovak before English.
        TextCase{"EmptyTakenFromFallback",
                 5,
                 {9, 27, 5},
                 {{"Hello", "Ahoj", ""}, {"A", "B", "C"}},
                 {"Ahoj", "C"},
                 ','},
        // German falls back to English; then the first row in table order with a text (Czech before Polish).
        TextCase{"OnlyInOtherRows", 7, {21, 5, 7}, {{"Polski", "Cesky", ""}}, {"Cesky"}, ','},
        // The earlier block is gone, not a fallback: its text does not fill the later block's empty one.
        TextCase{"LaterBlockForTheSameIdWins", 9, {9, 9}, {{"old", "new"}, {"lost", ""}}, {"new", ""}, '.'},
        // A block for language 0 matches no row: no text anywhere, every text empty.
        TextCase{"LanguageZeroIgnored", 9, {0}, {{"zero"}, {"nil"}}, {"", ""}, '.'},
        TextCase{"NoTextInAnyRow", 9, {9, 7}, {{"", ""}}, {""}, '.'}),
    [](const ::testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST_F(LoaderTest, AlternateImageRestoresTextBytes) {
    model.alternate = true;
    model.languages = {{9, 1252}};
    model.texts = {{"Score: \xE4\x01\xFF"}, {""}, {"A"}};
    write();
    ASSERT_EQ(std::memcmp(bytes.data(), "REL\x01", 4), 0);
    ASSERT_EQ(load_bytes(), LoadResult::OK);
    EXPECT_EQ(text(0), "Score: \xE4\x01\xFF");
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(text(2), "A");
}

TEST_F(LoaderTest, StoredBytesOfAnAlternateImageAreTheConstantMinusTheText) {
    model.alternate = true;
    model.languages = {{9, 1252}};
    model.texts = {{"AB"}};
    write();
    size_t first = section_offset(SECTION_TEXT) + 8 + 4;
    EXPECT_EQ(bytes[first], static_cast<uint8_t>(TEXT_STORE_CONSTANT - 'A'));
    ASSERT_EQ(load_bytes(), LoadResult::OK);
    EXPECT_EQ(text(0), "AB");
}

TEST_F(LoaderTest, ReReadingAfterALanguageChangeGivesTheOtherLanguage) {
    model.languages = {{9, 1252}, {7, 1252}};
    model.texts = {{"Hello", "Hallo"}, {"Yes", ""}};
    ASSERT_EQ(load(), LoadResult::OK);
    select_language(3);
    text_reading_start();
    TextString first = read_text();
    TextString second = read_text();
    EXPECT_EQ(std::string(first.chars()), "Hallo");
    EXPECT_EQ(first.text_number(), 0);
    EXPECT_EQ(std::string(second.chars()), "Yes");
    EXPECT_EQ(second.text_number(), 1);
    // Past the last text: empty, nothing read beyond the blocks.
    EXPECT_TRUE(read_text().empty());
    EXPECT_EQ(program_text_count(), 2);
}

} // namespace
} // namespace kuvix::test
