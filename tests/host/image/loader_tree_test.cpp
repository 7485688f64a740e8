// The forests: node information, lists with their sizes, indices and replication, frame offsets.
#include "loader_fixture.h"

namespace kuvix::test {
namespace {

// GLOBAL: the main function, then one list of the given size text holding a number member.
void add_global_list(ImageModel& m, const std::string& digits, std::vector<ProgramTreeNode> settings = {}) {
    // Tests rely on the positions made here: node 0 is the main function, 1 the list, 2 the size
    // node, the digits start at 3, the settings follow, and the number is the last node of the
    // forest.
    auto& g = m.forest[0];
    // Without this flag the main function would be the last root and the list would not be its
    // sibling.
    g[0].flags |= NEXT;
    g.push_back(node(KIDS, E_LIST));
    append(g, size_node(NEXT, digits));
    // The parameter is a copy, so the flags can be set here. Each setting needs NEXT because the
    // number member still follows.
    for (ProgramTreeNode& n : settings) n.flags |= NEXT;
    append(g, settings);
    // No NEXT: this node closes both the list and the forest.
    g.push_back(node(0, E_NUMBER, SECTION_REAL, 0));
}

// A size text and the list size it must give after rounding and limiting.
struct SizeCase {
    const char* name;
    std::string digits;
    int32_t size;
};

class ListSize : public LoaderTest, public ::testing::WithParamInterface<SizeCase> {};

// Checks the size in the list descriptor and its effect on the pool: from size 2 on, the member
// moves to a block of its own; at size 1 it keeps the loaded item.
TEST_P(ListSize, FromTheDigitsOfTheSizeNode) {
    const SizeCase& c = GetParam();
    model.reals = {2.5};
    add_global_list(model, c.digits);
    ASSERT_EQ(load(), LoadResult::OK);
    ASSERT_EQ(list_pool.count(), 1);
    EXPECT_EQ(list_pool.get(0).size, c.size);
    // add_global_list puts the number member last, so it is found from the end whatever the number
    // of digits.
    const NodeInfo& member = g_tree.global.info[g_tree.global.count - 1];
    EXPECT_EQ(member.list_index, 0);
    if (c.size >= 2) {
        // A block of size copies of the initial value after the loaded items.
        EXPECT_EQ(member.pool_index, 1);
        // For "3.5" the size is 4: the pool has the loaded number at 0 and copies at 1 to 4, five
        // in all. Index c.size is the last copy.
        ASSERT_EQ(number_pool.count(), 1 + c.size);
        EXPECT_EQ(number_pool.get(c.size), 2.5);
    } else {
        // One element needs no copies, so the member still refers to the loaded number at index 0.
        EXPECT_EQ(member.pool_index, 0);
        EXPECT_EQ(number_pool.count(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ListSize,
    ::testing::Values(SizeCase{"BelowOneHalf", "0.4", 1}, SizeCase{"HalfRoundsUp", "3.5", 4},
                      SizeCase{"Capped", "5000000", 1048576}, SizeCase{"Exponent", "2E1", 20},
                      SizeCase{"Negative", "-3", 1}, SizeCase{"MinusAloneIsMinusOne", "-", 1},
                      SizeCase{"Zero", "0", 1}),
    [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

TEST_F(LoaderTest, ListSizeWithoutDigitsUsesTheNodeText) {
    model.languages = {{9, 1252}};
    model.texts = {{"6"}};
    model.reals = {1.0};
    add_global_list(model, "");
    // Node 2 is the size node. Having no digit children, it takes its value from text 0, which is
    // "6".
    model.forest[0][2].text_index = 0;
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(list_pool.get(0).size, 6);
}

TEST_F(LoaderTest, SwitchedOffDigitsAreSkipped) {
    model.reals = {1.0};
    add_global_list(model, "123");
    // The digits are nodes 3, 4 and 5. With the middle one skipped the others join up to 13, and
    // the number does not end at the gap.
    model.forest[0][4].flags |= 0x10; // the "2"
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(list_pool.get(0).size, 13);
}

// The index and step as stored numbers, with the whole numbers the descriptor must hold for a list
// of the given size.
struct IndexCase {
    const char* name;
    double index, step;
    int32_t size;
    int32_t expected_index, expected_step;
};

class ListSettings : public LoaderTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(ListSettings, IndexAndStep) {
    const IndexCase& c = GetParam();
    // Number 0 is the value of the member; numbers 1 and 2 are read by the index and step nodes
    // passed below.
    model.reals = {0.0, c.index, c.step};
    add_global_list(model, std::to_string(c.size),
                    {node(0, E_LIST_INDEX, SECTION_REAL, 1), node(0, E_LIST_STEP, SECTION_REAL, 2)});
    ASSERT_EQ(load(), LoadResult::OK);
    ListDescriptor d = list_pool.get(0);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.index, c.expected_index);
    EXPECT_EQ(d.step, c.expected_step);
    EXPECT_EQ(d.reserved, 0);
    // The settings are not members: only the number is replicated.
    EXPECT_EQ(number_pool.count(), 3 + c.size);
}

// The index rounds halves away from zero and then wraps into the list: -2.5 becomes -3, and -3 + 5
// = 2; 12 becomes 12 - 2 x 5 = 2. The step rounds halves to even, so 2.5 gives 2 and -2.5 gives
// -2. It keeps its sign, may be 0, and stops at INT32_MAX when too large.
INSTANTIATE_TEST_SUITE_P(Loader, ListSettings,
                         ::testing::Values(IndexCase{"MinusOneIsTheLast", -1, 1, 5, 4, 1},
                                           IndexCase{"HalfAwayFromZeroAndStepTiesToEven", 2.5, 2.5, 5, 3, 2},
                                           IndexCase{"NegativeHalf", -2.5, -2.5, 5, 2, -2},
                                           IndexCase{"Wraps", 12, 0, 5, 2, 0},
                                           IndexCase{"HugeStepSaturates", 0, 1e12, 2, 0, INT32_MAX}),
                         [](const ::testing::TestParamInfo<IndexCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(LoaderTest, ReplicatedTextsAreCountedBeforeAndAfter) {
    model.languages = {{9, 1252}};
    model.texts = {{"main"}, {"init"}};
    model.reals = {1.0};
    add_global_list(model, "3");
    // The number was the last member, so it needs NEXT before a text can be added to the same
    // list.
    model.forest[0].back().flags |= NEXT;
    model.forest[0].push_back(node(0, E_TEXT, SECTION_TEXT, 1));
    ASSERT_EQ(load(), LoadResult::OK);
    // Two loaded texts, then three copies of "init" for the list of three: 2 + 3 = 5. The copies
    // take places 2 to 4, and the member points to the first of them.
    EXPECT_EQ(g_tree.texts_before_lists, 2);
    EXPECT_EQ(g_tree.texts_after_lists, 5);
    const NodeInfo& member = g_tree.global.info[g_tree.global.count - 1];
    EXPECT_EQ(member.pool_index, 2);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(text(i), "init");
    // Copies keep the text number, so a language change replaces them too.
    EXPECT_EQ(text_pool.get(4).text_number(), 1);
}

TEST_F(LoaderTest, NodeInfoOfANestedForest) {
    model.forest[2] = {
        node(KIDS | NEXT, E_FUNCTION), // 0
        node(KIDS | NEXT, 1),          // 1
        node(0, 2),                    // 2
        node(NEXT, 3),                 // 3
        node(KIDS, 4),                 // 4
        node(0, 5),                    // 5
        node(0, E_FUNCTION),           // 6
    };
    ASSERT_EQ(load(), LoadResult::OK);
    const Forest& f = g_tree.program;
    ASSERT_EQ(f.count, 7);
    // A node without NEXT ends its group of siblings. Node 2 closes the children of 1, so node 3
    // belongs to 0 again; node 5 closes those of 4 and of 0, so node 6 is a root.
    const int32_t parents[] = {-1, 0, 1, 0, 0, 4, -1};
    // The size counts the node itself: node 0 covers nodes 0 to 5, which makes 6.
    const int32_t sizes[] = {6, 2, 1, 1, 2, 1, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(f.info[i].parent, parents[i]) << "node " << i;
        EXPECT_EQ(f.info[i].subtree_size, sizes[i]) << "node " << i;
        // Loading assigns no code position, and the nodes of this forest get no place in a frame,
        // so both fields stay -1.
        EXPECT_EQ(f.info[i].code_start, -1);
        EXPECT_EQ(f.info[i].frame_offset, -1);
    }
    // A sibling is found by stepping over the subtree: 0 + 6 = 6.
    EXPECT_EQ(f.next_sibling(0), 6);
}

TEST_F(LoaderTest, ChildrenAnnouncedAtTheEndCloseWithTheForest) {
    // Node 1 announces a child, but the forest ends there. It must count as a subtree of one node
    // and not reach past the end.
    model.forest[2] = {node(KIDS, E_FUNCTION), node(KIDS, 1)};
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(g_tree.program.info[0].subtree_size, 2);
    EXPECT_EQ(g_tree.program.info[1].subtree_size, 1);
    EXPECT_EQ(g_tree.program.info[1].parent, 0);
}

// Offsets are given out backwards from the end of each function, with a separate count for each
// value type and one for lists. A member of a list takes as many places as the list has elements.
TEST_F(LoaderTest, FrameOffsetsCountEachTypeFromTheLastLocal) {
    model.reals = {0.0};
    model.languages = {{9, 1252}};
    model.texts = {{""}};
    model.bools = {1};
    model.forest[1] = {
        node(KIDS | NEXT, E_FUNCTION, SECTION_PROGRAM, 0), // 0
        node(NEXT, E_NUMBER, SECTION_REAL, 0),             // 1  a
        node(NEXT, E_TEXT, SECTION_TEXT, 0),               // 2  t
        node(KIDS | NEXT, E_LIST),                         // 3  list of 3
        node(KIDS | NEXT, E_LIST_SIZE),                    // 4
        digit(0, '3'),                                     // 5
        node(NEXT, E_NUMBER, SECTION_REAL, 0),             // 6  m
        node(0, E_TEXT, SECTION_TEXT, 0),                  // 7  tm
        node(KIDS | NEXT, E_LIST),                         // 8  list of 2
        node(NEXT, E_BOOL, SECTION_BOOL, 0),               // 9  flag
        node(KIDS, E_LIST_SIZE),                           // 10
        digit(0, '2'),                                     // 11
        node(0, E_NUMBER, SECTION_REAL, 0),                // 12 b
        node(KIDS, E_FUNCTION, SECTION_PROGRAM, 0),        // 13 second function
        node(0, E_NUMBER, SECTION_REAL, 0),                // 14 c
    };
    ASSERT_EQ(load(), LoadResult::OK);
    const Forest& f = g_tree.local;
    ASSERT_EQ(f.count, 15);
    // Backwards from b: numbers b 1, m 1 + 3 = 4, a 5; texts tm 3, t 4; truth values flag 2.
    struct Expected {
        int node, frame, list_frame;
    };
    // Lists count backwards too: the list of 2 gets 1 and the list of 3 gets 2, and their inner
    // nodes carry the same list offset. The second function starts over, so its number c gets 1
    // again.
    const Expected expected[] = {{1, 5, -1}, {2, 4, -1}, {3, -1, 2},  {4, -1, 2},  {6, 4, 2},    {7, 3, 2},
                                 {8, -1, 1}, {9, 2, 1},  {10, -1, 1}, {12, 1, -1}, {13, -1, -1}, {14, 1, -1}};
    for (const Expected& e : expected) {
        EXPECT_EQ(f.info[e.node].frame_offset, e.frame) << "node " << e.node;
        EXPECT_EQ(f.info[e.node].list_frame_offset, e.list_frame) << "node " << e.node;
    }
    // Local lists are not replicated; their descriptors exist with the sizes.
    EXPECT_EQ(number_pool.count(), 1);
    EXPECT_EQ(list_pool.get(f.info[3].list_index).size, 3);
    EXPECT_EQ(list_pool.get(f.info[8].list_index).size, 2);
    // The member keeps the loaded item as its initial value, since no block of copies was made for
    // it.
    EXPECT_EQ(f.info[6].pool_index, 0);
}

TEST_F(LoaderTest, NodesUnderASpriteActOnTheSprite) {
    SpriteItem sprite;
    sprite.pictures = {{1}};
    model.sprites = {sprite, sprite, sprite};
    auto& g = model.forest[0];
    g[0].flags |= NEXT;
    // The sprite node is node 1, with nodes 2 and 3 below it as child and grandchild. Neither
    // names a section, so their pool index 2 can come only from the sprite above.
    g.push_back(node(KIDS, E_SPRITE, SECTION_SPRITE, 2));
    g.push_back(node(KIDS, 250));
    g.push_back(node(0, 17));
    ASSERT_EQ(load(), LoadResult::OK);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_EQ(g_tree.global.info[i].pool_index, 2);
        EXPECT_EQ(g_tree.global.info[i].list_index, -1);
    }
}

TEST_F(LoaderTest, NumberLiteralOfTheCompiler) {
    model.languages = {{9, 1252}};
    model.texts = {{"42"}};
    // Three literals: node 0 with the digits 1.5, node 4 without digits but with text 0, and node
    // 5 with a lone minus, which counts as -1.
    model.forest[2] = {node(KIDS | NEXT, 16),     digit(NEXT, '1'), digit(NEXT, '.'), digit(0, '5'),
                       node(NEXT, 16, -1, -1, 0), node(KIDS, 16),   digit(0, '-')};
    ASSERT_EQ(load(), LoadResult::OK);
    EXPECT_EQ(evaluate_number_literal(g_tree.program, 0), 1.5);
    EXPECT_EQ(evaluate_number_literal(g_tree.program, 4), 42.0);
    EXPECT_EQ(evaluate_number_literal(g_tree.program, 5), -1.0);
    // An index past the seven nodes gives 0.
    EXPECT_EQ(evaluate_number_literal(g_tree.program, 99), 0.0);
}

} // namespace
} // namespace kuvix::test
