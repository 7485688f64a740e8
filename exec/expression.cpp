/*
 * Runs number expressions, assignments, list accesses and loops as compact ops instead of a tree
 * of exec items. Ops are appended to g_expressions, with literals and divisors in side arrays that
 * the ops name by index. expression_depth and expression_loop_depth measure a stretch of code, and
 * expression_join_list_accesses fuses neighbouring ops in it. At run time an exec item holds the
 * start index of its code in param, and run_expression works from there on one accumulator.
 * Appending and joining must be over before the code runs, because run_expression keeps pointers
 * into the arrays.
 */
#include "exec/expression.h"

#include "exec/fused.h"
#include "exec/loop_round.h"
#include "foundation/integers.h"
#include "foundation/memory.h"
#include "foundation/pools.h"

namespace kuvix {

// One store shared by the whole program's expressions. Its three arrays grow separately, and since
// ops refer to literals and divisors by index, an array can move without any op being changed.
ExpressionCode g_expressions;

namespace {

// Returns the index of the new entry. The three references are updated together, so they must
// belong to the same array.
template <class T> int32_t append_to(T*& items, int32_t& count, int32_t& capacity, T value) {
    if (count == capacity) {
        // Capacities go 64, 128, 256 and so on, which keeps the copying in proportion to the final
        // size. Pointers taken into the array before this point no longer hold.
        capacity = capacity < 64 ? 64 : capacity * 2;
        items = static_cast<T*>(memory_resize(items, static_cast<intptr_t>(capacity) * sizeof(T)));
    }
    items[count] = value;
    return count++;
}

// OP is known at compile time, so a handler contains just its own operation and no test of which
// one it is. a is the left operand and b the right, which matters for subtraction, division, mod
// and the ordering comparisons. A comparison's result is a number as well, so later ops can
// calculate with it or jump on it.
template <ExprOperator OP> inline double apply(double a, double b) {
    if constexpr (OP == OP_ADD) return Add::apply(a, b);
    if constexpr (OP == OP_SUB) return Subtract::apply(a, b);
    if constexpr (OP == OP_MUL) return Multiply::apply(a, b);
    if constexpr (OP == OP_DIV) return Divide::apply(a, b);
    if constexpr (OP == OP_MOD) return Mod::apply(a, b);
    if constexpr (OP == OP_EQ) return Equal::apply(a, b);
    if constexpr (OP == OP_NE) return NotEqual::apply(a, b);
    if constexpr (OP == OP_GE) return GreaterEqual::apply(a, b);
    if constexpr (OP == OP_LE) return LessEqual::apply(a, b);
    if constexpr (OP == OP_GT) return Greater::apply(a, b);
    if constexpr (OP == OP_LT) return Less::apply(a, b);
}

// The list stores, out of line: their 64-bit arithmetic would cost the threaded loop its registers.
[[gnu::noinline]] void store_list_element(const ExprOp& op, double value) {
    // arg is where the list's elements begin in the number pool and arg2 is its descriptor. With
    // arg 100 and index 4 the value goes to number_pool[104]; only then does the index advance, so
    // the store uses the index as it was before the step.
    ListDescriptor& list = list_pool[op.arg2];
    number_pool[op.arg + list.index] = value;
    list_advance(list);
}

// The value is read before list_advance changes the index, so the result is the element the list
// stood on when the op began.
[[gnu::noinline]] double load_list_element(const ExprOp& op) {
    ListDescriptor& list = list_pool[op.arg2];
    double value = number_pool[op.arg + list.index];
    list_advance(list);
    return value;
}

// The slow way for an index that list_index_store can't take as it is: a fraction, or a number
// outside the list.
[[gnu::noinline]] void store_list_index(int32_t list, double value) {
    set_list_index(&list_pool[list], value);
}

// The rounds of a repeat, out of line: the rounding would cost the threaded loop its registers.
[[gnu::noinline]] int64_t repeat_count(double value) {
    // A negative count is used by its size, so -3 gives three rounds and only a count of 0 skips
    // the loop.
    int64_t count = to_count(value);
    return count < 0 ? -count : count;
}

// v = v op leaf for a local v (a missing frame reads 0 and stores nothing, as the items do).
template <ExprOperator OP> inline double update_local(int32_t offset, double leaf) {
    // Offsets count down from the top of the pool: with 20 items and offset 4 the local is item
    // 16.
    int32_t i = number_pool.count() - offset;
    // The unsigned comparison catches both ends in one test. With 20 items, offset 25 gives -5,
    // which turns into a huge unsigned number, and offset 0 gives 20, one past the last item.
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(number_pool.count())) return apply<OP>(0.0, leaf);
    // The stored value is returned too, because the update handlers leave it in acc.
    return number_pool[i] = apply<OP>(number_pool[i], leaf);
}

} // namespace

// The returned index is what an item's param holds to start the code here. Jumps inside the code
// are distances relative to the jump op, so they don't depend on where the code lies.
int32_t expression_append(ExprOp op) {
    ExpressionCode& c = g_expressions;
    return append_to(c.ops, c.count, c.capacity, op);
}

// Equal values are not looked up, so the same literal used twice takes two entries.
int32_t expression_literal(double value) {
    ExpressionCode& c = g_expressions;
    return append_to(c.literals, c.literal_count, c.literal_capacity, value);
}

// Lays down three neighbouring entries: the divisor, its magic number and its shift. They are
// computed once here, so that mod_whole only has to read them.
int32_t expression_divisor(uint32_t divisor) {
    ExpressionCode& c = g_expressions;
    int32_t index = append_to(c.divisors, c.divisor_count, c.divisor_capacity, divisor);
    append_to(c.divisors, c.divisor_count, c.divisor_capacity, divisor_magic(divisor));
    append_to(c.divisors, c.divisor_count, c.divisor_capacity,
              static_cast<uint32_t>(divisor_high_shift(divisor)));
    // Only the first of the three indexes is returned; the handler finds the others at + 1 and +
    // 2. The first divisor gets 0, the second 3.
    return index;
}

