/*
 * Runs the conversions between text, doubles and 32-bit integers over the shared tables, then
 * checks signed zero, null input and a write-then-read round trip. The decimal separator is global
 * state that the number writer reads, so it has to be set before each conversion. The reader is
 * run under both settings to show that it does not depend on it.
 */
#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/language_state.h"
#include "tests/host/foundation/number_text_cases.h"

using namespace kuvix;

namespace {

using namespace number_text_cases;

std::string str(const TextString& t) {
    return std::string(t.chars(), static_cast<size_t>(t.length()));
}

// Equal bits are a stricter test than ==, which takes -0.0 and 0.0 as equal. The copy through
// memcpy avoids reading a double through a pointer of another type.
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

class NumberText : public ::testing::Test {
  protected:
    // Tests in the same process share this setting, so a comma left behind would change the
    // results of later ones.
    void TearDown() override { language_state.decimal_separator = '.'; }
};

TEST_F(NumberText, NumberToTextWithBothSeparators) {
    for (const NumberToText& c : NUMBER_TO_TEXT) {
        language_state.decimal_separator = '.';
        TextString point = number_to_text(c.value);
        EXPECT_EQ(str(point), c.point) << c.point;
        EXPECT_EQ(point.text_number(), -1);
        language_state.decimal_separator = ',';
        EXPECT_EQ(str(number_to_text(c.value)), c.comma) << c.comma;
    }
}

TEST_F(NumberText, TextToNumberIgnoresTheSeparatorSetting) {
    for (char separator : {'.', ','}) {
        language_state.decimal_separator = separator;
        for (const TextToNumber& c : TEXT_TO_NUMBER)
            EXPECT_EQ(bits(text_to_number(c.text)), bits(c.value))
                << '"' << c.text << "\" gives " << text_to_number(c.text);
    }
}

TEST_F(NumberText, NegativeZeroKeepsItsSign) {
    // The reader keeps the sign of zero and the writer drops it, so "-0" does not survive a round
    // trip as text.
    EXPECT_TRUE(std::signbit(text_to_number("-0")));
    EXPECT_EQ(str(number_to_text(text_to_number("-0"))), "0");
}

TEST_F(NumberText, Integers) {
    for (const TextToInteger& c : TEXT_TO_INTEGER) EXPECT_EQ(text_to_integer(c.text), c.value) << c.text;
    for (const IntegerToText& c : INTEGER_TO_TEXT) EXPECT_EQ(str(integer_to_text(c.value)), c.text);
    EXPECT_EQ(text_to_integer(nullptr), 0);
    EXPECT_EQ(text_to_number(nullptr), 0.0);
}

// What the writer gives, the reader reads back to within the 15 digits written, in both languages.
TEST_F(NumberText, RoundTripWithinFifteenDigits) {
    const double values[] = {0.1,  1.0 / 7.0, 3.14159265358979, 6.02214076e23, 1.602e-19, -42.125,
                             1e-3, 9.5e14,    123456.789,       5e-324,        1.5e308};
    for (char separator : {'.', ','}) {
        language_state.decimal_separator = separator;
        for (double v : values) {
            // For 5e-324 the tolerance underflows to zero, so that value has to come back exactly.
            double back = text_to_number(number_to_text(v).chars());
            EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
        }
    }
}

} // namespace
