// The element tables of the 2D graphics and its subsystem row.
#pragma once
#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable COLOR_ELEMENTS; // colour constants, colour values and shades

extern const Subsystem GRAPHICS_SUBSYSTEM;

} // namespace kuvix
