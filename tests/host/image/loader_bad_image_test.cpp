// Images that run past their end or their sections are refused; indices out of range are clamped.
#include <functional>

#include "image/value_types.h"
#include "loader_fixture.h"

namespace kuvix::test {
namespace {

// Positions of 32-bit words within a section's entry in the table, as set_entry_word takes them.
enum Word { SIZE = 0, COUNT = 1, EXTRA2 = 5 };

// One way to damage an image. build changes the model, which is then written out as a sound image;
// patch spoils the finished bytes. Either may be null. The name becomes part of the test name, so
// it must be unique and made of letters, digits and underscores.
struct BadCase {
    const char* name;
    std::function<void(ImageModel&)> build; // the model before writing
    std::function<void(LoaderTest&)> patch; // the bytes after writing
};

class BadImage : public LoaderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadImage, IsRefused) {
    const BadCase& c = GetParam();
    if (c.build) c.build(model);
    write();
    // Loading once before the patch proves that the later refusal comes from the patch and not
    // from a model that was bad already.
    ASSERT_EQ(load_bytes(), LoadResult::OK) << "the image before the fault loads";
    // The first load filled the pools; without this the count at the end would include its items.
    pools_clear();
    loader_release();
    if (c.patch) c.patch(*this);
    EXPECT_EQ(load_bytes(), LoadResult::BAD_IMAGE);
    // Found before anything was made: no pool holds an item, however late the fault lies.
    int32_t items = list_pool.count();
    // Lists are counted on their own above; the table rows supply the other pools, and rows with a
    // negative section are skipped.
    for (const ValueTypeRow& row : VALUE_TYPES)
        if (row.section >= 0) items += with_pool(row.type, [](auto& pool) { return pool.count(); });
    EXPECT_EQ(items, 0);
}

void with_reals(ImageModel& m) {
    // Two numbers, so that a patched count of 3 is the smallest that runs past the data.
    m.reals = {1.0, 2.0};
}
void with_icons(ImageModel& m) {
    // One icon of three bytes; the patched length of 4 asks for one byte more than there is.
    m.icons = {{1, 2, 3}};
}
void with_texts(ImageModel& m) {
    // Two languages, so a patched block count of 3 asks for one block too many.
    m.languages = {{9, 1252}, {7, 1252}};
    m.texts = {{"a", "b"}};
}
void with_map(ImageModel& m) {
    // A 2 x 2 map with two words per cell. Raising one dimension to 3 asks for six cells where
    // four are stored.
    m.maps = {{2, 2, std::vector<uint32_t>(8, 0)}};
}
void with_sprite(ImageModel& m) {
    SpriteItem s;
    // One picture of a single byte, which leaves nothing behind it to satisfy a larger count or
    // length.
    s.pictures = {{1}};
    m.sprites = {s};
}

// Offset of a word in the first item of a section.
void poke(LoaderTest& t, int section, size_t offset, uint32_t value) {
    // The image must already be written, since the place comes from its section table. memcpy is
    // used because the target need not be aligned for a 32-bit word.
    std::memcpy(t.bytes.data() + t.section_offset(section) + offset, &value, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, BadImage,
    ::testing::Values(BadCase{"TruncatedSectionTable", nullptr, [](LoaderTest& fx) { fx.bytes.resize(510); }},
                      BadCase{"HeaderSizeBeyondTheEnd", nullptr,
                              [](LoaderTest& fx) {
                                  // One more than the real size is the smallest header size that
                                  // lies past the end.
                                  uint32_t v = static_cast<uint32_t>(fx.bytes.size()) + 1;
                                  std::memcpy(fx.bytes.data() + 8, &v, 4);
                              }},
                      BadCase{"HeaderSizeInsideTheTable", nullptr,
                              [](LoaderTest& fx) {
                                  uint32_t v = 100;
                                  std::memcpy(fx.bytes.data() + 8, &v, 4);
                              }},
                      BadCase{"SectionSizeBeyondTheEnd", nullptr,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_MUSIC, SIZE, 1); }},
                      BadCase{"SectionSizesWrapAround", with_reals,
                              [](LoaderTest& fx) {
                                  // The two sizes add up to 2^32, which is 0 in 32 bits. A running
                                  // offset of that width would land back inside the image and hide
                                  // both faults.
                                  fx.set_entry_word(SECTION_IMPORT, SIZE, 0x80000000u);
                                  fx.set_entry_word(SECTION_CLASS, SIZE, 0x80000000u);
                              }},
                      BadCase{"RealCountBeyondTheData", with_reals,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_REAL, COUNT, 3); }},
                      BadCase{"BoolCountBeyondTheData", nullptr,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_BOOL, COUNT, 1); }},
                      BadCase{"NodeCountBeyondTheData", nullptr,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_PROGRAM, COUNT, 2); }},
                      BadCase{"IconLengthBeyondTheSection", with_icons,
                              [](LoaderTest& fx) { poke(fx, SECTION_PICTURE, 0, 4); }},
                      BadCase{"IconCountBeyondTheData", with_icons,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_PICTURE, COUNT, 2); }},
                      BadCase{"TextLengthBeyondTheBlock", with_texts,
                              [](LoaderTest& fx) { poke(fx, SECTION_TEXT, 8, 1000); }},
                      BadCase{"TextBlocksBeyondTheData", with_texts,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_TEXT, EXTRA2, 3); }},
                      BadCase{"TextCountBeyondTheData", with_texts,
                              [](LoaderTest& fx) { fx.set_entry_word(SECTION_TEXT, COUNT, 0x40000000u); }},
                      BadCase{"TextsWithoutBlocksBeyondTheItemLimit", nullptr,
                              [](LoaderTest& fx) {
                                  // Texts without language blocks take no bytes, so the data can't
                                  // bound their number; only the item limit can.
                                  fx.set_entry_word(SECTION_TEXT, COUNT, uint32_t(LOAD_ITEM_LIMIT) + 1);
                              }},
                      // The most texts an image may leave without bytes, then a short last section.
                      BadCase{"TextsWithoutBlocksThenAShortSection", nullptr,
                              [](LoaderTest& fx) {
                                  // This count is just allowed, so the fault lies only in the
                                  // section behind it. Texts made before that section was checked
                                  // would show up in the pool count.
                                  fx.set_entry_word(SECTION_TEXT, COUNT, uint32_t(LOAD_ITEM_LIMIT));
                                  fx.set_entry_word(SECTION_MUSIC, COUNT, 1);
                              }},
                      BadCase{"MapCellsBeyondTheSection", with_map,
                              [](LoaderTest& fx) { poke(fx, SECTION_MAP, 4, 3); }},
                      BadCase{"MapWithAZeroDimensionTooLarge", with_map,
                              [](LoaderTest& fx) {
                                  // With one dimension 0 the cell count is 0 and fits any section,
                                  // so the other dimension has to be checked by itself.
                                  poke(fx, SECTION_MAP, 0, 0);
                                  poke(fx, SECTION_MAP, 4, 0x7FFFFFFF);
                              }},
                      BadCase{"SpritePicturesBeyondTheSection", with_sprite,
                              [](LoaderTest& fx) { poke(fx, SECTION_SPRITE, 4, 0x10000); }},
                      BadCase{"SpritePictureLengthBeyondTheSection", with_sprite,
                              [](LoaderTest& fx) { poke(fx, SECTION_SPRITE, 32, 100); }},
                      BadCase{"SoundDataBeyondTheSection", [](ImageModel& m) { m.sounds = {SoundItem{}}; },
                              [](LoaderTest& fx) { poke(fx, SECTION_SOUND, 0, 1); }},
                      BadCase{"MusicDataBeyondTheSection",
                              [](ImageModel& m) {
                                  // Two bytes of music; the patched length of 3 runs one byte
                                  // over.
                                  m.music = {{1, 2}};
                              },
                              [](LoaderTest& fx) { poke(fx, SECTION_MUSIC, 0, 3); }},
                      BadCase{"FunctionDefinitionOutsideLocal", nullptr,
                              [](LoaderTest& fx) { poke(fx, SECTION_GLOBAL, 16, 1); }},
                      BadCase{"GlobalReferenceOutsideGlobal", nullptr,
                              [](LoaderTest& fx) {
                                  poke(fx, SECTION_PROGRAM, 4, REF_GLOBAL);
                                  // The global forest of the default model has one node, so index
                                  // 1 is the first one outside it.
                                  poke(fx, SECTION_PROGRAM, 8, 1);
                              }},
                      BadCase{"LocalReferenceOutsideLocal", nullptr,
                              [](LoaderTest& fx) {
                                  poke(fx, SECTION_PROGRAM, 4, REF_LOCAL);
                                  // A negative index must be refused too; a check against the
                                  // upper end alone, done on signed values, would let it through.
                                  poke(fx, SECTION_PROGRAM, 8, static_cast<uint32_t>(-1));
                              }}),
    [](const ::testing::TestParamInfo<BadCase>& param) { return std::string(param.param.name); });

