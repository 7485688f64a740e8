// The fused forms of the two-operand operators give exactly what the generic n-ary functions give, on
// a table of special values and for every way an operand can be read (literal or item).
#include "forest.h"

#include "exec/expression.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kuvix::test {
namespace {

using Fused = Forest;

// A value as an item that is not a literal: a probe around it, or an expression that makes it.
Node as_item(double v) {
    // NaN and the infinities cannot go through num(), which keeps just the digits, sign, point and
    // exponent of the printed value. NaN is therefore made while the items run, as 1/0 minus 1/0,
    // which is infinity minus infinity.
    if (std::isnan(v))
        return el(EL_minus, {el(EL_divide, {num(1), num(0)}), el(EL_divide, {num(1), num(0)})});
    // The numerator carries the sign: 1/0 gives positive infinity and -1/0 negative infinity.
    if (std::isinf(v)) return el(EL_divide, {num(v > 0 ? 1 : -1), num(0)});
    // The probe returns the literal's value unchanged, but the operator above it now has an
    // operand that is an item to run rather than a literal.
    return probe(PROBE_NUMBER, num(v));
}
// True when num() can spell the value, which needs a finite number.
bool literal_form(double v) {
    return std::isfinite(v);
}

// Gives the value's 64-bit pattern as 16 hex digits, so that results are compared exactly. With a
// plain comparison of doubles 0.0 would equal -0.0, and NaN would differ from itself even when
// both forms return the same NaN. For example 1.0 becomes 3ff0000000000000 and -0.0 becomes
// 8000000000000000.
std::string bits(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    char s[32];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(u));
    return s;
}

// Both zeros, small whole numbers and fractions of either sign, the two ends of the int32_t range
// with the next whole number beyond each, one huge value, the infinities and NaN. That is 16
// values, 13 of them finite.
const double SPECIALS[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           7.0,
                           -7.0,
                           3.5,
                           -3.5,
                           2147483647.0,
                           2147483648.0,
                           -2147483648.0,
                           -2147483649.0,
                           1e300,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};

const int32_t NUMBER_OPERATORS[] = {EL_plus, EL_minus, EL_times, EL_divide, EL_mod};
const int32_t COMPARISONS[] = {EL_equal, EL_not_equal, EL_less, EL_less_equal, EL_greater, EL_greater_equal};

// Compiles and runs the same two-operand tree with g_fuse_items off and then on, and expects the
// same result from both.
TEST_F(Fused, OperatorsAgreeWithTheGenericFormsOnSpecialValues) {
    int compared = 0;
    for (double a : SPECIALS) {
        for (double b : SPECIALS) {
            // Bit 0 of forms makes a a literal and bit 1 makes b one, so 0 means two items and 3
            // means two literals.
            for (int forms = 0; forms < 4; ++forms) {
                bool a_literal = (forms & 1) != 0, b_literal = (forms & 2) != 0;
                // A value without a literal form takes part as an item only; form 0 is never
                // skipped.
                if ((a_literal && !literal_form(a)) || (b_literal && !literal_form(b))) continue;
                Node x = a_literal ? num(a) : as_item(a);
                Node y = b_literal ? num(b) : as_item(b);
                for (int32_t op : NUMBER_OPERATORS) {
                    // The flag has to be set before number() or truth(), because these compile the
                    // tree as well as run it.
                    g_fuse_items = false;
                    double generic = number(el(op, {x, y}));
                    g_fuse_items = true;
                    double fused = number(el(op, {x, y}));
                    EXPECT_EQ(bits(fused), bits(generic)) << element_name(op) << " " << a << " " << b;
                }
                for (int32_t op : COMPARISONS) {
                    g_fuse_items = false;
                    bool generic = truth(el(op, {x, y}));
                    g_fuse_items = true;
                    bool fused = truth(el(op, {x, y}));
                    EXPECT_EQ(fused, generic) << element_name(op) << " " << a << " " << b;
                }
                ++compared;
            }
        }
    }
    // The 169 finite pairs run in 4 forms, the 78 pairs with one finite value in 2 and the other 9
    // in 1, which makes 841. A count above 256 shows that literal forms ran too.
    EXPECT_GT(compared, 256); // every pair at least once as items
}

