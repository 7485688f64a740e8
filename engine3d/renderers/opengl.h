// The OpenGL renderers (types 1 and 2) as candidates of the renderer choice.
#pragma once

#include "engine3d/renderers/view.h"

namespace kuvix {

extern const RendererCandidate OPENGL_RENDERERS[2];
// The child window the OpenGL renderers draw into (null before their first start).
void* opengl_view_window();

} // namespace kuvix
