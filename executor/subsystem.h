// The run-time's subsystems as the executor sees them. Each subsystem defines its row beside its element
// tables: the tables and the functions the executor calls at each hand-over point, leaving out
// (nullptr) what it does not need. Start-up installs the rows, in shutdown order, from one list.
#pragma once
#include <cstdint>
#include <span>

#include "compiler/elements.h"
#include "platform/window.h"

namespace kuvix {

// Where a row's tick function runs within the tick: the phases in this order, each phase's rows in
// table order. The SPRITES phase and the refresh countdown are skipped while paused.
enum class TickPhase : uint8_t { NONE, INPUT, SOUND, MUSIC, DEVICE_TIMERS, SPRITES };

// What changed about the display, announced by the main window and the full-screen switch.
enum class DisplayEvent : uint8_t {
    RELEASE_VIEW,   // a mode switch is coming: let go of what depends on the display
    RESTART_VIEW,   // the switch is done (or the desktop changed): take it back
    RESIZED,        // the main window moved or changed size
    LAYOUT,         // the main window's contents are to be laid out again
    MARK_ALL_DIRTY, // the whole playfield is to be drawn again
};

struct Subsystem {
    const char* name = "";
    std::span<const ElementTable* const> elements = {};
    void (*start)() = nullptr; // the run's first step, before the timer starts
    TickPhase tick_phase = TickPhase::NONE;
    void (*tick)() = nullptr;
    // Every message the pump takes, before it is dispatched; true: taken, not dispatched.
    bool (*message_filter)(const WindowMessage& message) = nullptr;
    // The window procedure's rows; true: handled, with *result as the answer.
    bool (*window_message)(const WindowMessage& message, intptr_t* result) = nullptr;
    void (*queue_empty)() = nullptr; // the pump found the queue empty
    void (*display)(DisplayEvent event) = nullptr;
    void (*refresh)() = nullptr; // recompose the playfield's dirty cells and show them
    void (*frame)() = nullptr;   // one frame of the active 3D view, before a wait
    void (*shutdown)() = nullptr;
};

using SubsystemList = std::span<const Subsystem* const>;

// Start-up installs the list once; the rows must live as long as the process.
void install_subsystems(SubsystemList rows);
SubsystemList installed_subsystems();

// Registers every row's element tables with the compiler.
void register_subsystem_elements();

// The hand-over points, each calling the rows that have the function, in table order.
void subsystems_start();
void subsystems_tick(bool paused);
bool subsystems_filter_message(const WindowMessage& message);
bool subsystems_window_message(const WindowMessage& message, intptr_t* result);
void subsystems_queue_empty();
void subsystems_display(DisplayEvent event);
void subsystems_refresh();
void subsystems_frame();
void subsystems_shutdown();

} // namespace kuvix
