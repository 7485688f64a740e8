#include "exec/exec.h"

#include "foundation/memory.h"

namespace kuvix {

const ExecItem* current_item = nullptr;
uint32_t run_flags = 0;
int32_t call_depth_budget = CALL_DEPTH_LIMIT;

ExecItem* exec_buffer = nullptr;
int32_t exec_count = 0;
int32_t exec_start = 0;
static int32_t exec_capacity = 0;

constexpr int32_t EXEC_GROWTH = 256;

int32_t exec_append(ExecFn fn, int32_t param, int32_t param2) {
    if (exec_count == exec_capacity) {
        exec_capacity += EXEC_GROWTH;
        exec_buffer = static_cast<ExecItem*>(
            memory_resize(exec_buffer, static_cast<intptr_t>(exec_capacity) * sizeof(ExecItem)));
    }
    exec_buffer[exec_count] = {fn, param, param2, 0};
    return exec_count++;
}

int32_t exec_append_number(double value) {
    int32_t index = exec_append(exec_number_constant);
    std::memcpy(&exec_buffer[index].param, &value, sizeof value);
    return index;
}

void exec_buffer_free() {
    memory_free(exec_buffer);
    exec_buffer = nullptr;
    exec_count = exec_capacity = exec_start = 0;
}

void exec_run_program() {
    if (exec_count == 0) return;
    const ExecItem* start = exec_buffer + exec_start;
    current_item = start + 1;
    start->fn.command();
}

void exec_list() {
    int32_t n = self().param;
    while (n >= 0) {
        if (run_flags != 0) {
            current_item += current_item->jump; // the pending child's jump ends the list
            return;
        }
        run_command();
        --n;
    }
}

void exec_single() {
    if (run_flags != 0) {
        current_item += current_item->jump;
        return;
    }
    run_command();
}

void exec_nothing() {}

double exec_number_constant() {
    return item_number(self());
}

} // namespace kuvix
