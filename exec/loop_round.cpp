/*
 * Defines the shared loop countdowns at full intervals, and hooks callable before installation.
 */
#include "exec/loop_round.h"

namespace kuvix {

namespace {
void do_nothing() {}
} // namespace

int32_t poll_countdown = POLL_INTERVAL;
int32_t refresh_countdown = REFRESH_INTERVAL;
void (*g_poll_queue)() = do_nothing;
void (*g_refresh_now)() = do_nothing;

} // namespace kuvix
