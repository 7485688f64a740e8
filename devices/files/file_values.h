// Numbers, truth values and texts on the channels, as the file elements read and write them. A text
// character is one byte, or one 16-bit little-endian unit (converted from and to the code page) in the
// Unicode text mode.
#pragma once

#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

// Stored forms of numbers: clamped (or wrapped, for the 32-bit kinds) as the writers store them.
int32_t file_clamp(double value, int32_t low, int32_t high); // rounded, ties to even
uint32_t file_uint32_bits(double value);                     // x + 0.5 truncated, low 32 bits, negative 0
// A size or position operand: the integer rule's value (foundation/integers.h), or false with the error flag
// set when that rule cannot represent it (not a number, infinite, outside -2^31 ... 2^31 - 1), so that the
// caller leaves the file and the position as they were instead of taking -2147483648.
bool file_integer_operand(double value, int32_t& out);

// Texts: up to a 0 character; up to the end of the line (CR LF, LF CR, CR, LF or 0); exactly the fixed
// length with 0 read as a space and trailing spaces removed.
TextString file_read_text_zero();
TextString file_read_text_line();
TextString file_read_text_fixed();
void file_write_text_zero(const TextString& text);
void file_write_text_line(const TextString& text);
void file_write_text_fixed(const TextString& text);

} // namespace kuvix
