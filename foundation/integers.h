// The conversions of numbers to integers that every element uses for counts, indices, codes and bits.
#pragma once
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kuvix {

// Round to nearest, ties to even, without the C library: below 2^52 adding and taking away 2^52 leaves
// the nearest integer (2^52 is even, so ties keep their parity); from 2^52 on every double is whole.
// Not-a-number and the infinities come back as they are.
inline double round_even(double value) {
    constexpr double TWO_52 = 4503599627370496.0;
    double magnitude = std::fabs(value);
    if (!(magnitude < TWO_52)) return value;
    return std::copysign((magnitude + TWO_52) - TWO_52, value);
}

// Round to nearest, ties to even, to a 32-bit signed integer; out of range and not-a-number give
// -2147483648 (what the processor's conversion gives, so it is used directly where there is one).
inline int32_t to_int32(double value) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    if (!(value >= -2147483648.5 && value < 2147483647.5)) return INT32_MIN;
    double r = round_even(value);
    if (r < -2147483648.0 || r > 2147483647.0) return INT32_MIN;
    return static_cast<int32_t>(r);
#endif
}

// Round to nearest, ties to even, to a 64-bit integer; out of range and not-a-number give INT64_MIN.
inline int64_t to_int64(double value) {
    if (value > -2147483648.5 && value < 2147483647.5) return to_int32(value);
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(round_even(value));
}

// Round to nearest, ties to even, as a count: kept within the 64-bit range (beyond it the nearest end,
// not-a-number 0).
inline int64_t to_count(double value) {
    if (value > -2147483648.5 && value < 2147483647.5) return to_int32(value);
    if (!(std::fabs(value) < 9.0e18)) return std::isnan(value) ? 0 : (value < 0 ? INT64_MIN + 1 : INT64_MAX);
    return static_cast<int64_t>(round_even(value));
}

// The operand of a bit operation: rounded to a 64-bit integer, its low 32 bits unsigned.
inline uint32_t to_bits(double value) {
    if (value > -2147483648.0 && value < 2147483647.0) return static_cast<uint32_t>(to_int32(value));
    return static_cast<uint32_t>(to_int64(value));
}

// Truncation toward zero to a 64-bit integer, its low 32 bits as a signed value; beyond the 64-bit range 0.
inline int32_t truncate_int32(double value) {
    if (value > -2147483648.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

// Division of n in 0 ... 2^31 - 1 by a constant d in 1 ... 2^31 - 1 without a divide instruction:
// floor(n / d) = (n * m) >> (31 + l) with l = ceil(log2 d) and m = ceil(2^(31 + l) / d), which is
// below 2^32. divisor_magic gives m once; divide_by_magic then needs only a multiplication.
constexpr int divisor_log2_ceiling(uint32_t d) {
    return d <= 1 ? 0 : 32 - __builtin_clz(d - 1);
}
constexpr uint32_t divisor_magic(uint32_t d) {
    return static_cast<uint32_t>(((uint64_t{1} << (31 + divisor_log2_ceiling(d))) + d - 1) / d);
}
inline uint32_t divide_by_magic(uint32_t n, uint32_t d, uint32_t magic) {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * magic) >> (31 + divisor_log2_ceiling(d)));
}
// The same for d of 2 or more, the shift split as 32 + divisor_high_shift(d): the high word of one
// 32 x 32-bit product, shifted, with no 64-bit shift.
constexpr int divisor_high_shift(uint32_t d) { // d >= 2
    return divisor_log2_ceiling(d) - 1;
}
inline uint32_t divide_by_magic_high(uint32_t n, uint32_t magic, int high_shift) {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * magic) >> 32) >> high_shift;
}

} // namespace kuvix
