#include "executor/message_loop.h"

#include "exec/exec.h"
#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "platform/clock.h"

namespace kuvix {

RuntimeState g_runtime;

bool paused = false;

namespace {
// Loops in the exec core reach the queue and the display through these hooks.
[[maybe_unused]] const bool LOOP_HOOKS =
    (g_poll_queue = loop_poll_now, g_refresh_now = refresh_display, true);
} // namespace

void refresh_display() {
    refresh_countdown = REFRESH_INTERVAL;
    show_main_window();
    subsystems_refresh();
}

void render_3d_frame() {
    subsystems_frame();
}

void tick() {
    subsystems_tick(paused);
    if (paused) return; // nothing moves and no refresh is forced while paused
    if (refresh_countdown-- <= 1) refresh_display();
}

bool pause_key_filter(const WindowMessage& m) {
    if (m.message != MSG_KEYDOWN && m.message != MSG_SYSKEYDOWN) return false;
    if (paused) {
        paused = false; // the press that ends a pause does nothing else
        return false;
    }
    if (m.wparam == KEY_PAUSE) paused = true;
    return false;
}

namespace {

// Only the program's own timer makes ticks; timers of other windows are theirs.
bool is_tick(const WindowMessage& m) {
    return m.message == MSG_TIMER && m.window == g_main_window.handle && m.wparam == PROGRAM_TIMER_ID;
}

} // namespace

void pump_messages(bool wait) {
    apply_lock_key_requests();
    if (wait) {
        tick();
        refresh_display();
    }
    WindowMessage m;
    for (;;) {
        if (wait) {
            platform::wait_message(m);
        } else if (!platform::peek_message(m)) {
            subsystems_queue_empty();
            return;
        }
        if (is_tick(m)) {
            if (!wait) tick();
            poll_countdown = POLL_INTERVAL;
            wait = false; // drain the rest of the queue
            continue;
        }
        if (m.message == MSG_QUIT) {
            run_flags |= RUN_QUIT;
            return;
        }
        if (!subsystems_filter_message(m)) platform::dispatch_message(m);
    }
}

void pump_pending_messages() {
    pump_messages(false);
}

void wait_ticks(int32_t n) {
    while (n > 0 || paused) {
        if (run_flags != 0) return;
        pump_messages(true);
        --n;
    }
}

constexpr uint64_t LOOK_CYCLES = uint64_t(1) << 20;

void loop_poll_now() {
    poll_countdown = POLL_INTERVAL;
    // Looking at the queue is a round trip to the window system; within a fraction of a tick of the
    // last look no new tick can have become due that the next look would not find just as well. The
    // cycle counter measures that span (2^20 cycles: a millisecond at 1 GHz, less on faster processors)
    // without the system call a clock reading costs.
    static uint64_t last_look = 0;
    uint64_t now = platform::cycle_count();
    if (now - last_look < LOOK_CYCLES) return;
    last_look = now;
    if (!platform::timer_message_pending()) return;
    pump_messages(false);
    while (paused && run_flags == 0) {
        render_3d_frame();
        pump_messages(true);
    }
}

void start_program_timer() {
    if (g_main_window.handle == nullptr) return;
    g_main_window.timer_running =
        platform::start_timer(g_main_window.handle, PROGRAM_TIMER_ID, g_runtime.timer_period_ms);
}

void run_program() {
    subsystems_start();
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
    start_program_timer();
    exec_run_program();
}

void shutdown_run_time() {
    static bool done = false;
    if (done) return;
    done = true;
    subsystems_shutdown();
}

} // namespace kuvix
