/*
 * Replaces the tick's hooks with recorders that log each call by name in g_probe; the input hook
 * counts itself before running the test's action, which therefore sees 1 first.
 */
#include "tick_probe.h"

#include "executor/subsystem_hooks.h"

namespace kuvix {

TickProbe g_probe;

void input_tick() {
    g_probe.calls.push_back("input");
    ++g_probe.input_ticks;
    if (g_probe.on_input_tick) g_probe.on_input_tick(g_probe.input_ticks);
}
void sound_tick() {
    g_probe.calls.push_back("sound");
}
void music_tick() {
    g_probe.calls.push_back("music");
}
void device_timers_tick() {
    g_probe.calls.push_back("devices");
}
void sprites_tick() {
    g_probe.calls.push_back("sprites");
}
void playfield_refresh() {
    g_probe.calls.push_back("refresh");
    ++g_probe.refreshes;
}

} // namespace kuvix
