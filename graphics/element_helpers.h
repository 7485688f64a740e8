// What the picture, icon and map elements share: playfield units to pixels, and the rows whose single
// operand may be left out.
#pragma once
#include <cstdint>

#include "compiler/compile.h"
#include "foundation/integers.h"
#include "graphics/resource_channels.h"

namespace kuvix {

// Playfield units (cells of 32 pixels) to pixels: round(32 x value), kept within +-2^40.
inline int64_t units_to_pixels(double units) {
    constexpr int64_t FAR = int64_t(1) << 40;
    double v = 32 * units;
    if (!(v > -double(FAR))) return -FAR;
    if (v > double(FAR)) return FAR;
    return to_int64(v);
}

// The row of an element with one operand of type T that may be absent: then the type's default stands
// in (the empty picture or icon, the playfield map).
template <auto FN, ValueType T> bool compile_optional_operand(int32_t node) {
    int32_t item = exec_append(item_fn<FN>);
    const Forest& p = g_tree.program;
    if (!(p.contains(node) && p.has_children(node) && compile_value(T, node + 1)))
        compile_slot(node, -1, T, 0);
    exec_close(item);
    return true;
}

// The value made by MAKE from the single operand (of the C++ type V).
template <class V, class R, R (*MAKE)(const V&)> void exec_made_of(const ExecItem* self, R* out) {
    Operands op(self);
    V value;
    op.value(&value);
    *out = MAKE(value);
}

// Writes the single operand to the write channel with WRITE (nothing without a write file).
template <class V, void (*WRITE)(const ByteSink&, const V&)> void exec_write_resource(const ExecItem* self) {
    Operands op(self);
    V value;
    op.value(&value);
    ByteSink sink;
    if (channel_sink_open(sink)) WRITE(sink, value);
}

template <auto FN, ValueType T> constexpr ElementRow optional_operand(int32_t id) {
    return custom(id, element_function<FN>().type, compile_optional_operand<FN, T>);
}

} // namespace kuvix
