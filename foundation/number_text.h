// The run-time's own conversions between numbers and texts (not the C library's: rounding and layout
// are part of what programs see). The writer uses the language's decimal separator; the reader takes
// both "." and ",".
#pragma once

#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

// At most 15 significant digits, plain notation for decimal exponents -3 to 14, "e" notation outside;
// positive infinity is "1#INF" (negative infinity "-1#INF").
TextString number_to_text(double value);
// Leading tabs, spaces, "+" and "-"; decimal with "." or "," and an exponent, "$" hexadecimal, "%" binary,
// "1#INF"; whatever follows is ignored, no digits give 0.
double text_to_number(const char* text);
TextString integer_to_text(int32_t value);
// Saturates at the 32-bit range.
int32_t text_to_integer(const char* text);

// The same conversions into a caller's buffer (at least 32 bytes); they give the length written.
int32_t number_to_chars(double value, char* target);
int32_t integer_to_chars(int32_t value, char* target);

} // namespace kuvix
