/*
 * Keeps a cached picture of the CD device in g_cd and turns commands into calls on that device. A
 * command starts with begin_command, which asks the device through cd_refresh_status and
 * ask_device, so that it works with the current play state and disc measures. The device's time
 * format is shared state: a successful ask_device leaves it at TMSF, so code that sends a position
 * sets the format it needs first. Code that reads g_cd calls cd_refresh_status beforehand.
 */
#include "audio/cd_player.h"

#include <algorithm>

#include "foundation/integers.h"

namespace kuvix {

CdPlayer g_cd;

namespace {

using namespace platform;

int32_t clamp(int64_t v, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, low, high));
}

// Minutes, seconds and frames packed by the device (track lengths in TMSF) as milliseconds.
int32_t msf_ms(uint32_t v) {
    // Frames become milliseconds rounded to nearest, 37 being half of 75. Bytes 3, 25 and 30 give
    // 180000 + 25000 + 400 = 205400.
    return int32_t(v & 0xFF) * 60000 + int32_t(v >> 8 & 0xFF) * 1000 +
           (int32_t(v >> 16 & 0xFF) * 1000 + 37) / 75;
}

void forget_disc() {
    CdPlayer kept = g_cd;
    g_cd = CdPlayer{};
    // The handle outlives the disc, since losing it here would leave the device open with nothing
    // to close it by. The countdowns stay too, so an empty drive is not asked at every look.
    g_cd.device = kept.device;
    g_cd.open_countdown = kept.open_countdown;
    g_cd.status_countdown = kept.status_countdown;
}

bool ensure_open(bool wait_after_failure) {
    if (g_cd.device != 0) return true;
    if (wait_after_failure && g_cd.open_countdown > 0) return false;
    g_cd.device = mci_open("cdaudio", nullptr, true);
    if (g_cd.device == 0) g_cd.open_countdown = CD_OPEN_RETRY_TICKS;
    return g_cd.device != 0;
}

bool ask_device() {
    if (!g_cd.media_known) forget_disc();
    if (!ensure_open(true)) return false;
    MciDevice d = g_cd.device;
    uint32_t mode = MCI_MODE_NOT_READY, at = 0, v = 0;
    mci_set_time_format(d, MciTimeFormat::MILLISECONDS);
    // An open door or a drive that is not ready drops the cached measures, so the next disc is
    // measured afresh.
    if (!mci_status(d, MciItem::MODE, 0, &mode) || mode == MCI_MODE_NOT_READY || mode == MCI_MODE_OPEN) {
        forget_disc();
        return false;
    }
    if (!g_cd.media_known) {
        // The disc's measures first, so that the first position already counts from its first track.
        if (mci_status(d, MciItem::MEDIA_START, 0, &v)) g_cd.start_offset = clamp(v, 0, CD_LONGEST);
        // The lower limits of 1 here and for the tracks keep later divisions by these values and
        // the clamp ranges built on them valid.
        if (mci_status(d, MciItem::LENGTH, 0, &v)) g_cd.disc_length = clamp(v, 1, CD_LONGEST);
        if (mci_status(d, MciItem::NUMBER_OF_TRACKS, 0, &v)) g_cd.tracks = clamp(v, 1, CD_TRACK_LIMIT);
        g_cd.media_known = true;
    }
    if (mci_status(d, MciItem::POSITION, 0, &at))
        g_cd.position = clamp(int64_t(at) - g_cd.start_offset, 0, g_cd.disc_length);
    g_cd.playing = mode == MCI_MODE_PLAY;
    // A disc reported as neither playing nor paused still counts as paused when it stands at, say,
    // 45000 ms; at 800 ms or less it counts as stopped.
    g_cd.paused = mode == MCI_MODE_PAUSE || (mode != MCI_MODE_PLAY && g_cd.position > CD_PAUSED_POSITION);
    mci_set_time_format(d, MciTimeFormat::TMSF);
    if (mci_status(d, MciItem::POSITION, 0, &at)) {
        g_cd.track = clamp(at & 0xFF, 1, g_cd.tracks);
        // TMSF holds the track in the low byte; shifting it out leaves minutes, seconds and frames
        // where msf_ms expects them.
        g_cd.track_position = msf_ms(at >> 8);
    }
    // Asked while the format is still TMSF, because msf_ms unpacks the answer.
    if (mci_status(d, MciItem::TRACK_LENGTH, static_cast<uint32_t>(g_cd.track), &v))
        g_cd.track_length = clamp(msf_ms(v), 1, g_cd.disc_length);
    g_cd.track_position = clamp(g_cd.track_position, 0, g_cd.track_length);
    return true;
}

// Plays from a position in the device's current format while the disc plays, else only moves there.
void go_to(uint32_t at) {
    if (g_cd.playing)
        mci_play(g_cd.device, &at, nullptr);
    else
        mci_seek(g_cd.device, at);
}

