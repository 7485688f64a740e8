/*
 * Holds the DirectDraw helpers that don't depend on an interface version: finding the library's
 * entry points, choosing a device GUID, following the window's size and position, and sorting
 * pixel formats. Window work goes through direct3d_main_window, and sizes come from the shared
 * g_view. Texture formats arrive one at a time and fill a table with a slot per class.
 */
#include "engine3d/renderers/win32/directdraw_surfaces.h"

#include <d3d.h>

#include "engine3d/scene.h"
#include "executor/main_window.h"

namespace kuvix {

HWND direct3d_main_window() {
    return static_cast<HWND>(g_main_window.handle);
}

void* direct_draw_entry(const char* name) {
    // The static makes the load happen once, on the first call; a failed load is remembered too,
    // and later calls return null.
    static HMODULE library = LoadLibraryA("DDRAW.DLL");
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

const GUID* direct3d_device_guid(int32_t variant) {
    switch (variant) {
    case 1: return &IID_IDirect3DHALDevice;
    case 2: return &IID_IDirect3DTnLHalDevice;
    case 3: return &IID_IDirect3DRefDevice;
    case 4: return &IID_IDirect3DRGBDevice;
    case 5: return &IID_IDirect3DMMXDevice;
    case 6: return &IID_IDirect3DRampDevice;
    default: return nullptr;
    }
}

void resize_view(void (*release_object)(SceneObject*), int32_t back_width, int32_t back_height,
                 void (*set_viewport)()) {
    Scene& s = g_scene;
    // Overlays are laid out in view pixels, so their geometry is dropped before the new size takes
    // effect.
    for (int32_t i = 0; i < s.capacity; ++i)
        if (s.in_use[i] && s.objects[i].kind == OBJ_OVERLAY) release_object(&s.objects[i]);
    if (g_view.rect.width <= back_width && g_view.rect.height <= back_height)
        set_viewport();
    else
        start_view();
}

RECT view_screen_rect() {
    POINT origin = {g_view.rect.x, g_view.rect.y};
    // ClientToScreen rewrites origin in place, from client to screen coordinates.
    ClientToScreen(direct3d_main_window(), &origin);
    return {origin.x, origin.y, origin.x + g_view.rect.width, origin.y + g_view.rect.height};
}

SurfacePixels surface_pixels_of(const DDPIXELFORMAT& pf) {
    switch (pf.dwRGBBitCount) {
    case 32: return SURFACE_XRGB8888;
    case 24: return SURFACE_RGB888;
    // A green mask of 0x07E0 has six bits, which marks 565; other 16-bit masks count as 1555.
    case 16: return pf.dwGBitMask == 0x07E0 ? SURFACE_RGB565 : SURFACE_XRGB1555;
    default: return SURFACE_UNKNOWN;
    }
}

bool TextureFormats::any() const {
    for (bool a : available)
        if (a) return true;
    return false;
}

void collect_texture_pixel_format(TextureFormats& t, const DDPIXELFORMAT& pf) {
    if (pf.dwFlags &
        (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4 | DDPF_FOURCC | DDPF_LUMINANCE | DDPF_BUMPDUDV))
        return;
    if (!(pf.dwFlags & DDPF_RGB)) return;
    uint32_t alpha = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
    int32_t f = classify_texture_format(pf.dwRGBBitCount, alpha, pf.dwGBitMask, pf.dwBBitMask);
    // The first format reported for a class keeps the slot; later ones of that class, and those
    // classified below 0, are ignored.
    if (f >= 0 && !t.available[f]) {
        t.available[f] = true;
        t.formats[f] = pf;
    }
}

} // namespace kuvix
