// What the renderers over DirectDraw surfaces share (types 4 to 7): the library's entry points, the
// devices of the variants, the texture formats a device offers and the filling of texture levels, and
// the back buffer's way to the screen and to the frame capture (templates over the interface versions'
// surface types).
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

namespace kuvix {

template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The main window the view lies in.
HWND direct3d_main_window();
// An entry point of DDRAW.DLL (loaded once), or null when the library or the entry point is missing.
void* direct_draw_entry(const char* name);
// The Direct3D device of a variant: 1 HAL, 2 hardware transform and lighting, 3 reference, 4 RGB, 5 MMX,
// 6 ramp; null for others.
const GUID* direct3d_device_guid(int32_t variant);
// The view rectangle in screen coordinates.
RECT view_screen_rect();
SurfacePixels surface_pixels_of(const DDPIXELFORMAT& pf);
// A view resized: overlays are laid out in view pixels, so their device geometry goes; a view that still
// fits the back buffer of back_width x back_height gets a new viewport, a larger one starts again.
void resize_view(void (*release_object)(SceneObject*), int32_t back_width, int32_t back_height,
                 void (*set_viewport)());

// The caps every version's device description gives alike: the texture sides and repeat, the triangle
// caps, hardware transform and lighting, and the fog kinds (each only with Gouraud fog shading); the
// filter bits are the version's linear magnification and minification and its mip filters.
template <class Desc>
void read_description_caps(const Desc& d, DWORD mag_linear, DWORD min_linear, DWORD mip) {
    RendererCaps& c = g_caps;
    const D3DPRIMCAPS& tri = d.dpcTriCaps;
    c.max_texture_width = static_cast<int32_t>(d.dwMaxTextureWidth);
    c.max_texture_height = static_cast<int32_t>(d.dwMaxTextureHeight);
    c.max_texture_repeat = static_cast<int32_t>(d.dwMaxTextureRepeat);
    c.pow2_textures = (tri.dwTextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    c.square_textures = (tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    c.can_blend = (tri.dwSrcBlendCaps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)) != 0;
    c.can_mag_filter = (tri.dwTextureFilterCaps & mag_linear) != 0;
    c.can_min_filter = (tri.dwTextureFilterCaps & min_linear) != 0;
    c.can_mipmap = (tri.dwTextureFilterCaps & mip) != 0;
    c.alpha_greater = (tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATER) != 0;
    c.alpha_greater_equal = (tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL) != 0;
    c.hw_transform = (d.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    const bool gouraud_fog = (tri.dwShadeCaps & D3DPSHADECAPS_FOGGOURAUD) != 0;
    c.table_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    c.vertex_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    c.range_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
}

// Texture formats a device offers, each remembered once.
struct TextureFormats {
    bool available[TF_COUNT];
    DDPIXELFORMAT formats[TF_COUNT];
    bool any() const;
};
void collect_texture_pixel_format(TextureFormats& formats, const DDPIXELFORMAT& pf);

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

// A texture of the entry's picture in the first format the device offers (the choice weighs the
// picture's transparency and smoothing), with the extra caps (caps2 where the version's description
// has them), every level filled; null when none can be made.
template <class Surface, class Desc, class Caps, class DirectDraw>
Surface* create_texture_surface(DirectDraw* ddraw, TextureEntry& e, const TextureFormats& formats, DWORD caps,
                                DWORD caps2) {
    PictureRecord* picture = e.picture.get();
    TextureCache* c = texture_cache_of(picture);
    if (!c || c->levels <= 0) return nullptr;
    int32_t levels = device_texture_levels(e, *c);
    int32_t f = choose_texture_format(c->has_index0, g_view.low_texture_memory, c->smooth, formats.available);
    if (f < 0) return nullptr;
    TexelLayout layout = static_cast<TexelLayout>(texel_layout_of(static_cast<DeviceTextureFormat>(f)));
    Desc desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags =
        DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (levels > 1 ? DDSD_MIPMAPCOUNT : 0);
    desc.dwWidth = static_cast<DWORD>(c->width);
    desc.dwHeight = static_cast<DWORD>(c->height);
    desc.dwMipMapCount = static_cast<DWORD>(levels);
    desc.ddpfPixelFormat = formats.formats[f];
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0) | caps;
    if constexpr (requires { desc.ddsCaps.dwCaps2; }) desc.ddsCaps.dwCaps2 = caps2;
    Surface* texture = nullptr;
    if (FAILED(ddraw->CreateSurface(&desc, &texture, nullptr))) return nullptr;
    fill_texture_levels<Surface, Desc, Caps>(texture, *c, texture_texels(picture, layout), layout, levels);
    return texture;
}

} // namespace kuvix
