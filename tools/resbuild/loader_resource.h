// The LOADER resource: the 6-byte header and the block-coded colour lookup table.
#pragma once
#include <cstdint>
#include <vector>

namespace kuvix {

// Empty when the encoded table would not decode back exactly.
std::vector<uint8_t> build_loader_resource();

} // namespace kuvix
