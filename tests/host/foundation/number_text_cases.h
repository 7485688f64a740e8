// The conversion table shared by the host tests and the Win32 check program: both builds must give
// exactly these results.
#pragma once

#include <cstdint>
#include <limits>

using namespace kuvix;

namespace number_text_cases {

// Both texts must come from the same value; they differ only where the written number has a
// fraction, so an integer such as 1200 or an exponent form such as 1e-4 reads the same in both
// columns.
struct NumberToText {
    double value;
    const char* point; // with the "." separator
    const char* comma; // with the "," separator
};

// The rows pin the switch between plain and exponent form: 0.001 stays plain and 0.0001 does not,
// 1e14 is written out and 1e15 is not. Values are rounded to 15 significant digits, and the form
// must follow the rounded value: 999999999999999.9 rounds up to 1e15 and is written so.
inline const NumberToText NUMBER_TO_TEXT[] = {
    {0.5, "0.5", "0,5"},
    {1200, "1200", "1200"},
    {12.5, "12.5", "12,5"},
    {2.5, "2.5", "2,5"},
    {0.001234, "0.001234", "0,001234"},
    {0.0001, "1e-4", "1e-4"},
    {0.001, "0.001", "0,001"},
    {1e15, "1e15", "1e15"},
    {1e14, "100000000000000", "100000000000000"},
    {123456789012345678.0, "1.23456789012346e17", "1,23456789012346e17"},
    {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
    {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
    {0.1 + 0.2, "0.3", "0,3"},
    {-12.5, "-12.5", "-12,5"},
    {1, "1", "1"},
    {-7, "-7", "-7"},
    {10, "10", "10"},
    {100, "100", "100"},
    {123.456, "123.456", "123,456"},
    {0.0, "0", "0"},
    {-0.0, "0", "0"},
    {std::numeric_limits<double>::quiet_NaN(), "0", "0"},
    {std::numeric_limits<double>::infinity(), "1#INF", "1#INF"},
    {-std::numeric_limits<double>::infinity(), "-1#INF", "-1#INF"},
    {1e100, "1e100", "1e100"},
    {1e-100, "1e-100", "1e-100"},
    {-2.5e-7, "-2.5e-7", "-2,5e-7"},
    {1.5e300, "1.5e300", "1,5e300"},
    {std::numeric_limits<double>::max(), "1.79769313486232e308", "1,79769313486232e308"},
    {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324", "4,94065645841247e-324"},
    {12345678901234567890.0, "1.23456789012346e19", "1,23456789012346e19"},
    {99999999999999.5, "99999999999999.5", "99999999999999,5"},
    {999999999999999.9, "1e15", "1e15"},
    {2147483648.0, "2147483648", "2147483648"},
};

// The host test compares bit patterns, so a 0 in this table means positive zero.
struct TextToNumber {
    const char* text;
    double value;
};

// Reading stops at the first character that does not fit and keeps what came before: "% 1021"
// takes the binary digits 1 and 0 and gives 2. Each minus flips the sign, in the exponent too, so
// "1e--2" is 100, but a sign before "$" or "#INF" has no effect.
inline const TextToNumber TEXT_TO_NUMBER[] = {
    {" -12,5", -12.5},
    {"-12.5", -12.5},
    {"-$FF", 255},
    {"$ff", 255},
    {"$\t 1a", 26},
    {"$", 0},
    {"$g", 0},
    {"%101", 5},
    {"% 1021", 2},
    {"%", 0},
    {"1.#INF", std::numeric_limits<double>::infinity()},
    {"-1#INF", std::numeric_limits<double>::infinity()},
    {"0#INF", std::numeric_limits<double>::infinity()},
    {"2#INF", 2},
    {"1.5#INF", 1.5},
    {"2e3", 2000},
    {"5E-2", 0.05},
    {"1e600", std::numeric_limits<double>::infinity()},
    {"1e-600", 0},
    {"1 e 2", 100},
    {"1e+-2", 0.01},
    {"1e--2", 100},
    {"1e", 1},
    {".5", 0.5},
    {",25", 0.25},
    {"12.5xyz", 12.5},
    {"+-+3", -3},
    {"--3", 3},
    {"\t\t 42", 42},
    {"abc", 0},
    {"", 0},
    {"  ", 0},
    {"0.1", 0.1},
    {"1200", 1200},
    {"1e15", 1e15},
    {"123456789", 123456789},
    {"4294967296", 4294967296.0},
};

struct TextToInteger {
    const char* text;
    int32_t value;
};

// Values out of range stop at the nearest limit instead of wrapping. The minimum is written as
// -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
inline const TextToInteger TEXT_TO_INTEGER[] = {
    {"99999999999", 2147483647},
    {"-99999999999", -2147483647 - 1},
    {"2147483647", 2147483647},
    {"2147483648", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"-2147483647", -2147483647},
    {" +-12x", -12},
    {"\t 7", 7},
    {"12.9", 12},
    {"abc", 0},
    {"", 0},
    {"-", 0},
    {"000123", 123},
};

struct IntegerToText {
    int32_t value;
    const char* text;
};

// The minimum has no positive counterpart in 32 bits, so a writer that simply negates first would
// fail on the last row.
inline const IntegerToText INTEGER_TO_TEXT[] = {
    {0, "0"},
    {7, "7"},
    {-1, "-1"},
    {1200, "1200"},
    {2147483647, "2147483647"},
    {-2147483647 - 1, "-2147483648"},
};

} // namespace number_text_cases
