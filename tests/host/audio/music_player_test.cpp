// The music player over the host's scripted sequencer, tick by tick: the temporary file, what is sent to
// the device, the pause, seeking, the end of play by notification and by stalling, looping, and the
// countdowns after failures.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "audio/music_files.h"
#include "audio/music_player.h"
#include "foundation/memory.h"
#include "platform/host_mci.h"
#include "platform/mci.h"

namespace kuvix {
namespace {

using platform::host_mci_log;
using platform::HostMedium;
using Log = std::vector<std::string>;

// Only a value to pass on: no window stands behind it, so it must not be used as one.
WindowHandle const WINDOW = reinterpret_cast<WindowHandle>(0x1234);

// Not valid MIDI: the player hands bytes on without reading them, and the scripted device does not
// mind. Different fills let a test tell two pieces of music apart.
MusicHandle some_music(uint8_t fill = 7) {
    MusicHandle m = music_create(40);
    for (int32_t i = 0; i < m->size; ++i) m->data[i] = static_cast<uint8_t>(fill + i);
    return m;
}

bool file_exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// The player's state is the global g_music and the sequencer belongs to the host, so both are
// renewed for each test. Time passes only through music_tick, which lets the tests count ticks
// exactly.
class MusicPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        platform::host_mci_reset();
        sequencer().available = true;
        // Milliseconds, so the music lasts five seconds and the last position is 4999.
        sequencer().length = 5000;
        g_music = MusicPlayer{};
        // Has to follow the line above, which clears the window along with the rest.
        g_music.notify_window = WINDOW;
    }
    // Also ends whatever a test left playing, before the next one replaces g_music.
    void TearDown() override { music_shutdown(); }

    static HostMedium& sequencer() { return platform::host_mci_medium("sequencer"); }
    static void ticks(int32_t n) {
        while (n-- > 0) music_tick();
    }
    // The log since the last look.
    static Log take_log() {
        Log l = host_mci_log();
        platform::host_mci_clear_log();
        return l;
    }
    // The device in the form music_notify takes it. Ask while the music is open, since the number
    // belongs to that opening.
    static intptr_t device() { return static_cast<intptr_t>(g_music.device); }
};

TEST_F(MusicPlayerTest, FirstPlayOpensATemporaryFileAndPlays) {
    MusicHandle m = some_music();
    music_play(*m, false);
    EXPECT_EQ(take_log(), (Log{"open sequencer", "play notify"}));
    EXPECT_TRUE(g_music.open);
    EXPECT_FALSE(g_music.paused);
    EXPECT_DOUBLE_EQ(music_length_seconds(), 5.0);
    // The device gets the music through a file, which must hold exactly the record's bytes.
    EXPECT_EQ(platform::host_mci_element_bytes("sequencer"),
              std::vector<uint8_t>(m->data, m->data + m->size));

    // Kept before the stop, so the test can still look for the file once the device is closed.
    std::string file = platform::host_mci_element_name("sequencer");
    EXPECT_TRUE(file_exists(file));
    music_stop();
    EXPECT_EQ(take_log(), (Log{"stop", "close"}));
    EXPECT_FALSE(file_exists(file));
    EXPECT_FALSE(g_music.open);
    // With nothing open there is no length to ask for, and the player answers a whole day in
    // seconds.
    EXPECT_DOUBLE_EQ(music_length_seconds(), 86400.0);
    EXPECT_DOUBLE_EQ(music_position_seconds(), 0.0);
}

TEST_F(MusicPlayerTest, NewMusicReplacesTheOldFromItsStart) {
    music_play(*some_music(1), false);
    std::string first = platform::host_mci_element_name("sequencer");
    sequencer().position = 3000;
    // The player's position is what the last tick read, so the scripted 3000 shows only after
    // this.
    ticks(1);
    ASSERT_DOUBLE_EQ(music_position_seconds(), 3.0);
    take_log();
    music_play(*some_music(2), true);
    // The old music is closed before the new one opens. Its position must go as well, or a "seek
    // 3000" would stand before the play.
    EXPECT_EQ(take_log(), (Log{"stop", "close", "open sequencer", "play notify"}));
    EXPECT_FALSE(file_exists(first));
    EXPECT_EQ(platform::host_mci_element_bytes("sequencer")[0], 2);
    EXPECT_DOUBLE_EQ(music_position_seconds(), 0.0);
    EXPECT_TRUE(g_music.loop);
}

