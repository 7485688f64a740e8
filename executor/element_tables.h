#pragma once

namespace kuvix {

// Registers the element tables of every subsystem with the compiler.
void register_all_elements();

} // namespace kuvix
