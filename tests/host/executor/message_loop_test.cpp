// The pump, ticks and waits on the host's stand-in window system: its timer messages come from the real
// clock, so a wait of n ticks takes n timer periods.
#include "executor/message_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exec/exec.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "platform/host_window.h"
#include "tick_probe.h"

namespace kuvix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t PERIOD_MS = 20;

class MessageLoop : public ::testing::Test {
  protected:
    // Both countdowns start full, so tests can count calls from a known point. The timer is not
    // started here: tests that call tick() themselves must not get extra ticks from it.
    void SetUp() override {
        host_reset_windows();
        g_main_window = MainWindowState{};
        // Also drops the input action of the previous test, which would otherwise post its keys
        // into this one.
        g_probe = TickProbe{};
        install_tick_probe();
        g_runtime.screen = platform::screen_metrics();
        g_runtime.timer_period_ms = PERIOD_MS;
        run_flags = 0;
        paused = false;
        poll_countdown = POLL_INTERVAL;
        refresh_countdown = REFRESH_INTERVAL;
        ASSERT_TRUE(create_main_window());
    }
    void TearDown() override {
        stop_program_timer();
        run_flags = 0;
        paused = false;
    }
    // Only queues the key; it takes effect when a later pump handles the message.
    static void post_key(int32_t key) { platform::post_message(g_main_window.handle, MSG_KEYDOWN, key, 0); }
    static double elapsed_ms(Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    }
};

TEST_F(MessageLoop, TheTickRunsItsHooksInOrder) {
    tick();
    EXPECT_EQ(g_probe.calls, (std::vector<std::string>{"input", "sound", "music", "devices", "sprites"}));
    EXPECT_EQ(refresh_countdown, REFRESH_INTERVAL - 1);
}

TEST_F(MessageLoop, EveryFourthTickRefreshesTheDisplay) {
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(g_probe.refreshes, 2);
    // Four ticks of five hooks fill entries 0 to 19, so the first refresh is entry 20.
    EXPECT_EQ(g_probe.calls[4 * 5 - 1 + 1], "refresh"); // after the fourth tick's sprites
    EXPECT_EQ(refresh_countdown, REFRESH_INTERVAL);
    refresh_countdown = 0; // a loop asked for a refresh now: the next tick does it
    tick();
    EXPECT_EQ(g_probe.refreshes, 3);
}

TEST_F(MessageLoop, WhilePausedNothingMovesAndNothingIsRefreshed) {
    paused = true;
    // At 1 the next running tick would refresh. That it is still 1 afterwards shows that a pause
    // stops the countdown as well as the sprites.
    refresh_countdown = 1;
    tick();
    EXPECT_EQ(g_probe.calls, (std::vector<std::string>{"input", "sound", "music", "devices"}));
    EXPECT_EQ(refresh_countdown, 1);
}

TEST_F(MessageLoop, TheWindowIsHiddenUntilTheFirstRefresh) {
    EXPECT_FALSE(platform::window_visible(g_main_window.handle));
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_FALSE(platform::window_visible(g_main_window.handle));
    tick();
    EXPECT_TRUE(platform::window_visible(g_main_window.handle));
    // Hidden by hand to show that the first refresh is remembered: a later one must not bring the
    // window back.
    platform::show_window(g_main_window.handle, ShowMode::HIDE);
    refresh_display(); // shown once only
    EXPECT_FALSE(platform::window_visible(g_main_window.handle));
}

TEST_F(MessageLoop, WaitTicksBlocksOnTheTimer) {
    start_program_timer();
    Clock::time_point start = Clock::now();
    wait_ticks(5);
    EXPECT_EQ(g_probe.input_ticks, 5);
    EXPECT_GE(elapsed_ms(start), 5 * PERIOD_MS - 2);
    EXPECT_EQ(run_flags, 0u);
    // The tick countdown alone would give just one refresh in five ticks.
    EXPECT_GE(g_probe.refreshes, 5); // every wait round refreshes
}

TEST_F(MessageLoop, WaitTicksOfZeroReturnsAtOnce) {
    start_program_timer();
    wait_ticks(0);
    // A negative count behaves like zero: no tick is taken, though the timer is running.
    wait_ticks(-3);
    EXPECT_EQ(g_probe.input_ticks, 0);
}

TEST_F(MessageLoop, ClosingTheWindowEndsAWaitWithRunQuit) {
    start_program_timer();
    platform::post_message(g_main_window.handle, MSG_CLOSE, 0, 0);
    Clock::time_point start = Clock::now();
    wait_ticks(182); // ten seconds
    EXPECT_EQ(run_flags & RUN_QUIT, RUN_QUIT);
    // At this fixture's 20 ms period, 182 ticks would take about 3.6 seconds, so staying below one
    // second proves that the wait was cut short.
    EXPECT_LT(elapsed_ms(start), 1000);
    EXPECT_LE(g_probe.input_ticks, 2);
    wait_ticks(5); // the flag stays: further waits return at once
    EXPECT_LE(g_probe.input_ticks, 2);
}