// Resetting the whole structure drops the freed pointers together with their counts and
// capacities. Start indexes handed out earlier mean nothing after this.
void expression_code_free() {
    memory_free(g_expressions.ops);
    memory_free(g_expressions.literals);
    memory_free(g_expressions.divisors);
    g_expressions = ExpressionCode();
}

// Threaded: every handler jumps to the next op's handler itself, so each has its own prediction.
double run_expression(int32_t start) {
    // Indexed by an op's code, so the order here must match the numbering of the codes exactly; a
    // code added in one place needs its label at the same position here. An operator has a block
    // of eight entries, the last being done as filler: add_literal is 8, add_stack 11 and
    // sub_literal 16. In the numbered names, 0 stands for a literal, 1 for a global and 2 for a
    // local, and the right leaf changes fastest.
    static void* const HANDLERS[EXPR_CODES] = {
        &&load_literal,
        &&load_global,
        &&load_local,
        &&done,
        &&push,
        &&mod_whole,
        &&store_global,
        &&store_local,
#define KUVIX_EXPR_LABELS(OP)                                                                                \
    &&OP##_literal, &&OP##_global, &&OP##_local, &&OP##_stack, &&OP##_left_literal, &&OP##_left_global,      \
        &&OP##_left_local, &&done,
        KUVIX_EXPR_LABELS(add) KUVIX_EXPR_LABELS(sub) KUVIX_EXPR_LABELS(mul) KUVIX_EXPR_LABELS(div)
                KUVIX_EXPR_LABELS(mod) KUVIX_EXPR_LABELS(eq) KUVIX_EXPR_LABELS(ne) KUVIX_EXPR_LABELS(ge)
                    KUVIX_EXPR_LABELS(le) KUVIX_EXPR_LABELS(gt) KUVIX_EXPR_LABELS(lt)
#undef KUVIX_EXPR_LABELS
#define KUVIX_EXPR_PAIR_LABELS(OP)                                                                           \
    &&OP##_pair_00, &&OP##_pair_01, &&OP##_pair_02, &&OP##_pair_10, &&OP##_pair_11, &&OP##_pair_12,          \
        &&OP##_pair_20, &&OP##_pair_21, &&OP##_pair_22,
                        KUVIX_EXPR_PAIR_LABELS(add) KUVIX_EXPR_PAIR_LABELS(sub) KUVIX_EXPR_PAIR_LABELS(mul)
                            KUVIX_EXPR_PAIR_LABELS(div) KUVIX_EXPR_PAIR_LABELS(mod) KUVIX_EXPR_PAIR_LABELS(eq)
                                KUVIX_EXPR_PAIR_LABELS(ne) KUVIX_EXPR_PAIR_LABELS(ge)
                                    KUVIX_EXPR_PAIR_LABELS(le) KUVIX_EXPR_PAIR_LABELS(gt)
                                        KUVIX_EXPR_PAIR_LABELS(lt)
#undef KUVIX_EXPR_PAIR_LABELS
            && store_list,
        &&set_list_index,
#define KUVIX_EXPR_UPDATE_LABELS(OP) &&OP##_update_left_global, &&OP##_update_left_local,
        KUVIX_EXPR_UPDATE_LABELS(add) KUVIX_EXPR_UPDATE_LABELS(sub) KUVIX_EXPR_UPDATE_LABELS(mul)
                KUVIX_EXPR_UPDATE_LABELS(div) KUVIX_EXPR_UPDATE_LABELS(mod)
#undef KUVIX_EXPR_UPDATE_LABELS
#define KUVIX_EXPR_UPDATE_LABELS(OP)                                                                         \
    &&OP##_update_global_0, &&OP##_update_global_1, &&OP##_update_global_2, &&OP##_update_local_0,           \
        &&OP##_update_local_1, &&OP##_update_local_2,
                    KUVIX_EXPR_UPDATE_LABELS(add) KUVIX_EXPR_UPDATE_LABELS(sub) KUVIX_EXPR_UPDATE_LABELS(mul)
                        KUVIX_EXPR_UPDATE_LABELS(div) KUVIX_EXPR_UPDATE_LABELS(mod)
#undef KUVIX_EXPR_UPDATE_LABELS
            && load_list,
        &&jump,
        &&jump_if_false,
        &&repeat_enter,
        &&repeat_next,
        &&while_enter,
        &&while_next,
        &&while_exit,
#define KUVIX_EXPR_UNLESS_LABELS(OP)                                                                         \
    &&OP##_unless_00, &&OP##_unless_01, &&OP##_unless_02, &&OP##_unless_10, &&OP##_unless_11,                \
        &&OP##_unless_12, &&OP##_unless_20, &&OP##_unless_21, &&OP##_unless_22,
        KUVIX_EXPR_UNLESS_LABELS(eq) KUVIX_EXPR_UNLESS_LABELS(ne) KUVIX_EXPR_UNLESS_LABELS(ge)
                KUVIX_EXPR_UNLESS_LABELS(le) KUVIX_EXPR_UNLESS_LABELS(gt) KUVIX_EXPR_UNLESS_LABELS(lt)
#undef KUVIX_EXPR_UNLESS_LABELS
            && move_global_0,
        &&move_global_1,
        &&move_global_2,
        &&move_local_0,
        &&move_local_1,
        &&move_local_2,
        &&move_list_0,
        &&move_list_1,
        &&move_list_2,
        &&move_index_0,
        &&move_index_1,
        &&move_index_2,
#define KUVIX_EXPR_AGAIN_LABELS(OP)                                                                          \
    &&OP##_again_00, &&OP##_again_01, &&OP##_again_02, &&OP##_again_10, &&OP##_again_11, &&OP##_again_12,    \
        &&OP##_again_20, &&OP##_again_21, &&OP##_again_22,
        KUVIX_EXPR_AGAIN_LABELS(eq) KUVIX_EXPR_AGAIN_LABELS(ne) KUVIX_EXPR_AGAIN_LABELS(ge)
                KUVIX_EXPR_AGAIN_LABELS(le) KUVIX_EXPR_AGAIN_LABELS(gt) KUVIX_EXPR_AGAIN_LABELS(lt)
#undef KUVIX_EXPR_AGAIN_LABELS
#define KUVIX_EXPR_UNLESS_ACC_LABELS(OP) &&OP##_unless_acc_0, &&OP##_unless_acc_1, &&OP##_unless_acc_2,
                    KUVIX_EXPR_UNLESS_ACC_LABELS(eq) KUVIX_EXPR_UNLESS_ACC_LABELS(ne)
                        KUVIX_EXPR_UNLESS_ACC_LABELS(ge) KUVIX_EXPR_UNLESS_ACC_LABELS(le)
                            KUVIX_EXPR_UNLESS_ACC_LABELS(gt) KUVIX_EXPR_UNLESS_ACC_LABELS(lt)
#undef KUVIX_EXPR_UNLESS_ACC_LABELS
            && load_at_0,
        &&load_at_1,
        &&load_at_2,
        &&store_at_00,
        &&store_at_01,
        &&store_at_02,
        &&store_at_10,
        &&store_at_11,
        &&store_at_12,
        &&store_at_20,
        &&store_at_21,
        &&store_at_22,
#define KUVIX_EXPR_STEP_LABELS(V, X)                                                                         \
    &&step_##V##_##X##_eq_0, &&step_##V##_##X##_eq_1, &&step_##V##_##X##_eq_2, &&step_##V##_##X##_ne_0,      \
        &&step_##V##_##X##_ne_1, &&step_##V##_##X##_ne_2, &&step_##V##_##X##_ge_0, &&step_##V##_##X##_ge_1,  \
        &&step_##V##_##X##_ge_2, &&step_##V##_##X##_le_0, &&step_##V##_##X##_le_1, &&step_##V##_##X##_le_2,  \
        &&step_##V##_##X##_gt_0, &&step_##V##_##X##_gt_1, &&step_##V##_##X##_gt_2, &&step_##V##_##X##_lt_0,  \
        &&step_##V##_##X##_lt_1, &&step_##V##_##X##_lt_2,
        KUVIX_EXPR_STEP_LABELS(global, 0) KUVIX_EXPR_STEP_LABELS(global, 1) KUVIX_EXPR_STEP_LABELS(global, 2)
            KUVIX_EXPR_STEP_LABELS(local, 0) KUVIX_EXPR_STEP_LABELS(local, 1) KUVIX_EXPR_STEP_LABELS(local, 2)
#undef KUVIX_EXPR_STEP_LABELS
    };
    // Held in locals for speed. Nothing may be appended while code runs, since that could move
    // either array and leave these pointers behind.
    const ExprOp* op = g_expressions.ops + start;
    const double* literals = g_expressions.literals;
    // Holds left operands that wait while a right operand is worked out. push doesn't test the
    // depth, so the code must stay within the limit; expression_depth tells how much a stretch
    // needs.
    double stack[EXPR_STACK_LIMIT];
    int32_t depth = 0;
    // The state of one running loop. remaining is set and counted down only by repeat loops; while
    // loops use round alone.
    struct Loop {
        LoopRound round;
        int64_t remaining;
    };
    // Loops nest no deeper than this array, and the enter ops don't test it; expression_loop_depth
    // gives the figure to compare with the limit.
    Loop loops[EXPR_LOOP_LIMIT];
    Loop* loop = loops - 1; // the innermost running loop
    // The accumulator: loads put their value here, operators combine it with a second operand,
    // stores read it. For a * 2 + b with globals a and b, mul_pair_10 sets it and add_global adds
    // b to it.
    double acc = 0;
    // Gives null when the offset reaches outside the pool, so that a store to a missing frame can
    // be dropped. The pool's count is read afresh at each use, as the offset is relative to its
    // current top.
    auto local = [](int32_t offset) -> double* {
        int32_t i = number_pool.count() - offset;
        return static_cast<uint32_t>(i) < static_cast<uint32_t>(number_pool.count()) ? &number_pool[i]
                                                                                     : nullptr;
    };
    // A list without a step reads and stores in place; the step's arithmetic is out of line.
    auto list_load = [](const ExprOp* at) {
        // A step of 0 leaves the index where it is, so a plain read is the whole job.
        const ListDescriptor& list = list_pool[at->arg2];
        return list.step == 0 ? number_pool[at->arg + list.index] : load_list_element(*at);
    };
    // The counterpart of list_load, with the same split: only a list with a step needs the call
    // that advances the index.
    auto list_store = [](const ExprOp* at, double value) {
        const ListDescriptor& list = list_pool[at->arg2];
        if (list.step == 0)
            number_pool[at->arg + list.index] = value;
        else
            store_list_element(*at, value);
    };
    // A whole index inside the list is taken as it is; the rounding and wrapping out of line.
    // (The conversion gives -2^31 for what is out of range: no index then.)
    auto list_index_store = [](int32_t list_at, double value) {
        // For a list of size 5, 3.0 passes both tests and is stored directly. 7.0 fails the size
        // test, -1.0 fails it as a huge unsigned number, and 2.5 fails because no whole number
        // equals it. NaN can't equal i either, so it also takes the slow way.
        int32_t i = to_int32(value);
        ListDescriptor& list = list_pool[list_at];
        if (static_cast<uint32_t>(i) < static_cast<uint32_t>(list.size) && i == value)
            list.index = i;
        else
            store_list_index(list_at, value);
    };
// op is moved before the jump, so inside a handler it still points to that handler's own op and
// its args can be read up to the last moment.
#define NEXT goto* HANDLERS[(++op)->code]
    // The first op is entered without the increment that NEXT makes; taken jumps dispatch in this
    // same way after moving op themselves.
    goto* HANDLERS[op->code];
load_literal:
    acc = literals[op->arg];
    NEXT;
load_global:
    acc = number_pool[op->arg];
    NEXT;
load_local:
    // A read goes through get with the computed index, whereas a store uses the local lambda,
    // which can say that there is no target.
    acc = number_pool.get(number_pool.count() - op->arg);
    NEXT;
// Saves a finished left side before the next load overwrites acc. For (a + b) * (c + d) the ops
// are add_pair, push, add_pair, mul_stack; the last takes a + b back from the stack as its left
// operand.
push:
    stack[depth++] = acc;
    NEXT;
mod_whole:
    // Reads the three entries that expression_divisor laid down one after the other; arg is the
    // index of the first.
    acc = number_mod_by_whole(acc, g_expressions.divisors[op->arg], g_expressions.divisors[op->arg + 1],
                              static_cast<int>(g_expressions.divisors[op->arg + 2]));
    NEXT;
store_global:
    // acc keeps the value after a store, so it is still there for the op that follows.
    number_pool[op->arg] = acc;
    NEXT;
store_local:
    // With no such local the value is simply not stored, and acc stays as it is.
    if (double* target = local(op->arg)) *target = acc;
    NEXT;
load_list:
    acc = list_load(op);
    NEXT;
store_list:
    list_store(op, acc);
    NEXT;
set_list_index:
    // The list's descriptor index is in arg here, while the element loads and stores have it in
    // arg2, next to the start of the elements in arg.
    list_index_store(op->arg, acc);
    NEXT;
// The first three forms take acc as the left operand, the stack form and the left forms take it as
// the right one. So x - 10 with x in acc is sub_literal, and 10 - x is sub_left_literal. Swapping
// the arguments of apply in one form would go unnoticed for add and mul but break the other
// operators.
#define KUVIX_EXPR_HANDLERS(OP, CODE)                                                                        \
    OP##_literal : acc = apply<CODE>(acc, literals[op->arg]);                                                \
    NEXT;                                                                                                    \
    OP##_global : acc = apply<CODE>(acc, number_pool[op->arg]);                                              \
    NEXT;                                                                                                    \
    OP##_local : acc = apply<CODE>(acc, number_pool.get(number_pool.count() - op->arg));                     \
    NEXT;                                                                                                    \
    OP##_stack : acc = apply<CODE>(stack[--depth], acc);                                                     \
    NEXT;                                                                                                    \
    OP##_left_literal : acc = apply<CODE>(literals[op->arg], acc);                                           \
    NEXT;                                                                                                    \
    OP##_left_global : acc = apply<CODE>(number_pool[op->arg], acc);                                         \
    NEXT;                                                                                                    \
    OP##_left_local : acc = apply<CODE>(number_pool.get(number_pool.count() - op->arg), acc);                \
    NEXT;
    // Each of these lines makes seven handlers, matching the seven real entries of an operator's
    // block. The pair forms below start from two leaves and replace acc without reading it, so 2 -
    // x with a global x is the single op sub_pair_01.
    KUVIX_EXPR_HANDLERS(add, OP_ADD)
    KUVIX_EXPR_HANDLERS(sub, OP_SUB)
    KUVIX_EXPR_HANDLERS(mul, OP_MUL)
    KUVIX_EXPR_HANDLERS(div, OP_DIV)
    KUVIX_EXPR_HANDLERS(mod, OP_MOD)
    KUVIX_EXPR_HANDLERS(eq, OP_EQ)
    KUVIX_EXPR_HANDLERS(ne, OP_NE)
    KUVIX_EXPR_HANDLERS(ge, OP_GE)
    KUVIX_EXPR_HANDLERS(le, OP_LE)
    KUVIX_EXPR_HANDLERS(gt, OP_GT)
    KUVIX_EXPR_HANDLERS(lt, OP_LT)
#undef KUVIX_EXPR_HANDLERS
#define LEAF_0(A) literals[A]
#define LEAF_1(A) number_pool[A]
#define LEAF_2(A) number_pool.get(number_pool.count() - (A))
#define KUVIX_EXPR_PAIR(OP, CODE, X, Y)                                                                      \
    OP##_pair_##X##Y : acc = apply<CODE>(LEAF_##X(op->arg), LEAF_##Y(op->arg2));                             \
    NEXT;
#define KUVIX_EXPR_PAIRS(OP, CODE)                                                                           \
    KUVIX_EXPR_PAIR(OP, CODE, 0, 0)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 0, 1)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 0, 2)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 1, 0)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 1, 1)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 1, 2)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 2, 0)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 2, 1)                                                                          \
    KUVIX_EXPR_PAIR(OP, CODE, 2, 2)
    KUVIX_EXPR_PAIRS(add, OP_ADD)
    KUVIX_EXPR_PAIRS(sub, OP_SUB)
    KUVIX_EXPR_PAIRS(mul, OP_MUL)
    KUVIX_EXPR_PAIRS(div, OP_DIV)
    KUVIX_EXPR_PAIRS(mod, OP_MOD)
    KUVIX_EXPR_PAIRS(eq, OP_EQ)
    KUVIX_EXPR_PAIRS(ne, OP_NE)
    KUVIX_EXPR_PAIRS(ge, OP_GE)
    KUVIX_EXPR_PAIRS(le, OP_LE)
    KUVIX_EXPR_PAIRS(gt, OP_GT)
    KUVIX_EXPR_PAIRS(lt, OP_LT)
