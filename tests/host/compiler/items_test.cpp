// The items the compiler produces for small trees: list headers, flattened groups, switched-off
// commands and absent slots, as the running program relies on them.
#include "compiler/compile.h"
#include "exec/constants.h"
#include "startup/subsystems.h"
#include "tests/host/image/loader_fixture.h"

namespace kuvix::test {

namespace {

constexpr uint32_t OFF = 0x10;

struct CompiledItems : LoaderTest {
    CompiledItems() {
        clear_element_registry();
        install_subsystems(runtime_subsystems());
        register_subsystem_elements();
        exec_truncate(0);
    }
    ~CompiledItems() override { exec_buffer_free(); }

    // Compiles main's body (PROGRAM node 0, whose code start is item 0) from the given children.
    void compile_body(std::vector<ProgramTreeNode> children) {
        model.forest[2] = {node(children.empty() ? 0 : KIDS, E_FUNCTION)};
        append(model.forest[2], children);
        ASSERT_EQ(load(), LoadResult::OK);
        compile_program();
        ASSERT_EQ(g_tree.program.info[0].code_start, 0);
    }
    const ExecItem& item(int32_t i) const { return exec_buffer[i]; }
    static bool is(const ExecItem& item, ExecFn fn) { return item.fn == fn; }
};

TEST_F(CompiledItems, AnEmptyBodyIsOneNothingItem) {
    compile_body({});
    EXPECT_TRUE(is(item(0), exec_nothing));
    EXPECT_EQ(exec_start, 1) << "the main call follows the body";
}

TEST_F(CompiledItems, NestedGroupsFlattenIntoOneList) {
    // break, group(group(break, break)), break: four commands under one header.
    compile_body({node(NEXT, EL_break), node(KIDS | NEXT, EL_group), node(KIDS, EL_group),
                  node(NEXT, EL_break), node(0, EL_break), node(0, EL_break)});
    // A group's last child closes it; the outer group has a sibling (the last break).
    ASSERT_TRUE(is(item(0), exec_list));
    EXPECT_EQ(item(0).param, 3);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_TRUE(is(item(i), find_element(ValueType::COMMAND, EL_break)->fn)) << i;
        EXPECT_EQ(item(i).size, 1) << "child " << i;
    }
    EXPECT_EQ(item(0).size, 5) << "the list's sub-tree holds its four children";
}

TEST_F(CompiledItems, SwitchedOffAndUnknownCommandsAreLeftOut) {
    compile_body({node(NEXT, EL_break), node(NEXT | OFF, EL_break), node(NEXT, 1000), node(0, EL_return)});
    ASSERT_TRUE(is(item(0), exec_list));
    EXPECT_EQ(item(0).param, 1) << "two children";
    EXPECT_TRUE(is(item(1), find_element(ValueType::COMMAND, EL_break)->fn));
    EXPECT_TRUE(is(item(2), find_element(ValueType::COMMAND, EL_return)->fn));
}

TEST_F(CompiledItems, AnIfWithoutSlotsGetsTrueAndTwoNothings) {
    compile_body({node(0, EL_if)});
    ASSERT_TRUE(is(item(0), exec_single));
    EXPECT_TRUE(is(item(1), find_element(ValueType::COMMAND, EL_if)->fn));
    EXPECT_TRUE(is(item(2), exec_true));
    EXPECT_TRUE(is(item(3), exec_nothing));
    EXPECT_EQ(item(3).size, 1) << "an empty slot is one item";
    EXPECT_TRUE(is(item(4), exec_nothing));
    EXPECT_EQ(item(4).size, 1);
    EXPECT_EQ(item(1).size, 4) << "the if holds its condition and both slots";
    EXPECT_EQ(item(0).size, 5);
}

} // namespace

} // namespace kuvix::test
