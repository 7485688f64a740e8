// The running program's contact with the window system: ticks, waits, polling and the display
// refresh countdown. Loops and waits call these; the window procedure and the timer drive them.
#pragma once
#include <cstdint>

#include "exec/loop_round.h"
#include "platform/window.h"

namespace kuvix {

extern bool paused; // the Pause key holds waits and loops until a key ends it

// The look at the queue of every POLL_INTERVAL-th loop round (exec/loop_round.h): pumps the queue when
// a tick is due and holds while paused.
void loop_poll_now();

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

// The Pause key's hold, until the input subsystem takes the key over: Pause sets it, the next key
// press clears it. A message filter of the subsystem table.
bool pause_key_filter(const WindowMessage& message);

} // namespace kuvix
