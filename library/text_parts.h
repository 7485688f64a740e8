// The text cutting rules that are more than a clamp: blocks between two (line, column) positions and
// the words of a command line.
#pragma once
#include "foundation/text.h"

namespace kuvix {

// The text between (line1, column1) and (line2, column2); negative arguments stand for infinity, the
// two positions are put in order, columns stop at the end of their line.
TextString text_block(const TextString& text, int32_t line1, int32_t column1, int32_t line2, int32_t column2);

// Word n of a command line (words end at codes 0 .. 32 outside double quotes), its double quotes
// removed except that two adjacent ones leave one; empty when there is no word n.
TextString command_word(const char* line, int32_t n);

// Exactly eight upper-case hexadecimal digits.
TextString hex_text(uint32_t value);

} // namespace kuvix
