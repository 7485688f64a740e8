// The element tables of the keyboard, mouse and joysticks, and the subsystem row of the input model.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable INPUT_ELEMENTS;
extern const ElementTable KEY_CONSTANT_ELEMENTS;
extern const Subsystem INPUT_SUBSYSTEM;

} // namespace kuvix
