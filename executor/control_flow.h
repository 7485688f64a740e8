// The element tables of the executor: control flow and the main function's own elements.
#pragma once
#include "compiler/elements.h"

namespace kuvix {

extern const ElementTable CONTROL_ELEMENTS;
extern const ElementTable PROGRAM_ELEMENTS;

} // namespace kuvix