TEST_F(MusicPlayerTest, EmptyMusicOnlyStops) {
    music_play(*some_music(), false);
    take_log();
    music_play(*MusicHandle(), false);
    EXPECT_EQ(take_log(), (Log{"stop", "close"}));
    EXPECT_FALSE(g_music.open);
    // -1 means that no countdown runs: having nothing to play is not a failure, and the next play
    // is not held back.
    EXPECT_EQ(g_music.retry_countdown, -1);
}

TEST_F(MusicPlayerTest, PauseTogglesAndSetsOnlyWhatDiffers) {
    music_play(*some_music(), false);
    take_log();
    music_toggle_pause();
    EXPECT_TRUE(g_music.paused);
    music_set_pause(true);
    music_toggle_pause();
    EXPECT_FALSE(g_music.paused);
    music_set_pause(false);
    // Four calls, two commands: setting the pause to what it already is stays silent. Resuming
    // asks for a notification again, as the end of the play is learned through it.
    EXPECT_EQ(take_log(), (Log{"pause", "play notify"}));
}

TEST_F(MusicPlayerTest, PausedPlayerOpensButWaits) {
    // The pause is kept with nothing open, and playing new music does not lift it.
    music_set_pause(true);
    music_play(*some_music(), false);
    EXPECT_EQ(take_log(), (Log{"open sequencer"}));
    EXPECT_TRUE(g_music.open);
    music_set_pause(false);
    EXPECT_EQ(take_log(), (Log{"play notify"}));
}

TEST_F(MusicPlayerTest, PositionIsClampedAndSought) {
    struct Case {
        double seconds;
        int32_t ms;
    } cases[] = {{1.5, 1500}, {-3, 0}, {999, 4999}, {4.9994, 4999}, {0.0004, 0}};
    music_play(*some_music(), false);
    for (const Case& c : cases) {
        take_log();
        music_set_position(c.seconds);
        EXPECT_EQ(g_music.position, c.ms) << c.seconds;
        // A playing device is paused for the seek and started again after it. When the player is
        // paused, as below, the seek is sent alone.
        EXPECT_EQ(take_log(), (Log{"pause", "seek " + std::to_string(c.ms), "play notify"})) << c.seconds;
    }
    music_set_pause(true);
    take_log();
    music_set_position(2);
    EXPECT_EQ(take_log(), (Log{"seek 2000"}));
}

TEST_F(MusicPlayerTest, PositionAskedBeforePlayIsWhereItStarts) {
    music_set_position(2.5);
    EXPECT_DOUBLE_EQ(music_position_seconds(), 2.5);
    EXPECT_TRUE(take_log().empty());
    // The position asked for earlier outlives the opening and is sent before the play, so the
    // start of the music is not heard first.
    music_play(*some_music(), false);
    EXPECT_EQ(take_log(), (Log{"open sequencer", "seek 2500", "play notify"}));
}

TEST_F(MusicPlayerTest, TickFollowsTheDevicePosition) {
    music_play(*some_music(), false);
    for (uint32_t at : {0u, 700u, 1400u, 9000u}) {
        sequencer().position = at;
        ticks(1);
        // 9000 is past the end of the music and is held at its length, 5000.
        EXPECT_EQ(g_music.position, at > 5000 ? 5000 : int32_t(at));
    }
}

TEST_F(MusicPlayerTest, OnlyTheMusicDevicesCompletionEndsThePlay) {
    // Aborted and superseded notifications come when another command cuts in on a play, so the
    // player takes them but plays on. One for another device is not its own and is left to others.
    struct Case {
        uintptr_t code;
        intptr_t device_offset;
        bool taken, ends;
    } cases[] = {
        {platform::MCI_NOTIFY_SUCCESSFUL, 0, true, true},
        {platform::MCI_NOTIFY_ABORTED, 0, true, false},
        {platform::MCI_NOTIFY_SUPERSEDED, 0, true, false},
        {platform::MCI_NOTIFY_SUCCESSFUL, 1, false, false},
    };
    for (const Case& c : cases) {
        music_play(*some_music(), false);
        EXPECT_EQ(music_notify(c.code, device() + c.device_offset), c.taken) << c.code;
        EXPECT_TRUE(g_music.open) << "the end waits for the tick";
        // music_notify only notes the end; the tick closes the music or starts it over.
        ticks(1);
        EXPECT_EQ(g_music.open, !c.ends) << c.code;
    }
    EXPECT_FALSE(music_notify(platform::MCI_NOTIFY_SUCCESSFUL, 0)) << "nothing open";
}

