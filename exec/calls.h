// User-function calls and their frames. A call item holds the body's code start (param) and the frame
// offset of the result (param2); it is followed by the setup list, which pushes the frame onto the
// pools, and the release list, which pops it.
#pragma once
#include "exec/exec.h"

namespace kuvix {

// The call function of each result type (COMMAND for a call used as a command).
ExecFn call_function(ValueType type);
// A call of a function declared in LOCAL: runs the body with no frame of its own.
void exec_call_frameless();
// True for the eleven call functions, whose param the compiler patches to a code start.
bool is_call_function(ExecFn fn);

// Frame items of each value type.
ExecFn frame_push_copy(ValueType type);   // param = pool index m: push a copy of item m
ExecFn frame_push_copies(ValueType type); // param = m, param2 = n: push n copies of item m
ExecFn frame_push_value(ValueType type);  // the operand follows: push its value
ExecFn frame_pop(ValueType type);         // param = n: pop n items
void exec_list_push();                    // param = ListPool index: push a copy of the descriptor
void exec_list_pop();                     // param = n

// The setup and release lists of a call. Unlike exec_list they run every child whatever run_flags
// holds, so that each push is matched by its pop even when the program quits inside the body.
void exec_frame_list();

} // namespace kuvix
