// What the fuzz targets share: the check that stops the run with the input saved, and a byte sink for
// the writers whose output a target reads back.
#pragma once
#include <cstdint>
#include <vector>

inline void require(bool condition) {
    if (!condition) __builtin_trap();
}

// A writer's sink: appends to the std::vector<uint8_t> that context points to.
inline void collect_bytes(void* context, const void* bytes, int32_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
}
