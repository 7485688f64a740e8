// The running program's contact with the window system: ticks, waits, polling and the display
// refresh countdown. Loops and waits call these; the window procedure and the timer drive them.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

constexpr int32_t POLL_INTERVAL = 50;   // loop rounds between looks at the message queue
constexpr int32_t REFRESH_INTERVAL = 4; // ticks between display refreshes at the latest

extern int32_t poll_countdown;    // counted down by every loop round
extern int32_t refresh_countdown; // set to REFRESH_INTERVAL by every refresh, counted down by ticks
extern bool paused;               // set and cleared by the input model: waits and loops hold while set

// The polling step of while and repeat: every POLL_INTERVAL rounds, pumps the queue when a tick is due
// and holds while paused. The countdown is inline: a round costs a decrement.
void loop_poll_now();
inline void loop_poll() {
    if (poll_countdown-- > 1) return;
    loop_poll_now();
}

// Waits n timer ticks (and, while paused, until the pause ends); returns early when run_flags is set.
void wait_ticks(int32_t n);

// The message pump. With wait, first a tick and a display refresh, then it blocks until a timer
// message of the program's timer has come and the queue is empty; without, it takes what is pending.
// The quit message sets RUN_QUIT.
void pump_messages(bool wait);

// Pumps the pending messages without blocking.
void pump_pending_messages();

// One tick: input, sound, music, device timers; unless paused, sprites and the refresh countdown.
void tick();

// Refreshes the playfield display now (recomposes the dirty cells and shows them).
void refresh_display();

// Renders one frame of the active 3D view, if there is one.
void render_3d_frame();

// The run: every subsystem's start step, the timer, then the program's start item until it returns.
void run_program();

// Starts the program's timer on the main window (run_program's second step).
void start_program_timer();

// Shuts the subsystems down in their table's order; the first call does it, later ones nothing.
void shutdown_run_time();

} // namespace kuvix
