// The element table of the serial ports, and the subsystem row of serial ports.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable SERIAL_ELEMENTS;
extern const Subsystem SERIAL_SUBSYSTEM;

} // namespace kuvix
