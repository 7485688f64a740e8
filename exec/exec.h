// Exec items: the threaded code a program is compiled into. Each item names the function that runs it;
// an exec function runs its operands by calling the items that follow it.
//
// Protocol (every exec function obeys it):
// - An item is run by calling its function with the item itself: `item->fn.number(item)`. The function
//   reads its own parameters from that item.
// - An item's operands follow it in prefix order; `size` is the number of items of its whole sub-tree
//   (1 for an item without operands). The first operand is at item + 1, each next one at the previous
//   one + its size. A function walks its operands with a local `Operands` cursor and may run, skip or
//   run again any of them; nothing global moves.
// - Numbers come back as an ExecNumber (below), truth values as a byte; texts and resources are
//   assigned into a result slot that the caller owns.
// - The functions the items point to take the item in a register (KUVIX_EXEC) and, on i686, give a
//   number back as an ExecNumber, in an SSE register instead of through the x87 stack. Element
//   functions are plain C++ (`double exec_sin(const ExecItem* self)`): their rows wrap them in such a
//   function at compile time (compiler/elements.h), where they are inlined. The exec core's own
//   functions are written with KUVIX_EXEC directly.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/sprite_value.h"
#include "foundation/text.h"
#include "image/value_types.h"

#if defined(__i386__)
#include <emmintrin.h>
#define KUVIX_EXEC __attribute__((regparm(2)))
#else
#define KUVIX_EXEC
#endif

namespace kuvix {

// A number as an exec function returns it: on i686 a vector register, elsewhere the double itself.
#if defined(__i386__)
using ExecNumber = __m128d;
inline ExecNumber exec_number(double value) {
    return _mm_set_sd(value);
}
inline double number_of(ExecNumber value) {
    return _mm_cvtsd_f64(value);
}
#else
using ExecNumber = double;
inline ExecNumber exec_number(double value) {
    return value;
}
inline double number_of(ExecNumber value) {
    return value;
}
#endif

struct ExecItem;

using CommandFn = void(KUVIX_EXEC*)(const ExecItem*);
using NumberFn = ExecNumber(KUVIX_EXEC*)(const ExecItem*);
using TruthFn = uint8_t(KUVIX_EXEC*)(const ExecItem*);
using TextFn = void(KUVIX_EXEC*)(const ExecItem*, TextString*);
using IconFn = void(KUVIX_EXEC*)(const ExecItem*, IconHandle*);
using MapFn = void(KUVIX_EXEC*)(const ExecItem*, MapHandle*);
using PictureFn = void(KUVIX_EXEC*)(const ExecItem*, PictureHandle*);
using SpriteFn = void(KUVIX_EXEC*)(const ExecItem*, SpriteValue*);
using SoundFn = void(KUVIX_EXEC*)(const ExecItem*, SoundHandle*);
using MusicFn = void(KUVIX_EXEC*)(const ExecItem*, MusicHandle*);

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
    int32_t param;  // a pool index, count, frame offset, code start ...; with param2 the bits of a
    int32_t param2; // number constant; -1 when the item has none
    int32_t size;   // items in this item's sub-tree, itself included
};
static_assert(sizeof(void*) != 4 || sizeof(ExecItem) == 16);

constexpr uint32_t RUN_QUIT = 1;
constexpr uint32_t RUN_RETURN = 2;
constexpr uint32_t RUN_BREAK = 4;
constexpr int32_t CALL_DEPTH_LIMIT = 200;

extern uint32_t run_flags;
extern int32_t call_depth_budget;

// The exec buffer: built once by the compiler, read-only while the program runs.
extern ExecItem* exec_buffer;
extern int32_t exec_count;
extern int32_t exec_start; // the item that starts the program

// Appends an item of size 1; the compiler sets the size of an item with operands once they follow it.
int32_t exec_append(ExecFn fn, int32_t param = 0, int32_t param2 = -1);
int32_t exec_append_number(double value);
// The item's sub-tree ends here: everything appended since it belongs to it.
inline void exec_close(int32_t index) {
    exec_buffer[index].size = exec_count - index;
}
inline void exec_increment_param(int32_t index) {
    ++exec_buffer[index].param;
}
inline void exec_truncate(int32_t count) {
    exec_count = count;
}
void exec_buffer_free();