// The result of mod takes the sign of the divisor, so -7 mod 3 is 2. The divisor stays a positive
// whole literal here, while the value is tried both as a literal and as an item.
TEST_F(Fused, ModByAWholeLiteralDivisorKeepsTheRule) {
    const double divisors[] = {1, 2, 3, 7, 2147483647};
    // Has exact multiples such as -6 for 3, fractions, and whole numbers at and beyond the int32_t
    // limits, where 32-bit integer arithmetic would no longer do.
    const double values[] = {0,        -0.0,     1,     -1,         6,           -6,           7,
                             -7,       13.5,     -13.5, 2147483647, -2147483647, 2147483648.0, -2147483648.0,
                             1e15 + 1, -1e15 - 1};
    for (double d : divisors) {
        for (double v : values) {
            for (bool literal : {true, false}) {
                Node x = literal ? num(v) : as_item(v);
                g_fuse_items = false;
                double generic = number(el(EL_mod, {x, num(d)}));
                g_fuse_items = true;
                double fused = number(el(EL_mod, {x, num(d)}));
                EXPECT_EQ(bits(fused), bits(generic)) << v << " mod " << d;
            }
        }
    }
}

// Trees of operators become one expression item; its value is the generic items' value, bit for bit.
TEST_F(Fused, ExpressionItemsAgreeWithTheGenericItems) {
    // Covers operators nested on the left, on the right and on both sides, a sum of three operands
    // and an operand used several times. With a = 7 and b = 1 the trees give 48, 7, 15 and -2.
    auto trees = [](Node a, Node b) {
        return std::vector<Node>{
            el(EL_times, {el(EL_plus, {a, b}), el(EL_minus, {a, b})}),
            el(EL_plus, {a, el(EL_mod, {el(EL_times, {a, b}), num(7)})}),
            el(EL_divide, {el(EL_plus, {a, b, a}), el(EL_mod, {b, a})}),
            el(EL_minus, {el(EL_minus, {el(EL_minus, {a, b}), a}), el(EL_times, {b, el(EL_times, {b, b})})}),
        };
    };
    // Comparisons with arithmetic on one side or both. With a = 7 and b = 1 they ask 8 < 7, 1 == 1
    // and 7 >= 1/7, so the answers are false, true and true.
    auto conditions = [](Node a, Node b) {
        return std::vector<Node>{el(EL_less, {el(EL_plus, {a, b}), el(EL_times, {a, b})}),
                                 el(EL_equal, {el(EL_mod, {a, num(3)}), b}),
                                 el(EL_greater_equal, {a, el(EL_divide, {b, a})})};
    };
    int expressions = 0;
    for (double a : SPECIALS) {
        for (double b : SPECIALS) {
            Node x = literal_form(a) ? num(a) : as_item(a);
            Node y = literal_form(b) ? num(b) : as_item(b);
            for (const Node& tree : trees(x, y)) {
                g_fuse_items = false;
                double generic = number(tree);
                g_fuse_items = true;
                double fused = number(tree);
                // The items of the last compile are still in exec_buffer after the run, so the
                // function of the first item tells whether the whole tree became one expression.
                if (exec_buffer[0].fn == ExecFn(exec_number_expression)) ++expressions;
                EXPECT_EQ(bits(fused), bits(generic)) << a << " " << b;
            }
            for (const Node& tree : conditions(x, y)) {
                g_fuse_items = false;
                bool generic = truth(tree);
                g_fuse_items = true;
                bool fused = truth(tree);
                if (exec_buffer[0].fn == ExecFn(exec_truth_expression)) ++expressions;
                EXPECT_EQ(fused, generic) << a << " " << b;
            }
        }
    }
    // Without this count the test would also pass if no tree had been turned into an expression,
    // as it would then compare the generic form with itself.
    EXPECT_GT(expressions, 100) << "literal operands make expression items";
}

// Subtraction shows a swap of the operands, which would give -6 instead of 6, and the probe count
// shows an operand that is skipped or run twice.
TEST_F(Fused, FusedOperandsRunOnceInOrder) {
    g_fuse_items = true;
    EXPECT_EQ(number(el(EL_minus, {probe(PROBE_NUMBER, num(10)), probe(PROBE_NUMBER, num(4))})), 6);
    EXPECT_EQ(probe_runs, 2);
    EXPECT_TRUE(truth(el(EL_less, {num(1), probe(PROBE_NUMBER, num(2))})));
    // compile() sets probe_runs back to 0, so this counts the second tree alone: one probe, as the
    // literal 1 has none.
    EXPECT_EQ(probe_runs, 1);
}

} // namespace
} // namespace kuvix::test