#undef KUVIX_EXPR_PAIRS
#undef KUVIX_EXPR_PAIR
    // v = v op acc, v = v op leaf: the update reads v after the value it combines, as nothing between
    // writes v.
#define KUVIX_EXPR_UPDATES(OP, CODE)                                                                         \
    OP##_update_left_global : acc = apply<CODE>(number_pool[op->arg], acc);                                  \
    number_pool[op->arg] = acc;                                                                              \
    NEXT;                                                                                                    \
    OP##_update_left_local : if (double* v = local(op->arg)) {                                               \
        acc = apply<CODE>(*v, acc);                                                                          \
        *v = acc;                                                                                            \
    }                                                                                                        \
    else acc = apply<CODE>(0.0, acc);                                                                        \
    NEXT;                                                                                                    \
    OP##_update_global_0 : acc = number_pool[op->arg] = apply<CODE>(number_pool[op->arg], LEAF_0(op->arg2)); \
    NEXT;                                                                                                    \
    OP##_update_global_1 : acc = number_pool[op->arg] = apply<CODE>(number_pool[op->arg], LEAF_1(op->arg2)); \
    NEXT;                                                                                                    \
    OP##_update_global_2 : acc = number_pool[op->arg] = apply<CODE>(number_pool[op->arg], LEAF_2(op->arg2)); \
    NEXT;                                                                                                    \
    OP##_update_local_0 : acc = update_local<CODE>(op->arg, LEAF_0(op->arg2));                               \
    NEXT;                                                                                                    \
    OP##_update_local_1 : acc = update_local<CODE>(op->arg, LEAF_1(op->arg2));                               \
    NEXT;                                                                                                    \
    OP##_update_local_2 : acc = update_local<CODE>(op->arg, LEAF_2(op->arg2));                               \
    NEXT;
    KUVIX_EXPR_UPDATES(add, OP_ADD)
    KUVIX_EXPR_UPDATES(sub, OP_SUB)
    KUVIX_EXPR_UPDATES(mul, OP_MUL)
    KUVIX_EXPR_UPDATES(div, OP_DIV)
    KUVIX_EXPR_UPDATES(mod, OP_MOD)
