// Number constants and the arithmetic operators. The n-ary operators combine their operands left to
// right, the running result rounded to double after every step; the header's param is the operand
// count minus one.
#include "exec/exec.h"
#include "exec/number_ops.h"
#include "exec/variables.h"
#include "foundation/integers.h"
#include "library/tables.h"

#include <cmath>
#include <cstdint>

namespace kuvix {

namespace {

// Reads the dividend from the item behind the header and the whole divisor from param2, so the
// divisor is not run as an operand. Here param is a 32-bit value handed on to number_mod_by_whole,
// not an operand count.
template <OperandKind A> double mod_by_whole_value(const ExecItem* self) {
    double x = load<A>(self + 1);
    uint32_t d = static_cast<uint32_t>(self->param2);
    return number_mod_by_whole(x, d, static_cast<uint32_t>(self->param), divisor_high_shift(d));
}
template <OperandKind A> KUVIX_EXEC ExecNumber mod_by_whole(const ExecItem* self) {
    return exec_number(mod_by_whole_value<A>(self));
}

// Starts from the general Mod forms and fills by_whole with one instance per operand kind. The
// index stands for the kind, in the order literal, global, local, item.
constexpr FusedForms mod_forms() {
    FusedForms f = fused_forms<Mod>();
    f.by_whole[0] = mod_by_whole<OperandKind::LITERAL>;
    f.by_whole[1] = mod_by_whole<OperandKind::GLOBAL>;
    f.by_whole[2] = mod_by_whole<OperandKind::LOCAL>;
    f.by_whole[3] = mod_by_whole<OperandKind::ITEM>;
    return f;
}

constexpr FusedForms ADD_FORMS = fused_forms<Add>();
constexpr FusedForms SUBTRACT_FORMS = fused_forms<Subtract>();
constexpr FusedForms MULTIPLY_FORMS = fused_forms<Multiply>();
constexpr FusedForms DIVIDE_FORMS = fused_forms<Divide>();
constexpr FusedForms MOD_FORMS = mod_forms();

// The one-operand form of plus, times, mod and pow: the value comes back unchanged.
double exec_identity(const ExecItem* self) {
    Operands op(self);
    return op.number();
}

// The loop body runs before the count is tested, so param must be at least 1, that is two
// operands. For 1, 2, 3 param is 2 and r goes 1, 3, 6. The other list handlers here count the same
// way.
double exec_add(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r += op.number();
    while (--n > 0);
    return r;
}

// Every further operand is taken from the running result: 10, 3, 2 gives 7, then 5.
double exec_subtract(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r -= op.number();
    while (--n > 0);
    return r;
}
double exec_negate(const ExecItem* self) {
    Operands op(self);
    return -op.number();
}

double exec_multiply(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r *= op.number();
    while (--n > 0);
    return r;
}

// Each step uses number_divide, so equal operands give 1 even in the middle of a list: 0, 0, 4
// gives 1, then 0.25.
double exec_divide(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = number_divide(r, op.number());
    while (--n > 0);
    return r;
}
// Plain division, so a zero operand gives an infinity with the operand's sign.
double exec_reciprocal(const ExecItem* self) {
    Operands op(self);
    return 1.0 / op.number();
}

// Each step is a floored remainder: 17, 10, 4 gives 7, then 3, and -7, 3 gives 2. A zero divisor
// makes the running result 0.
double exec_mod(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = number_mod(r, op.number());
    while (--n > 0);
    return r;
}

// Groups from the left, unlike the usual notation for powers: 2, 3, 2 gives 8, then 64, not 2 to
// the 9th.
double exec_pow(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = std::pow(r, op.number());
    while (--n > 0);
    return r;
}

double exec_inc(const ExecItem* self) {
    Operands op(self);
    return op.number() + 1;
}
double exec_dec(const ExecItem* self) {
    Operands op(self);
    return op.number() - 1;
}
// The value is held in x because a second op.number() would read another operand instead of the
// same one.
double exec_sqr(const ExecItem* self) {
    Operands op(self);
    double x = op.number();
    return x * x;
}
double exec_abs(const ExecItem* self) {
    Operands op(self);
    return std::fabs(op.number());
}

constexpr ValueType N = ValueType::NUMBER;

// Angles are in radians. A list row names the handler for several operands first and the one for a
// single operand second; the optional last argument adds the fused forms, which pow does without.
const ElementRow ARITHMETIC_ROWS[] = {
    constant(EL_pi, 3.141592653589793),
    constant(EL_e_number, 2.718281828459045),
    constant(EL_deg0, 0),
    constant(EL_deg45, 0.7853981633974483),
    constant(EL_deg90, 1.5707963267948966),
    constant(EL_deg135, 2.356194490192345),
    constant(EL_deg180, 3.141592653589793),
    constant(EL_deg225, 3.9269908169872414),
    constant(EL_deg270, 4.71238898038469),
    constant(EL_deg315, 5.497787143782138),
    constant(EL_pi2, 6.283185307179586),
    constant(EL_one_pixel, 1.0 / 32),
    constant(EL_minus_one, -1),
    constant(EL_all_bits, 4294967295.0),
    constant(EL_zero_value, 0),
    list<exec_add, exec_identity>(EL_plus, N, &ADD_FORMS),
    list<exec_subtract, exec_negate>(EL_minus, N, &SUBTRACT_FORMS),
    list<exec_multiply, exec_identity>(EL_times, N, &MULTIPLY_FORMS),
    list<exec_divide, exec_reciprocal>(EL_divide, N, &DIVIDE_FORMS),
    list<exec_mod, exec_identity>(EL_mod, N, &MOD_FORMS),
    list<exec_pow, exec_identity>(EL_pow, N),
    operand<exec_inc>(EL_inc, N),
    operand<exec_dec>(EL_dec, N),
    operand<exec_sqr>(EL_sqr, N),
    operand<exec_abs>(EL_abs, N),
};

} // namespace

const ElementTable ARITHMETIC_ELEMENTS = element_table(ARITHMETIC_ROWS);

} // namespace kuvix
