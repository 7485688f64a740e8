// Exec items: the threaded code a program is compiled into. Each item names the function that runs it;
// an exec function runs its operands by calling the items that follow it.
//
// Protocol (every exec function obeys it):
// - To run item I: current_item = I + 1, call I.fn. On entry a function finds its own item at
//   current_item - 1 and reads its parameters before running any operand.
// - Operands follow their parent in prefix order; running one leaves current_item just past it.
// - Every function returns with current_item just past its own sub-tree; skipping is done by adding a
//   jump distance, never by running the skipped items.
// - Numbers come back as double, truth values as a byte; texts and resources are assigned into a
//   result slot that the caller owns.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/sprite_value.h"
#include "foundation/text.h"
#include "image/value_types.h"

namespace kuvix {

using CommandFn = void (*)();
using NumberFn = double (*)();
using TruthFn = uint8_t (*)();
using TextFn = void (*)(TextString*);
using IconFn = void (*)(IconHandle*);
using MapFn = void (*)(MapHandle*);
using PictureFn = void (*)(PictureHandle*);
using SpriteFn = void (*)(SpriteValue*);
using SoundFn = void (*)(SoundHandle*);
using MusicFn = void (*)(MusicHandle*);

union ExecFn {
    CommandFn command;
    NumberFn number;
    TruthFn truth;
    TextFn text;
    IconFn icon;
    MapFn map;
    PictureFn picture;
    SpriteFn sprite;
    SoundFn sound;
    MusicFn music;

    constexpr ExecFn() : command(nullptr) {}
    constexpr ExecFn(CommandFn f) : command(f) {}
    constexpr ExecFn(NumberFn f) : number(f) {}
    constexpr ExecFn(TruthFn f) : truth(f) {}
    constexpr ExecFn(TextFn f) : text(f) {}
    constexpr ExecFn(IconFn f) : icon(f) {}
    constexpr ExecFn(MapFn f) : map(f) {}
    constexpr ExecFn(PictureFn f) : picture(f) {}
    constexpr ExecFn(SpriteFn f) : sprite(f) {}
    constexpr ExecFn(SoundFn f) : sound(f) {}
    constexpr ExecFn(MusicFn f) : music(f) {}

    // Identity of the function, whatever its type.
    bool operator==(const ExecFn& other) const { return command == other.command; }
};

struct ExecItem {
    ExecFn fn;
    int32_t param;  // a pool index, count, frame offset, buffer index ...; with param2 the bits of a
    int32_t param2; // number constant; -1 when the item has none
    int32_t jump;   // distance in items from this item, set by the enclosing construct
};
static_assert(sizeof(void*) != 4 || sizeof(ExecItem) == 16);

constexpr uint32_t RUN_QUIT = 1;
constexpr uint32_t RUN_RETURN = 2;
constexpr uint32_t RUN_BREAK = 4;
constexpr int32_t CALL_DEPTH_LIMIT = 200;

extern const ExecItem* current_item;
extern uint32_t run_flags;
extern int32_t call_depth_budget;

// The exec buffer: built once by the compiler, read-only while the program runs.
extern ExecItem* exec_buffer;
extern int32_t exec_count;
extern int32_t exec_start; // the item that starts the program

int32_t exec_append(ExecFn fn, int32_t param = 0, int32_t param2 = -1);
int32_t exec_append_number(double value);
inline void exec_set_jump(int32_t index, int32_t distance) {
    exec_buffer[index].jump = distance;
}
inline void exec_increment_param(int32_t index) {
    ++exec_buffer[index].param;
}
inline void exec_truncate(int32_t count) {
    exec_count = count;
}
void exec_buffer_free();

// The item of the running exec function.
inline const ExecItem& self() {
    return current_item[-1];
}

inline double item_number(const ExecItem& item) {
    double v;
    std::memcpy(&v, &item.param, sizeof v);
    return v;
}

// Running the next operand.
inline void run_command() {
    const ExecItem* item = current_item++;
    item->fn.command();
}
inline double run_number() {
    const ExecItem* item = current_item++;
    return item->fn.number();
}
inline bool run_truth() {
    const ExecItem* item = current_item++;
    return item->fn.truth() != 0;
}
inline void run_text(TextString* slot) {
    const ExecItem* item = current_item++;
    item->fn.text(slot);
}
inline void run_icon(IconHandle* slot) {
    const ExecItem* item = current_item++;
    item->fn.icon(slot);
}
inline void run_map(MapHandle* slot) {
    const ExecItem* item = current_item++;
    item->fn.map(slot);
}
inline void run_picture(PictureHandle* slot) {
    const ExecItem* item = current_item++;
    item->fn.picture(slot);
}
inline void run_sprite(SpriteValue* slot) {
    const ExecItem* item = current_item++;
    item->fn.sprite(slot);
}
inline void run_sound(SoundHandle* slot) {
    const ExecItem* item = current_item++;
    item->fn.sound(slot);
}
inline void run_music(MusicHandle* slot) {
    const ExecItem* item = current_item++;
    item->fn.music(slot);
}

// Skips the operand or slot at current_item by its jump.
inline void skip_slot() {
    current_item += current_item->jump;
}

// Starts the program: the start item (the call of the main function).
void exec_run_program();

// List headers and the empty item.
void exec_list();
void exec_single();
void exec_nothing();
double exec_number_constant();

} // namespace kuvix