// The image itself stays tiny, since each list stores one number and a size. Only the product is
// large: 17 * 1048576 = 17825792 against a limit of 16777216, so the loader has to total the
// copies before making them.
TEST_F(LoaderTest, ReplicationBeyondTheLimitIsRefused) {
    // Sixteen global lists of 1048576 numbers each: 16M items is the limit, one more list passes it.
    model.reals = {1.0};
    auto& g = model.forest[0];
    for (int i = 0; i < 17; ++i) {
        // The node before must announce its sibling before the next list is appended. After the
        // first round that node is the number inside the previous list, the last one pushed.
        g.back().flags |= NEXT;
        g.push_back(node(KIDS, E_LIST));
        append(g, size_node(NEXT, "2000000"));
        g.push_back(node(0, E_NUMBER, SECTION_REAL, 0));
    }
    EXPECT_EQ(load(), LoadResult::BAD_IMAGE);
}

TEST_F(LoaderTest, ALocalFrameBeyondTheLimitIsRefused) {
    model.reals = {1.0};
    auto& l = model.forest[1];
    // The lists have to hang below the function node to count as its locals.
    l[0].flags |= KIDS;
    for (int i = 0; i < 17; ++i) {
        // In the first round the last node is the function itself. Flagging it would announce a
        // sibling of the function where its first child follows.
        if (i > 0) l.back().flags |= NEXT;
        l.push_back(node(KIDS, E_LIST));
        append(l, size_node(NEXT, "2000000"));
        l.push_back(node(0, E_NUMBER, SECTION_REAL, 0));
    }
    EXPECT_EQ(load(), LoadResult::BAD_IMAGE);
}

