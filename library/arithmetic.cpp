// Number constants and the arithmetic operators. The n-ary operators combine their operands left to
// right, the running result rounded to double after every step; the header's param is the operand
// count minus one.
#include "library/arithmetic.h"
#include "exec/exec.h"
#include "exec/variables.h"
#include "library/tables.h"

#include <cmath>
#include <cstdint>

namespace kuvix {

double number_divide(double a, double b) {
    return a == b ? 1.0 : a / b;
}

double number_mod(double a, double b) {
    if (b == 0) return 0;
    if (std::isnan(a)) return a; // not-a-number has no sign to fold: without this it recursed forever
    if (b < 0) return -number_mod(-a, -b);
    if (a >= 0) {
        // Whole operands in the 32-bit range: the integer remainder is the same value, without the
        // library's long division.
        if (a < 2147483648.0 && b < 2147483648.0) {
            int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
            if (ia == a && ib == b && ib != 0) return ia % ib;
        }
        return std::fmod(a, b);
    }
    double r = b - number_mod(-a, b);
    return r == b ? 0 : r;
}

namespace {

// The two-operand operators, for the fused forms; each gives what the n-ary function gives for two.
struct Add {
    static double apply(double a, double b) { return a + b; }
};
struct Subtract {
    static double apply(double a, double b) { return a - b; }
};
struct Multiply {
    static double apply(double a, double b) { return a * b; }
};
struct Divide {
    static double apply(double a, double b) { return number_divide(a, b); }
};
struct Mod {
    static double apply(double a, double b) { return number_mod(a, b); }
};

// mod by a whole literal d in 1 ... 2^31 - 1 (the operator item's param2): a whole a in the 32-bit
// range takes the integer remainder directly; everything else the general rule.
template <OperandKind A> KUVIX_EXEC double mod_by_whole(const ExecItem* self) {
    const ExecItem* a = self + 1;
    double x = load<A>(a);
    int32_t d = self->param2;
    if (x >= 0 && x < 2147483648.0) {
        int32_t i = static_cast<int32_t>(x);
        if (i == x) return i % d;
    } else if (x < 0 && x > -2147483648.0) {
        int32_t i = static_cast<int32_t>(x);
        if (i == x) {
            int32_t r = d - (-i) % d;
            return r == d ? 0 : r;
        }
    }
    return number_mod(x, d);
}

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

template <int NUM, int DEN = 1> KUVIX_EXEC double exec_constant(const ExecItem*) {
    return static_cast<double>(NUM) / DEN;
}
KUVIX_EXEC double exec_pi(const ExecItem*) {
    return 3.141592653589793;
}
KUVIX_EXEC double exec_e(const ExecItem*) {
    return 2.718281828459045;
}
KUVIX_EXEC double exec_deg45(const ExecItem*) {
    return 0.7853981633974483;
}
KUVIX_EXEC double exec_deg90(const ExecItem*) {
    return 1.5707963267948966;
}
KUVIX_EXEC double exec_deg135(const ExecItem*) {
    return 2.356194490192345;
}
KUVIX_EXEC double exec_deg225(const ExecItem*) {
    return 3.9269908169872414;
}
KUVIX_EXEC double exec_deg270(const ExecItem*) {
    return 4.71238898038469;
}
KUVIX_EXEC double exec_deg315(const ExecItem*) {
    return 5.497787143782138;
}
KUVIX_EXEC double exec_pi2(const ExecItem*) {
    return 6.283185307179586;
}
KUVIX_EXEC double exec_all_bits(const ExecItem*) {
    return 4294967295.0;
}

KUVIX_EXEC double exec_identity(const ExecItem* self) {
    Operands op(self);
    return op.number();
}

KUVIX_EXEC double exec_add(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r += op.number();
    while (--n > 0);
    return r;
}

KUVIX_EXEC double exec_subtract(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r -= op.number();
    while (--n > 0);
    return r;
}
KUVIX_EXEC double exec_negate(const ExecItem* self) {
    Operands op(self);
    return -op.number();
}

KUVIX_EXEC double exec_multiply(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r *= op.number();
    while (--n > 0);
    return r;
}

KUVIX_EXEC double exec_divide(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = number_divide(r, op.number());
    while (--n > 0);
    return r;
}
KUVIX_EXEC double exec_reciprocal(const ExecItem* self) {
    Operands op(self);
    return 1.0 / op.number();
}

KUVIX_EXEC double exec_mod(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = number_mod(r, op.number());
    while (--n > 0);
    return r;
}

KUVIX_EXEC double exec_pow(const ExecItem* self) {
    Operands op(self);
    int32_t n = self->param;
    double r = op.number();
    do r = std::pow(r, op.number());
    while (--n > 0);
    return r;
}

KUVIX_EXEC double exec_inc(const ExecItem* self) {
    Operands op(self);
    return op.number() + 1;
}
KUVIX_EXEC double exec_dec(const ExecItem* self) {
    Operands op(self);
    return op.number() - 1;
}
KUVIX_EXEC double exec_sqr(const ExecItem* self) {
    Operands op(self);
    double x = op.number();
    return x * x;
}
KUVIX_EXEC double exec_abs(const ExecItem* self) {
    Operands op(self);
    return std::fabs(op.number());
}

constexpr ValueType N = ValueType::NUMBER;

const ElementRow ARITHMETIC_ROWS[] = {
    nullary(EL_pi, exec_pi),
    nullary(EL_e_number, exec_e),
    nullary(EL_deg0, exec_constant<0>),
    nullary(EL_deg45, exec_deg45),
    nullary(EL_deg90, exec_deg90),
    nullary(EL_deg135, exec_deg135),
    nullary(EL_deg180, exec_pi),
    nullary(EL_deg225, exec_deg225),
    nullary(EL_deg270, exec_deg270),
    nullary(EL_deg315, exec_deg315),
    nullary(EL_pi2, exec_pi2),
    nullary(EL_one_pixel, exec_constant<1, 32>),
    nullary(EL_minus_one, exec_constant<-1>),
    nullary(EL_all_bits, exec_all_bits),
    nullary(EL_zero_value, exec_constant<0>),
    list(EL_plus, exec_add, exec_identity, N, &ADD_FORMS),
    list(EL_minus, exec_subtract, exec_negate, N, &SUBTRACT_FORMS),
    list(EL_times, exec_multiply, exec_identity, N, &MULTIPLY_FORMS),
    list(EL_divide, exec_divide, exec_reciprocal, N, &DIVIDE_FORMS),
    list(EL_mod, exec_mod, exec_identity, N, &MOD_FORMS),
    list(EL_pow, exec_pow, exec_identity, N),
    operand(EL_inc, exec_inc, N),
    operand(EL_dec, exec_dec, N),
    operand(EL_sqr, exec_sqr, N),
    operand(EL_abs, exec_abs, N),
};

} // namespace

const ElementTable ARITHMETIC_ELEMENTS = element_table(ARITHMETIC_ROWS);

} // namespace kuvix
