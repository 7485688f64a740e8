// The run-time's subsystems in shutdown order. A subsystem plugs in by one line here; its row, beside
// its element tables, says what it registers and which hand-over points it takes.
#include "startup/subsystems.h"

#include "audio/tables.h"
#include "devices/controls/control_elements.h"
#include "devices/files/file_elements.h"
#include "devices/input/input_elements.h"
#include "devices/network/net_elements.h"
#include "devices/serial/serial_elements.h"
#include "devices/system/system_elements.h"
#include "engine3d/elements.h"
#include "executor/tables.h"
#include "graphics/tables.h"
#include "library/tables.h"

namespace kuvix {

namespace {

const Subsystem* const RUNTIME_SUBSYSTEMS[] = {
    &CONTROLS_SUBSYSTEM,       &SYSTEM_SUBSYSTEM,   &FILES_SUBSYSTEM,       &SERIAL_SUBSYSTEM,
    &INPUT_SUBSYSTEM,          &NET_SUBSYSTEM,      &MUSIC_SUBSYSTEM,       &SOUND_SUBSYSTEM,
    &FULL_SCREEN_SUBSYSTEM,    &ENGINE3D_SUBSYSTEM, &MAIN_WINDOW_SUBSYSTEM, &PROGRAM_TIMER_SUBSYSTEM,
    &SYSTEM_BRUSHES_SUBSYSTEM, &EXECUTOR_SUBSYSTEM, &LIBRARY_SUBSYSTEM,     &GRAPHICS_SUBSYSTEM,
};

} // namespace

SubsystemList runtime_subsystems() {
    return RUNTIME_SUBSYSTEMS;
}

} // namespace kuvix
