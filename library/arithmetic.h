// The two operators whose rules differ from the processor's.
#pragma once

namespace kuvix {

// a / b, except that equal operands (0 / 0 and infinity / infinity included) give exactly 1.
double number_divide(double a, double b);
// Floored remainder taking the sign of b; a zero divisor gives 0.
double number_mod(double a, double b);

} // namespace kuvix
