// The table of the run-time's subsystems, in shutdown order: the one place a subsystem plugs in.
#pragma once
#include "executor/subsystem.h"

namespace kuvix {

// Every subsystem's row, in shutdown order.
SubsystemList runtime_subsystems();

} // namespace kuvix
