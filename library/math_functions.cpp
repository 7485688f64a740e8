// Roots, rounding, the factorial by table, trigonometry, logarithms and the polar form of a vector.
#include "library/math_functions.h"
#include "foundation/integers.h"
#include "library/random.h"
#include "library/tables.h"

#include <cmath>

namespace kuvix {

double factorial_table[FACTORIAL_ENTRIES];

// Entry 1 is set by hand because i x entry i-1 would give 1 x 0 and carry zero through the whole
// table. Entry 170, about 7.3e306, is the last finite one; the next product exceeds the range of a
// double and becomes infinity.
void build_factorial_table() {
    factorial_table[0] = 0.0;
    factorial_table[1] = 1.0;
    for (int i = 2; i < FACTORIAL_ENTRIES; ++i) factorial_table[i] = i * factorial_table[i - 1];
}

// Has to run before the first factorial: until then the table holds only zeros.
void start_number_library(uint32_t seed) {
    build_factorial_table();
    random_seed = seed;
}

// Extends the factorial to negative operands as a product of negative factors: -3 gives m = 3,
// which is odd, so -6; -4 gives 24. Zero gives 0, from entry 0.
double number_factorial(double x) {
    // Beyond the 32-bit range the rounding gives the integer minimum; a large positive operand still
    // means a huge factorial, not a negative one.
    if (x >= 2147483647.5) return factorial_table[171];
    int32_t n = to_int32(x);
    // Anything above 170 shares the infinite last entry, which also keeps the index inside the
    // table.
    if (n >= 0) return factorial_table[n <= 171 ? n : 171];
    // Negating as unsigned is defined even for the integer minimum, which becomes 2147483648; a
    // signed negation would overflow.
    uint32_t m = 0u - static_cast<uint32_t>(n);
    // Below -170 the result is negative infinity for odd and even m alike. Operands under the
    // 32-bit range arrive here too, as the integer minimum.
    if (m > 170) return -factorial_table[171];
    return (m & 1) ? -factorial_table[m] : factorial_table[m];
}

// The fraction keeps the sign of x: -2.75 truncates to -2 and leaves -0.75.
double number_fraction(double x) {
    return x - truncate_int32(x);
}

// atan2 gives negative angles for points below the x axis, and a full turn is added to those: x =
// 0, y = -1 gives -1.571, then 4.712.
double number_polar_angle(double x, double y) {
    double a = std::atan2(y, x);
    return a < 0 ? a + 6.283185307179586 : a;
}

namespace {

// Like the other wrappers here, this hands on what the standard function gives without checking
// the operand; a negative one yields NaN.
double exec_sqrt(const ExecItem* self) {
    Operands op(self);
    return std::sqrt(op.number());
}
double exec_integer(const ExecItem* self) {
    Operands op(self);
    return truncate_int32(op.number());
}
double exec_fraction(const ExecItem* self) {
    Operands op(self);
    return number_fraction(op.number());
}
double exec_factorial(const ExecItem* self) {
    Operands op(self);
    return number_factorial(op.number());
}
double exec_sin(const ExecItem* self) {
    Operands op(self);
    return std::sin(op.number());
}
double exec_cos(const ExecItem* self) {
    Operands op(self);
    return std::cos(op.number());
}
double exec_tan(const ExecItem* self) {
    Operands op(self);
    return std::tan(op.number());
}
double exec_cotan(const ExecItem* self) {
    Operands op(self);
    return 1.0 / std::tan(op.number());
}
double exec_arcsin(const ExecItem* self) {
    Operands op(self);
    return std::asin(op.number());
}
double exec_arccos(const ExecItem* self) {
    Operands op(self);
    return std::acos(op.number());
}
double exec_arctan(const ExecItem* self) {
    Operands op(self);
    return std::atan(op.number());
}
// Taking the arctangent of 1/x keeps the result between -pi/2 and pi/2: -1 gives -pi/4, not 3pi/4.
double exec_arccotan(const ExecItem* self) {
    Operands op(self);
    return std::atan(1.0 / op.number());
}
double exec_deg_to_rad(const ExecItem* self) {
    Operands op(self);
    return op.number() * 0.017453292519943295;
}
double exec_rad_to_deg(const ExecItem* self) {
    Operands op(self);
    return op.number() * 57.29577951308232;
}
double exec_log10(const ExecItem* self) {
    Operands op(self);
    return std::log10(op.number());
}
double exec_ln(const ExecItem* self) {
    Operands op(self);
    return std::log(op.number());
}
double exec_exp(const ExecItem* self) {
    Operands op(self);
    return std::exp(op.number());
}

// Slots in order: x, y.
double exec_polar_radius(const ExecItem* self) {
    Operands op(self);
    double x = op.number();
    double y = op.number();
    return std::sqrt(x * x + y * y);
}
double exec_polar_angle(const ExecItem* self) {
    Operands op(self);
    // The two reads are separate statements because the order in which call arguments are
    // evaluated is not fixed, and x must be read first.
    double x = op.number();
    double y = op.number();
    return number_polar_angle(x, y);
}

constexpr ValueType N = ValueType::NUMBER;
// Shared by radius and angle, which both read x and then y.
constexpr SlotSpec POLAR_SLOTS[] = {{EL_polar_x, N, 0}, {EL_polar_y, N, 0}};

const ElementRow MATH_ROWS[] = {
    operand<exec_sqrt>(EL_sqrt, N),
    operand<exec_integer>(EL_integer, N),
    operand<exec_fraction>(EL_fraction, N),
    operand<exec_factorial>(EL_factorial, N),
    operand<exec_sin>(EL_sin, N),
    operand<exec_cos>(EL_cos, N),
    operand<exec_tan>(EL_tan, N),
    operand<exec_cotan>(EL_cotan, N),
    operand<exec_arcsin>(EL_arcsin, N),
    operand<exec_arccos>(EL_arccos, N),
    operand<exec_arctan>(EL_arctan, N),
    operand<exec_arccotan>(EL_arccotan, N),
    operand<exec_deg_to_rad>(EL_deg_to_rad, N),
    operand<exec_rad_to_deg>(EL_rad_to_deg, N),
    operand<exec_log10>(EL_log10, N),
    operand<exec_ln>(EL_ln, N),
    operand<exec_exp>(EL_exp, N),
    slots<exec_polar_radius>(EL_polar_radius, POLAR_SLOTS),
    slots<exec_polar_angle>(EL_polar_angle, POLAR_SLOTS),
};

} // namespace

const ElementTable MATH_ELEMENTS = element_table(MATH_ROWS);

} // namespace kuvix
