// Fused items: a two-operand operator or a number assignment whose operands the compiler knows, run
// by one function that reads literal, global and local operands in place instead of calling them.
//
// The items stay as the generic form laid them out; only the parent's function changes. An operator
// [op] [a] [b] becomes binary<Op, A, B>, and an assignment v := x becomes assign<Form, X>; v := v op x
// (the operator's first operand a reader of v itself) becomes update<Form, Op, X>, which reads v, runs
// x and stores the result, in that order, as the generic items do. For a text variable,
// v := text_add(v, x ...) becomes append_text<Form>, which appends to v's own record in place.
#pragma once
#include "exec/exec.h"
#include "exec/number_ops.h"
#include "exec/variables.h"
#include "foundation/pools.h"

#include <type_traits>
#include <utility>

namespace kuvix {

// What an operand item is, as far as reading it in place goes.
enum class OperandKind : uint8_t {
    LITERAL, // a number constant
    GLOBAL,  // a global number variable (its pool index checked by the compiler)
    LOCAL,   // a local number variable of the running call (checked: a frame may be missing)
    ITEM,    // anything else: called
};
constexpr int OPERAND_KINDS = 4;

OperandKind operand_kind(const ExecItem& item);

template <OperandKind K> inline double load(const ExecItem* item) {
    if constexpr (K == OperandKind::LITERAL)
        return item_number(*item);
    else if constexpr (K == OperandKind::GLOBAL)
        return number_pool[item->param];
    else if constexpr (K == OperandKind::LOCAL)
        return number_pool.get(number_pool.count() - item->param);
    else
        return run_number(item);
}

// An operator: `static R apply(double, double)` with R double or uint8_t.
template <class Op, OperandKind A, OperandKind B> KUVIX_EXEC auto binary(const ExecItem* self) {
    const ExecItem* a = self + 1;
    const ExecItem* b = a + a->size;
    double x = load<A>(a);
    auto r = Op::apply(x, load<B>(b));
    if constexpr (std::is_same_v<decltype(r), double>)
        return exec_number(r);
    else
        return r;
}

// The variable an assignment writes: GLOBAL or LOCAL of VariableForm.
template <VariableForm F> inline double* number_target(const ExecItem* self) {
    if constexpr (F == VariableForm::GLOBAL) {
        return &number_pool[self->param];
    } else {
        int32_t i = number_pool.count() - self->param;
        return static_cast<uint32_t>(i) < static_cast<uint32_t>(number_pool.count()) ? &number_pool[i]
                                                                                     : nullptr;
    }
}

// v := x
template <VariableForm F, OperandKind X> KUVIX_EXEC void assign(const ExecItem* self) {
    double value = load<X>(self + 1);
    if (double* target = number_target<F>(self)) *target = value;
}

// v := v op x: [assignment] [op] [reader of v] [x]
template <VariableForm F, class Op, OperandKind X> KUVIX_EXEC void update(const ExecItem* self) {
    const ExecItem* x = self + 3;
    double v = load < F == VariableForm::GLOBAL ? OperandKind::GLOBAL : OperandKind::LOCAL > (self + 2);
    double value = Op::apply(v, load<X>(x));
    if (double* target = number_target<F>(self)) *target = value; // after x: a call may grow the pool
}

// The fused forms of one operator, as its row offers them to the compiler.
struct FusedForms {
    ExprOperator code;
    ExecFn binary[OPERAND_KINDS][OPERAND_KINDS];
    ExecFn update_global[OPERAND_KINDS]; // null for comparisons
    ExecFn update_local[OPERAND_KINDS];
    // The operator with a literal second operand that is a whole number 2 ... 2^31 - 1, kept in the
    // operator item's param2 with its divisor_magic in param (null: no such form).
    ExecFn by_whole[OPERAND_KINDS];
};

namespace fused_detail {
template <class Op, int... I> constexpr void fill_binary(FusedForms& f, std::integer_sequence<int, I...>) {
    ((f.binary[I / OPERAND_KINDS][I % OPERAND_KINDS] =
          ExecFn(binary<Op, OperandKind(I / OPERAND_KINDS), OperandKind(I % OPERAND_KINDS)>)),
     ...);
}
template <class Op, int... I> constexpr void fill_updates(FusedForms& f, std::integer_sequence<int, I...>) {
    ((f.update_global[I] = ExecFn(update<VariableForm::GLOBAL, Op, OperandKind(I)>)), ...);
    ((f.update_local[I] = ExecFn(update<VariableForm::LOCAL, Op, OperandKind(I)>)), ...);
}
} // namespace fused_detail

template <class Op> constexpr FusedForms fused_forms() {
    FusedForms f{};
    f.code = Op::CODE;
    fused_detail::fill_binary<Op>(f, std::make_integer_sequence<int, OPERAND_KINDS * OPERAND_KINDS>());
    if constexpr (std::is_same_v<decltype(Op::apply(0.0, 0.0)), double>)
        fused_detail::fill_updates<Op>(f, std::make_integer_sequence<int, OPERAND_KINDS>());
    return f;
}

// The assignment v := x for a number variable of this form, chosen by what x is.
ExecFn fused_assignment(VariableForm form, OperandKind x);

// v := text_add(v, x ...) for a text variable of this form (GLOBAL or LOCAL): [assignment] [text_add
// list] [reader of v] [x] ... The pieces are evaluated as the generic items evaluate them, v read first;
// then, when v and the text read from it are the record's only holders, v hands its reference over and
// the pieces are appended in place, with room to spare (appending in a loop is linear). A record that
// anything else holds is copied, as text_add copies it: copy on write stays exact.
ExecFn fused_text_append(VariableForm form);

// The compiler fuses unless told not to (the generic forms are then run, for comparison).
extern bool g_fuse_items;

} // namespace kuvix