void pause_or_resume() {
    if (g_cd.playing) {
        if (mci_pause(g_cd.device)) {
            g_cd.playing = false;
            g_cd.paused = true;
        }
    } else if (g_cd.paused && mci_play(g_cd.device, nullptr, nullptr)) {
        g_cd.playing = true;
        g_cd.paused = false;
    }
}

void set_door(bool open) {
    if (ensure_open(false)) mci_set_door(g_cd.device, open);
}

// Every command asks the device first and has the next look ask again; false with nothing to command.
bool begin_command() {
    bool ready = cd_refresh_status(true);
    // Cleared after the refresh, which has just set it to CD_STATUS_TICKS.
    g_cd.status_countdown = 0;
    return ready;
}

} // namespace

int32_t cd_wrap_track(int64_t t, int32_t tracks) {
    if (tracks < 1) return 1;
    // The remainder takes the sign of t - 1, so negative ones are shifted up. With 12 tracks, 13
    // gives 1 and 0 gives -1, then 11, then track 12.
    int64_t r = (t - 1) % tracks;
    return static_cast<int32_t>((r < 0 ? r + tracks : r) + 1);
}

int32_t cd_frames_of(int32_t ms) {
    // This is ms * 75 / 1000 rounded to nearest: 400 gives 1220 / 40 = 30. 999 would round up to
    // 75, a whole second, and is held at 74.
    int32_t frames = (ms % 1000 * 3 + 20) / 40;
    return frames > 74 ? 74 : frames < 0 ? 0 : frames;
}

bool cd_refresh_status(bool force) {
    if (!force && g_cd.status_countdown > 0) return g_cd.media_known;
    g_cd.status_countdown = CD_STATUS_TICKS;
    return ask_device();
}

void cd_play(double track) {
    if (!begin_command()) return;
    int32_t t = cd_wrap_track(to_count(track), g_cd.tracks);
    uint32_t from = tmsf(static_cast<uint32_t>(t), 0, 0, 0);
    mci_set_time_format(g_cd.device, MciTimeFormat::TMSF);
    if (mci_play(g_cd.device, &from, nullptr)) {
        g_cd.playing = true;
        g_cd.paused = false;
    }
}

void cd_stop() {
    if (!begin_command() || !(g_cd.playing || g_cd.paused)) return;
    mci_stop(g_cd.device);
    mci_set_time_format(g_cd.device, MciTimeFormat::MILLISECONDS);
    // Back at the first track's start the position reads about 0, so the next status does not take
    // the stopped disc for a paused one.
    mci_seek(g_cd.device, static_cast<uint32_t>(g_cd.start_offset));
    g_cd.playing = g_cd.paused = false;
}

void cd_toggle_pause() {
    if (begin_command()) pause_or_resume();
}

void cd_set_pause(bool pause) {
    if (begin_command() && (pause ? g_cd.playing : g_cd.paused)) pause_or_resume();
}

void cd_set_track(double track) {
    if (!begin_command()) return;
    int32_t t = cd_wrap_track(to_count(track), g_cd.tracks);
    mci_set_time_format(g_cd.device, MciTimeFormat::TMSF);
    go_to(tmsf(static_cast<uint32_t>(t), 0, 0, 0));
}

void cd_set_position(double seconds) {
    if (!begin_command()) return;
    // Positions past the end wrap round, and negative ones count back from the end: -5 seconds on
    // a disc of 3600000 ms becomes 3595000.
    int64_t p = to_count(seconds * 1000) % g_cd.disc_length;
    if (p < 0) p += g_cd.disc_length;
    mci_set_time_format(g_cd.device, MciTimeFormat::MILLISECONDS);
    go_to(static_cast<uint32_t>(p + g_cd.start_offset));
}

void cd_set_track_position(double seconds) {
    if (!begin_command()) return;
    int32_t p = clamp(to_count(seconds * 1000), 0, g_cd.track_length - 1);
    // The minute byte holds at most 255 minutes.
    uint32_t minutes = static_cast<uint32_t>(p / 60000 > 255 ? 255 : p / 60000);
    uint32_t at = tmsf(static_cast<uint32_t>(g_cd.track), minutes, static_cast<uint32_t>(p / 1000 % 60),
                       static_cast<uint32_t>(cd_frames_of(p)));
    mci_set_time_format(g_cd.device, MciTimeFormat::TMSF);
    go_to(at);
}

void cd_door(bool open) {
    // The result is ignored on purpose: with the door open there is no disc, yet the door must
    // still close.
    begin_command();
    set_door(open);
}

void cd_toggle_door() {
    begin_command();
    set_door(g_cd.media_known);
}

void cd_tick() {
    if (g_cd.open_countdown > 0) --g_cd.open_countdown;
    if (g_cd.status_countdown > 0) --g_cd.status_countdown;
}

void cd_close() {
    if (g_cd.device != 0) mci_close(g_cd.device);
    g_cd = CdPlayer{};
}

} // namespace kuvix
