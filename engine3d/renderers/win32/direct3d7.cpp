// The Direct3D 7 renderer (type 7): DirectDraw 7 in the normal cooperative level, an off-screen 3D back
// buffer of the view's size with an attached depth buffer, copied to the primary surface through a
// clipper on the main window. DDRAW.DLL is loaded at run time.
#include <windows.h>

#include <initguid.h>

#include <ddraw.h>

#include <d3d.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine3d/frame_shadows.h"
#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/renderers/win32/directdraw_surfaces.h"
#include "engine3d/scene.h"

namespace kuvix {

namespace {

using CreateExFn = HRESULT(WINAPI*)(GUID*, LPVOID*, REFIID, IUnknown*);

// These fields are shared by the whole renderer through g. start_device fills the interface
// pointers in the order ddraw, d3d, primary, clipper, back, depth, device, and release_all drops
// them in the reverse order. The create pointer is not touched by release_all, so a later start
// can use it again.
struct D3D7State {
    CreateExFn create = nullptr;
    IDirectDraw7* ddraw = nullptr;
    IDirect3D7* d3d = nullptr;
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirectDrawSurface7* back = nullptr;
    IDirectDrawSurface7* depth = nullptr;
    IDirect3DDevice7* device = nullptr;
    // Serves twice in start_device, to enumerate the depth formats and to create the device, so
    // the format chosen is one offered for that same device.
    const GUID* device_guid = nullptr;
    DDPIXELFORMAT depth_format{};
    bool have_depth_format = false;
    TextureFormats textures{};
    // The view size at the moment the back buffer was created; d3d7_resize hands it to
    // resize_view.
    int32_t back_width = 0, back_height = 0;
    RECT destination{};
    std::vector<uint8_t> capture;
};
D3D7State g;

// Device geometry of a clone ring, and the colours its vertices carry.
struct Geometry7 {
    IDirect3DVertexBuffer7* vertices;
    DWORD fvf;
    // Kept for comparison with device_colors at draw time; a different pointer makes
    // d3d7_draw_object rebuild the buffer. The colours are not read through it here.
    const uint32_t* colors;
};

void render_state(uint32_t state, uint32_t value) {
    g.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}
void stage_state(int32_t stage, uint32_t state, uint32_t value) {
    g.device->SetTextureStageState(static_cast<DWORD>(stage), static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                   value);
}

// Runs from the device down to DirectDraw, so that what was created from an object goes before
// that object. It also runs after a start that stopped half way, when the later pointers are still
// null.
void release_all() {
    release(g.device);
    release(g.depth);
    release(g.back);
    release(g.clipper);
    release(g.primary);
    release(g.d3d);
    release(g.ddraw);
}

// --- Geometry ---

Geometry7* geometry_of(const SceneObject& o) {
    // Slot 0 of renderer_private holds the geometry and slot 1 the shadow. For a texture entry,
    // slot 0 holds its surface.
    return static_cast<Geometry7*>(o.renderer_private[0]);
}

// An object's shadow volume on the device: its fans as built for one generation and stencil choice.
struct Shadow7 {
    IDirect3DVertexBuffer7* vertices;
    uint32_t generation;
    bool stencil;
};

Shadow7* shadow_of(const SceneObject& o) {
    return static_cast<Shadow7*>(o.renderer_private[1]);
}

// A shadow belongs to one object, so clearing this object's slot is enough; geometry has to go
// through set_ring_handle instead.
void d3d7_release_shadow(SceneObject* o) {
    if (Shadow7* shadow = shadow_of(*o)) {
        release(shadow->vertices);
        delete shadow;
        o->renderer_private[1] = nullptr;
    }
}

void release_geometry(SceneObject& o) {
    if (Geometry7* geo = geometry_of(o)) {
        release(geo->vertices);
        delete geo;
        // The clones share one Geometry7, so the handle is cleared for the ring. A clone that kept
        // the old pointer would draw from freed memory.
        set_ring_handle(o, 0, nullptr);
    }
}

void d3d7_release_object(SceneObject* o) {
    release_geometry(*o);
    d3d7_release_shadow(o);
}

// A write-only vertex buffer in system memory of count vertices in fvf, filled by write(bytes).
template <class Write> IDirect3DVertexBuffer7* filled_vertex_buffer(DWORD fvf, int64_t count, Write write) {
    // The caller owns the buffer returned. Null means that creating or locking failed; in the
    // second case the buffer is released first, so nothing leaks.
    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwCaps = D3DVBCAPS_WRITEONLY | D3DVBCAPS_SYSTEMMEMORY;
    desc.dwFVF = fvf;
    desc.dwNumVertices = static_cast<DWORD>(count);
    IDirect3DVertexBuffer7* vb = nullptr;
    if (FAILED(g.d3d->CreateVertexBuffer(&desc, &vb, 0))) return nullptr;
    void* data = nullptr;
    DWORD size = 0;
    if (FAILED(vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &data, &size))) {
        vb->Release();
        return nullptr;
    }
    write(static_cast<uint8_t*>(data));
    vb->Unlock();
    return vb;
}

// Returns null and leaves the ring's handle alone when the buffer can't be made, so the next draw
// tries again. The view's width and height go into the writing of the vertices, which ties a
// buffer to the view size it was built for.
Geometry7* build_geometry(SceneObject& o) {
    const DeviceVertexFormat format = device_vertex_format(o);
    IDirect3DVertexBuffer7* vb = filled_vertex_buffer(format.fvf, o.vertex_count, [&](uint8_t* out) {
        write_device_vertices(o, format, g_view.rect.width, g_view.rect.height, out);
    });
    if (!vb) return nullptr;
    Geometry7* geo = new Geometry7{vb, format.fvf, device_colors(o)};
    set_ring_handle(o, 0, geo);
    return geo;
}

// Geometry is built on the first draw of a ring and reused until the object is released or its
// colours move to another array. Indices are not part of it: they are fetched for each draw and
// passed from system memory.
void d3d7_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    Geometry7* geo = geometry_of(o);
    if (geo && geo->colors != device_colors(o)) { // the colour mode or the lighting changed them
        release_geometry(o);
        geo = nullptr;
    }
    if (!geo && !(geo = build_geometry(o))) return;
    // Vertex colours are used when the object has them, unless a non-zero colour mode meets
    // lighting. With color_mode 1 they are on while lighting is off and off while it is on; with
    // color_mode 0 lighting makes no difference.
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    render_state(RS_COLORVERTEX, vertex_colors);
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    render_state(RS_CLIPPING, o.needs_test ? TRUE : FALSE);
    // This call counts indices, not triangles: 12 triangles pass 36.
    g.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, geo->vertices, 0, static_cast<DWORD>(o.vertex_count),
                                     const_cast<WORD*>(indices), static_cast<DWORD>(o.triangle_count) * 3, 0);
}