#undef KUVIX_EXPR_UPDATES
    // Loops: each round ends as the items' loops end theirs. When run_flags is set, nothing more of the
    // block would run as items, so the code ends.
jump:
    // The distance counts from the jump op itself: 1 would be the next op, 2 skips one, and a
    // negative distance goes back.
    op += op->arg;
    goto* HANDLERS[op->code];
jump_if_false:
    // Only 0 is false; any other value falls through to the next op, NaN included.
    if (acc == 0) {
        op += op->arg;
        goto* HANDLERS[op->code];
    }
    NEXT;
repeat_enter : {
    // The count is fixed on entry. Changing the variable it came from inside the body doesn't
    // change the number of rounds.
    int64_t count = repeat_count(acc);
    // Jumping happens before a loop entry is taken, so the target must lie behind the repeat_next
    // op, which would otherwise give up an entry that was never taken.
    if (count == 0) {
        op += op->arg;
        goto* HANDLERS[op->code];
    }
    // A nested loop takes the next entry, and the outer loop's round and remaining count wait
    // untouched below it.
    ++loop;
    // Entries are used again by later loops at the same depth, so the round must start fresh here.
    loop->round = LoopRound();
    loop->remaining = count;
    NEXT;
}
repeat_next:
    acc = 0; // a statement ends here: nothing keeps the value across the poll's calls
    // A false result ends the whole block, not just this loop. The enclosing loops need no
    // unwinding, as their entries live in this call's own array.
    if (!loop->round.finish()) return acc;
    // The round just finished is counted off first: with a count of 3, remaining becomes 2 and 1,
    // which jump back, then 0, which goes on. The jump must land on the body's first op, since
    // landing on repeat_enter would open another loop.
    if (--loop->remaining > 0) {
        op += op->arg;
        goto* HANDLERS[op->code];
    }
    // Makes the enclosing loop the current one again, before any later op of that loop uses it.
    --loop;
    NEXT;
