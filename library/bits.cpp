// The 32-bit bit operations: operands rounded to a 64-bit integer and cut to their low 32 bits,
// results unsigned.
#include "exec/exec.h"
#include "foundation/integers.h"
#include "library/tables.h"

namespace kuvix {

namespace {

// A single operand is still cut to 32 bits, so -1 comes back as 4294967295.
double exec_bits_identity(const ExecItem* self) {
    Operands op(self);
    return to_bits(op.number());
}

// Folds the operands from left to right in a uint32_t: xor of 12, 10, 3 gives 6, then 5. The
// result converts to double exactly, since 32 bits fit its mantissa. param must be at least 1, as
// the loop reads a second operand before testing it.
template <uint32_t (*Op)(uint32_t, uint32_t)> double exec_bit_list(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    uint32_t r = to_bits(op.number());
    do r = Op(r, to_bits(op.number()));
    while (--n > 0);
    return r;
}

uint32_t op_and(uint32_t a, uint32_t b) {
    return a & b;
}
uint32_t op_or(uint32_t a, uint32_t b) {
    return a | b;
}
uint32_t op_xor(uint32_t a, uint32_t b) {
    return a ^ b;
}

// The complement is taken on an unsigned value, so 0 gives 4294967295 and not -1.
double exec_bit_not(const ExecItem* self) {
    Operands op(self);
    return ~to_bits(op.number());
}
// The top bit comes back in at the bottom: 2147483648 gives 1.
double exec_rotate_left(const ExecItem* self) {
    Operands op(self);
    uint32_t v = to_bits(op.number());
    return (v << 1) | (v >> 31);
}
// The lowest bit comes back in at the top: 1 gives 2147483648.
double exec_rotate_right(const ExecItem* self) {
    Operands op(self);
    uint32_t v = to_bits(op.number());
    return (v >> 1) | (v << 31);
}

constexpr ValueType N = ValueType::NUMBER;

const ElementRow BIT_ROWS[] = {
    list<exec_bit_list<op_and>, exec_bits_identity>(EL_bit_and, N),
    list<exec_bit_list<op_or>, exec_bits_identity>(EL_bit_or, N),
    list<exec_bit_list<op_xor>, exec_bits_identity>(EL_bit_xor, N),
    operand<exec_bit_not>(EL_bit_not, N),
    operand<exec_rotate_left>(EL_bit_rotate_left, N),
    operand<exec_rotate_right>(EL_bit_rotate_right, N),
};

} // namespace

const ElementTable BIT_ELEMENTS = element_table(BIT_ROWS);

} // namespace kuvix
