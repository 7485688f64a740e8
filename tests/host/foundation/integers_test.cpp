// The number-to-integer conversions against the C library's round-to-nearest-even.
#include "foundation/integers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace kuvix {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
// 2 to the power 52: from here on a double has no fraction bits, and just below it the spacing is
// 0.5, so ties still occur there.
constexpr double TWO_52 = 4503599627370496.0;

// 0.49999999999999994 is the largest double below 0.5; adding 0.5 and cutting off would wrongly
// give 1. TWO_52 - 0.5 is a tie that goes up to the even TWO_52.
const double VALUES[] = {0.0,
                         -0.0,
                         0.5,
                         1.5,
                         2.5,
                         -0.5,
                         -1.5,
                         -2.5,
                         0.49999999999999994,
                         TWO_52 - 0.5,
                         TWO_52 - 1.5,
                         TWO_52,
                         TWO_52 + 1,
                         -(TWO_52 - 0.5),
                         2147483647.5,
                         2147483646.5,
                         -2147483648.5,
                         -2147483647.5,
                         1e18 + 0.0,
                         9.2e18,
                         -9.3e18,
                         1e300,
                         INF,
                         -INF,
                         4.9e-324,
                         123456.5,
                         -98765.49};

TEST(Integers, RoundEvenMatchesTheLibrary) {
    // nearbyint follows the current rounding mode, so the comparison only means something in this
    // one.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    for (double v : VALUES) {
        double expected = std::nearbyint(v);
        double got = round_even(v);
        EXPECT_EQ(got, expected) << v;
        // Zero and minus zero compare equal, so the sign needs its own check: -0.5 must round to
        // -0.0.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << v;
    }
    EXPECT_TRUE(std::isnan(round_even(std::nan(""))));
}

TEST(Integers, SixtyFourBitAndCountConversions) {
    struct Case {
        double value;
        int64_t as_int64, as_count;
    };
    // Out of range, to_int64 gives INT64_MIN on either side and for NaN. to_count stops at the
    // nearer end and makes NaN 0; its lower end is INT64_MIN + 1, so a count can always be
    // negated.
    const Case cases[] = {
        {2.5, 2, 2},
        {-2.5, -2, -2},
        {2147483647.5, 2147483648LL, 2147483648LL}, // past the 32-bit range: the 64-bit path
        {-2147483648.5, -2147483648LL, -2147483648LL},
        {3e9 + 0.5, 3000000000LL, 3000000000LL},
        {9.5e18, INT64_MIN, INT64_MAX},
        {-9.5e18, INT64_MIN, INT64_MIN + 1},
        {std::nan(""), INT64_MIN, 0},
        {INF, INT64_MIN, INT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_int64(c.value), c.as_int64) << c.value;
        EXPECT_EQ(to_count(c.value), c.as_count) << c.value;
    }
}

TEST(Integers, DivisionByMagicMatchesTheDivideInstruction) {
    // Every divisor's edges, and a spread of divisors and dividends between them.
    std::vector<uint32_t> divisors = {
        1, 2, 3, 5, 7, 10, 641, 65535, 65536, 65537, 1u << 30, (1u << 30) + 1, 2147483646u, 2147483647u};
    for (uint32_t d = 1; d < 2000; d += 7) divisors.push_back(d);
    // Counts in 64 bits because d * 3 + 1 can pass the 32-bit range before the loop ends.
    for (uint64_t d = 2001; d < 2147483647u; d = d * 3 + 1) divisors.push_back(static_cast<uint32_t>(d));
    for (uint32_t d : divisors) {
        uint32_t magic = divisor_magic(d);
        std::vector<uint32_t> dividends = {
            0, 1, d - 1, d, d + 1, 2147483647u, 2147483646u, 2147483647u / d * d, 2147483647u / d * d - 1};
        for (uint64_t n = 3; n < 2147483647u; n = n * 5 + 2) dividends.push_back(static_cast<uint32_t>(n));
        for (uint32_t n : dividends) {
            // Dividends stop at 2147483647; d + 1 goes past that for the largest divisor.
            if (n > 2147483647u) continue;
            ASSERT_EQ(divide_by_magic(n, d, magic), n / d) << n << " / " << d;
            // The high-half form is checked only for divisors from 2 up; a divisor of 1 uses the
            // first form alone.
            if (d < 2) continue;
            ASSERT_EQ(divide_by_magic_high(n, magic, divisor_high_shift(d)), n / d) << n << " / " << d;
        }
    }
}

} // namespace
} // namespace kuvix