// With closable off, the close message sets close_request instead of a run flag, so the wait still
// takes its full three ticks.
TEST_F(MessageLoop, ANonClosableWindowOnlyRecordsTheRequest) {
    g_main_window.closable = false;
    start_program_timer();
    platform::post_message(g_main_window.handle, MSG_CLOSE, 0, 0);
    wait_ticks(3);
    EXPECT_EQ(run_flags, 0u);
    EXPECT_EQ(g_probe.input_ticks, 3);
    EXPECT_TRUE(g_main_window.close_request);
}

TEST_F(MessageLoop, PauseHoldsAWaitUntilTheNextKey) {
    start_program_timer();
    // The action runs inside the input hook, so the key it posts is handled only after that tick
    // is over. Tick 1 therefore still moves the sprites, and tick 8 still counts as paused.
    g_probe.on_input_tick = [](int n) {
        if (n == 1) post_key(KEY_PAUSE);
        if (n == 8) post_key('A');
    };
    wait_ticks(2);
    EXPECT_FALSE(paused);
    // Paused from the first tick's messages on; its two ticks have passed when the key comes with
    // the eighth, which ends the wait.
    EXPECT_EQ(g_probe.input_ticks, 8);
    int sprites = 0;
    for (const std::string& c : g_probe.calls) sprites += c == "sprites";
    EXPECT_EQ(sprites, 1); // only the tick before the pause moved anything
}

TEST_F(MessageLoop, LoopPollLooksAtTheQueueEvery50Rounds) {
    start_program_timer();
    std::this_thread::sleep_for(std::chrono::milliseconds(PERIOD_MS + 5)); // a tick is due
    // 49 calls only count down, although a timer message is already waiting; the 50th looks at the
    // queue.
    for (int i = 0; i < POLL_INTERVAL - 1; ++i) loop_poll();
    EXPECT_EQ(g_probe.input_ticks, 0);
    loop_poll();
    EXPECT_EQ(g_probe.input_ticks, 1); // the due timer message, taken by the pump
    EXPECT_EQ(poll_countdown, POLL_INTERVAL);
    for (int i = 0; i < POLL_INTERVAL; ++i) loop_poll(); // no tick due yet: nothing pumped
    EXPECT_EQ(g_probe.input_ticks, 1);
}

TEST_F(MessageLoop, ACloseDuringALoopIsNoticedAtThePollWithADueTick) {
    start_program_timer();
    platform::post_message(g_main_window.handle, MSG_CLOSE, 0, 0);
    loop_poll(); // countdown 50 -> 49: no look
    EXPECT_EQ(run_flags, 0u);
    // A poll that finds no tick due pumps nothing, so the close message would stay in the queue
    // without this sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(PERIOD_MS + 5));
    for (int i = 0; i < POLL_INTERVAL - 1 && run_flags == 0; ++i) loop_poll();
    EXPECT_EQ(run_flags & RUN_QUIT, RUN_QUIT);
}

TEST_F(MessageLoop, APausedLoopHoldsAtThePoll) {
    start_program_timer();
    post_key(KEY_PAUSE);
    g_probe.on_input_tick = [](int n) {
        if (n == 4) post_key(' ');
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(PERIOD_MS + 5));
    // Makes the very next call the one that looks at the queue. That single call must then not
    // return until the key posted at the fourth tick has ended the pause.
    poll_countdown = 1;
    loop_poll();
    EXPECT_FALSE(paused);
    EXPECT_GE(g_probe.input_ticks, 4);
}

TEST_F(MessageLoop, LockKeyRequestsAreAppliedByThePump) {
    platform::set_key_toggle(KEY_CAPSLOCK, false);
    platform::set_key_toggle(KEY_NUMLOCK, true);
    // A request is only noted as pending; the key state changes at the next pump.
    request_lock_key(LOCK_CAPS, true);
    request_lock_key(LOCK_NUM, false);
    EXPECT_FALSE(platform::key_toggled(KEY_CAPSLOCK));
    pump_pending_messages();
    EXPECT_TRUE(platform::key_toggled(KEY_CAPSLOCK));
    EXPECT_FALSE(platform::key_toggled(KEY_NUMLOCK));
    // If this stayed set, the second pump below would turn Caps Lock on again over the user's
    // change.
    EXPECT_FALSE(g_main_window.lock_pending[LOCK_CAPS]);
    platform::set_key_toggle(KEY_CAPSLOCK, false); // the user's own change stays
    pump_pending_messages();
    EXPECT_FALSE(platform::key_toggled(KEY_CAPSLOCK));
}

TEST_F(MessageLoop, TimerMessagesOfOtherWindowsAreNotTicks) {
    // Both the window and the timer id must match: this message has the right window with a wrong
    // id, the next one the right id with a wrong window.
    platform::post_message(g_main_window.handle, MSG_TIMER, PROGRAM_TIMER_ID + 1, 0);
    platform::post_message(g_main_window.status_bar, MSG_TIMER, PROGRAM_TIMER_ID, 0);
    pump_pending_messages();
    EXPECT_EQ(g_probe.input_ticks, 0);
    platform::post_message(g_main_window.handle, MSG_TIMER, PROGRAM_TIMER_ID, 0);
    pump_pending_messages();
    EXPECT_EQ(g_probe.input_ticks, 1);
}

} // namespace
} // namespace kuvix
