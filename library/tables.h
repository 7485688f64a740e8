// The element tables of the number, logic, date and text library, and its subsystem row.
#pragma once
#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable ARITHMETIC_ELEMENTS; // constants, + - * / mod pow and the one-operand steps
extern const ElementTable MATH_ELEMENTS;       // roots, rounding, factorial, trigonometry, logarithms, polar
extern const ElementTable RANDOM_ELEMENTS;
extern const ElementTable BIT_ELEMENTS;
extern const ElementTable LOGIC_ELEMENTS;      // not, and, or, xor
extern const ElementTable COMPARISON_ELEMENTS; // numbers, texts and resource objects
extern const ElementTable DATE_TIME_ELEMENTS;
extern const ElementTable TEXT_ELEMENTS;

extern const Subsystem LIBRARY_SUBSYSTEM;

// The tables the number functions read, built once before the program runs (the factorial table) and
// the generator's seed.
void start_number_library(uint32_t random_seed);

} // namespace kuvix
