/*
 * Holds the buffer of exec items and starts the program from it. Items are appended in prefix
 * order while compiling; exec_run_program then runs the one at exec_start, whose function runs its
 * own operands. run_flags is shared with the rest of the exec code: once a bit is set, a list
 * starts no further child.
 */
#include "exec/exec.h"

#include "exec/expression.h"
#include "foundation/memory.h"

namespace kuvix {

uint32_t run_flags = 0;
int32_t call_depth_budget = CALL_DEPTH_LIMIT;

ExecItem* exec_buffer = nullptr;
int32_t exec_count = 0;
int32_t exec_start = 0;
static int32_t exec_capacity = 0;

int32_t exec_append(ExecFn fn, int32_t param, int32_t param2) {
    if (exec_count == exec_capacity) {
        // Doubling: a large program compiles in linear time.
        exec_capacity = exec_capacity < 256 ? 256 : exec_capacity * 2;
        // The array may move here, so a pointer to an item holds only until the next append;
        // callers keep the returned index instead.
        exec_buffer = static_cast<ExecItem*>(
            memory_resize(exec_buffer, static_cast<intptr_t>(exec_capacity) * sizeof(ExecItem)));
    }
    exec_buffer[exec_count] = {fn, param, param2, 1};
    return exec_count++;
}

int32_t exec_append_number(double value) {
    int32_t index = exec_append(exec_number_constant);
    set_item_number(exec_buffer[index], value);
    return index;
}

void exec_buffer_free() {
    expression_code_free();
    memory_free(exec_buffer);
    exec_buffer = nullptr;
    exec_count = exec_capacity = exec_start = 0;
}

void exec_run_program() {
    if (exec_count == 0) return;
    run_command(exec_buffer + exec_start);
}

KUVIX_EXEC void exec_list(const ExecItem* self) {
    const ExecItem* end = self + self->size;
    for (const ExecItem* child = self + 1; child < end; child += child->size) {
        if (run_flags != 0) return;
        run_command(child);
    }
}

KUVIX_EXEC void exec_single(const ExecItem* self) {
    if (run_flags == 0) run_command(self + 1);
}

KUVIX_EXEC void exec_nothing(const ExecItem*) {}

KUVIX_EXEC ExecNumber exec_number_constant(const ExecItem* self) {
    return exec_number(item_number(*self));
}

} // namespace kuvix