// Slot 1 is overwritten without a look at what it held, so the caller must have released an older
// shadow first. Fewer than 3 vertices make no triangle, and a count above SHADOW_VERTEX_LIMIT is
// refused; in both cases the shadow is not drawn.
Shadow7* build_shadow(SceneObject& o, const ShadowFans& fans, bool stencil) {
    const DeviceVertexFormat format = shadow_vertex_format(stencil);
    int64_t count = int64_t(fans.vertices.size());
    if (count < 3 || count > SHADOW_VERTEX_LIMIT) return nullptr;
    IDirect3DVertexBuffer7* vb = filled_vertex_buffer(
        format.fvf, count, [&](uint8_t* out) { write_shadow_vertices(fans, format, out); });
    if (!vb) return nullptr;
    Shadow7* shadow = new Shadow7{vb, fans.generation, stencil};
    o.renderer_private[1] = shadow;
    return shadow;
}

// The fans from the point the shadow reaches through the silhouette, each a triangle fan: counted in
// the stencil buffer, or without one drawn in grey through the blends the frame set.
void d3d7_draw_shadow_volume(SceneObject* object) {
    // The fans are looked up by o.self; null means there is no shadow to draw for this object.
    SceneObject& o = *object;
    const ShadowFans* fans = shadow_fans(o.self);
    if (!fans) return;
    const bool stencil = g_caps.has_stencil;
    Shadow7* shadow = shadow_of(o);
    // A new generation means the fans were rebuilt, and a changed stencil choice means another
    // vertex format. Either one makes the stored buffer useless.
    if (shadow && (shadow->generation != fans->generation || shadow->stencil != stencil)) {
        d3d7_release_shadow(&o);
        shadow = nullptr;
    }
    if (!shadow && !(shadow = build_shadow(o, *fans, stencil))) return;
    // The grey of the version without a stencil buffer comes from the vertices, so vertex colours
    // must be on for it. When counting in the stencil buffer no colour is needed.
    render_state(RS_COLORVERTEX, stencil ? FALSE : TRUE);
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    // Set here without a test because d3d7_draw_object may have turned clipping off for the object
    // before.
    render_state(RS_CLIPPING, TRUE);
    // Index of the current fan's first vertex in the one shared buffer. With counts 5, 2 and 4 the
    // first fan starts at 0, the second is skipped for having no triangle, and the third starts at
    // 7.
    DWORD first = 0;
    for (int32_t n : fans->counts) {
        if (n >= 3)
            g.device->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, shadow->vertices, first, static_cast<DWORD>(n), 0);
        // Must also advance past a skipped fan, or the fans after it would start at the wrong
        // vertex.
        first += static_cast<DWORD>(n);
    }
}

