// The sound elements: reading and writing sound files, the sound functions and properties, and the
// playback commands. Each is a thin shell over the sound functions, the mixer and the output.
#include "audio/element_forms.h"
#include "audio/sound_convert.h"
#include "audio/sound_data.h"
#include "audio/sound_decode.h"
#include "audio/sound_output.h"
#include "audio/tables.h"
#include "compiler/compile.h"
#include "devices/files/file_channels.h"
#include "exec/constants.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// The sound and music files go through the program's read and write channels.
int64_t g_read_start = 0; // the read position when the read began

// Offsets count from where the read began, not from the start of the file, so a sound can follow
// other data. The position is set on each call, so reads may come in any order.
void read_at(void*, int64_t offset, void* target, int32_t count) {
    g_read_channel.position = g_read_start + offset;
    file_read_block(target, count);
}

// Offers the bytes from the current position to the end of the file, or 0 when the position is
// already past it. It remembers the start for read_at and end_read, so only one read can be under
// way at a time.
bool begin_read(SoundInput* input) {
    if (!files_open_read()) return false;
    g_read_start = g_read_channel.position;
    int64_t size = file_read_size();
    *input = {size > g_read_start ? size - g_read_start : 0, read_at, nullptr};
    return true;
}

// Sets the channel behind the bytes taken. Passing 0 puts it back where the read began, whatever
// read_at did to it in between.
void end_read(int64_t consumed) {
    g_read_channel.position = g_read_start + consumed;
}

void write(void*, const void* bytes, int32_t count) {
    file_write_bytes(bytes, count);
}

void set_error() {
    g_files.error = true;
}

} // namespace

// A read that began must be finished with end_read, also when it failed, because read_at leaves
// the channel wherever its last block ended.
const SoundChannels g_audio_channels = {begin_read, end_read, write, set_error};

