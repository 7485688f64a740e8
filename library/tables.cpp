/*
 * Gathers the eight element tables declared in the header into one subsystem row, so that the
 * library is presented as a unit.
 */
#include "library/tables.h"

namespace kuvix {

namespace {
const ElementTable* const LIBRARY_TABLES[] = {
    &ARITHMETIC_ELEMENTS, &MATH_ELEMENTS,       &RANDOM_ELEMENTS,    &BIT_ELEMENTS,
    &LOGIC_ELEMENTS,      &COMPARISON_ELEMENTS, &DATE_TIME_ELEMENTS, &TEXT_ELEMENTS,
};
}

const Subsystem LIBRARY_SUBSYSTEM = {
    .name = "library",
    .elements = LIBRARY_TABLES,
};

} // namespace kuvix
