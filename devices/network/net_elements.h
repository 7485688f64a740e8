// The element table of the network sessions, and the subsystem row of the network sessions.
#pragma once

#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable NET_ELEMENTS;
extern const Subsystem NET_SUBSYSTEM;

} // namespace kuvix
