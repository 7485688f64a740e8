// The end of a loop round, as while and repeat run it and as the loops of expression code do: the
// poll countdown, the refresh countdown it watches, and the hooks through which the executor looks at
// the message queue and refreshes the display.
#pragma once
#include <cstdint>

#include "exec/exec.h"

namespace kuvix {

constexpr int32_t POLL_INTERVAL = 50;   // loop rounds between looks at the message queue
constexpr int32_t REFRESH_INTERVAL = 4; // ticks between display refreshes at the latest

extern int32_t poll_countdown;    // counted down by every loop round
extern int32_t refresh_countdown; // set to REFRESH_INTERVAL by every refresh, counted down by ticks

// The executor's: a look at the queue that pumps it when a tick is due, and a display refresh now.
// Until it installs them they do nothing.
extern void (*g_poll_queue)();
extern void (*g_refresh_now)();

// The polling step of while and repeat: every POLL_INTERVAL rounds, a look at the queue. The
// countdown is inline: a round costs a decrement.
inline void loop_poll() {
    if (poll_countdown-- > 1) return;
    g_poll_queue();
}

// One loop's round ends: false when the loop is to end (run_flags set, a break consumed). Otherwise
// polls and, while ticks keep refreshing the display, refreshes it at once.
struct LoopRound {
    int32_t remembered = refresh_countdown;
    bool seen = false;

    bool finish() {
        if (run_flags != 0) {
            run_flags &= ~RUN_BREAK;
            return false;
        }
        loop_poll();
        if (refresh_countdown != remembered) {
            if (seen) {
                refresh_countdown = 0;
                g_refresh_now();
            }
            seen = true;
            remembered = refresh_countdown;
        }
        return true;
    }
};

} // namespace kuvix
