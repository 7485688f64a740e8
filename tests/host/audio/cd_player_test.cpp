// The CD player over the host's scripted drive: the values with and without a disc, the status cache and
// the open countdown, track wrapping and the positions each command goes to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/cd_player.h"
#include "platform/host_mci.h"
#include "platform/mci.h"

namespace kuvix {
namespace {

using platform::host_mci_log;
using platform::HostMedium;
using Log = std::vector<std::string>;

// Milliseconds from the medium's start to track 1. The drive counts from the medium and g_cd from
// track 1, so a logged target is this value plus the offset.
constexpr uint32_t MEDIA_START = 2000;
constexpr uint32_t TRACK_MS = 180000; // every track 3 minutes

// The player keeps its state in the global g_cd and the drive is global too, so each test begins
// by replacing both; a cached status or a running open countdown would otherwise leak into the
// next test.
class CdPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::host_mci_reset();
        g_cd = CdPlayer{};
    }
    void TearDown() override { cd_close(); }

    static HostMedium& drive() { return platform::host_mci_medium("cdaudio"); }
    // Changes the host only: g_cd learns of the disc at its next ask. The drive's mode is left as
    // it was, so a test that needs a mode sets it itself.
    static void insert_disc(int tracks) {
        drive().available = true;
        drive().media_start = MEDIA_START;
        drive().tracks.assign(size_t(tracks), TRACK_MS);
        drive().position = MEDIA_START;
    }
    static void ticks(int32_t n) {
        while (n-- > 0) cd_tick();
    }
    // Copies the log before clearing it, so each call returns just the commands sent since the one
    // before.
    static Log take_log() {
        Log l = host_mci_log();
        platform::host_mci_clear_log();
        return l;
    }
    static int count(const Log& log, const std::string& line) {
        int n = 0;
        for (const std::string& l : log) n += l == line;
        return n;
    }
    // An offset from track 1 as it appears in the log: TRACK_MS gives "182000".
    static std::string at(uint32_t ms_from_first_track) {
        return std::to_string(MEDIA_START + ms_from_first_track);
    }
};

// What g_cd holds while no disc is known: one stopped track of an hour (3600000 ms).
void expect_defaults() {
    EXPECT_FALSE(g_cd.media_known);
    EXPECT_FALSE(g_cd.playing);
    EXPECT_FALSE(g_cd.paused);
    EXPECT_EQ(g_cd.disc_length, 3600000);
    EXPECT_EQ(g_cd.tracks, 1);
    EXPECT_EQ(g_cd.track, 1);
    EXPECT_EQ(g_cd.track_length, 3600000);
    EXPECT_EQ(g_cd.start_offset, 2000);
    EXPECT_EQ(g_cd.position, 0);
}

TEST_F(CdPlayerTest, WithoutADriveEverythingIsDefaultAndOpensAreSpaced) {
    EXPECT_FALSE(cd_refresh_status());
    expect_defaults();
    cd_play(3);
    cd_set_position(10);
    cd_toggle_pause();
    cd_stop();
    expect_defaults();
    // One open; the next only after the countdown, however often the program asks.
    EXPECT_EQ(take_log(), (Log{"open cdaudio shareable"}));
    // One tick short of the countdown. The forced refresh skips the status cache but must not skip
    // the wait between opens.
    for (int i = 0; i < CD_OPEN_RETRY_TICKS - 1; ++i) {
        cd_tick();
        cd_refresh_status(true);
    }
    EXPECT_TRUE(take_log().empty());
    cd_tick();
    cd_refresh_status(true);
    EXPECT_EQ(take_log(), (Log{"open cdaudio shareable"}));
}

