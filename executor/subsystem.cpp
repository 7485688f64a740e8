/*
 * Hands control to the installed subsystems by walking one shared list of rows and calling the
 * functions they provide. Until install_subsystems has run, the list is empty and each walk does
 * nothing. Broadcasts visit the whole list, while the two message functions stop at the first row
 * that returns true.
 */
#include "executor/subsystem.h"

namespace kuvix {

namespace {

// A span owns nothing: the pointer array behind it must stay alive as well as the rows.
SubsystemList g_rows;

template <class F> void each_row(F f) {
    for (const Subsystem* row : g_rows) f(*row);
}

// A phase missing from this array is not ticked, so a row left at NONE gets no tick even if it has
// a tick function.
constexpr TickPhase TICK_ORDER[] = {TickPhase::INPUT, TickPhase::SOUND, TickPhase::MUSIC,
                                    TickPhase::DEVICE_TIMERS, TickPhase::SPRITES};

} // namespace

void install_subsystems(SubsystemList rows) {
    g_rows = rows;
}

SubsystemList installed_subsystems() {
    return g_rows;
}

void register_subsystem_elements() {
    each_row([](const Subsystem& row) {
        for (const ElementTable* table : row.elements) register_elements(*table);
    });
}

void subsystems_start() {
    each_row([](const Subsystem& row) {
        if (row.start != nullptr) row.start();
    });
}

void subsystems_tick(bool paused) {
    for (TickPhase phase : TICK_ORDER) {
        // Returning here skips only the sprites because SPRITES is last; a phase added after it
        // would stop during a pause too.
        if (phase == TickPhase::SPRITES && paused) return;
        each_row([phase](const Subsystem& row) {
            if (row.tick_phase == phase && row.tick != nullptr) row.tick();
        });
    }
}

// Rows after the one that takes the message do not see it, so list order decides priority.
bool subsystems_filter_message(const WindowMessage& message) {
    for (const Subsystem* row : g_rows)
        if (row->message_filter != nullptr && row->message_filter(message)) return true;
    return false;
}

bool subsystems_window_message(const WindowMessage& message, intptr_t* result) {
    for (const Subsystem* row : g_rows)
        if (row->window_message != nullptr && row->window_message(message, result)) return true;
    return false;
}

void subsystems_queue_empty() {
    each_row([](const Subsystem& row) {
        if (row.queue_empty != nullptr) row.queue_empty();
    });
}

void subsystems_display(DisplayEvent event) {
    each_row([event](const Subsystem& row) {
        if (row.display != nullptr) row.display(event);
    });
}

void subsystems_refresh() {
    each_row([](const Subsystem& row) {
        if (row.refresh != nullptr) row.refresh();
    });
}

void subsystems_frame() {
    each_row([](const Subsystem& row) {
        if (row.frame != nullptr) row.frame();
    });
}

void subsystems_shutdown() {
    each_row([](const Subsystem& row) {
        if (row.shutdown != nullptr) row.shutdown();
    });
}

} // namespace kuvix
