// not, and, or, xor. `and` and `or` stop at the deciding operand and jump over the rest: the first item
// of every operand carries the distance to the end of the whole operand list.
#include "library/tables.h"

namespace kuvix {

namespace {

uint8_t exec_truth_identity(const ExecItem* self) {
    Operands op(self);
    return op.truth();
}
uint8_t exec_not(const ExecItem* self) {
    Operands op(self);
    return !op.truth();
}

uint8_t exec_and(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    for (;;) {
        if (!op.truth()) {
            if (n > 0) op.skip();
            return 0;
        }
        if (--n < 0) return 1;
    }
}

uint8_t exec_or(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    for (;;) {
        if (op.truth()) {
            if (n > 0) op.skip();
            return 1;
        }
        if (--n < 0) return 0;
    }
}

uint8_t exec_xor(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    uint8_t r = 0;
    do r ^= op.truth() ? 1 : 0;
    while (--n >= 0);
    return r;
}

constexpr ValueType T = ValueType::TRUTH;

const ElementRow LOGIC_ROWS[] = {
    operand<exec_not>(EL_not, T),
    list<exec_and, exec_truth_identity>(EL_and, T),
    list<exec_or, exec_truth_identity>(EL_or, T),
    list<exec_xor, exec_truth_identity>(EL_xor, T),
};

} // namespace

const ElementTable LOGIC_ELEMENTS = element_table(LOGIC_ROWS);

} // namespace kuvix
