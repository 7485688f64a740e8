// The Direct3D renderers as candidates of the renderer choice, and what they share.
#pragma once
#include <cstdint>

#include "engine3d/renderers/view.h"

namespace kuvix {

extern const RendererCandidate DIRECT3D8_RENDERER;
extern const RendererCandidate DIRECT3D7_RENDERER;
extern const RendererCandidate DIRECT3D6_RENDERER;
extern const RendererCandidate DIRECT3D5_RENDERER;
extern const RendererCandidate DIRECT3D4_RENDERER;
// The desktop's colour depth in bits.
int32_t direct3d_desktop_bits();

} // namespace kuvix
