// Variable reader and setter items: four variants per value type.
//   global       param = pool index
//   global list  param = pool index of the list's first item, param2 = ListPool index
//   local        param = frame offset (+ pending depth)   -> item count - param
//   local list   param = frame offset, param2 = list frame offset (+ pending list depth)
// Reading or writing a list element advances the list by its step afterwards.
#pragma once
#include "exec/exec.h"
#include "foundation/integers.h"
#include "foundation/list_descriptor.h"

namespace kuvix {

enum class VariableForm : uint8_t { GLOBAL, GLOBAL_LIST, LOCAL, LOCAL_LIST };

ExecFn variable_reader(ValueType type, VariableForm form);

// A list's index and step as numbers, read and set: param2 = the ListPool index of a global list, or
// the list frame offset of a local one; a setter's operand follows. An index is kept in 0 ... size - 1,
// a step in -(size - 1) ... size - 1.
ExecFn list_reader(bool step, bool local);
ExecFn list_setter(bool step, bool local);
inline int32_t wrap_list_index(int64_t value, int32_t size) {
    if (value >= 0 && value < size) return static_cast<int32_t>(value); // the usual case: no division
    int64_t v = value % size;
    return static_cast<int32_t>(v < 0 ? v + size : v);
}
// Rounded as a count; without a list nothing.
inline void set_list_index(ListDescriptor* list, double value) {
    int64_t v = to_count(value);
    if (list != nullptr) list->index = wrap_list_index(v, list->size > 0 ? list->size : 1);
}
ExecFn variable_setter(ValueType type, VariableForm form);

// How a sprite variable takes a value stored into it (index: its place in the sprite pool). The sprite
// module keeps the sprite's own state and takes only the value's definition; until it is installed the
// whole value is copied.
extern void (*g_store_sprite)(int32_t index, SpriteValue& value);

// Moves a list's index by its step, kept within 0 .. size - 1.
inline void list_advance(ListDescriptor& list) {
    if (list.step == 0) return;
    int32_t size = list.size > 0 ? list.size : 1;
    int32_t index = static_cast<int32_t>((static_cast<int64_t>(list.index) + list.step) % size);
    list.index = index < 0 ? index + size : index;
}

} // namespace kuvix
