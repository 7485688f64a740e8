// Arbitrary bytes as a program image, loaded and compiled: every image the loader accepts compiles
// into items whose sub-trees nest inside the exec buffer, whose expression code stays inside its table
// and whose calls name a compiled body.
#include <cstddef>
#include <cstdint>

#include "compiler/compile.h"
#include "exec/calls.h"
#include "exec/expression.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "fuzz/fuzz_checks.h"
#include "image/language.h"
#include "image/loader.h"
#include "startup/subsystems.h"

using namespace kuvix;

namespace {

// Sub-trees nest: each item's sub-tree ends inside the sub-tree of every item that spans its start.
void check_buffer() {
    require(exec_start >= 0 && (exec_count == 0 || exec_start < exec_count));
    int32_t ends[4096];
    int32_t open = 0;
    for (int32_t i = 0; i < exec_count; ++i) {
        const ExecItem& item = exec_buffer[i];
        require(item.fn.command != nullptr);
        require(item.size >= 1 && int64_t(i) + item.size <= exec_count);
        while (open > 0 && ends[open - 1] <= i) --open;
        if (open > 0) require(i + item.size <= ends[open - 1]);
        if (item.size > 1) {
            require(open < 4096);
            ends[open++] = i + item.size;
        }
        if (is_call_function(item.fn)) require(item.param >= 0 && item.param < exec_count);
        if (item.fn == ExecFn(exec_number_expression) || item.fn == ExecFn(exec_truth_expression) ||
            item.fn == ExecFn(exec_number_block)) {
            require(item.param >= 0 && item.param2 >= 1 &&
                    int64_t(item.param) + item.param2 <= g_expressions.count);
            require(expression_depth(item.param, item.param2) <= EXPR_STACK_LIMIT);
            require(g_expressions.ops[item.param + item.param2 - 1].code == EXPR_END);
            require(expression_loop_depth(item.param, item.param2) <= EXPR_LOOP_LIMIT);
            for (int32_t at = item.param; at < item.param + item.param2; ++at) {
                require(g_expressions.ops[at].code < EXPR_CODES);
                if (const int32_t* distance = expression_jump_distance(g_expressions.ops[at]))
                    require(at + *distance > item.param && at + *distance < item.param + item.param2);
            }
        }
    }
    for (int d : pending_depth) require(d == 0);
    require(pending_list_depth == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_init();
    RecordKind<MapRecord>::free = map_record_free;
    // Loads of at most 65536 items not stored in the image: every limit is still reached and passed.
    g_load_item_limit = int64_t(1) << 16;
    install_subsystems(runtime_subsystems());
    register_subsystem_elements();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (size_t(1) << 22)) return 0;
    ProgramImage image{data, static_cast<uint32_t>(size), false};
    if (load_program_image(image) == LoadResult::OK) {
        compile_program();
        check_buffer();
        exec_buffer_free();
    }
    pools_clear();
    loader_release();
    return 0;
}
