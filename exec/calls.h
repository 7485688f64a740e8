// User-function calls and their frames. A call item holds the body's code start (param) and the frame
// offset of the result (param2); its operands are the setup list, which pushes the frame onto the
// pools, and the release list, which pops it. A frame of numbers only is pushed by the call itself:
// its operands are then the frame's values, each an argument or the local's default.
#pragma once
#include "exec/exec.h"

namespace kuvix {

// The call function of each result type (COMMAND for a call used as a command).
ExecFn call_function(ValueType type);
// A call of a function declared in LOCAL: runs the body with no frame of its own.
KUVIX_EXEC void exec_call_frameless(const ExecItem* self);
// Calls whose frame holds numbers only, as a value and as a command.
KUVIX_EXEC ExecNumber exec_call_numbers(const ExecItem* self);
KUVIX_EXEC void exec_call_numbers_command(const ExecItem* self);
// True for the eleven call functions, whose param the compiler patches to a code start.
bool is_call_function(ExecFn fn);

// Frame items of each value type.
ExecFn frame_push_copy(ValueType type);               // param = pool index m: push a copy of item m
ExecFn frame_push_copies(ValueType type);             // param = m, param2 = n: push n copies of item m
ExecFn frame_push_value(ValueType type);              // the operand follows: push its value
ExecFn frame_pop(ValueType type);                     // param = n: pop n items
KUVIX_EXEC void exec_list_push(const ExecItem* self); // param = ListPool index: push the descriptor
KUVIX_EXEC void exec_list_pop(const ExecItem* self);  // param = n

// The setup and release lists of a call. Unlike exec_list they run every child whatever run_flags
// holds, so that each push is matched by its pop even when the program quits inside the body.
KUVIX_EXEC void exec_frame_list(const ExecItem* self);

} // namespace kuvix
