// The two-operand number operators and comparisons, as the n-ary elements, their fused forms and the
// expression items all apply them: one definition each.
#pragma once
#include <cstdint>

#include "foundation/integers.h"

namespace kuvix {

// a / b, except that equal operands (0 / 0 and infinity / infinity included) give exactly 1.
double number_divide(double a, double b);
// Floored remainder taking the sign of b; a zero divisor gives 0, a not-a-number dividend itself.
double number_mod(double a, double b);

// The operators an expression item runs, in the order of their codes.
enum ExprOperator : uint8_t {
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_EQ,
    OP_NE,
    OP_GE,
    OP_LE,
    OP_GT,
    OP_LT,
    OPERATOR_COUNT
};

struct Add {
    static constexpr ExprOperator CODE = OP_ADD;
    static double apply(double a, double b) { return a + b; }
};
struct Subtract {
    static constexpr ExprOperator CODE = OP_SUB;
    static double apply(double a, double b) { return a - b; }
};
struct Multiply {
    static constexpr ExprOperator CODE = OP_MUL;
    static double apply(double a, double b) { return a * b; }
};
struct Divide {
    static constexpr ExprOperator CODE = OP_DIV;
    static double apply(double a, double b) { return number_divide(a, b); }
};
struct Mod {
    static constexpr ExprOperator CODE = OP_MOD;
    static double apply(double a, double b) { return number_mod(a, b); }
};

// Comparisons of a pair, as a chain compares each operand with its predecessor.
struct Equal {
    static constexpr ExprOperator CODE = OP_EQ;
    static uint8_t apply(double a, double b) { return a == b; }
};
struct NotEqual {
    static constexpr ExprOperator CODE = OP_NE;
    static uint8_t apply(double a, double b) { return a != b; }
};
struct GreaterEqual {
    static constexpr ExprOperator CODE = OP_GE;
    static uint8_t apply(double a, double b) { return b <= a; }
};
struct LessEqual {
    static constexpr ExprOperator CODE = OP_LE;
    static uint8_t apply(double a, double b) { return b >= a; }
};
struct Greater {
    static constexpr ExprOperator CODE = OP_GT;
    static uint8_t apply(double a, double b) { return b < a; }
};
struct Less {
    static constexpr ExprOperator CODE = OP_LT;
    static uint8_t apply(double a, double b) { return b > a; }
};

// mod by a whole d in 2 ... 2^31 - 1 with magic = divisor_magic(d) and high_shift =
// divisor_high_shift(d): a whole x in the 32-bit range takes the integer remainder by a multiplication,
// everything else number_mod.
inline double number_mod_by_whole(double x, uint32_t d, uint32_t magic, int high_shift) {
    if (x > -2147483648.0 && x < 2147483648.0) {
        int32_t i = static_cast<int32_t>(x);
        if (i == x) {
            if (i >= 0) {
                uint32_t n = static_cast<uint32_t>(i);
                return static_cast<int32_t>(n - divide_by_magic_high(n, magic, high_shift) * d);
            }
            uint32_t n = 0u - static_cast<uint32_t>(i);
            uint32_t r = d - (n - divide_by_magic_high(n, magic, high_shift) * d);
            return r == d ? 0 : static_cast<int32_t>(r);
        }
    }
    return number_mod(x, d);
}

} // namespace kuvix
