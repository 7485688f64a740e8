// The main function's own elements: the command line it is given and the return code it ends with.
#include "executor/program_elements.h"
#include "executor/runtime_state.h"
#include "executor/tables.h"

#include <cmath>

namespace kuvix {

uint32_t return_code_from_number(double value) {
    double v = std::trunc(value + 0.5);
    if (!(v > 0)) return 0; // negative values and not-a-number
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(v);
}

TextString g_command_line;
TextString g_executable_path;

namespace {

void exec_set_return_code(const ExecItem* self) {
    Operands op(self);
    g_runtime.return_code = return_code_from_number(op.number());
}
double exec_return_code(const ExecItem*) {
    return g_runtime.return_code;
}
void exec_command_line(const ExecItem*, TextString* out) {
    *out = g_command_line;
}

const ElementRow PROGRAM_ROWS[] = {
    operand<exec_set_return_code>(EL_return_code, ValueType::NUMBER),
    nullary<exec_return_code>(EL_return_code),
    nullary<exec_command_line>(EL_command_line),
};

} // namespace

const ElementTable PROGRAM_ELEMENTS = element_table(PROGRAM_ROWS);

} // namespace kuvix