TEST_F(CdPlayerTest, ReadsTheDisc) {
    insert_disc(12);
    drive().position = MEDIA_START + 2 * TRACK_MS + 65000 + 400; // track 3 at 1:05 and 30 frames
    drive().mode = platform::MCI_MODE_PLAY;
    EXPECT_TRUE(cd_refresh_status());
    EXPECT_TRUE(g_cd.media_known);
    EXPECT_TRUE(g_cd.playing);
    EXPECT_FALSE(g_cd.paused);
    EXPECT_EQ(g_cd.tracks, 12);
    EXPECT_EQ(g_cd.start_offset, int32_t(MEDIA_START));
    EXPECT_EQ(g_cd.disc_length, int32_t(12 * TRACK_MS));
    // Positions leave out the start offset: 427400 on the drive is 425400 here, and 425400 /
    // 180000 = 2 whole tracks before it makes this track 3.
    EXPECT_EQ(g_cd.position, int32_t(2 * TRACK_MS + 65400));
    EXPECT_EQ(g_cd.track, 3);
    EXPECT_EQ(g_cd.track_length, int32_t(TRACK_MS));
    // The time within the track goes through frames, 75 a second. Adding 37 rounds to the nearest
    // millisecond: 30037 / 75 = 400, so 65400.
    EXPECT_EQ(g_cd.track_position, 65000 + (30 * 1000 + 37) / 75);
}

// A stopped drive counts as paused once it stands more than 800 ms into the disc, which is why 800
// and 801 differ. Pause mode counts even at 0, and a mode that says nothing of a disc gives the
// defaults.
TEST_F(CdPlayerTest, ModeGivesPlayingAndPaused) {
    struct Case {
        uint32_t mode;
        uint32_t position; // from the first track's start
        bool known, playing, paused;
    } cases[] = {
        {platform::MCI_MODE_PLAY, 5000, true, true, false},
        {platform::MCI_MODE_PAUSE, 0, true, false, true},
        {platform::MCI_MODE_STOP, 800, true, false, false},
        {platform::MCI_MODE_STOP, 801, true, false, true},
        {platform::MCI_MODE_SEEK, 5000, true, false, true},
        {platform::MCI_MODE_NOT_READY, 5000, false, false, false},
        {platform::MCI_MODE_OPEN, 5000, false, false, false},
    };
    for (const Case& c : cases) {
        insert_disc(4);
        drive().mode = c.mode;
        drive().position = MEDIA_START + c.position;
        // Forced, because no tick passes between cases and the cached status of the previous one
        // would be returned.
        EXPECT_EQ(cd_refresh_status(true), c.known) << c.mode;
        EXPECT_EQ(g_cd.media_known, c.known) << c.mode;
        EXPECT_EQ(g_cd.playing, c.playing) << c.mode << " " << c.position;
        EXPECT_EQ(g_cd.paused, c.paused) << c.mode << " " << c.position;
        if (!c.known) {
            EXPECT_EQ(g_cd.tracks, 1);
        }
    }
}

TEST_F(CdPlayerTest, StatusIsCachedUntilTheCountdownOrACommand) {
    insert_disc(2);
    cd_refresh_status();
    drive().position = MEDIA_START + 1000;
    // One tick before the cache runs out, so the moved drive must still read as 0.
    ticks(CD_STATUS_TICKS - 1);
    cd_refresh_status();
    EXPECT_EQ(g_cd.position, 0);
    ticks(1);
    cd_refresh_status();
    EXPECT_EQ(g_cd.position, 1000);

    // A command asks at once, and has the next look ask again.
    drive().position = MEDIA_START + 2000;
    // The 2000 expected next is what the command read before acting; its seek to track 1 would
    // have given 0.
    cd_set_track(1);
    EXPECT_EQ(g_cd.position, 2000);
    drive().position = MEDIA_START + 3000;
    cd_refresh_status();
    EXPECT_EQ(g_cd.position, 3000);
}

// Tracks are rounded, then wrapped by whole discs: with 12 tracks, 13 and 25 are track 1, 0 and
// -24 are track 12, -1 is track 11 and 2.6 is track 3.
TEST_F(CdPlayerTest, TracksWrapAroundTheDisc) {
    insert_disc(12);
    struct Case {
        double track;
        uint32_t plays;
    } cases[] = {{1, 1}, {12, 12}, {0, 12}, {13, 1}, {-1, 11}, {25, 1}, {-24, 12}, {2.6, 3}};
    cd_refresh_status();
    for (const Case& c : cases) {
        take_log();
        cd_play(c.track);
        EXPECT_EQ(take_log(), (Log{"play from " + at((c.plays - 1) * TRACK_MS)})) << c.track;
        EXPECT_TRUE(g_cd.playing);
    }
    // Adding 7000, a thousand discs of 7 tracks, must not change the track. INT32_MIN is the hard
    // input: taking even 1 from it overflows 32 bits.
    EXPECT_EQ(cd_wrap_track(INT32_MIN, 7), cd_wrap_track(int64_t(INT32_MIN) + 7 * 1000, 7));
}

