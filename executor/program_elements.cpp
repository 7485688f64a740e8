// The main function's own elements: the command line it is given and the return code it ends with.
#include "executor/program_elements.h"
#include "executor/control_flow.h"
#include "executor/runtime.h"

namespace kuvix {

TextString g_command_line;
TextString g_executable_path;

namespace {

void exec_set_return_code() {
    g_runtime.return_code = return_code_from_number(run_number());
}
void exec_command_line(TextString* out) {
    *out = g_command_line;
}

const ElementRow PROGRAM_ROWS[] = {
    operand(EL_return_code, exec_set_return_code, ValueType::NUMBER),
    nullary(EL_command_line, exec_command_line),
};

} // namespace

const ElementTable PROGRAM_ELEMENTS = element_table(PROGRAM_ROWS);

} // namespace kuvix