TEST_F(LoaderTest, ValueIndicesOutsideTheirSectionBecomeNone) {
    model.reals = {1.0};
    auto& g = model.forest[0];
    // The existing root needs the flag so that the nodes added here are read as its siblings.
    g[0].flags |= NEXT;
    // Only number 0 exists, so index 1 is the first one past the end.
    g.push_back(node(NEXT, E_NUMBER, SECTION_REAL, 1)); // past the numbers
    g.push_back(node(NEXT, E_TEXT, SECTION_TEXT, -7));
    g.push_back(node(0, E_NUMBER, SECTION_REAL, 0));
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(g_tree.global.info[1].pool_index, -1);
    EXPECT_EQ(g_tree.global.info[2].pool_index, -1);
    // The valid node after the two bad ones keeps its index, so clamping does not disturb its
    // neighbours.
    EXPECT_EQ(g_tree.global.info[3].pool_index, 0);
}

TEST_F(LoaderTest, ALocalWithoutAValueIsNoPartOfTheFrame) {
    model.reals = {1.0};
    // Three locals under the function; the middle one names number 9 although only number 0
    // exists.
    model.forest[1] = {node(KIDS, E_FUNCTION, SECTION_PROGRAM, 0), node(NEXT, E_NUMBER, SECTION_REAL, 0),
                       node(NEXT, E_NUMBER, SECTION_REAL, 9), node(0, E_NUMBER, SECTION_REAL, 0)};
    ASSERT_EQ(load(), LoadResult::OK);
    const Forest& f = g_tree.local;
    // Offsets are given from the last local to the first, starting at 1. Node 3 gets 1, node 2 has
    // no value and takes no slot, and node 1 gets 2 and not 3.
    EXPECT_EQ(f.info[3].frame_offset, 1);
    EXPECT_EQ(f.info[2].pool_index, -1);
    EXPECT_EQ(f.info[2].frame_offset, -1);
    EXPECT_EQ(f.info[1].frame_offset, 2);
}

TEST_F(LoaderTest, TheStartUpCheckIsRepeated) {
    write();
    bytes[3] = 2; // version
    EXPECT_EQ(load_bytes(), LoadResult::BAD_IMAGE);
    // The version is put back first, so that the second refusal can only come from the changed
    // signature.
    bytes[3] = 1;
    bytes[0] = 'R'; // "RUV"
    EXPECT_EQ(load_bytes(), LoadResult::BAD_IMAGE);
}

} // namespace
} // namespace kuvix::test

namespace kuvix::test {

// Without a language block every counted text is there, and empty: all of them the one empty record.
TEST_F(LoaderTest, TextsWithoutBlocksAreEmpty) {
    write();
    // The count is patched after writing, so no bytes for the five texts exist in the image.
    set_entry_word(SECTION_TEXT, COUNT, 5);
    ASSERT_EQ(load_bytes(), LoadResult::OK);
    ASSERT_EQ(text_pool.count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(text(i), "");
        // Comparing records and not contents shows that the empty texts share one record instead
        // of each having its own.
        EXPECT_EQ(text_pool.get(i).record(), TextString().record());
    }
    // Read again as the language command reads them: still empty, and past the last one too.
    text_reading_start();
    for (int32_t i = 0; i <= 5; ++i) EXPECT_TRUE(read_text().empty());
}

// A PROGRAM body nested `depth` groups deep under the main function.
void nest(ImageModel& model, int32_t depth) {
    // The function is level 1 and each further node is the only child of the one before, so depth
    // equals the node count. The last node drops KIDS to end the chain. depth must be at least 2,
    // because the function is flagged as having a child.
    std::vector<ProgramTreeNode> body{node(KIDS, E_FUNCTION)};
    for (int32_t level = 1; level < depth; ++level) body.push_back(node(level + 1 < depth ? KIDS : 0, 1));
    model.forest[2] = body;
}

TEST_F(LoaderTest, ForestsNestedBeyondTheDepthLimitAreRefused) {
    // The limit itself must still load; only one level more is refused, which fixes the boundary
    // from both sides.
    nest(model, TREE_DEPTH_LIMIT);
    EXPECT_EQ(load(), LoadResult::OK);
    // The first load succeeded and left its items behind, so its state is dropped before the
    // second one.
    pools_clear();
    loader_release();
    nest(model, TREE_DEPTH_LIMIT + 1);
    EXPECT_EQ(load(), LoadResult::BAD_IMAGE);
}

} // namespace kuvix::test