// --- Textures ---

HRESULT WINAPI collect_texture_format(DDPIXELFORMAT* pf, void*) {
    collect_texture_pixel_format(g.textures, *pf);
    // D3DENUMRET_OK asks for the next format, so the enumeration runs to its end and g.textures
    // gathers what the device offers.
    return D3DENUMRET_OK;
}

// With DDSCAPS2_TEXTUREMANAGE Direct3D itself decides when the texture is moved into video memory.
IDirectDrawSurface7* create_texture(TextureEntry& e) {
    return create_texture_surface<IDirectDrawSurface7, DDSURFACEDESC2, DDSCAPS2>(g.ddraw, e, g.textures, 0,
                                                                                 DDSCAPS2_TEXTUREMANAGE);
}

void d3d7_release_texture(TextureEntry* e) {
    IDirectDrawSurface7* t = static_cast<IDirectDrawSurface7*>(e->renderer_private[0]);
    release(t);
    // The release above works on a local copy of the pointer, so the slot has to be cleared by
    // itself. The next selection then creates the surface anew.
    e->renderer_private[0] = nullptr;
}

void d3d7_select_texture(TextureEntry* e, int32_t stage) {
    IDirectDrawSurface7* t = static_cast<IDirectDrawSurface7*>(e->renderer_private[0]);
    // Surfaces are created on first use. If that fails the slot stays null, the stage is left
    // without a texture, and the next selection tries again.
    if (!t) e->renderer_private[0] = t = create_texture(*e);
    // Stage n reads coordinate set n of the vertices.
    stage_state(stage, TSS_TEXCOORDINDEX, static_cast<uint32_t>(stage));
    g.device->SetTexture(static_cast<DWORD>(stage), t);
}

void d3d7_disable_stage(int32_t stage) {
    g.device->SetTexture(static_cast<DWORD>(stage), nullptr);
}

// --- Frames ---

// The vertex format gives the stride here, so it always names the coordinates the vertices carry;
// without a texture bound on stage 0 they are not read.
void screen_quad(uint32_t color, bool) {
    ScreenVertex v[4];
    screen_quad_vertices(color, g_view.rect.width, g_view.rect.height, v);
    // Four vertices in a strip give two triangles. D3DFVF_XYZRHW marks them as already in screen
    // coordinates, so the world, view and projection matrices don't apply.
    g.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v, 4, 0);
}

// The flags choose which of colour, depth and stencil are cleared. Depth goes to 1.0, the far end
// of the viewport's range, and stencil to 0.
void clear(uint32_t flags, uint32_t argb) {
    D3DRECT all = {0, 0, g_view.rect.width, g_view.rect.height};
    g.device->Clear(1, &all, flags, argb, 1.0f, 0);
}

void unbind_stage0() {
    g.device->SetTexture(0, nullptr);
}

// Presenting copies to this stored rectangle, so it must be refreshed when the view moves as well
// as when it changes size.
void d3d7_move() {
    g.destination = view_screen_rect();
}

void d3d7_present() {
    present_back_buffer<DDSURFACEDESC2>(g.ddraw, g.primary, g.back, g.depth, g.destination, g.capture);
}

void set_viewport() {
    D3DVIEWPORT7 v = {0, 0, static_cast<DWORD>(g_view.rect.width), static_cast<DWORD>(g_view.rect.height),
                      0, 1};
    g.device->SetViewport(&v);
}

void d3d7_resize() {
    // The screen rectangle is taken again first, since a resize changes the target of the copy
    // too.
    d3d7_move();
    resize_view(d3d7_release_object, g.back_width, g.back_height, set_viewport);
}

void d3d7_shutdown() {
    release_all();
}

void d3d7_set_projection() {
    // The cast relies on the matrix holding its 16 floats in the layout of D3DMATRIX; the same
    // holds for the view and world matrices.
    g.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION,
                           reinterpret_cast<D3DMATRIX*>(g_render_state.projection.m));
}
void d3d7_set_view() {
    g.device->SetTransform(D3DTRANSFORMSTATE_VIEW, reinterpret_cast<D3DMATRIX*>(g_scene.view_matrix.m));
}
void d3d7_begin_scene() {
    g.device->BeginScene();
}
void d3d7_end_scene() {
    g.device->EndScene();
}