TEST_F(MusicPlayerTest, LoopRestartsFromTheStartAndPlays) {
    music_play(*some_music(), true);
    sequencer().position = 4000;
    ticks(1);
    take_log();
    music_notify(platform::MCI_NOTIFY_SUCCESSFUL, device());
    ticks(1);
    // The loop keeps the device open and only goes back, so no file is written again and no
    // "close" or "open" appears.
    EXPECT_EQ(take_log(), (Log{"seek 0", "play notify"}));
    EXPECT_TRUE(g_music.open);
    EXPECT_FALSE(g_music.paused);
    EXPECT_EQ(g_music.position, 0);
}

TEST_F(MusicPlayerTest, DeviceStuckAtTheEndFinishesAfterTheStallCountdown) {
    music_play(*some_music(), false);
    sequencer().position = 4990; // within the end margin
    ticks(1);                    // moved: remembered
    // The tick that saw the position move set the countdown. After this many more the music is
    // still open, and the next tick ends it.
    ticks(MUSIC_STALL_TICKS);
    EXPECT_TRUE(g_music.open);
    ticks(1);
    EXPECT_FALSE(g_music.open);

    // Stuck before the end, or paused at the end, is no end.
    for (bool paused : {false, true}) {
        music_play(*some_music(), false);
        music_set_pause(paused);
        // 4900 is 100 ms before the end and outside the margin; 4990 is inside it, but the pause
        // explains why the device stands still.
        sequencer().position = paused ? 4990 : 4900;
        ticks(3 * MUSIC_STALL_TICKS);
        EXPECT_TRUE(g_music.open) << paused;
    }
}

TEST_F(MusicPlayerTest, StalledLoopStartsAgain) {
    music_play(*some_music(), true);
    sequencer().position = 5000;
    // One tick to see the move, the countdown, and one to act. No notification is sent, so the
    // stall alone has to start the loop again.
    ticks(MUSIC_STALL_TICKS + 2);
    EXPECT_TRUE(g_music.open);
    EXPECT_FALSE(g_music.paused);
    EXPECT_EQ(sequencer().position, 0u);
}

TEST_F(MusicPlayerTest, DeviceThatCannotOpenBlocksPlaysForTheRetryCountdown) {
    sequencer().available = false;
    music_play(*some_music(), false);
    EXPECT_FALSE(g_music.open);
    // The file is written before the device is tried, so a failed open has to clean it up.
    EXPECT_TRUE(g_music.temporary_name[0] == 0) << "the file is removed";
    sequencer().available = true;
    take_log();
    // The device is back, but one tick of the countdown is left: the play below must not even try
    // to open it.
    ticks(MUSIC_RETRY_TICKS - 1);
    music_play(*some_music(), false);
    EXPECT_TRUE(take_log().empty());
    ticks(1);
    music_play(*some_music(), false);
    EXPECT_TRUE(g_music.open);
}

TEST_F(MusicPlayerTest, FailedPlayPausesAndIsRetried) {
    // The open succeeds and only the play fails, so the music stays open and the player shows as
    // paused until the retry.
    sequencer().play_fails = true;
    music_play(*some_music(), false);
    EXPECT_TRUE(g_music.open);
    EXPECT_TRUE(g_music.paused);
    sequencer().play_fails = false;
    take_log();
    ticks(MUSIC_RETRY_TICKS - 1);
    EXPECT_TRUE(take_log().empty());
    ticks(1);
    // Only the play is repeated, since the device is still open.
    EXPECT_EQ(take_log(), (Log{"play notify"}));
    EXPECT_FALSE(g_music.paused);

    // Setting the pause while open ends the retry.
    sequencer().play_fails = true;
    // Moving starts the play again, which fails and sets off a new retry countdown.
    music_set_position(1);
    sequencer().play_fails = false;
    // The failure has already paused the player, yet this call counts: a pause that was asked for
    // must not be undone by the retry.
    music_set_pause(true);
    take_log();
    // Twice the countdown, so a retry that was only put off would show up in the log.
    ticks(2 * MUSIC_RETRY_TICKS);
    EXPECT_TRUE(take_log().empty());
}

} // namespace
} // namespace kuvix