inline double item_number(const ExecItem& item) {
    double v;
    std::memcpy(&v, &item.param, sizeof v);
    return v;
}
inline void set_item_number(ExecItem& item, double value) {
    std::memcpy(&item.param, &value, sizeof value);
}

KUVIX_EXEC ExecNumber exec_number_constant(const ExecItem* self);
KUVIX_EXEC ExecNumber
exec_read_global_number(const ExecItem* self); // param = pool index, checked by the compiler

// Running one item of each type.
inline void run_command(const ExecItem* item) {
    item->fn.command(item);
}
inline double run_number(const ExecItem* item) {
    return number_of(item->fn.number(item));
}
inline bool run_truth(const ExecItem* item) {
    return item->fn.truth(item) != 0;
}

// The operands of an item, walked in order.
struct Operands {
    const ExecItem* at;

    explicit Operands(const ExecItem* self) : at(self + 1) {}

    // The next operand, stepped over.
    const ExecItem* take() {
        const ExecItem* item = at;
        at += item->size;
        return item;
    }
    void skip() { at += at->size; }

    void command() { run_command(take()); }
    // Literals and global variables, the commonest operands, are read here without their call.
    double number() {
        const ExecItem* item = take();
        NumberFn fn = item->fn.number;
        if (fn == exec_number_constant) return item_number(*item);
        if (fn == exec_read_global_number) return number_pool[item->param];
        return number_of(fn(item));
    }
    bool truth() { return run_truth(take()); }
    void text(TextString* out) {
        const ExecItem* item = take();
        item->fn.text(item, out);
    }
    void icon(IconHandle* out) {
        const ExecItem* item = take();
        item->fn.icon(item, out);
    }
    void map(MapHandle* out) {
        const ExecItem* item = take();
        item->fn.map(item, out);
    }
    void picture(PictureHandle* out) {
        const ExecItem* item = take();
        item->fn.picture(item, out);
    }
    void sprite(SpriteValue* out) {
        const ExecItem* item = take();
        item->fn.sprite(item, out);
    }
    void sound(SoundHandle* out) {
        const ExecItem* item = take();
        item->fn.sound(item, out);
    }
    void music(MusicHandle* out) {
        const ExecItem* item = take();
        item->fn.music(item, out);
    }

    // The next operand of any value type into a value of its C++ type.
    void value(double* out) { *out = number(); }
    void value(uint8_t* out) { *out = truth() ? 1 : 0; }
    void value(TextString* out) { text(out); }
    void value(IconHandle* out) { icon(out); }
    void value(MapHandle* out) { map(out); }
    void value(PictureHandle* out) { picture(out); }
    void value(SpriteValue* out) { sprite(out); }
    void value(SoundHandle* out) { sound(out); }
    void value(MusicHandle* out) { music(out); }
};

// Starts the program: the start item (the call of the main function).
void exec_run_program();

// Command lists: every child in order while run_flags stays clear; the empty list.
KUVIX_EXEC void exec_list(const ExecItem* self);
KUVIX_EXEC void exec_single(const ExecItem* self);
KUVIX_EXEC void exec_nothing(const ExecItem* self);

// A number block and the running of its code, declared with the expression items (exec/expression.h):
// loop and function bodies run a block's code without the block item's call.
KUVIX_EXEC void exec_number_block(const ExecItem* self);
double run_expression(int32_t start);

// Runs a command of a loop or function body: a number block's code directly, anything else by its call.
inline void run_body_command(const ExecItem* item) {
    if (item->fn.command == exec_number_block)
        run_expression(item->param);
    else
        run_command(item);
}

// Runs a command slot or body: a list's children are run here, each after the run_flags test, without
// the list's own call.
inline void run_commands(const ExecItem* slot) {
    CommandFn fn = slot->fn.command;
    if (fn == exec_single) {
        if (run_flags == 0) run_body_command(slot + 1);
    } else if (fn == exec_list) {
        const ExecItem* end = slot + slot->size;
        for (const ExecItem* child = slot + 1; child < end && run_flags == 0; child += child->size)
            run_body_command(child);
    } else {
        fn(slot);
    }
}

} // namespace kuvix