void d3d7_set_light(int32_t index, LightRecord* light) {
    // An unchanged light keeps what the device already has. The flag is read here but not cleared.
    if (!light->changed) return;
    if (light->enabled) {
        D3DLIGHT7 d;
        // The fields from type up to owner are copied as one block into D3DLIGHT7. The assertion
        // catches a difference in size but not fields put in another order.
        static_assert(sizeof d == offsetof(LightRecord, owner) - offsetof(LightRecord, type));
        std::memcpy(&d, &light->type, sizeof d);
        g.device->SetLight(static_cast<DWORD>(index), &d);
    }
    // A light that was switched off needs just this call; its parameters are not sent.
    g.device->LightEnable(static_cast<DWORD>(index), light->enabled ? TRUE : FALSE);
}

void d3d7_set_material(MaterialEntry* m) {
    // Material is copied byte for byte, so its fields must keep the order of D3DMATERIAL7; the
    // compiler checks the size alone.
    static_assert(sizeof(D3DMATERIAL7) == sizeof(Material));
    D3DMATERIAL7 d;
    std::memcpy(&d, &m->material, sizeof d);
    g.device->SetMaterial(&d);
}

// Gives the free video memory for textures in bytes, or 0 when the query fails.
int64_t d3d7_texture_memory() {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE;
    DWORD total = 0, free = 0;
    if (FAILED(g.ddraw->GetAvailableVidMem(&caps, &total, &free))) return 0;
    return free;
}

RendererTable d3d7_table() {
    // Entries not set below keep what renderer_defaults gave them.
    RendererTable t = renderer_defaults();
    t.dev_shutdown = d3d7_shutdown;
    t.dev_resize = d3d7_resize;
    t.dev_move = d3d7_move;
    t.dev_present = d3d7_present;
    t.dev_set_projection = d3d7_set_projection;
    t.dev_set_view = d3d7_set_view;
    t.dev_begin_scene = d3d7_begin_scene;
    t.dev_end_scene = d3d7_end_scene;
    t.dev_draw_object = d3d7_draw_object;
    t.dev_release_object = d3d7_release_object;
    t.dev_release_shadow = d3d7_release_shadow;
    t.dev_draw_shadow_volume = d3d7_draw_shadow_volume;
    t.dev_set_light = d3d7_set_light;
    t.dev_set_material = d3d7_set_material;
    t.dev_release_texture = d3d7_release_texture;
    t.dev_select_texture = d3d7_select_texture;
    // Enabling a stage and selecting a texture are the same operation here: both bind the entry's
    // surface to the stage.
    t.dev_enable_stage = d3d7_select_texture;
    t.dev_disable_stage = d3d7_disable_stage;
    t.dev_texture_memory = d3d7_texture_memory;
    fill_direct3d_states(t);
    return t;
}

// Called for each depth format of the device, keeping the best so far in g.depth_format. Offered
// 16 bits without stencil, then 32 with 8 stencil bits, then 24 without stencil, it ends with the
// second: the third loses on stencil before depth is compared.
HRESULT WINAPI collect_depth_format(DDPIXELFORMAT* pf, void*) {
    if (!(pf->dwFlags & DDPF_ZBUFFER)) return D3DENUMRET_OK;
    // The deepest stencil wins, then the deepest depth.
    DWORD stencil = (pf->dwFlags & DDPF_STENCILBUFFER) ? pf->dwStencilBitDepth : 0;
    DWORD best = g.have_depth_format && (g.depth_format.dwFlags & DDPF_STENCILBUFFER)
                     ? g.depth_format.dwStencilBitDepth
                     : 0;
    // The first depth format is taken whatever it is, so a device without stencil formats still
    // gets a depth buffer.
    if (!g.have_depth_format || stencil > best ||
        (stencil == best && pf->dwZBufferBitDepth > g.depth_format.dwZBufferBitDepth)) {
        g.depth_format = *pf;
        g.have_depth_format = true;
    }
    return D3DENUMRET_OK;
}

// Tries the preferred kind of memory and then the other: with video true, video memory first and
// system memory second. The size is that of the view. Null means both attempts failed.
IDirectDrawSurface7* create_surface(DWORD caps, bool video, const DDPIXELFORMAT* format) {
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        bool in_video = attempt == 0 ? video : !video;
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        d.dwWidth = static_cast<DWORD>(g_view.rect.width);
        d.dwHeight = static_cast<DWORD>(g_view.rect.height);
        d.ddsCaps.dwCaps = caps | (in_video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        // Without a format, as for the back buffer, DirectDraw uses the pixel format of the
        // primary surface.
        if (format) d.ddpfPixelFormat = *format;
        IDirectDrawSurface7* s = nullptr;
        if (SUCCEEDED(g.ddraw->CreateSurface(&d, &s, nullptr))) return s;
    }
    return nullptr;
}