// Only takes a loop entry; the condition is tested by the ops that follow. Jumps back for another
// round must land behind this op, or the loop would nest in itself.
while_enter:
    ++loop;
    loop->round = LoopRound();
    NEXT;
while_next:
    // Clears acc as repeat_next does, so a block ended by the poll gives 0.
    acc = 0;
    if (!loop->round.finish()) return acc;
    // Goes back without any test of its own: leaving the loop is up to the condition at the
    // target.
    op += op->arg;
    goto* HANDLERS[op->code];
while_exit:
    // The way out of a while loop has to pass here, because a failed condition does not give up
    // the loop's entry.
    --loop;
    NEXT;
// A comparison of two leaves and a conditional jump in one op. It jumps when the comparison fails,
// so lt_unless_12 with the global at 5 and the local at 5 takes the distance in arg3. acc is
// neither read nor changed.
#define KUVIX_EXPR_UNLESS(OP, CODE, X, Y)                                                                    \
    OP##_unless_##X##Y : if (!apply<CODE>(LEAF_##X(op->arg), LEAF_##Y(op->arg2))) {                          \
        op += op->arg3;                                                                                      \
        goto* HANDLERS[op->code];                                                                            \
    }                                                                                                        \
    NEXT;
// Ends a while round and tests the condition in one op. Unlike the unless forms it jumps when the
// comparison holds, back to the body, and falls through when it fails. The round must finish
// before the leaves are read, so that the test sees the variables as they are after the poll.
#define KUVIX_EXPR_AGAIN(OP, CODE, X, Y)                                                                     \
    OP##_again_##X##Y : acc = 0;                                                                             \
    if (!loop->round.finish()) return acc;                                                                   \
    if (apply<CODE>(LEAF_##X(op->arg), LEAF_##Y(op->arg2))) {                                                \
        op += op->arg3;                                                                                      \
        goto* HANDLERS[op->code];                                                                            \
    }                                                                                                        \
    NEXT;
// Goes through the nine leaf pairs, left form first. A pair of two literals is included so that a
// code can be computed as comparison * 9 + left * 3 + right.
#define KUVIX_EXPR_FORMS(M, OP, CODE)                                                                        \
    M(OP, CODE, 0, 0)                                                                                        \
    M(OP, CODE, 0, 1)                                                                                        \
    M(OP, CODE, 0, 2)                                                                                        \
    M(OP, CODE, 1, 0)                                                                                        \
    M(OP, CODE, 1, 1) M(OP, CODE, 1, 2) M(OP, CODE, 2, 0) M(OP, CODE, 2, 1) M(OP, CODE, 2, 2)
// M is the macro that makes one handler, so the six comparisons are listed once for both users.
// Their order is the same as in the label table.
#define KUVIX_EXPR_COMPARISONS(M)                                                                            \
    KUVIX_EXPR_FORMS(M, eq, OP_EQ)                                                                           \
    KUVIX_EXPR_FORMS(M, ne, OP_NE)                                                                           \
    KUVIX_EXPR_FORMS(M, ge, OP_GE)                                                                           \
    KUVIX_EXPR_FORMS(M, le, OP_LE)                                                                           \
    KUVIX_EXPR_FORMS(M, gt, OP_GT)                                                                           \
    KUVIX_EXPR_FORMS(M, lt, OP_LT)
    // Makes 6 * 9 = 54 handlers, and the next line as many again. The unless_acc forms after them
    // serve a left side that is no plain leaf: it is already in acc, and only the right side is
    // read from arg.
    KUVIX_EXPR_COMPARISONS(KUVIX_EXPR_UNLESS)
    KUVIX_EXPR_COMPARISONS(KUVIX_EXPR_AGAIN)
#undef KUVIX_EXPR_COMPARISONS
#define KUVIX_EXPR_UNLESS_ACC(OP, CODE, X)                                                                   \
    OP##_unless_acc_##X : if (!apply<CODE>(acc, LEAF_##X(op->arg))) {                                        \
        op += op->arg3;                                                                                      \
        goto* HANDLERS[op->code];                                                                            \
    }                                                                                                        \
    NEXT;
