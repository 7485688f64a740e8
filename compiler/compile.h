// The compiler: turns the PROGRAM forest into exec items. One compile function per result type; each
// appends the items of one element and its operands, or fails leaving nothing behind.
#pragma once
#include <cstdint>

#include "compiler/elements.h"
#include "image/loader.h"

namespace kuvix {

// Compiles the whole program: every function body, then the call of the main function (the start item).
void compile_program();

bool compile_command(int32_t node);
bool compile_value(ValueType type, int32_t node);
inline bool compile_number(int32_t node) {
    return compile_value(ValueType::NUMBER, node);
}
inline bool compile_truth(int32_t node) {
    return compile_value(ValueType::TRUTH, node);
}
inline bool compile_text(int32_t node) {
    return compile_value(ValueType::TEXT, node);
}
inline bool compile_icon(int32_t node) {
    return compile_value(ValueType::ICON, node);
}
inline bool compile_map(int32_t node) {
    return compile_value(ValueType::MAP, node);
}
inline bool compile_picture(int32_t node) {
    return compile_value(ValueType::PICTURE, node);
}
inline bool compile_sprite(int32_t node) {
    return compile_value(ValueType::SPRITE, node);
}
inline bool compile_sound(int32_t node) {
    return compile_value(ValueType::SOUND, node);
}
inline bool compile_music(int32_t node) {
    return compile_value(ValueType::MUSIC, node);
}

// A list header over node's children (groups flattened), each compiled as type (COMMAND: commands).
bool compile_list(int32_t node, ValueType type, ExecFn list_fn, ExecFn single_fn);

// The command list of the first child of node with this slot id that has children, else exec_nothing;
// its first item's jump is the size of what was appended.
void compile_command_slot(int32_t node, int32_t slot_id);

// append(fn), then each slot in its order, absent ones by their defaults (the SLOTS form).
bool compile_slots(int32_t node, ExecFn fn, const SlotSpec* slots, int32_t count);

// The first child of node with this slot id whose first child compiles as type, else the default.
void compile_slot(int32_t node, int32_t slot_id, ValueType type, double fallback);

// append(fn, param, param2), then node's first child as type; fails (leaving nothing) without one.
bool compile_operand(int32_t node, ValueType type, ExecFn fn, int32_t param = 0, int32_t param2 = -1);

// Usable PROGRAM node: inside the forest and not switched off.
bool node_usable(int32_t node);

// Pending depths while the arguments of a call are compiled: one per value type, and one for lists.
extern int32_t pending_depth[VALUE_TYPE_COUNT];
extern int32_t pending_list_depth;

} // namespace kuvix
