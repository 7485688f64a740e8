// The element table of the window controls, and the subsystem row of the window controls.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable WINDOW_CONTROL_ELEMENTS;
extern const Subsystem CONTROLS_SUBSYSTEM;

} // namespace kuvix