#define KUVIX_EXPR_UNLESS_ACC_FORMS(OP, CODE)                                                                \
    KUVIX_EXPR_UNLESS_ACC(OP, CODE, 0) KUVIX_EXPR_UNLESS_ACC(OP, CODE, 1) KUVIX_EXPR_UNLESS_ACC(OP, CODE, 2)
    KUVIX_EXPR_UNLESS_ACC_FORMS(eq, OP_EQ)
    KUVIX_EXPR_UNLESS_ACC_FORMS(ne, OP_NE)
    KUVIX_EXPR_UNLESS_ACC_FORMS(ge, OP_GE)
    KUVIX_EXPR_UNLESS_ACC_FORMS(le, OP_LE)
    KUVIX_EXPR_UNLESS_ACC_FORMS(gt, OP_GT)
    KUVIX_EXPR_UNLESS_ACC_FORMS(lt, OP_LT)
#undef KUVIX_EXPR_UNLESS_ACC_FORMS
#undef KUVIX_EXPR_UNLESS_ACC
#undef KUVIX_EXPR_FORMS
#undef KUVIX_EXPR_AGAIN
#undef KUVIX_EXPR_UNLESS
    // target := leaf
#define KUVIX_EXPR_MOVES(X)                                                                                  \
    move_global_##X : acc = number_pool[op->arg] = LEAF_##X(op->arg3);                                       \
    NEXT;                                                                                                    \
    move_local_##X : acc = LEAF_##X(op->arg3);                                                               \
    if (double* target = local(op->arg)) *target = acc;                                                      \
    NEXT;                                                                                                    \
    move_list_##X : acc = LEAF_##X(op->arg3);                                                                \
    list_store(op, acc);                                                                                     \
    NEXT;                                                                                                    \
    move_index_##X : acc = LEAF_##X(op->arg3);                                                               \
    list_index_store(op->arg, acc);                                                                          \
    NEXT;                                                                                                    \
    load_at_##X : list_index_store(op->arg2, LEAF_##X(op->arg3));                                            \
    acc = list_load(op);                                                                                     \
    NEXT;
    KUVIX_EXPR_MOVES(0)
    KUVIX_EXPR_MOVES(1)
    KUVIX_EXPR_MOVES(2)
#undef KUVIX_EXPR_MOVES
#define KUVIX_EXPR_STORE_AT(X, Y)                                                                            \
    store_at_##X##Y : list_index_store(op->arg2, LEAF_##X(op->arg3));                                        \
    acc = LEAF_##Y(op->arg4);                                                                                \
    list_store(op, acc);                                                                                     \
    NEXT;
    KUVIX_EXPR_STORE_AT(0, 0)
    KUVIX_EXPR_STORE_AT(0, 1)
    KUVIX_EXPR_STORE_AT(0, 2)
    KUVIX_EXPR_STORE_AT(1, 0)
    KUVIX_EXPR_STORE_AT(1, 1)
    KUVIX_EXPR_STORE_AT(1, 2)
    KUVIX_EXPR_STORE_AT(2, 0)
    KUVIX_EXPR_STORE_AT(2, 1)
    KUVIX_EXPR_STORE_AT(2, 2)
#undef KUVIX_EXPR_STORE_AT
    // The step, the round's end, then the test: what the update and the round's end do one after the
    // other.
