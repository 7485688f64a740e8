// What the Direct3D 6 and 5 renderers share: the devices of the variants and their descriptions, the
// caps read from a description, the depth and texture formats, material and light records, and the
// surface work that only differs in the interface version (templates over the surface types).
#pragma once
#include <windows.h>

#include <ddraw.h>

#include <d3d.h>

#include <cstdint>
#include <vector>

#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"

namespace kuvix {

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
// DirectDrawCreate from DDRAW.DLL, loaded once; null when the library or the entry point is missing.
DirectDrawCreateFn legacy_direct_draw_create();

template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

HWND legacy_main_window();

// The device of a variant: 1 HAL, 2 hardware transform and lighting, 3 reference, 4 RGB, 5 MMX,
// 6 ramp; null for others.
const GUID* legacy_device_guid(int32_t variant);
// Filled by the device enumeration callback: whether the Direct3D object offers the device, and its
// description (the hardware part when it is filled, else the emulation part).
struct LegacyDeviceSearch {
    const GUID* guid;
    bool found;
    D3DDEVICEDESC desc;
};
HRESULT WINAPI find_legacy_device(GUID* guid, char* description, char* name, D3DDEVICEDESC* hardware,
                                  D3DDEVICEDESC* emulation, void* search);
// The caps from a description; stages of its own only when the version has texture stages.
void read_legacy_caps(const D3DDEVICEDESC& d, int32_t variant, bool texture_stages);

// Texture formats a device offers, each remembered once.
struct TextureFormats {
    bool available[TF_COUNT];
    DDPIXELFORMAT formats[TF_COUNT];
    bool any() const;
};
void collect_texture_pixel_format(TextureFormats& formats, const DDPIXELFORMAT& pf);
// Enumeration callbacks with a TextureFormats as context: pixel formats (version 6), surface
// descriptions (version 5).
HRESULT WINAPI collect_texture_format(DDPIXELFORMAT* pf, void* formats);
HRESULT WINAPI collect_texture_surface_format(DDSURFACEDESC* desc, void* formats);
// The depth format with the deepest stencil, then the deepest depth (a DepthChoice as context).
struct DepthChoice {
    DDPIXELFORMAT format;
    bool have;
};
HRESULT WINAPI collect_depth_format(DDPIXELFORMAT* pf, void* choice);
// has_stencil, stencil_bits and stencil_mask from a depth format.
void set_stencil_caps(const DDPIXELFORMAT& depth);
SurfacePixels surface_pixels_of(const DDPIXELFORMAT& pf);

D3DMATERIAL legacy_material(const Material& m);
// The light as the device loads it: active when enabled.
D3DLIGHT2 legacy_light(const LightRecord& light);
// The whole view as a viewport.
D3DVIEWPORT2 legacy_viewport();
// The view rectangle in screen coordinates.
RECT legacy_destination();

// Fills every level of a texture surface (and its attached mip levels) from the texels.
template <class Surface, class Desc, class Caps>
void fill_texture_levels(Surface* texture, const TextureCache& c, const uint8_t* texels, TexelLayout layout,
                         int32_t levels) {
    Surface* level = texture;
    level->AddRef();
    for (int32_t l = 0; texels && level && l < levels; ++l) {
        Desc locked{};
        locked.dwSize = sizeof locked;
        if (SUCCEEDED(level->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
            copy_texture_level(c, texels, layout, l, static_cast<uint8_t*>(locked.lpSurface), locked.lPitch);
            level->Unlock(nullptr);
        }
        Surface* next = nullptr;
        Caps caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        if (l + 1 < levels) level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = next;
    }
    if (level) level->Release();
}

// Writes the back buffer to the frame capture.
template <class Surface, class Desc> void capture_surface(Surface* back, std::vector<uint8_t>& rgba) {
    Desc desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(back->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return;
    int32_t w = g_view.rect.width, h = g_view.rect.height;
    if (surface_to_rgba(static_cast<const uint8_t*>(desc.lpSurface), desc.lPitch,
                        surface_pixels_of(desc.ddpfPixelFormat), w, h, rgba))
        capture_frame_rgba(rgba.data(), w, h);
    back->Unlock(nullptr);
}

// An off-screen surface of the view's size in video memory when asked, else in system memory, falling
// back to the other memory.
template <class Surface, class Desc, class DirectDraw>
Surface* create_view_surface(DirectDraw* ddraw, DWORD caps, bool video, const Desc& extra) {
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        bool in_video = attempt == 0 ? video : !video;
        Desc d = extra;
        d.dwSize = sizeof d;
        d.dwFlags |= DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = static_cast<DWORD>(g_view.rect.width);
        d.dwHeight = static_cast<DWORD>(g_view.rect.height);
        d.ddsCaps.dwCaps = caps | (in_video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        Surface* s = nullptr;
        if (SUCCEEDED(ddraw->CreateSurface(&d, &s, nullptr))) return s;
    }
    return nullptr;
}

// The primary surface with a clipper on the main window.
template <class Surface, class Desc, class DirectDraw>
bool create_primary(DirectDraw* ddraw, Surface*& primary, IDirectDrawClipper*& clipper) {
    Desc pd{};
    pd.dwSize = sizeof pd;
    pd.dwFlags = DDSD_CAPS;
    pd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(ddraw->CreateSurface(&pd, &primary, nullptr))) return false;
    return SUCCEEDED(ddraw->CreateClipper(0, &clipper, nullptr)) &&
           SUCCEEDED(clipper->SetHWnd(0, legacy_main_window())) && SUCCEEDED(primary->SetClipper(clipper));
}

// Copies the back buffer to the screen (after the vertical blank when frames come fast), capturing it
// first when asked; lost surfaces are restored.
template <class Desc, class DirectDraw, class Surface>
void present_back_buffer(DirectDraw* ddraw, Surface* primary, Surface* back, Surface* depth,
                         const RECT& destination, std::vector<uint8_t>& capture) {
    if (g_view.fast_frames) ddraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    if (frame_capture_on()) capture_surface<Surface, Desc>(back, capture);
    RECT source = {0, 0, g_view.rect.width, g_view.rect.height};
    if (primary->Blt(const_cast<RECT*>(&destination), back, &source, DDBLT_WAIT, nullptr) ==
        DDERR_SURFACELOST) {
        primary->Restore();
        back->Restore();
        depth->Restore();
    }
}

// A view's shadow fans kept for one object: the vertex data and each fan's count.
struct ShadowRecord {
    void* buffer; // the device's vertex buffer, or null where vertices are passed by pointer
    std::vector<uint32_t> vertices;
    std::vector<int32_t> counts;
    size_t vertex_count;
};
// The object's fans (built once per object and shadow vector), or null without any.
ShadowRecord* shadow_record(SceneObject& o, bool with_color, bool& created);
void drop_shadow_record(SceneObject& o, void (*release_buffer)(void*));

} // namespace kuvix
