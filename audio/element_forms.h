// The compile form the sound and music elements share: an element whose one operand may be left out.
#pragma once
#include <cstdint>

#include "compiler/compile.h"
#include "compiler/elements.h"

namespace kuvix {

// An element with an optional operand of this type: WITH runs it, WITHOUT stands alone.
template <ValueType TYPE, auto WITH, auto WITHOUT> bool compile_optional(int32_t node) {
    if (compile_operand(node, TYPE, item_fn<WITH>)) return true;
    exec_append(item_fn<WITHOUT>);
    return true;
}

} // namespace kuvix
