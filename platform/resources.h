// The run-time executable's own resources.
#pragma once
#include <cstdint>

namespace kuvix {

// Finds resource id of a custom type in the run-time's module; false when missing.
namespace platform {

bool find_resource(const char* type, int id, const uint8_t*& data, uint32_t& size);
}

} // namespace kuvix