#define KUVIX_EXPR_STEP_GLOBAL(X)                                                                            \
    number_pool[op->arg] = apply<OP_ADD>(number_pool[op->arg], LEAF_##X(op->arg2))
#define KUVIX_EXPR_STEP_LOCAL(X) update_local<OP_ADD>(op->arg, LEAF_##X(op->arg2))
#define KUVIX_EXPR_STEP_VALUE_global number_pool[op->arg]
#define KUVIX_EXPR_STEP_VALUE_local LEAF_2(op->arg)
#define KUVIX_EXPR_STEP(V, STEP, X, OP, CODE, Y)                                                             \
    step_##V##_##X##_##OP##_##Y : STEP(X);                                                                   \
    acc = 0;                                                                                                 \
    if (!loop->round.finish()) return acc;                                                                   \
    if (apply<CODE>(KUVIX_EXPR_STEP_VALUE_##V, LEAF_##Y(op->arg4))) {                                        \
        op += op->arg3;                                                                                      \
        goto* HANDLERS[op->code];                                                                            \
    }                                                                                                        \
    NEXT;
#define KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, OP, CODE)                                                         \
    KUVIX_EXPR_STEP(V, STEP, X, OP, CODE, 0)                                                                 \
    KUVIX_EXPR_STEP(V, STEP, X, OP, CODE, 1) KUVIX_EXPR_STEP(V, STEP, X, OP, CODE, 2)
#define KUVIX_EXPR_STEP_TESTS(V, STEP, X)                                                                    \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, eq, OP_EQ)                                                            \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, ne, OP_NE)                                                            \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, ge, OP_GE)                                                            \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, le, OP_LE)                                                            \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, gt, OP_GT)                                                            \
    KUVIX_EXPR_STEP_BOUNDS(V, STEP, X, lt, OP_LT)
    KUVIX_EXPR_STEP_TESTS(global, KUVIX_EXPR_STEP_GLOBAL, 0)
    KUVIX_EXPR_STEP_TESTS(global, KUVIX_EXPR_STEP_GLOBAL, 1)
    KUVIX_EXPR_STEP_TESTS(global, KUVIX_EXPR_STEP_GLOBAL, 2)
    KUVIX_EXPR_STEP_TESTS(local, KUVIX_EXPR_STEP_LOCAL, 0)
    KUVIX_EXPR_STEP_TESTS(local, KUVIX_EXPR_STEP_LOCAL, 1)
    KUVIX_EXPR_STEP_TESTS(local, KUVIX_EXPR_STEP_LOCAL, 2)
#undef KUVIX_EXPR_STEP_TESTS
#undef KUVIX_EXPR_STEP_BOUNDS
#undef KUVIX_EXPR_STEP
#undef KUVIX_EXPR_STEP_VALUE_local
#undef KUVIX_EXPR_STEP_VALUE_global
#undef KUVIX_EXPR_STEP_LOCAL
#undef KUVIX_EXPR_STEP_GLOBAL
#undef LEAF_0
#undef LEAF_1
#undef LEAF_2
#undef NEXT
done:
    // The result is whatever the last op left in acc. The filler entries of the operator blocks
    // arrive here too.
    return acc;
}

// Replays only the effect on the stack: a push adds one, a stack form takes one away. Ops are
// visited in stored order and jumps are not followed. The sequence push, push, mul_stack,
// add_stack gives 2.
int32_t expression_depth(int32_t start, int32_t count) {
    int32_t depth = 0, deepest = 0;
    for (int32_t i = start; i < start + count; ++i) {
        uint16_t code = g_expressions.ops[i].code;
        // The increment sits behind the && on purpose, so that depth changes only for a push.
        if (code == EXPR_PUSH && ++depth > deepest) deepest = depth;
        // Within an operator's block of FORMS codes only the stack form pops. The range test comes
        // first because the remainder means nothing for codes outside the operator blocks.
        if (code >= EXPR_OPERATORS && code < EXPR_PAIRS && (code - EXPR_OPERATORS) % FORMS == FORM_STACK)
            --depth;
    }
    return deepest;
}

// Works as expression_depth does, with loop entries in place of pushed values. Two repeats one
// inside the other (enter, enter, next, next) give 2; one after the other they give 1.
int32_t expression_loop_depth(int32_t start, int32_t count) {
    int32_t depth = 0, deepest = 0;
    for (int32_t i = start; i < start + count; ++i) {
        uint16_t code = g_expressions.ops[i].code;
        if ((code == EXPR_REPEAT_ENTER || code == EXPR_WHILE_ENTER) && ++depth > deepest) deepest = depth;
        // A while loop is counted off at its next op; counting its exit op as well would take the
        // same loop away twice.
        if (code == EXPR_REPEAT_NEXT || code == EXPR_WHILE_NEXT) --depth;
    }
    return deepest;
}

// Fuses pairs of neighbouring ops in place and lowers count to the number kept. Two patterns are
// joined: v := v + leaf followed by a loop test on v, and setting a list's index followed by a
// load or a move into that same list. The joined code is shorter, so jump distances are rewritten
// at the end. g_expressions.count is not changed here.
void expression_join_list_accesses(int32_t start, int32_t& count) {
    ExprOp* ops = g_expressions.ops + start;
    // Which ops a jump enters (an access there cannot join the move before it), where each op goes,
    // and where each kept op came from.
    auto* entered = static_cast<bool*>(memory_alloc(count));
    // Jump targets index these arrays, so every jump in the stretch must land inside it.
    auto* moved_to = static_cast<int32_t*>(memory_alloc(static_cast<intptr_t>(count) * 4));
    auto* came_from = static_cast<int32_t*>(memory_alloc(static_cast<intptr_t>(count) * 4));
    for (int32_t i = 0; i < count; ++i) entered[i] = false;
    // This needs the old distances and positions, so it has to be finished before the main loop
    // starts moving ops.
    for (int32_t i = 0; i < count; ++i)
        if (const int32_t* d = expression_jump_distance(ops[i])) entered[i + *d] = true;
    // The write position. It never gets ahead of i, so an op is not overwritten before it has been
    // read.
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        ExprOp op = ops[i];
        // Recorded for every old position, joined or not, since the last pass looks up jump
        // targets here.
        moved_to[i] = out;
        came_from[out] = i;
        // The add updates come first among the update codes, so 0 to 5 are exactly the additions;
        // a step of 6 or more belongs to another operator and is left alone.
        int step = op.code - EXPR_UPDATE_PAIR; // v := v + leaf: + (local ? 3 : 0) + the leaf's form
        // If a jump enters the test, it must reach the test without the addition, so the two ops
        // stay apart.
        if (step >= 0 && step < 6 && i + 1 < count && !entered[i + 1]) {
            const ExprOp& next = ops[i + 1];
            // Takes the code apart: again / 9 is the comparison, again % 9 / 3 the left leaf's
            // form and again % 3 the right one's. For 50 that is 5 (lt), 1 (global) and 2 (local).
            // Joining requires the left leaf to be the variable just stepped, in both form and
            // arg.
            int again = next.code - EXPR_WHILE_AGAIN, compared = again % 9 / 3;
            if (again >= 0 && again < 6 * 9 && compared == (step < 3 ? FORM_GLOBAL : FORM_LOCAL) &&
                next.arg == op.arg) {
                // A step kind has 18 codes: six comparisons with three bound forms. For a global
                // stepped by a literal and tested with lt against a local, 0 * 18 + 5 * 3 + 2 =
                // 17, which is step_global_0_lt_2. The distance grows by 1 because the joined op
                // stands one place earlier: a test at 8 with -5 goes to 3, and from 7 that is -4.
                op = {static_cast<uint16_t>(EXPR_STEP_AGAIN + step * 18 + again / 9 * 3 + again % 3), op.arg,
                      op.arg2, next.arg3 + 1, next.arg2};
                // Moving i on here makes the loop skip the test that was just taken in. came_from
                // keeps the position of the first op, which is what the + 1 above counts from.
                moved_to[++i] = out;
                ops[out++] = op;
                continue;
            }
        }
        // The move codes come in threes by target: global, local, list element, list index. The
        // last group therefore starts at + 9 and the element moves at + 6.
        int index_form = op.code - (EXPR_MOVE + 9); // a move into a list's index, + its leaf's form
        if (index_form >= 0 && index_form < 3 && i + 1 < count && !entered[i + 1]) {
            // Refers to the old op in place; it is still unchanged because out has not passed i.
            const ExprOp& next = ops[i + 1];
            int value_form = next.code - (EXPR_MOVE + 6); // a move into the element at the index
            // Only the same list can be joined: an access to another list would not use the index
            // just set.
            if (next.code == EXPR_LOAD_LIST && next.arg2 == op.arg) {
                // The element's start and the list come from the load, the index leaf from the
                // move. The load_at handler sets the index before it reads, keeping the order of
                // the two ops.
                op = {static_cast<uint16_t>(EXPR_LOAD_AT + index_form), next.arg, next.arg2, op.arg3};
                moved_to[++i] = out;
            } else if (value_form >= 0 && value_form < 3 && next.arg2 == op.arg) {
                // With a global as index and a literal as value the code is 1 * 3 + 0,
                // store_at_10. The index leaf goes to arg3 and the value leaf to arg4; the handler
                // reads the value after setting the index, as the separate ops did.
                op = {static_cast<uint16_t>(EXPR_STORE_AT + index_form * 3 + value_form), next.arg, next.arg2,
                      op.arg3, next.arg3};
                moved_to[++i] = out;
            }
        }
        // Writes both kept ops and the joined list accesses. The step pattern has already written
        // its op and gone on to the next round.
        ops[out++] = op;
    }
    // Runs after the main loop because a forward jump's target gets its new place only later. The
    // old target is the op's old position plus its old distance. If a jump at 2 with distance 5
    // has one pair joined on its way, old position 7 is now 6 and the distance becomes 4.
    for (int32_t j = 0; j < out; ++j)
        if (int32_t* d = expression_jump_distance(ops[j])) *d = moved_to[came_from[j] + *d] - j;
    memory_free(entered);
    memory_free(moved_to);
    memory_free(came_from);
    // The caller's count now covers only the kept ops; what lies behind them is left over from the
    // longer code.
    count = out;
}