void read_caps() {
    D3DDEVICEDESC7 d{};
    g.device->GetCaps(&d);
    read_description_caps(d, D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MINFLINEAR,
                          D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR);
    g_caps.hw_raster = (d.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    g_caps.max_stages = d.wMaxTextureBlendStages;
    g_caps.max_textures = d.wMaxSimultaneousTextures;
}

// Returns false at the first step that fails and leaves what was already created in g; d3d7_start
// then releases it.
bool start_device(int32_t variant) {
    g.device_guid = direct3d_device_guid(variant);
    if (!g.device_guid) return false;
    if (FAILED(g.create(nullptr, reinterpret_cast<void**>(&g.ddraw), IID_IDirectDraw7, nullptr)))
        return false;
    // DDSCL_NORMAL leaves the desktop mode and other windows alone. DDSCL_FPUSETUP tells Direct3D
    // that the FPU is kept in the state it wants, so it need not switch it around its calls.
    if (FAILED(g.ddraw->SetCooperativeLevel(direct3d_main_window(), DDSCL_NORMAL | DDSCL_FPUSETUP)))
        return false;
    if (FAILED(g.ddraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&g.d3d)))) return false;
    DDSURFACEDESC2 pd{};
    pd.dwSize = sizeof pd;
    pd.dwFlags = DDSD_CAPS;
    pd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(g.ddraw->CreateSurface(&pd, &g.primary, nullptr))) return false;
    if (FAILED(g.ddraw->CreateClipper(0, &g.clipper, nullptr)) ||
        FAILED(g.clipper->SetHWnd(0, direct3d_main_window())) || FAILED(g.primary->SetClipper(g.clipper)))
        return false;
    // g outlives a device, so the format of an earlier start must not compete with those
    // enumerated now.
    g.have_depth_format = false;
    g.d3d->EnumZBufferFormats(*g.device_guid, collect_depth_format, nullptr);
    if (!g.have_depth_format) return false;
    // Variants 1 and 2 ask for video memory first, the others for system memory.
    const bool video = variant == 1 || variant == 2;
    g.back = create_surface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, video, nullptr);
    if (!g.back) return false;
    g.depth = create_surface(DDSCAPS_ZBUFFER, video, &g.depth_format);
    // The depth buffer has to be attached before CreateDevice, because the device takes it from
    // the render target it is given.
    if (!g.depth || FAILED(g.back->AddAttachedSurface(g.depth))) return false;
    if (FAILED(g.d3d->CreateDevice(*g.device_guid, g.back, &g.device))) return false;
    if (g.depth_format.dwFlags & DDPF_STENCILBUFFER) {
        g_caps.has_stencil = g.depth_format.dwStencilBitDepth > 0;
        g_caps.stencil_bits = static_cast<int32_t>(g.depth_format.dwStencilBitDepth);
        // 8 stencil bits give (1 << 8) - 1 = 255. A shift by 32 is undefined for a 32-bit value,
        // hence the separate case.
        g_caps.stencil_mask = g_caps.stencil_bits >= 32 ? 0xFFFFFFFFu : (1u << g_caps.stencil_bits) - 1;
    }
    // The callback adds to this set, so it starts empty for the new device.
    g.textures = {};
    g.device->EnumTextureFormats(collect_texture_format, nullptr);
    // Not one usable texture format means the device is refused.
    if (!g.textures.any()) return false;
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    set_viewport();
    read_caps();
    return true;
}

bool d3d7_start(int32_t variant) {
    if (!direct3d_main_window()) return false;
    // Looked up once and kept in g for later starts.
    if (!g.create) g.create = reinterpret_cast<CreateExFn>(direct_draw_entry("DirectDrawCreateEx"));
    if (!g.create) return false;
    if (!start_device(variant)) {
        release_all();
        return false;
    }
    // Sets the target rectangle before the first frame is presented.
    d3d7_move();
    g_d3d_states = {render_state, stage_state,   clear,
                    screen_quad,  unbind_stage0, D3DTFP_NONE,
                    D3DTFP_POINT, D3DTFP_LINEAR, direct3d_desktop_bits(),
                    true};
    // The table is installed after everything has succeeded; a failed start leaves g_renderer as
    // it was.
    g_renderer = d3d7_table();
    return true;
}

} // namespace

const RendererCandidate DIRECT3D7_RENDERER = {RENDERER_D3D7, d3d7_start};

} // namespace kuvix
