// The program's random generator: one 32-bit seed, set at start-up, advanced by every draw.
#pragma once
#include <cstdint>

namespace kuvix {

extern uint32_t random_seed;

// Advances the seed and gives it as a fraction in [0, 1), resolution 2^-32.
inline double random_draw() {
    random_seed = random_seed * 214013u + 2531011u;
    return random_seed * (1.0 / 4294967296.0);
}

} // namespace kuvix
