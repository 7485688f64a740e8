// The element table of the console, processes, dialogs, mixer and system settings, and their
// subsystem row.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable SYSTEM_ELEMENTS;
extern const Subsystem SYSTEM_SUBSYSTEM;

} // namespace kuvix
