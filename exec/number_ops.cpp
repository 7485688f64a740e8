#include "exec/number_ops.h"

#include <cmath>

#include "foundation/integers.h"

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

} // namespace kuvix
