// What the Direct3D 6 and 5 renderers share: the devices of the variants and their descriptions, the
// caps read from a description, the depth and texture formats, material and light records, and the
// surface work that only differs in the interface version (templates over the surface types).
#pragma once
#include <windows.h>

#include <ddraw.h>

#include <d3d.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/renderers/win32/directdraw_surfaces.h"
#include "engine3d/scene.h"

namespace kuvix {

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
// DirectDrawCreate from DDRAW.DLL; null when the library or the entry point is missing.
DirectDrawCreateFn legacy_direct_draw_create();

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

D3DMATERIAL legacy_material(const Material& m);
// The light as the device loads it: active when enabled.
D3DLIGHT2 legacy_light(const LightRecord& light);
// The whole view as a viewport.
D3DVIEWPORT2 legacy_viewport();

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
           SUCCEEDED(clipper->SetHWnd(0, direct3d_main_window())) && SUCCEEDED(primary->SetClipper(clipper));
}

// The operations types 6 and 5 do alike over their own interfaces. State names its objects the same way
// in both (ddraw, d3d, primary, back, depth, device, viewport, destination, capture, back_width,
// back_height, textures, hardware, lighting) and its material interface State::Material; Desc and Caps are
// the version's surface description and caps; release_object drops an object's device geometry.
template <class State, State& g, class Desc, class Caps, void (*release_object)(SceneObject*)>
struct LegacyOperations {
    using Surface = std::remove_pointer_t<decltype(State::back)>;
    using MaterialObject = typename State::Material;

    // Software devices texture from system memory; hardware ones from memory the driver manages where
    // the version can say so, else where DirectDraw puts it.
    static Surface* create_texture(TextureEntry& e) {
        return create_texture_surface<Surface, Desc, Caps>(g.ddraw, e, g.textures,
                                                           g.hardware ? 0 : DDSCAPS_SYSTEMMEMORY,
                                                           g.hardware ? DDSCAPS2_TEXTUREMANAGE : 0);
    }

