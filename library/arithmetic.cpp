// Number constants and the arithmetic operators. The n-ary operators combine their operands left to
// right, the running result rounded to double after every step; the header's param is the operand
// count minus one.
#include "library/arithmetic.h"
#include "exec/variables.h"
#include "library/operands.h"
#include "library/tables.h"

#include <cmath>
#include <cstdint>

namespace kuvix {

const NumberFn GLOBAL_NUMBER_READER = variable_reader(ValueType::NUMBER, VariableForm::GLOBAL).number;

double number_divide(double a, double b) {
    return a == b ? 1.0 : a / b;
}

double number_mod(double a, double b) {
    if (b == 0) return 0;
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

template <int NUM, int DEN = 1> double exec_constant() {
    return static_cast<double>(NUM) / DEN;
}
double exec_pi() {
    return 3.141592653589793;
}
double exec_e() {
    return 2.718281828459045;
}
double exec_deg45() {
    return 0.7853981633974483;
}
double exec_deg90() {
    return 1.5707963267948966;
}
double exec_deg135() {
    return 2.356194490192345;
}
double exec_deg225() {
    return 3.9269908169872414;
}
double exec_deg270() {
    return 4.71238898038469;
}
double exec_deg315() {
    return 5.497787143782138;
}
double exec_pi2() {
    return 6.283185307179586;
}
double exec_all_bits() {
    return 4294967295.0;
}

double exec_identity() {
    return next_number();
}

double exec_add() {
    int32_t n = self().param;
    double r = next_number();
    do r += next_number();
    while (--n > 0);
    return r;
}

double exec_subtract() {
    int32_t n = self().param;
    double r = next_number();
    do r -= next_number();
    while (--n > 0);
    return r;
}
double exec_negate() {
    return -next_number();
}

double exec_multiply() {
    int32_t n = self().param;
    double r = next_number();
    do r *= next_number();
    while (--n > 0);
    return r;
}

double exec_divide() {
    int32_t n = self().param;
    double r = next_number();
    do r = number_divide(r, next_number());
    while (--n > 0);
    return r;
}
double exec_reciprocal() {
    return 1.0 / next_number();
}

double exec_mod() {
    int32_t n = self().param;
    double r = next_number();
    do r = number_mod(r, next_number());
    while (--n > 0);
    return r;
}

double exec_pow() {
    int32_t n = self().param;
    double r = next_number();
    do r = std::pow(r, next_number());
    while (--n > 0);
    return r;
}

double exec_inc() {
    return next_number() + 1;
}
double exec_dec() {
    return next_number() - 1;
}
double exec_sqr() {
    double x = next_number();
    return x * x;
}
double exec_abs() {
    return std::fabs(next_number());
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
    list(EL_plus, exec_add, exec_identity, N),
    list(EL_minus, exec_subtract, exec_negate, N),
    list(EL_times, exec_multiply, exec_identity, N),
    list(EL_divide, exec_divide, exec_reciprocal, N),
    list(EL_mod, exec_mod, exec_identity, N),
    list(EL_pow, exec_pow, exec_identity, N),
    operand(EL_inc, exec_inc, N),
    operand(EL_dec, exec_dec, N),
    operand(EL_sqr, exec_sqr, N),
    operand(EL_abs, exec_abs, N),
};

} // namespace

const ElementTable ARITHMETIC_ELEMENTS = element_table(ARITHMETIC_ROWS);

} // namespace kuvix
