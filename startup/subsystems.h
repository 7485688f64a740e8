// The table of the run-time's subsystems, in shutdown order: the one place a subsystem plugs in.
#pragma once
#include "executor/subsystem.h"

namespace kuvix {

// The file channels as the graphics' resource readers and writers reach them (resource_channels.cpp).
extern const Subsystem RESOURCE_CHANNELS_SUBSYSTEM;

// Every subsystem's row, in shutdown order.
SubsystemList runtime_subsystems();

// Start-up's own row: the sound elements' access to the data files (startup/sound_files.cpp).
extern const Subsystem SOUND_FILES_SUBSYSTEM;

} // namespace kuvix
