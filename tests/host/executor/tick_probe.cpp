#include "tick_probe.h"

#include "executor/message_loop.h"
#include "executor/subsystem.h"

namespace kuvix {

TickProbe g_probe;

namespace {

void input_tick() {
    g_probe.calls.push_back("input");
    ++g_probe.input_ticks;
    if (g_probe.on_input_tick) g_probe.on_input_tick(g_probe.input_ticks);
}
void refresh() {
    g_probe.calls.push_back("refresh");
    ++g_probe.refreshes;
}

// In an order unlike the tick's: the tick runs them by phase.
const Subsystem SPRITES = {.name = "sprites",
                           .tick_phase = TickPhase::SPRITES,
                           .tick = [] { g_probe.calls.push_back("sprites"); },
                           .refresh = refresh};
const Subsystem DEVICES = {.name = "devices", .tick_phase = TickPhase::DEVICE_TIMERS, .tick = [] {
                               g_probe.calls.push_back("devices");
                           }};
const Subsystem MUSIC = {
    .name = "music", .tick_phase = TickPhase::MUSIC, .tick = [] { g_probe.calls.push_back("music"); }};
const Subsystem INPUT = {.name = "input", .tick_phase = TickPhase::INPUT, .tick = input_tick};
const Subsystem SOUND = {
    .name = "sound", .tick_phase = TickPhase::SOUND, .tick = [] { g_probe.calls.push_back("sound"); }};

// The Pause key as the input model treats it: Pause sets the hold, the next key press ends it.
bool pause_key(const WindowMessage& m) {
    if (m.message != MSG_KEYDOWN) return false;
    paused = !paused && m.wparam == KEY_PAUSE;
    return true;
}
const Subsystem PAUSE = {.name = "pause", .message_filter = pause_key};

const Subsystem* const PROBE_ROWS[] = {&SPRITES, &DEVICES, &MUSIC, &INPUT, &SOUND, &PAUSE};

} // namespace

void install_tick_probe() {
    install_subsystems(PROBE_ROWS);
}

} // namespace kuvix
