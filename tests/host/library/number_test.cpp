// Arithmetic, math and bit elements compiled from small forests and run.
#include "exec/number_ops.h"
#include "forest.h"
#include "foundation/integers.h"
#include "library/math_functions.h"
#include "library/random.h"

#include <cmath>
#include <limits>

namespace kuvix::test {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// Enough digits to give the double nearest to pi, which lets the constants be compared exactly.
constexpr double PI = 3.141592653589793;

// Makes one literal node per value, in order, ready to be the children of an operator.
std::vector<Node> nums(std::initializer_list<double> values) {
    std::vector<Node> v;
    for (double x : values) v.push_back(num(x));
    return v;
}

using Numbers = Forest;

// Operands are combined from the left: {2, 3, 2} with pow is 8 squared, 64, and not 2 to the 9th.
// With one operand minus negates, divide gives the reciprocal, and plus, times, mod and pow return
// it unchanged. Dividing equal operands gives 1, even 0 by 0, so {3, 3, 4} is 1/4. Mod takes the
// sign of the divisor, as in 7 mod -3 = -2, and gives 0 for a divisor of 0.
TEST_F(Numbers, NaryOperatorsAndTheirOneOperandForms) {
    struct Case {
        int32_t op;
        std::initializer_list<double> operands;
        double expected;
    } cases[] = {
        {EL_plus, {4}, 4},
        {EL_plus, {1, 2, 3.5}, 6.5},
        {EL_minus, {5}, -5},
        {EL_minus, {10, 3, 2}, 5},
        {EL_times, {7}, 7},
        {EL_times, {2, 3, 4}, 24},
        {EL_divide, {4}, 0.25},
        {EL_divide, {0, 0}, 1},
        {EL_divide, {1, 0}, INF},
        {EL_divide, {-1, 0}, -INF},
        {EL_divide, {8, 2, 2}, 2},
        {EL_divide, {3, 3, 4}, 0.25},
        {EL_mod, {-7}, -7},
        {EL_mod, {7, 3}, 1},
        {EL_mod, {-7, 3}, 2},
        {EL_mod, {7, -3}, -2},
        {EL_mod, {-7, -3}, -1},
        {EL_mod, {-6, 3}, 0},
        {EL_mod, {5, 0}, 0},
        {EL_mod, {17, 5, 3}, 2},
        {EL_mod, {5.5, 2}, 1.5},
        {EL_mod, {-0.5, 2}, 1.5},
        {EL_mod, {2147483647, 2}, 1},
        {EL_mod, {2147483648.0, 7}, 2},
        {EL_mod, {1e10 + 3, 10}, 3},
        {EL_mod, {7, 2.5}, 2},
        {EL_pow, {2, 3, 2}, 64},
        {EL_pow, {9}, 9},
        {EL_pow, {2, -1}, 0.5},
        {EL_inc, {1.5}, 2.5},
        {EL_dec, {0}, -1},
        {EL_sqr, {-3}, 9},
        {EL_abs, {-2.5}, 2.5},
    };
    for (const Case& c : cases) {
        // The comparison is exact but treats -0.0 as 0, so a case such as -6 mod 3 does not fix
        // the sign of a zero result.
        EXPECT_EQ(number(el(c.op, nums(c.operands))), c.expected)
            << element_name(c.op) << " with " << c.operands.size() << " operands";
    }
}

// Plain floating-point division would give NaN for infinity by infinity; the rule that equal
// operands divide to 1 comes first. Subtraction has no such rule, so its NaN remains.
TEST_F(Numbers, DivisionOfInfinitiesByThemselvesIsOne) {
    Node inf = el(EL_divide, nums({1, 0}));
    EXPECT_EQ(number(el(EL_divide, {inf, inf})), 1);
    EXPECT_TRUE(std::isnan(number(el(EL_minus, {inf, inf}))));
}

TEST_F(Numbers, OperatorWithoutUsableOperandIsDropped) {
    EXPECT_FALSE(compile(ValueType::NUMBER, el(EL_plus)));
    EXPECT_FALSE(compile(ValueType::NUMBER, el(EL_sqrt)));
    // A dropped operator must leave no items behind in the buffer.
    EXPECT_EQ(exec_count, 0);
    // An operand that does not compile is skipped, the rest still count.
    EXPECT_EQ(number(el(EL_minus, {num(10), el(EL_text_left), num(4)})), 6);
}

// The three-operand form: 10 - 4 - 1 is 5, and a count of 3 shows that no operand was left out or
// repeated.
TEST_F(Numbers, EveryOperandRunsOnceInOrder) {
    EXPECT_EQ(number(el(EL_minus, {probe(PROBE_NUMBER, num(10)), probe(PROBE_NUMBER, num(4)),
                                   probe(PROBE_NUMBER, num(1))})),
              5);
    EXPECT_EQ(probe_runs, 3);
}

// The integer part is cut toward zero and then kept to 32 signed bits, and the fraction is x minus
// that result. So 4294967301, which is 2^32 + 5, gives 5 and a fraction of 4294967296. The
// expected 2.9 - 2 is written as a subtraction because its rounding error is part of the result;
// 0.9 would not match.
TEST_F(Numbers, IntegerAndFraction) {
    struct Case {
        double x, integer, fraction;
    } cases[] = {
        {2.9, 2, 2.9 - 2},
        {-2.9, -2, -2.9 + 2},
        {-2.5, -2, -0.5},
        {2147483648.0, -2147483648.0, 4294967296.0},
        {4294967301.0, 5, 4294967296.0},
        {1e30, 0, 1e30},
        {-0.25, 0, -0.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number(el(EL_integer, {num(c.x)})), c.integer) << c.x;
        EXPECT_EQ(number(el(EL_fraction, {num(c.x)})), c.fraction) << c.x;
    }
    Node nan = el(EL_sqrt, {num(-1)});
    // NaN has no integer part, and the element returns 0 for it.
    EXPECT_EQ(number(el(EL_integer, {nan})), 0);
}

// The operand is first rounded to a whole number, ties to even, so 2.5 gives 2! = 2 and 3.5 gives
// 4! = 24. Negative operands use the factorial of their absolute value, negated when it is odd: -3
// gives -6 but -4 gives 24. Zero gives 0, not the usual 1. From 171 on the result is infinite,
// because 171! is too large for a double.
TEST_F(Numbers, FactorialByTable) {
    struct Case {
        double x, expected;
    } cases[] = {
        {0, 0},
        {1, 1},
        {5, 120},
        {2.5, 2},
        {3.5, 24},
        {-1, -1},
        {-3, -6},
        {-4, 24},
        {171, INF},
        {1000, INF},
        {-170, factorial_table[170]},
        {-171, -INF},
        {1e12, INF},
    };
    for (const Case& c : cases) EXPECT_EQ(number(el(EL_factorial, {num(c.x)})), c.expected) << c.x;
    double f170 = number(el(EL_factorial, {num(170.4)}));
    EXPECT_TRUE(std::isfinite(f170));
    // Compares the ratio with 1, since an absolute tolerance means nothing at a size of 1e306. The
    // margin allows a few units in the last place.
    EXPECT_NEAR(f170 / 7.257415615307994e306, 1.0, 1e-15);
}

// Arccotan of a negative number is negative here: -1 gives -pi/4 and not 3 pi/4, while 0 gives
// pi/2.
TEST_F(Numbers, TrigonometryLogarithmsAndPolar) {
    struct Case {
        int32_t op;
        double x, expected;
    } cases[] = {
        {EL_sin, PI / 2, 1},
        {EL_cos, 0, 1},
        {EL_tan, PI / 4, 1},
        {EL_cotan, PI / 4, 1},
        {EL_arcsin, 1, PI / 2},
        {EL_arccos, 1, 0},
        {EL_arctan, 1, PI / 4},
        {EL_arccotan, 0, PI / 2},
        {EL_arccotan, -1, -PI / 4},
        {EL_deg_to_rad, 180, PI},
        {EL_rad_to_deg, PI, 180},
        {EL_log10, 1000, 3},
        {EL_ln, 1, 0},
        {EL_exp, 0, 1},
        {EL_sqrt, 2.25, 1.5},
    };
    // The tolerance is absolute. Near 180 neighbouring doubles lie about 2.8e-14 apart, so for
    // EL_rad_to_deg it amounts to an exact match.
    for (const Case& c : cases)
        EXPECT_NEAR(number(el(c.op, {num(c.x)})), c.expected, 1e-15) << element_name(c.op) << " " << c.x;
    EXPECT_EQ(number(el(EL_log10, {num(0)})), -INF);
    EXPECT_EQ(number(el(EL_ln, {num(0)})), -INF);
    EXPECT_TRUE(std::isnan(number(el(EL_arcsin, {num(2)}))));
    EXPECT_TRUE(std::isnan(number(el(EL_ln, {num(-1)}))));

    // Takes the slots as a list so that a case can leave some out. A missing slot counts as 0: y =
    // -2 alone has radius 2.
    auto polar = [&](int32_t op, std::vector<Node> slots) { return number(el(op, std::move(slots))); };
    EXPECT_EQ(polar(EL_polar_radius, {slot(EL_polar_x, num(3)), slot(EL_polar_y, num(4))}), 5);
    EXPECT_EQ(polar(EL_polar_radius, {slot(EL_polar_y, num(-2))}), 2);
    // Angles run from 0 up to a full turn, so straight down is 3 pi/2 and not -pi/2.
    EXPECT_EQ(polar(EL_polar_angle, {slot(EL_polar_y, num(-1))}), 3 * PI / 2);
    EXPECT_EQ(polar(EL_polar_angle, {}), 0);
    EXPECT_EQ(polar(EL_polar_angle, {slot(EL_polar_x, num(-1))}), PI);
    EXPECT_NEAR(polar(EL_polar_angle, {slot(EL_polar_x, num(1)), slot(EL_polar_y, num(-1))}), 7 * PI / 4,
                1e-15);
    // Slots are found by id, whatever their order among the children.
    EXPECT_NEAR(polar(EL_polar_angle, {slot(EL_polar_y, num(1)), slot(EL_polar_x, num(0))}), PI / 2, 1e-15);
}

// Constants compile from an element without children and are compared exactly. EL_all_bits is 2^32
// - 1, the unsigned reading of 32 set bits, and not -1. A digit element also works by itself as a
// number.
TEST_F(Numbers, Constants) {
    struct Case {
        int32_t id;
        double value;
    } cases[] = {
        {EL_pi, PI},
        {EL_e_number, 2.718281828459045},
        {EL_deg90, PI / 2},
        {EL_deg180, PI},
        {EL_deg270, 3 * PI / 2},
        {EL_pi2, 2 * PI},
        {EL_one_pixel, 0.03125},
        {EL_minus_one, -1},
        {EL_all_bits, 4294967295.0},
        {EL_zero_value, 0},
        {EL_deg0, 0},
        {EL_digit_7, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(number(el(c.id)), c.value) << element_name(c.id);
}

// Operands are rounded to whole numbers, ties to even, and cut to their low 32 bits; the result is
// read as unsigned. So 2.5 becomes 2 and 3.5 becomes 4, 2^32 + 7 counts as 7, and 1e300 has no low
// bits left. Rotating carries the bit that falls off to the other end: 2^31 rotated left is 1.
TEST_F(Numbers, BitOperations) {
    struct Case {
        int32_t op;
        std::initializer_list<double> operands;
        double expected;
    } cases[] = {
        {EL_bit_not, {0}, 4294967295.0},
        {EL_bit_not, {-1}, 0},
        {EL_bit_rotate_left, {2147483648.0}, 1},
        {EL_bit_rotate_right, {1}, 2147483648.0},
        {EL_bit_rotate_left, {-1}, 4294967295.0},
        {EL_bit_and, {-1, 255}, 255},
        {EL_bit_and, {-1}, 4294967295.0},
        {EL_bit_or, {2.5}, 2},
        {EL_bit_or, {3.5}, 4},
        {EL_bit_or, {1, 2, 4}, 7},
        {EL_bit_xor, {5, 3, 1}, 7},
        {EL_bit_and, {4294967296.0 + 7, 3}, 3},
        {EL_bit_and, {1e300, -1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(el(c.op, nums(c.operands))), c.expected) << element_name(c.op);
}

// Values that do not fit after rounding, and NaN, give INT32_MIN. 2147483647.6 rounds up to 2^31
// and is out of range, whereas -2147483648.4 rounds to INT32_MIN itself, so that result alone does
// not tell the two apart.
TEST_F(Numbers, IntegerConversionRoundsTiesToEven) {
    struct Case {
        double x;
        int32_t expected;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {2147483647.0, 2147483647},
        {2147483647.6, INT32_MIN},
        {-2147483648.4, INT32_MIN},
        {1e20, INT32_MIN},
        {std::nan(""), INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(to_int32(c.x), c.expected) << c.x;
    EXPECT_EQ(to_bits(-1), 0xFFFFFFFFu);
    EXPECT_EQ(to_bits(4294967295.5), 0u); // 2^32 after rounding to even
    // 6442450941 is 2^32 + 2147483645: to_bits drops the part above 32 bits where to_int32 would
    // give INT32_MIN.
    EXPECT_EQ(to_bits(6442450941.0), 2147483645u);
}

// Repeats the generator's step beside it, with a fixed start. Unsigned arithmetic wraps at 2^32,
// and the new seed divided by 2^32 is the draw: seed 1 leads to 2745024, a draw of about 0.00064.
TEST_F(Numbers, RandomFollowsTheSeed) {
    random_seed = 1;
    uint32_t seed = 1;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 214013u + 2531011u;
        EXPECT_EQ(number(el(EL_random)), seed / 4294967296.0);
    }
    // The largest draw stays below 1; a scaled draw uses the same sequence.
    random_seed = static_cast<uint32_t>((0xFFFFFFFFu - 2531011u) * 0xB9B33155u); // inverse of 214013
    // The seed just set steps to 0xFFFFFFFF, the largest there is, which gives the draw closest to
    // 1.
    EXPECT_EQ(number(el(EL_random)), 4294967295.0 / 4294967296.0);
    random_seed = 1;
    // The operand multiplies the draw, so -10 gives a value from 0 down to just above -10, here
    // about -0.0064.
    EXPECT_EQ(number(el(EL_random, {num(-10)})), -10 * ((1u * 214013u + 2531011u) / 4294967296.0));
}

} // namespace
} // namespace kuvix::test
