// The tick's hand-over points and the display refresh body, kept apart from the other hooks so that
// each subsystem can take its own over without the rest.
#include "devices/file_channels.h"
#include "executor/subsystem_hooks.h"

namespace kuvix {

void input_tick() {}
void sound_tick() {}
void music_tick() {}
void device_timers_tick() {
    files_tick();
}
void sprites_tick() {}
void playfield_refresh() {}

} // namespace kuvix
