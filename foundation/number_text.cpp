// The writer scales in extended precision (long double, the x87 format on every build), so that the
// digits do not depend on how the compiler rounds doubles.
#include "foundation/number_text.h"

#include <cstring>

#include "foundation/language_state.h"

namespace kuvix {

namespace {

// Powers the writer divides by and scale_by_exponent applies, largest first, each at most once.
// Together they reach 10^511, beyond the range of a double, so one pass brings a value of 1 or
// more into 1 <= m < 10.
constexpr long double POWERS_UP[9] = {1e256L, 1e128L, 1e64L, 1e32L, 1e16L, 1e8L, 1e4L, 1e2L, 1e1L};
constexpr int32_t EXPONENTS_UP[9] = {256, 128, 64, 32, 16, 8, 4, 2, 1};
// For values below 1: under threshold 10^-k the writer multiplies by 10^(k+1), so the product
// stays below 10, and the last entry lifts what is still below 1. 0.05 is not under 1e-2 but is
// under 1e-1, and becomes 5 with exponent -2.
constexpr long double THRESHOLDS_DOWN[10] = {1e-256L, 1e-128L, 1e-64L, 1e-32L, 1e-16L,
                                             1e-8L,   1e-4L,   1e-2L,  1e-1L,  1.0L};
constexpr long double POWERS_DOWN[10] = {1e257L, 1e129L, 1e65L, 1e33L, 1e17L, 1e9L, 1e5L, 1e3L, 1e2L, 1e1L};
constexpr int32_t EXPONENTS_DOWN[10] = {257, 129, 65, 33, 17, 9, 5, 3, 2, 1};

constexpr uint64_t POSITIVE_INFINITY_BITS = 0x7ff0000000000000ull;

inline bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// Writes n >= 0 with exactly width digits.
char* write_fixed(char* out, uint32_t n, int width) {
    // Filled from the right, so a small n keeps its leading zeros: 5 in width 7 is 0000005.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return out + width;
}

// Writes n >= 0 without leading zeros.
char* write_decimal(char* out, uint32_t n) {
    char digits[10];
    int k = 0;
    // The body runs before the test so that 0 still yields one digit.
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (k) *out++ = digits[--k];
    return out;
}

// Multiplies by 10^n (or divides for negative n) with the powers 10^256 down to 10^1, each at most
// once, so exponents above 511 stop at 511.
long double scale_by_exponent(long double value, int32_t n) {
    bool negative = n < 0;
    // Negating as unsigned is defined even for the most negative int32_t.
    uint32_t rest = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    for (int i = 0; i < 9; ++i) {
        // Greedy choice from the largest power down: 22 is taken as 16 + 4 + 2.
        if (rest >= static_cast<uint32_t>(EXPONENTS_UP[i])) {
            rest -= static_cast<uint32_t>(EXPONENTS_UP[i]);
            value = negative ? value / POWERS_UP[i] : value * POWERS_UP[i];
        }
    }
    return value;
}

} // namespace

int32_t number_to_chars(double value, char* target) {
    char* out = target;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (bits == POSITIVE_INFINITY_BITS) {
        std::memcpy(out, "1#INF", 6);
        return 5;
    }
    // Also true for NaN and negative zero, since neither comparison holds for them; both are
    // written as 0.
    if (!(value < 0.0 || value > 0.0)) {
        std::memcpy(out, "0", 2);
        return 1;
    }
    bool negative = value < 0.0;
    long double m = negative ? -static_cast<long double>(value) : static_cast<long double>(value);
    if (negative) *out++ = '-';
    if (m == static_cast<long double>(__builtin_inf())) {
        // Negative infinity: the reader turns this back into infinity as well.
        std::memcpy(out, "1#INF", 6);
        return static_cast<int32_t>(out - target) + 5;
    }

    int32_t e = 0;
    if (m >= 1.0L) {
        for (int i = 0; i < 9; ++i)
            if (m >= POWERS_UP[i]) {
                m /= POWERS_UP[i];
                e += EXPONENTS_UP[i];
            }
    } else {
        for (int i = 0; i < 10; ++i)
            if (m < THRESHOLDS_DOWN[i]) {
                m *= POWERS_DOWN[i];
                e -= EXPONENTS_DOWN[i];
            }
    }

    // Scaled to eight digits before the point and seven after, 15 in all. The addend is a little
    // over half a unit of the last digit (5e-8), so the truncating casts below round to nearest,
    // with near ties going up.
    long double l = m * 1e7L + 6e-8L;
    // Rounding can carry 9.999... up to 10; dividing once more keeps high at eight digits.
    if (l >= 1e8L) {
        l /= 10.0L;
        ++e;
    }
    auto high = static_cast<uint32_t>(l);
    auto low = static_cast<uint32_t>((l - static_cast<long double>(high)) * 1e7L);
    char digits[16];
    write_fixed(digits, high, 8);
    write_fixed(digits + 8, low, 7);
    // k counts the significant digits left without trailing zeros, at least one. 1500 keeps 15
    // with k = 2 and e = 3, so the plain layout has to put two zeros back.
    int k = 15;
    while (k > 1 && digits[k - 1] == '0') --k;

    char sep = language_state.decimal_separator;
    if (e >= 0 && e <= 14) {
        for (int i = 0; i <= e; ++i) *out++ = i < k ? digits[i] : '0';
        if (k > e + 1) {
            *out++ = sep;
            for (int i = e + 1; i < k; ++i) *out++ = digits[i];
        }
    } else if (e < 0 && e >= -3) {
        *out++ = '0';
        *out++ = sep;
        // 0.05 has e = -2 and gets one zero after the separator.
        for (int i = 0; i < -e - 1; ++i) *out++ = '0';
        for (int i = 0; i < k; ++i) *out++ = digits[i];
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = sep;
            for (int i = 1; i < k; ++i) *out++ = digits[i];
        }
        *out++ = 'e';
        if (e < 0) *out++ = '-';
        out = write_decimal(out, static_cast<uint32_t>(e < 0 ? -e : e));
    }
    *out = 0;
    return static_cast<int32_t>(out - target);
}