// Returns a pointer to the distance inside the op, so a caller can read it to find the target and
// also overwrite it. Which arg holds it depends on the code.
int32_t* expression_jump_distance(ExprOp& op) {
    if (op.code == EXPR_JUMP || op.code == EXPR_JUMP_IF_FALSE || op.code == EXPR_REPEAT_ENTER ||
        op.code == EXPR_REPEAT_NEXT || op.code == EXPR_WHILE_NEXT)
        return &op.arg;
    // The ranges follow the order of the codes: the unless group, then the again and unless_acc
    // groups, then the step group. The moves and list accesses between them must stay out, since
    // their arg3 names a leaf. The last test has no upper end, so a code numbered after the step
    // group would count as a jump.
    if ((op.code >= EXPR_JUMP_UNLESS && op.code < EXPR_MOVE) ||
        (op.code >= EXPR_WHILE_AGAIN && op.code < EXPR_LOAD_AT) || op.code >= EXPR_STEP_AGAIN)
        return &op.arg3;
    // Null marks an op that only goes on to the next one or ends the code.
    return nullptr;
}

namespace {

// Assigns the result of the expression item that follows to a global or local. F is fixed at
// compile time, so the kind of variable is not tested at run time.
template <VariableForm F> KUVIX_EXEC void assign_expression(const ExecItem* self) {
    const ExecItem* x = self + 1;
    // Runs the operand's code straight from its param, which saves the call through the operand
    // item.
    double value = run_expression(x->param);
    // The target is looked up only after the code has run, so no pointer into the pool is held
    // across the run. Without a target the value is dropped, but the expression has still been
    // run.
    if (double* target = number_target<F>(self)) *target = value;
}

} // namespace

// Any form other than GLOBAL is treated as a local.
ExecFn expression_assignment(VariableForm form) {
    return form == VariableForm::GLOBAL ? ExecFn(assign_expression<VariableForm::GLOBAL>)
                                        : ExecFn(assign_expression<VariableForm::LOCAL>);
}

// The result is dropped: a block works through the stores its ops make. Loop and function bodies
// start the same code through run_body_command instead.
KUVIX_EXEC void exec_number_block(const ExecItem* self) {
    run_expression(self->param);
}

KUVIX_EXEC ExecNumber exec_number_expression(const ExecItem* self) {
    return exec_number(run_expression(self->param));
}

KUVIX_EXEC uint8_t exec_truth_expression(const ExecItem* self) {
    // Compared with 0 instead of converted, so 0.5 counts as true, just as it does for
    // jump_if_false.
    return run_expression(self->param) != 0;
}

} // namespace kuvix
