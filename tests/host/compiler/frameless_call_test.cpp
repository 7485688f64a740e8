// Calls of functions declared in LOCAL (reference kind 3) run their body without a frame of their own:
// the called body reads its caller's locals in place.
#include "compiler/compile.h"
#include "exec/calls.h"
#include "executor/runtime_state.h"
#include "startup/subsystems.h"
#include "tests/host/image/loader_fixture.h"

namespace kuvix::test {

namespace {

ProgramTreeNode ref_local(uint32_t flags, int32_t element, int32_t local) {
    return {flags, REF_LOCAL, local, -1, -1, -1, -1, element};
}

struct FramelessCall : LoaderTest {
    FramelessCall() {
        clear_element_registry();
        install_subsystems(runtime_subsystems());
        register_subsystem_elements();
        exec_truncate(0);
        run_flags = 0;
        call_depth_budget = CALL_DEPTH_LIMIT;
        g_runtime.return_code = 0;
    }
    ~FramelessCall() override {
        exec_buffer_free();
        g_runtime.return_code = 0;
    }
};

TEST_F(FramelessCall, RunsTheBodyAndReadsTheCallersLocal) {
    model.reals = {5, 2};
    // main: a local number x = 5 and a function declared inside it, whose body is PROGRAM node 4.
    model.forest[1] = {node(KIDS, E_FUNCTION, SECTION_PROGRAM, 0), node(NEXT, E_NUMBER, SECTION_REAL, 0),
                       node(0, E_FUNCTION, SECTION_PROGRAM, 4)};
    // main's body: @x 2, then the frameless call; the helper's body: return_code @x.
    model.forest[2] = {node(KIDS | NEXT, E_FUNCTION),
                       ref_local(KIDS | NEXT, E_NUMBER, 1),
                       digit(0, '2'),
                       ref_local(0, E_FUNCTION, 2),
                       node(KIDS, E_FUNCTION),
                       node(KIDS, EL_return_code),
                       ref_local(0, E_NUMBER, 1)};
    ASSERT_EQ(load(), LoadResult::OK);
    compile_program();
    int frameless = 0;
    for (int32_t i = 0; i < exec_count; ++i)
        if (exec_buffer[i].fn == ExecFn(exec_call_frameless)) ++frameless;
    EXPECT_EQ(frameless, 1);
    int32_t numbers_before = number_pool.count();
    exec_run_program();
    EXPECT_EQ(g_runtime.return_code, 2u);
    EXPECT_EQ(number_pool.count(), numbers_before) << "the main call's frame is released";
}

TEST_F(FramelessCall, IsACommandOnly) {
    model.forest[1] = {node(KIDS, E_FUNCTION, SECTION_PROGRAM, 0), node(0, E_FUNCTION, SECTION_PROGRAM, 3)};
    // return_code (frameless call as a number): not compiled, so the code stays 0.
    model.forest[2] = {node(KIDS | NEXT, E_FUNCTION), node(KIDS, EL_return_code), ref_local(0, E_FUNCTION, 1),
                       node(0, E_FUNCTION)};
    ASSERT_EQ(load(), LoadResult::OK);
    compile_program();
    for (int32_t i = 0; i < exec_count; ++i) EXPECT_FALSE(exec_buffer[i].fn == ExecFn(exec_call_frameless));
    exec_run_program();
    EXPECT_EQ(g_runtime.return_code, 0u);
}

} // namespace

} // namespace kuvix::test
