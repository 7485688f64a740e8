// The music and CD audio elements: reading and writing music files, and the commands and values of the
// music and CD players, with the subsystem row that ticks both and takes the music device's
// notifications from the main window.
#include "audio/cd_player.h"
#include "audio/element_forms.h"
#include "audio/music_files.h"
#include "audio/music_player.h"
#include "audio/tables.h"
#include "exec/constants.h"
#include "executor/main_window.h"

namespace kuvix {

namespace {

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType MUSIC = ValueType::MUSIC;

// Files: a failed read leaves the position where it was, sets the error flag and gives the empty music.
void exec_read_music(const ExecItem*, MusicHandle* out) {
    *out = MusicHandle();
    SoundInput in;
    // The output already holds the empty music, so a refused read can simply return. Once
    // begin_read succeeds, each way out has to go through end_read.
    if (!g_audio_channels.begin_read(&in)) return;
    MusicReadResult r = music_read_file(in);
    if (!r.ok) {
        g_audio_channels.set_error();
        g_audio_channels.end_read(0);
        return;
    }
    // r.end is the length of the music itself, which can be shorter than the input, so bytes that
    // follow the music are not counted as read.
    g_audio_channels.end_read(r.end);
    *out = r.music;
}
void exec_write_music(const ExecItem* self) {
    Operands op(self);
    MusicHandle m;
    op.music(&m);
    // Empty music writes no bytes at all. The channel's write function gets a null context.
    music_write_file(*m, g_audio_channels.write, nullptr);
}

// Music.
template <bool LOOP> void exec_music_play(const ExecItem* self) {
    Operands op(self);
    MusicHandle m;
    op.music(&m);
    // LOOP is fixed when the template is instantiated, so the plain and the looping element share
    // this body and differ only in their table rows.
    music_play(*m, LOOP);
}
void exec_music_stop(const ExecItem*) {
    music_stop();
}
uint8_t exec_music_paused(const ExecItem*) {
    return g_music.paused;
}
void exec_set_music_pause(const ExecItem* self) {
    Operands op(self);
    music_set_pause(op.truth() != 0);
}
void exec_toggle_music_pause(const ExecItem*) {
    music_toggle_pause();
}
uint8_t exec_music_playing(const ExecItem*) {
    // Reports the open flag alone; the paused flag is not consulted here and has its own element.
    return g_music.open;
}
double exec_music_position(const ExecItem*) {
    return music_position_seconds();
}
void exec_set_music_position(const ExecItem* self) {
    Operands op(self);
    music_set_position(op.number());
}
double exec_music_length(const ExecItem*) {
    return music_length_seconds();
}

// CD audio: every value looks at the status first.
template <auto SET> void exec_cd_number(const ExecItem* self) {
    Operands op(self);
    SET(op.number());
}
void exec_cd_play_first(const ExecItem*) {
    cd_play(1);
}
void exec_cd_stop(const ExecItem*) {
    cd_stop();
}
uint8_t exec_cd_paused(const ExecItem*) {
    // The result can be ignored: without a disc the refresh leaves g_cd at its defaults, so this
    // gives false.
    cd_refresh_status();
    return g_cd.paused;
}
void exec_set_cd_pause(const ExecItem* self) {
    Operands op(self);
    cd_set_pause(op.truth() != 0);
}
void exec_toggle_cd_pause(const ExecItem*) {
    cd_toggle_pause();
}
uint8_t exec_cd_playing(const ExecItem*) {
    cd_refresh_status();
    return g_cd.playing;
}
// FIELD selects the member of g_cd to return, read only after the refresh has brought it up to
// date. With no disc the default comes back, so the track count is 1 and not 0.
template <int32_t CdPlayer::*FIELD> double exec_cd_count(const ExecItem*) {
    cd_refresh_status();
    return g_cd.*FIELD;
}
template <int32_t CdPlayer::*FIELD> double exec_cd_seconds(const ExecItem*) {
    cd_refresh_status();
    // Dividing by 1000.0 keeps the fraction: 205400 ms gives 205.4 seconds. With no disc the
    // default lengths give 3600.
    return g_cd.*FIELD / 1000.0;
}
void exec_set_cd_door(const ExecItem* self) {
    Operands op(self);
    cd_door(op.truth() != 0);
}
void exec_toggle_cd_door(const ExecItem*) {
    cd_toggle_door();
}

// An element that can be both read and set has two rows under the same name: a nullary row for its
// value, and an operand or custom row for the command. The custom rows use compile_optional, which
// picks the first function when an operand is present and the second when it is left out, as with
// pausing against toggling the pause.
const ElementRow MUSIC_ROWS[] = {
    // Files.
    nullary<exec_read_music>(EL_file_music),
    operand<exec_write_music>(EL_file_music, MUSIC),

    // Music.
    operand<exec_music_play<false>>(EL_music_play, MUSIC),
    operand<exec_music_play<true>>(EL_music_play_loop, MUSIC),
    nullary<exec_music_stop>(EL_music_stop),
    nullary<exec_music_paused>(EL_music_pause),
    custom(EL_music_pause, ValueType::COMMAND,
           compile_optional<TRUTH, exec_set_music_pause, exec_toggle_music_pause>),
    nullary<exec_music_playing>(EL_music_playing),
    nullary<exec_music_position>(EL_music_position),
    operand<exec_set_music_position>(EL_music_position, NUMBER),
    nullary<exec_music_length>(EL_music_length),

    // CD audio.
    custom(EL_cd_play, ValueType::COMMAND,
           compile_optional<NUMBER, exec_cd_number<cd_play>, exec_cd_play_first>),
    nullary<exec_cd_stop>(EL_cd_stop),
    nullary<exec_cd_paused>(EL_cd_pause),
    custom(EL_cd_pause, ValueType::COMMAND, compile_optional<TRUTH, exec_set_cd_pause, exec_toggle_cd_pause>),
    nullary<exec_cd_playing>(EL_cd_playing),
    nullary<exec_cd_seconds<&CdPlayer::disc_length>>(EL_cd_length),
    nullary<exec_cd_count<&CdPlayer::tracks>>(EL_cd_tracks),
    nullary<exec_cd_seconds<&CdPlayer::position>>(EL_cd_position),
    operand<exec_cd_number<cd_set_position>>(EL_cd_position, NUMBER),
    nullary<exec_cd_count<&CdPlayer::track>>(EL_cd_track),
    operand<exec_cd_number<cd_set_track>>(EL_cd_track, NUMBER),
    nullary<exec_cd_seconds<&CdPlayer::track_length>>(EL_cd_track_length),
    nullary<exec_cd_seconds<&CdPlayer::track_position>>(EL_cd_track_position),
    operand<exec_cd_number<cd_set_track_position>>(EL_cd_track_position, NUMBER),
    custom(EL_cd_door, ValueType::COMMAND, compile_optional<TRUTH, exec_set_cd_door, exec_toggle_cd_door>),
};

const ElementTable* const MUSIC_TABLES[] = {&MUSIC_ELEMENTS};

void music_start() {
    // The handle is copied once, so the main window has to exist by the time this runs.
    g_music.notify_window = g_main_window.handle;
}

void music_and_cd_tick() {
    music_tick();
    // This only runs the countdowns down; the CD device itself is asked when a value is read or a
    // command is given.
    cd_tick();
}

bool music_window_message(const WindowMessage& m, intptr_t* result) {
    // The message type is tested first, so music_notify sees only notifications of the media
    // control interface. If it declines one, the function returns false and leaves *result
    // untouched.
    if (m.message != platform::MSG_MCI_NOTIFY || !music_notify(m.wparam, m.lparam)) return false;
    *result = 0;
    return true;
}

void music_and_cd_shutdown() {
    music_shutdown();
    cd_close();
}

} // namespace

const ElementTable MUSIC_ELEMENTS = element_table(MUSIC_ROWS);

// Ties both players to the program's life: start hands the music player its window, each tick
// serves music and then CD, and shutdown closes both. A new element needs only a row in
// MUSIC_ROWS, but new per-tick or closing work has to be added to the functions named here.
const Subsystem MUSIC_SUBSYSTEM = {
    .name = "music",
    .elements = MUSIC_TABLES,
    .start = music_start,
    .tick_phase = TickPhase::MUSIC,
    .tick = music_and_cd_tick,
    .window_message = music_window_message,
    .shutdown = music_and_cd_shutdown,
};

} // namespace kuvix