    // Loads the material into the object (made on first use) and gives its handle (0 on failure).
    static D3DMATERIALHANDLE load_material(MaterialObject*& material, const D3DMATERIAL& d) {
        if (!material && FAILED(g.d3d->CreateMaterial(&material, nullptr))) return material = nullptr, 0;
        material->SetMaterial(const_cast<D3DMATERIAL*>(&d));
        D3DMATERIALHANDLE handle = 0;
        return SUCCEEDED(material->GetHandle(g.device, &handle)) ? handle : 0;
    }
    static void set_material(MaterialEntry* m) {
        auto*& material = reinterpret_cast<MaterialObject*&>(m->renderer_private[0]);
        if (D3DMATERIALHANDLE handle = load_material(material, legacy_material(m->material)))
            g.device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
    }
    static void release_material(MaterialEntry* m) {
        release(reinterpret_cast<MaterialObject*&>(m->renderer_private[0]));
    }
    static void move() { g.destination = view_screen_rect(); }
    static void present() {
        present_back_buffer<Desc>(g.ddraw, g.primary, g.back, g.depth, g.destination, g.capture);
    }
    static void set_viewport() {
        D3DVIEWPORT2 v = legacy_viewport();
        g.viewport->SetViewport2(&v);
    }
    // Overlays are laid out in view pixels; a view larger than the back buffer starts again.
    static void resize() {
        move();
        resize_view(release_object, g.back_width, g.back_height, set_viewport);
    }
    static void set_projection() {
        g.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION,
                               reinterpret_cast<D3DMATRIX*>(g_render_state.projection.m));
    }
    static void set_view() {
        g.device->SetTransform(D3DTRANSFORMSTATE_VIEW, reinterpret_cast<D3DMATRIX*>(g_scene.view_matrix.m));
    }
    static void begin_scene() { g.device->BeginScene(); }
    static void end_scene() { g.device->EndScene(); }
    static int64_t texture_memory() {
        Caps caps{};
        caps.dwCaps = DDSCAPS_TEXTURE;
        DWORD total = 0, free = 0;
        if (FAILED(g.ddraw->GetAvailableVidMem(&caps, &total, &free))) return 0;
        return free;
    }
    // A light is made and added to the viewport when first loaded.
    static void set_light(int32_t, LightRecord* light) {
        if (!light->changed) return;
        auto* l = static_cast<IDirect3DLight*>(light->renderer_private[0]);
        if (!l) {
            if (FAILED(g.d3d->CreateLight(&l, nullptr))) return;
            if (FAILED(g.viewport->AddLight(l))) {
                l->Release();
                return;
            }
            light->renderer_private[0] = l;
        }
        D3DLIGHT2 d = legacy_light(*light);
        l->SetLight(reinterpret_cast<D3DLIGHT*>(&d));
    }
    // Removed from the viewport first.
    static void release_light(int32_t, LightRecord* light) {
        auto* l = static_cast<IDirect3DLight*>(light->renderer_private[0]);
        if (!l) return;
        if (g.viewport) g.viewport->DeleteLight(l);
        l->Release();
        light->renderer_private[0] = nullptr;
    }
    // The device and everything below it, in reverse order of making.
    static void release_device() {
        if (g.device && g.viewport) g.device->DeleteViewport(g.viewport);
        release(g.viewport);
        release(g.device);
        release(g.depth);
        release(g.back);
        release(g.clipper);
        release(g.primary);
        release(g.d3d);
        release(g.ddraw);
        release(g.ddraw1);
    }
    // Starts the device through start_device (which makes everything or fails), releasing what it made
    // when it fails; then the shared states with the version's setters and the table. Both versions
    // number the mip filters from 1 as version 7 does (version 5 turns them into its own filters) and
    // have the perspective switch.
    static bool start(int32_t variant, bool (*start_device)(int32_t, DirectDrawCreateFn),
                      void (*release_all)(), RendererTable (*table)(),
                      void (*render_state)(uint32_t, uint32_t),
                      void (*stage_state)(int32_t, uint32_t, uint32_t), void (*clear)(uint32_t, uint32_t),
                      void (*screen_quad)(uint32_t, bool), void (*unbind_stage0)()) {
        if (!direct3d_main_window()) return false;
        DirectDrawCreateFn create = legacy_direct_draw_create();
        if (!create) return false;
        g.lighting = true;
        if (!start_device(variant, create)) {
            release_all();
            return false;
        }
        move();
        g_d3d_states = {render_state, stage_state,   clear,
                        screen_quad,  unbind_stage0, D3DTFP_NONE,
                        D3DTFP_POINT, D3DTFP_LINEAR, direct3d_desktop_bits(),
                        true};
        g_renderer = table();
        return true;
    }
    static void fill(RendererTable& t) {
        t.dev_resize = resize;
        t.dev_move = move;
        t.dev_present = present;
        t.dev_set_projection = set_projection;
        t.dev_set_view = set_view;
        t.dev_begin_scene = begin_scene;
        t.dev_end_scene = end_scene;
        t.dev_release_object = release_object;
        t.dev_set_light = set_light;
        t.dev_release_light = release_light;
        t.dev_set_material = set_material;
        t.dev_release_material = release_material;
        t.dev_texture_memory = texture_memory;
        fill_direct3d_states(t);
    }
};

// A view's shadow fans kept for one object: the vertex data and each fan's count.
struct ShadowRecord {
    void* buffer; // the device's vertex buffer, or null where vertices are passed by pointer
    std::vector<uint32_t> vertices;
    std::vector<int32_t> counts; // vertices of each fan
    uint32_t generation;         // of the fans the vertices were made from
    bool with_color;
    size_t vertex_count;
};
// The object's fans (made again with every new build of them), or null without any.
ShadowRecord* shadow_record(SceneObject& o, bool with_color, bool& created);
void drop_shadow_record(SceneObject& o, void (*release_buffer)(void*));

} // namespace kuvix
