// Expression items: a tree of number operators over literals, global and local variables, run by one
// item from a short code instead of one call per operator.
//
// The code works on an accumulator and a small stack: LOAD puts a leaf in the accumulator; an operator
// combines the accumulator with a leaf (acc = acc op leaf); when its right operand is itself a tree,
// the tree is computed first and combined with a left leaf (acc = leaf op acc), or with the stack (PUSH
// the left value, compute the right one, acc = popped op acc). Each operator is the same function as
// the element's and keeps its operands' order, and nothing in such a tree writes a variable, so the
// value is the one the items would give. The original items stay under the expression item (its size
// covers them); they are not run.
//
// A number block is a run of number assignments in a command list (variables, elements and indices of
// global lists): one item stores each value in turn. Nothing in them can set run_flags, so the list's
// test between them is not missed; the values read no list, so a store's target is the same whether it
// is taken before or after its value.
#pragma once
#include <cstdint>

#include "exec/exec.h"
#include "exec/number_ops.h"
#include "exec/variables.h"

namespace kuvix {

enum ExprForm : uint8_t {
    FORM_LITERAL,
    FORM_GLOBAL,
    FORM_LOCAL,
    FORM_STACK,
    FORM_LEFT_LITERAL, // acc = literal op acc
    FORM_LEFT_GLOBAL,
    FORM_LEFT_LOCAL,
};
constexpr int32_t FORMS = 8; // codes per operator

struct ExprOp {
    uint16_t code; // one of the codes below
    int32_t arg;   // literal: index of its value; global: pool index; local: frame offset; mod: divisor index
    int32_t arg2 = 0; // the second leaf of a pair
    int32_t arg3 = 0; // a compare-and-jump's distance; a move's leaf
    int32_t arg4 = 0; // a store at an index: the value's leaf
};

constexpr uint16_t EXPR_LOAD = 0; // + FORM_LITERAL, FORM_GLOBAL or FORM_LOCAL
constexpr uint16_t EXPR_END = 3;  // the last op of every item's code
constexpr uint16_t EXPR_PUSH = 4;
constexpr uint16_t EXPR_MOD_WHOLE = 5; // acc = acc mod a whole divisor
constexpr uint16_t EXPR_STORE = 6;     // + 0 a global, + 1 a local: the variable = acc
constexpr uint16_t EXPR_OPERATORS = 8; // + operator * FORMS + form
// acc = leaf op leaf, both of the forms LITERAL, GLOBAL or LOCAL (arg and arg2).
constexpr uint16_t EXPR_PAIRS = EXPR_OPERATORS + OPERATOR_COUNT * FORMS; // + operator * 9 + form * 3 + form2
// Stores of a number block into lists: the element at the index of a global list (arg: the first
// element's pool index, arg2: the ListPool index), which then advances by its step; and the index of a
// global list (arg: the ListPool index), rounded and wrapped as the list index setter does. The code
// names only lists that exist when it is made; global lists stay as long as the program runs.
constexpr uint16_t EXPR_STORE_LIST = EXPR_PAIRS + OPERATOR_COUNT * 9;
constexpr uint16_t EXPR_SET_LIST_INDEX = EXPR_STORE_LIST + 1;
// A number block's v := v op x, its last operator and its store in one op, for + - * / mod (operator
// 0 ... 4): v = v op acc (+ operator * 2 + 1 for a local v, arg: v), and v = v op leaf (+ operator * 6
// + 3 for a local v + the leaf's form; arg: v, arg2: the leaf).
constexpr uint16_t EXPR_UPDATE_LEFT = EXPR_SET_LIST_INDEX + 1;
constexpr uint16_t EXPR_UPDATE_PAIR = EXPR_UPDATE_LEFT + 5 * 2;
// acc = the element at the index of a global list (arg: its first element's pool index, arg2: the
// ListPool index), which then advances by its step, as the list reader does.
constexpr uint16_t EXPR_LOAD_LIST = EXPR_UPDATE_PAIR + 5 * 6;
// Control flow of a number block: if, while and repeat over statements that are all code. Jumps are
// relative (arg: the target's distance from the op), so code copied into a longer block keeps its
// meaning. A loop keeps its round (exec/loop_round.h) and remaining count on a small stack of its own.
constexpr uint16_t EXPR_JUMP = EXPR_LOAD_LIST + 1;
constexpr uint16_t EXPR_JUMP_IF_FALSE = EXPR_JUMP + 1; // acc = 0: jump
// acc = the count: none (its rounded magnitude is 0) jumps past the loop's REPEAT_NEXT, otherwise the
// loop begins.
constexpr uint16_t EXPR_REPEAT_ENTER = EXPR_JUMP_IF_FALSE + 1;
constexpr uint16_t EXPR_REPEAT_NEXT = EXPR_REPEAT_ENTER + 1; // the round ends; more rounds jump back
// while: WHILE_ENTER, the condition, a jump when it is false to the WHILE_EXIT after the body's
// WHILE_NEXT (which ends the round and jumps back to the condition).
constexpr uint16_t EXPR_WHILE_ENTER = EXPR_REPEAT_NEXT + 1;
constexpr uint16_t EXPR_WHILE_NEXT = EXPR_WHILE_ENTER + 1;
constexpr uint16_t EXPR_WHILE_EXIT = EXPR_WHILE_NEXT + 1;
// Jump (arg3) unless leaf compare leaf holds, for the comparisons = <> >= <= > < (0 ... 5): + comparison
// * 9 + form * 3 + form2, the leaves as in a pair.
constexpr uint16_t EXPR_JUMP_UNLESS = EXPR_WHILE_EXIT + 1;
// target := leaf (arg3, + its form): + 0 a global (arg), + 3 a local (arg), + 6 the element at the index
// of a global list (arg, arg2 as in STORE_LIST), + 9 the index of a global list (arg).
constexpr uint16_t EXPR_MOVE = EXPR_JUMP_UNLESS + 6 * 9;
// The end of a while round whose condition is a comparison of two leaves: the round ends, and while
// the comparison holds the body runs again (arg3 jumps back to it); + comparison * 9 + form * 3 + form2
// as in JUMP_UNLESS. Otherwise the loop goes on to its WHILE_EXIT.
constexpr uint16_t EXPR_WHILE_AGAIN = EXPR_MOVE + 12;
// Jump (arg3) unless acc compare leaf (arg) holds: + comparison * 3 + the leaf's form.
constexpr uint16_t EXPR_JUMP_UNLESS_ACC = EXPR_WHILE_AGAIN + 6 * 9;
// A global list's index := leaf, then the element there read (acc = it, the list moving on by its
// step; + the index leaf's form; arg, arg2 as in LOAD_LIST, arg3 the index leaf), or written (:= the
// value leaf arg4; + index form * 3 + value form; arg, arg2 as in STORE_LIST). The code a block holds
// is made of these wherever an index move is followed by such an access that no jump enters.
constexpr uint16_t EXPR_LOAD_AT = EXPR_JUMP_UNLESS_ACC + 6 * 3;
constexpr uint16_t EXPR_STORE_AT = EXPR_LOAD_AT + 3;
// v := v + leaf and the end of a while round whose condition compares v with a leaf, as a counting
// loop's body ends: + ((local v ? 3 : 0) + step form) * 18 + comparison * 3 + the bound's form; arg v,
// arg2 the step leaf, arg3 the jump back, arg4 the bound leaf. Joined like the accesses at an index.
constexpr uint16_t EXPR_STEP_AGAIN = EXPR_STORE_AT + 9;
constexpr int32_t EXPR_CODES = EXPR_STEP_AGAIN + 6 * 6 * 3;

constexpr int32_t EXPR_STACK_LIMIT = 16;
constexpr int32_t EXPR_LOOP_LIMIT = 16; // loops nested in one block
constexpr int32_t EXPR_CODE_LIMIT = 64;

// The code and its tables: built by the compiler, read-only while the program runs.
struct ExpressionCode {
    ExprOp* ops = nullptr;
    int32_t count = 0, capacity = 0;
    double* literals = nullptr;
    int32_t literal_count = 0, literal_capacity = 0;
    uint32_t* divisors = nullptr; // triples: divisor, divisor_magic, divisor_high_shift
    int32_t divisor_count = 0, divisor_capacity = 0;
};
extern ExpressionCode g_expressions;

int32_t expression_append(ExprOp op);
int32_t expression_literal(double value);
int32_t expression_divisor(uint32_t divisor);
void expression_code_free();

// run_expression(start), declared in exec/exec.h for the bodies that run blocks: the value of the code
// from start to its EXPR_END.

// The deepest the stack grows running the code at [start, start + count).
int32_t expression_depth(int32_t start, int32_t count);
// The deepest its loops nest.
int32_t expression_loop_depth(int32_t start, int32_t count);
// Joins the index moves of the code at [start, start + count) with the list accesses after them
// (LOAD_AT, STORE_AT), moving the rest up and its jumps with it; count becomes the new length.
void expression_join_list_accesses(int32_t start, int32_t& count);
// The field of an op that holds its jump's distance, or nullptr for an op that does not jump.
int32_t* expression_jump_distance(ExprOp& op);

// Expression items: param = code start, param2 = code length (its EXPR_END included).
KUVIX_EXEC ExecNumber exec_number_expression(const ExecItem* self);
KUVIX_EXEC uint8_t exec_truth_expression(const ExecItem* self);

// v := the expression item that follows, for a number variable of this form (GLOBAL or LOCAL).
ExecFn expression_assignment(VariableForm form);

// exec_number_block, declared in exec/exec.h: a number block item, param = code start, param2 = code
// length; its size spans the assignments it runs.

} // namespace kuvix
