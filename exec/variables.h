// Variable reader and setter items: four variants per value type.
//   global       param = pool index
//   global list  param = pool index of the list's first item, param2 = ListPool index
//   local        param = frame offset (+ pending depth)   -> item count - param
//   local list   param = frame offset, param2 = list frame offset (+ pending list depth)
// Reading or writing a list element advances the list by its step afterwards.
#pragma once
#include "exec/exec.h"
#include "foundation/list_descriptor.h"

namespace kuvix {

enum class VariableForm : uint8_t { GLOBAL, GLOBAL_LIST, LOCAL, LOCAL_LIST };

ExecFn variable_reader(ValueType type, VariableForm form);
ExecFn variable_setter(ValueType type, VariableForm form);

// Moves a list's index by its step, kept within 0 .. size - 1.
inline void list_advance(ListDescriptor& list) {
    if (list.step == 0) return;
    int32_t size = list.size > 0 ? list.size : 1;
    int32_t index = static_cast<int32_t>((static_cast<int64_t>(list.index) + list.step) % size);
    list.index = index < 0 ? index + size : index;
}

} // namespace kuvix
