// The subsystem row of files and directories; each file's element rows sit beside its exec functions.
#include "devices/files/file_elements.h"

#include "devices/files/file_channels.h"

namespace kuvix {

namespace {
const ElementTable* const FILE_TABLES[] = {&FILE_VALUE_ELEMENTS, &FILE_OPERATION_ELEMENTS,
                                           &DIRECTORY_ELEMENTS, &ALIAS_ELEMENTS, &FILE_ATTRIBUTE_ELEMENTS};
}

// Files close first at shutdown: what a program wrote is on disk before anything else can fail.
const Subsystem FILES_SUBSYSTEM = {
    .name = "files",
    .elements = FILE_TABLES,
    .tick_phase = TickPhase::DEVICE_TIMERS,
    .tick = files_tick,
    .shutdown = files_close_all,
};

} // namespace kuvix