TEST_F(CdPlayerTest, GoingToATrackOrPositionPlaysOnlyWhilePlaying) {
    insert_disc(5);
    cd_set_track(7); // stopped: seeks to track 2
    EXPECT_EQ(take_log().back(), "seek " + at(TRACK_MS));
    cd_set_position(-1); // wraps to the last millisecond of the disc
    // Positions are in seconds: -1 on this 900 s disc is 899 s, so offset 899000.
    EXPECT_EQ(take_log().back(), "seek " + at(5 * TRACK_MS - 1000));
    cd_play(1);
    cd_set_track(4);
    EXPECT_EQ(take_log().back(), "play from " + at(3 * TRACK_MS));
    cd_set_position(5 * TRACK_MS / 1000.0 + 61); // wraps to 61 s
    EXPECT_EQ(take_log().back(), "play from " + at(61000));
}

// The target stays in the track the drive stands in and is a whole frame: 61.5 s is frame 37.5,
// rounded to 38, and 38 * 1000 / 75 = 506 gives 61506 ms. Too large a time goes to the track's
// last frame, at 179986 ms.
TEST_F(CdPlayerTest, TrackPositionStaysInsideTheTrackAndItsFrames) {
    insert_disc(3);
    drive().position = MEDIA_START + TRACK_MS + 5000; // in track 2
    struct Case {
        double seconds;
        uint32_t frames_ms; // where the device goes within track 2
    } cases[] = {
        {0, 0},
        {61.5, 61000 + 38 * 1000 / 75},
        {1.999, 1000 + 74 * 1000 / 75}, // 999 ms is frame 74, not 75
        {-5, 0},
        {9999, 179000 + 74 * 1000 / 75},
    };
    for (const Case& c : cases) {
        cd_set_track_position(c.seconds);
        EXPECT_EQ(take_log().back(), "seek " + at(TRACK_MS + c.frames_ms)) << c.seconds;
        // Back into track 2, so every case starts from the same place whatever the last seek did.
        drive().position = MEDIA_START + TRACK_MS + 5000;
    }
    // Every millisecond of three seconds: a frame of 75 would already belong to the next second.
    for (int32_t ms = 0; ms < 3000; ++ms) {
        int32_t f = cd_frames_of(ms);
        ASSERT_TRUE(f >= 0 && f <= 74) << ms;
    }
}

TEST_F(CdPlayerTest, StopAndPauseActOnlyOnAPlayingOrPausedDisc) {
    insert_disc(2);
    cd_refresh_status();
    take_log();
    cd_stop();
    cd_toggle_pause();
    cd_set_pause(false);
    EXPECT_TRUE(take_log().empty());

    cd_play(2);
    cd_set_pause(false);
    cd_toggle_pause();
    EXPECT_TRUE(g_cd.paused);
    cd_set_pause(true);
    cd_set_pause(false);
    EXPECT_TRUE(g_cd.playing);
    cd_stop();
    // Six calls, five commands: setting the pause to what it already is sends nothing. Resuming is
    // a bare "play", which names no position. The seek after "stop" matters, as a drive stopped
    // further into the disc would read as paused.
    EXPECT_EQ(take_log(), (Log{"play from " + at(TRACK_MS), "pause", "play", "stop", "seek " + at(0)}));
    EXPECT_FALSE(g_cd.playing || g_cd.paused);
}

TEST_F(CdPlayerTest, DoorOpensWithADiscAndClosesWithout) {
    insert_disc(1);
    cd_toggle_door();
    EXPECT_EQ(take_log().back(), "door open");
    cd_toggle_door(); // the open drive has no disc to know
    EXPECT_EQ(take_log().back(), "door closed");
    cd_door(true);
    EXPECT_EQ(take_log().back(), "door open");

    // The door is tried even while an open is being waited for.
    cd_close();
    platform::host_mci_reset();
    // Fails on the reset drive and so starts the open countdown. No tick follows, yet the door
    // command below must get through.
    cd_refresh_status();
    insert_disc(1);
    cd_door(false);
    EXPECT_EQ(take_log().back(), "door closed");
}

} // namespace
} // namespace kuvix
