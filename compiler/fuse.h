// Choosing the fast forms of what the compiler has laid out: fused operators and assignments that
// read their operands in place, and expression items for trees of operators (exec/fused.h,
// exec/expression.h). Each takes items already appended and only changes functions and parameters.
#pragma once
#include <cstdint>

#include "compiler/elements.h"
#include "exec/variables.h"

namespace kuvix {

// An operator item at header, just compiled from a row with fused forms: its fused form for two
// known operands, or an expression item when it heads a tree of two or more operators.
void fuse_operator(int32_t header, const FusedForms& forms, ValueType result);

// A number assignment at setter, its operand just compiled after it: v := x read in place, v := v op x
// as one update, or v := expression as one item.
void fuse_assignment(int32_t setter, VariableForm form);

// A text assignment at setter: v := text_add(v, x ...) appends to v's own text in place.
void fuse_text_append(int32_t setter, VariableForm form);

// Whether fn is one of the fused number assignments, and of which form.
bool is_number_assignment(ExecFn fn, VariableForm& form);

// The control-flow commands whose items a number block can run as code, by the layout of their items:
// repeat [count] [body slot], while [condition] [body slot], if [condition] [then slot] [else slot].
enum class ControlShape : uint8_t { REPEAT, WHILE, IF };
// Items of function fn have this shape (the rows' refine step says so for the forms it picks).
void note_control_shape(ExecFn fn, ControlShape shape);

// Runs of statements that can all be code (number assignments, and loops and ifs of such statements
// over conditions and counts that are code) become one number block each when the run has two or more
// statements or a loop: the run's first item, its size spanning the run.
void fuse_number_blocks(int32_t header);

} // namespace kuvix
