// The collation of the user's default locale, for 8-bit texts of a code page.
#pragma once

#include <cstdint>

namespace kuvix::platform {

enum Collation : int { COLLATE_FAILED = 0, COLLATE_LESS = 1, COLLATE_EQUAL = 2, COLLATE_GREATER = 3 };

// Orders a before or after b as the user's default locale sorts texts, with its default flags (case
// matters). The bytes are read in the given code page; equal texts are reported equal.
Collation collate(uint32_t code_page, const char* a, int a_count, const char* b, int b_count);

} // namespace kuvix::platform
