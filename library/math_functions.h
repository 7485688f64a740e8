// The math functions whose rules are the run-time's own.
#pragma once
#include <cstdint>

namespace kuvix {

constexpr int FACTORIAL_ENTRIES = 172;
// Entry 0 is 0, entry 1 is 1, entry i = i x entry i-1; entry 171 is infinity.
extern double factorial_table[FACTORIAL_ENTRIES];
void build_factorial_table();

double number_factorial(double x);
// x minus its truncation to a 32-bit integer (see truncate_int32).
double number_fraction(double x);
// atan2(y, x) brought into [0, 2pi).
double number_polar_angle(double x, double y);

} // namespace kuvix