TextString number_to_text(double value) {
    char buffer[40];
    int32_t n = number_to_chars(value, buffer);
    return text_from_chars(buffer, n);
}

double text_to_number(const char* s) {
    if (!s) return 0.0;
    bool negative = false;
    while (is_space(*s) || *s == '+' || *s == '-') {
        // Each minus flips the sign, so --5 reads as 5.
        if (*s == '-') negative = !negative;
        ++s;
    }

    if (*s == '$' || *s == '%') {
        bool hexadecimal = *s == '$';
        ++s;
        while (is_space(*s)) ++s;
        // $1F is 1 x 16 + 15 = 31. A floating accumulator makes long inputs lose precision instead
        // of wrapping.
        long double value = 0.0L;
        for (;; ++s) {
            char c = *s;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hexadecimal && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hexadecimal && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            if (!hexadecimal && digit > 1) break;
            value = value * (hexadecimal ? 16.0L : 2.0L) + digit;
        }
        return static_cast<double>(value);
    }

    long double value = 0.0L;
    while (*s >= '0' && *s <= '9') value = value * 10.0L + (*s++ - '0');
    if (*s == '.' || *s == ',') {
        ++s;
        long double power = 1.0L;
        while (*s >= '0' && *s <= '9') {
            power *= 10.0L;
            value += (*s++ - '0') / power;
        }
    }
    while (is_space(*s)) ++s;
    if (*s == 'E' || *s == 'e') {
        ++s;
        bool exponent_negative = false;
        while (is_space(*s) || *s == '+' || *s == '-') {
            if (*s == '-') exponent_negative = !exponent_negative;
            ++s;
        }
        // The guard below holds n under 1000000, so it cannot overflow, while further digits are
        // still consumed. An exponent without digits stays 0 and leaves the value unchanged.
        int32_t n = 0;
        while (*s >= '0' && *s <= '9') {
            // Anything above 511 is cut there anyway.
            if (n < 100000) n = n * 10 + (*s - '0');
            ++s;
        }
        value = scale_by_exponent(value, exponent_negative ? -n : n);
    }
    // Reading 1#INF as a decimal stops at the # with value 1; accepting 0 admits a bare #INF too.
    if (std::strncmp(s, "#INF", 4) == 0 && (value == 1.0L || value == 0.0L)) return __builtin_inf();
    double result = static_cast<double>(value);
    return negative ? -result : result;
}

int32_t integer_to_chars(int32_t value, char* target) {
    char* out = target;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        // For -2147483648 this gives 2147483648, which has no int32_t form.
        magnitude = 0u - magnitude;
    }
    out = write_decimal(out, magnitude);
    *out = 0;
    return static_cast<int32_t>(out - target);
}

TextString integer_to_text(int32_t value) {
    char buffer[16];
    int32_t n = integer_to_chars(value, buffer);
    return text_from_chars(buffer, n);
}

int32_t text_to_integer(const char* s) {
    if (!s) return 0;
    bool negative = false;
    while (is_space(*s) || *s == '+' || *s == '-') {
        if (*s == '-') negative = !negative;
        ++s;
    }
    constexpr uint32_t LIMIT = 2147483648u;
    uint32_t magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        uint32_t digit = static_cast<uint32_t>(*s - '0');
        // The division tests for overflow before it can happen: after 214748364, digit 7 gives
        // 2147483647 and digit 9 goes to LIMIT. Once at LIMIT, the magnitude stays there.
        magnitude = magnitude > (LIMIT - digit) / 10 ? LIMIT : magnitude * 10 + digit;
    }
    // LIMIT negates exactly to -2147483648; only the positive side has to be cut to 2147483647.
    if (negative) return static_cast<int32_t>(0u - magnitude);
    return magnitude >= LIMIT ? 2147483647 : static_cast<int32_t>(magnitude);
}

} // namespace kuvix
