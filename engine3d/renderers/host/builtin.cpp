// The host build has no graphics library: no renderer starts (tests install their own).
#include "engine3d/renderers/view.h"

namespace kuvix {

std::span<const RendererCandidate> builtin_renderers() {
    return {};
}

} // namespace kuvix
