// The renderers of the Windows build, in no particular order (the choice orders them by type).
#include "engine3d/renderers/opengl.h"

namespace kuvix {

std::span<const RendererCandidate> builtin_renderers() {
    return OPENGL_RENDERERS;
}

} // namespace kuvix
