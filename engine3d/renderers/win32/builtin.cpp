// The renderers of the Windows build (the choice orders them by type).
#include <windows.h>

#include "engine3d/renderers/opengl.h"
#include "engine3d/renderers/win32/direct3d.h"

namespace kuvix {

namespace {
const RendererCandidate BUILTIN[] = {DIRECT3D8_RENDERER,  DIRECT3D7_RENDERER,  DIRECT3D6_RENDERER,
                                     OPENGL_RENDERERS[0], OPENGL_RENDERERS[1], DIRECT3D5_RENDERER,
                                     DIRECT3D4_RENDERER};
} // namespace

std::span<const RendererCandidate> builtin_renderers() {
    return BUILTIN;
}

int32_t direct3d_desktop_bits() {
    HDC dc = GetDC(nullptr);
    int32_t bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 32;
    if (dc) ReleaseDC(nullptr, dc);
    return bits;
}

} // namespace kuvix