namespace {

constexpr ValueType NUMBER = ValueType::NUMBER;
constexpr ValueType TRUTH = ValueType::TRUTH;
constexpr ValueType SOUND = ValueType::SOUND;

// The sound operand, decompressed when it is compressed.
SoundHandle pcm_operand(Operands& op) {
    // A sound that cannot be decoded stays compressed here. The conversions then hand it back as
    // not PCM, without setting the error flag.
    SoundHandle s;
    op.sound(&s);
    return sound_to_pcm(s);
}

// A conversion's result; one refused for its size keeps the operand and sets the error flag.
void converted(bool ok) {
    if (!ok) g_audio_channels.set_error();
}

// Files.
void exec_read_sound(const ExecItem*, SoundHandle* out) {
    *out = SoundHandle();
    SoundInput in;
    // The result is already the empty sound, so a read that cannot begin returns that.
    if (!g_audio_channels.begin_read(&in)) return;
    SoundReadResult r = sound_read_file(in);
    // A truncated sound sets the error flag but is still delivered, and the position moves past
    // it. Only a failed read goes back to the start.
    if (!r.ok || r.truncated) g_audio_channels.set_error();
    if (!r.ok) {
        g_audio_channels.end_read(0);
        return;
    }
    g_audio_channels.end_read(r.end);
    *out = r.sound;
}
void exec_write_sound(const ExecItem* self) {
    Operands op(self);
    SoundHandle s;
    op.sound(&s);
    // Writes the operand as it is, without the decompression that the functions below apply.
    sound_write_wav(*s, g_audio_channels.write, nullptr);
}

// Functions.
void exec_sound_decompress(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    *out = pcm_operand(op);
}
// On refusal CONVERT has already put its operand into out, so the program goes on with the
// unconverted sound and the error flag set.
template <bool (*CONVERT)(const SoundHandle&, SoundHandle*)>
void exec_sound_convert(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    converted(CONVERT(pcm_operand(op), out));
}
template <int32_t RATE> void exec_sound_rate(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    converted(sound_resample(pcm_operand(op), RATE, out));
}
void exec_sound_speed(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    // Taken in a statement of its own because each call on op moves to the next operand. Two such
    // calls as arguments of one function would run in no fixed order and could mix up sound and
    // factor.
    SoundHandle s = pcm_operand(op);
    converted(sound_change_speed(s, op.number(), out));
}
void exec_sound_tone(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    // Read first for the same reason: frequency is the first slot, duration the second.
    double frequency = op.number();
    *out = sound_make_tone(frequency, op.number());
}
void exec_sound_join(const ExecItem* self, SoundHandle* out) {
    // The number of sounds after the first: joining three sounds has 2 here and joins from left to
    // right.
    int32_t more = self->param;
    Operands op(self);
    SoundHandle joined = pcm_operand(op);
    // In the loop below the join stands before && ok, so it also runs after a failure and each
    // operand is still taken. A refused join leaves joined as it was, and later sounds are added
    // to that.
    bool ok = true;
    while (more-- > 0) ok = sound_join(joined, pcm_operand(op), &joined) && ok;
    converted(ok);
    *out = joined;
}
// Passes the operand on without decompressing it, unlike the join.
void exec_sound_operand(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    op.sound(out);
}
void exec_sound_copy(const ExecItem* self, SoundHandle* out) {
    Operands op(self);
    SoundHandle s;
    op.sound(&s);
    *out = sound_copy(s);
}

// Properties: the operand is optional, the empty sound without one.
SoundHandle sound_of(const ExecItem* self) {
    Operands op(self);
    SoundHandle s;
    op.sound(&s);
    return s;
}
double exec_sound_bits(const ExecItem* self) {
    return sound_of(self)->bits;
}
double exec_sound_rate_value(const ExecItem* self) {
    return sound_of(self)->rate;
}
uint8_t exec_sound_is_stereo(const ExecItem* self) {
    return sound_of(self)->channels == 2;
}
double exec_sound_length(const ExecItem* self) {
    return sound_length_seconds(*sound_of(self));
}

// Compiles the operand if there is one. Otherwise it builds the same item by hand with the empty
// sound as its operand, so the property functions can read a sound in either case and need no test
// for a missing one.
template <auto FN> bool compile_with_sound(int32_t node) {
    if (compile_operand(node, SOUND, item_fn<FN>)) return true;
    // The empty sound must be appended between opening and closing the item, which is what makes
    // it the item's operand.
    int32_t item = exec_append(item_fn<FN>);
    exec_append(exec_empty_sound);
    exec_close(item);
    return true;
}

// Playback.
void exec_sound_play(const ExecItem* self) {
    Operands op(self);
    SoundHandle s;
    op.sound(&s);
    // The operands are taken in the order of PLAY_SLOTS, so the two must change together. The loop
    // slot becomes the number of plays and the stop slot the restart flag.
    PlayRequest q;
    q.volume = op.number();
    q.balance = op.number();
    q.speed = op.number();
    q.plays = to_int32(op.number());
    q.restart = op.truth();
    sound_play(s, q);
}
void exec_sound_stop_all(const ExecItem*) {
    sound_stop_all();
}
void exec_sound_stop(const ExecItem* self) {
    sound_stop_one(sound_of(self));
}

double exec_sound_position(const ExecItem*) {
    return sound_get_position();
}
void exec_set_sound_position(const ExecItem* self) {
    Operands op(self);
    sound_set_position(op.number());
}

uint8_t exec_sound_paused(const ExecItem*) {
    return g_sound.paused;
}
void exec_set_sound_pause(const ExecItem* self) {
    Operands op(self);
    sound_set_pause(op.truth());
}
void exec_toggle_sound_pause(const ExecItem*) {
    // Reads the state and sets its opposite, so toggling takes the same path as an explicit pause.
    sound_set_pause(!g_sound.paused);
}

uint8_t exec_output_open(const ExecItem*) {
    return sound_is_playing();
}
uint8_t exec_sound_playing(const ExecItem* self) {
    // The temporary handle lives until the call has returned, so the bare pointer stays valid for
    // its duration.
    return sound_is_playing(sound_of(self).get());
}

// The order of the rows is the order in which exec_sound_play reads them; swapping two number
// slots would still compile but exchange their meanings.
const SlotSpec PLAY_SLOTS[] = {
    {EL_sound_play_sound, SOUND, 0},  {EL_sound_play_volume, NUMBER, 1}, {EL_sound_play_balance, NUMBER, 0},
    {EL_sound_play_speed, NUMBER, 1}, {EL_sound_play_loop, NUMBER, 1},   {EL_sound_play_stop, TRUTH, 1},
};
const SlotSpec SPEED_SLOTS[] = {{EL_sound_speed_sound, SOUND, 0}, {EL_sound_speed_factor, NUMBER, 1}};
const SlotSpec TONE_SLOTS[] = {{EL_sound_tone_frequency, NUMBER, 1000}, {EL_sound_tone_duration, NUMBER, 1}};

// An id may stand in two rows, one that gives a value and one that is a command: EL_file_sound
// reads or writes a file, EL_sound_position and EL_sound_pause get or set the state. The two forms
// of a function need matching value types.
const ElementRow SOUND_ROWS[] = {
    // Files.
    nullary<exec_read_sound>(EL_file_sound),
    operand<exec_write_sound>(EL_file_sound, SOUND),

    // Functions.
    operand<exec_sound_decompress>(EL_sound_decompress, SOUND),
    operand<exec_sound_convert<sound_to_8bit>>(EL_sound_8bit, SOUND),
    operand<exec_sound_convert<sound_to_16bit>>(EL_sound_16bit, SOUND),
    operand<exec_sound_convert<sound_to_stereo>>(EL_sound_stereo, SOUND),
    operand<exec_sound_convert<sound_to_mono>>(EL_sound_mono, SOUND),
    operand<exec_sound_rate<11025>>(EL_sound_rate_11025, SOUND),
    operand<exec_sound_rate<22050>>(EL_sound_rate_22050, SOUND),
    operand<exec_sound_rate<44100>>(EL_sound_rate_44100, SOUND),
    slots<exec_sound_speed>(EL_sound_speed, SPEED_SLOTS),
    slots<exec_sound_tone>(EL_sound_tone, TONE_SLOTS),
    list<exec_sound_join, exec_sound_operand>(EL_sound_join, SOUND),
    operand<exec_sound_copy>(EL_sound_copy, SOUND),

    // Properties.
    custom(EL_sound_bits, NUMBER, compile_with_sound<exec_sound_bits>),
    custom(EL_sound_rate, NUMBER, compile_with_sound<exec_sound_rate_value>),
    custom(EL_sound_is_stereo, TRUTH, compile_with_sound<exec_sound_is_stereo>),
    custom(EL_sound_length, NUMBER, compile_with_sound<exec_sound_length>),

    // Playback.
    slots<exec_sound_play>(EL_sound_play, PLAY_SLOTS),
    custom(EL_sound_stop, ValueType::COMMAND, compile_optional<SOUND, exec_sound_stop, exec_sound_stop_all>),
    nullary<exec_sound_position>(EL_sound_position),
    operand<exec_set_sound_position>(EL_sound_position, NUMBER),
    nullary<exec_sound_paused>(EL_sound_pause),
    custom(EL_sound_pause, ValueType::COMMAND,
           compile_optional<TRUTH, exec_set_sound_pause, exec_toggle_sound_pause>),
    custom(EL_sound_playing, TRUTH, compile_optional<SOUND, exec_sound_playing, exec_output_open>),
};

// Only the address is taken here, so the table may be defined further down.
const ElementTable* const SOUND_TABLES[] = {&SOUND_ELEMENTS};

} // namespace

const ElementTable SOUND_ELEMENTS = element_table(SOUND_ROWS);

// Sound closes after the files: nothing it does at the end writes them.
const Subsystem SOUND_SUBSYSTEM = {
    .name = "sound",
    .elements = SOUND_TABLES,
    .start = sound_start,
    .tick_phase = TickPhase::SOUND,
    .tick = sound_output_tick,
    .shutdown = sound_shutdown,
};

} // namespace kuvix
