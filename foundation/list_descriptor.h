// The value of a list variable: which element of the list is current. The list's items are consecutive
// items of its member variables' pools.
#pragma once

#include <cstdint>

namespace kuvix {

struct ListDescriptor {
    int32_t index; // current index
    int32_t size;  // at least 1
    int32_t step;
    int32_t reserved; // kept 0
};
static_assert(sizeof(ListDescriptor) == 16);

inline constexpr ListDescriptor LIST_DESCRIPTOR_DEFAULT = {0, 1, 0, 0};

} // namespace kuvix
