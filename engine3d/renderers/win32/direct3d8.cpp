// The Direct3D 8 renderer (type 8): a windowed device on the main window with a copy swap effect, a
// back buffer of the view's size and an automatic depth-stencil buffer; D3D8.DLL is loaded at run time.
#include <windows.h>

#include <d3d8.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "engine3d/frame_shadows.h"
#include "engine3d/renderers/device_constants.h"
#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"

namespace kuvix {

namespace {

// Passed to Direct3DCreate8 first; d3d8_start falls back to the D3D_SDK_VERSION of the header when
// that returns null.
constexpr UINT SDK_VERSION = 120;
using CreateFn = IDirect3D8*(WINAPI*)(UINT);

// What the last draw left bound, so that draws of a clone ring bind nothing again (-1: unknown).
struct DrawCache {
    // Both hold 0 or 1 once known. Since -1 equals neither, the next draw is sure to set the
    // state.
    int32_t color_vertex = -1, clipping = -1;
    // Points to a Geometry8 or a Shadow8 and serves for comparison alone. It must be forgotten
    // when such an object is deleted, because a new one may get the same address and would be
    // taken for already bound.
    const void* geometry = nullptr;
};

// Shared by all functions of this renderer through g. The library and create survive
// d3d8_shutdown, while d3d and device are made anew by each start.
struct D3D8State {
    HMODULE library = nullptr;
    CreateFn create = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    // Kept after the start because Reset needs the same parameters when a lost device is brought
    // back.
    D3DPRESENT_PARAMETERS params{};
    D3DDEVTYPE device_type = D3DDEVTYPE_HAL;
    D3DFORMAT display_format = D3DFMT_UNKNOWN;
    // The size the back buffer was created with. The view may become smaller than this without a
    // new device.
    int32_t back_width = 0, back_height = 0;
    std::vector<uint8_t> capture;
    DrawCache draw;
};
D3D8State g;

// Device geometry of a clone ring: one vertex and one index buffer, and the colours its vertices carry.
struct Geometry8 {
    IDirect3DVertexBuffer8* vertices;
    IDirect3DIndexBuffer8* indices;
    DWORD fvf;
    UINT stride;
    const uint32_t* colors;
};

HWND main_hwnd() {
    return static_cast<HWND>(g_main_window.handle);
}

// Sets the pointer to null after releasing, so a second call, or one for an object that was never
// created, does nothing.
template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Leaves the draw cache alone, so a caller that sets vertex colours or clipping through it must
// also update g.draw.
void rs(D3DRENDERSTATETYPE state, DWORD value) {
    g.device->SetRenderState(state, value);
}
void tss(int32_t stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    g.device->SetTextureStageState(static_cast<DWORD>(stage), state, value);
}
void render_state(uint32_t state, uint32_t value) {
    // This entry is handed out through g_d3d_states and may change either cached state, so both
    // become unknown.
    g.draw.color_vertex = g.draw.clipping = -1;
    g.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}
void stage_state(int32_t stage, uint32_t state, uint32_t value) {
    g.device->SetTextureStageState(static_cast<DWORD>(stage), static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                   value);
}

// --- Geometry ---

Geometry8* geometry_of(const SceneObject& o) {
    return static_cast<Geometry8*>(o.renderer_private[0]);
}

void release_geometry(SceneObject& o) {
    if (Geometry8* geo = geometry_of(o)) {
        release(geo->vertices);
        release(geo->indices);
        delete geo;
        set_ring_handle(o, 0, nullptr);
        // The cache may still name the deleted geometry, so all of it is dropped.
        g.draw = DrawCache{};
    }
}

// Builds both buffers or none. Slot 0 is set at the very end, when vertices and indices are in
// place, so a half-built geometry is never seen by a draw.
Geometry8* build_geometry(SceneObject& o, const uint16_t* indices) {
    const DeviceVertexFormat format = device_vertex_format(o);
    Geometry8* geo = new Geometry8{nullptr, nullptr, format.fvf, format.stride, device_colors(o)};
    UINT vbytes = format.stride * static_cast<UINT>(o.vertex_count);
    // Two bytes for an index and three indices for a triangle: 12 triangles take 72 bytes.
    UINT ibytes = 2 * 3 * static_cast<UINT>(o.triangle_count);
    BYTE* vdata = nullptr;
    BYTE* idata = nullptr;
    // The chain stops at the first failure, so the pointers after it stay null, which release
    // accepts.
    bool ok = SUCCEEDED(g.device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, format.fvf, D3DPOOL_MANAGED,
                                                     &geo->vertices)) &&
              SUCCEEDED(g.device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                    D3DPOOL_MANAGED, &geo->indices)) &&
              SUCCEEDED(geo->vertices->Lock(0, vbytes, &vdata, 0));
    if (ok) {
        write_device_vertices(o, format, g_view.rect.width, g_view.rect.height, vdata);
        // The vertex buffer is unlocked before the index buffer is locked, so no lock is left open
        // if that second lock fails.
        geo->vertices->Unlock();
        ok = SUCCEEDED(geo->indices->Lock(0, ibytes, &idata, 0));
    }
    // Reached by failures of either buffer. The ring's handle was not set yet, so deleting the
    // geometry is all the cleanup needed.
    if (!ok) {
        release(geo->vertices);
        release(geo->indices);
        delete geo;
        return nullptr;
    }
    std::memcpy(idata, indices, ibytes);
    geo->indices->Unlock();
    set_ring_handle(o, 0, geo);
    return geo;
}

// Follows the object's state to the device with as few calls as it can: colour mode, clipping and
// buffers are compared with g.draw first, while the world matrix differs between clones and is
// sent for each draw.
void d3d8_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    Geometry8* geo = geometry_of(o);
    if (geo && geo->colors != device_colors(o)) { // the colour mode or the lighting changed them
        release_geometry(o);
        geo = nullptr;
    }
    // The indices are copied into the index buffer just here. On later draws they are still
    // fetched, but serve to tell whether the object can be drawn.
    if (!geo && !(geo = build_geometry(o, indices))) return;
    // A non-zero color_mode gives up the vertex colours while lighting is on; with lighting off,
    // or color_mode 0, having vertex_argb decides.
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    DrawCache& d = g.draw;
    if (d.color_vertex != int32_t(vertex_colors))
        rs(D3DRS_COLORVERTEX, vertex_colors), d.color_vertex = vertex_colors;
    g.device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(o.world_matrix.m));
    // needs_test is reduced to 0 or 1 before the comparison, as any other non-zero value would
    // never match the cache.
    if (d.clipping != int32_t(o.needs_test != 0))
        rs(D3DRS_CLIPPING, o.needs_test != 0), d.clipping = o.needs_test != 0;
    // Clones share their buffers: they are bound once for a run of draws of one clone ring.
    if (d.geometry != geo) {
        // For the fixed-function pipeline Direct3D 8 takes the vertex format code in place of a
        // shader handle.
        g.device->SetVertexShader(geo->fvf);
        g.device->SetStreamSource(0, geo->vertices, geo->stride);
        g.device->SetIndices(geo->indices, 0);
        d.geometry = geo;
    }
    // The last argument counts triangles, and the index range covers all the vertices of the
    // object.
    g.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(o.vertex_count), 0,
                                   static_cast<UINT>(o.triangle_count));
}

// An object's shadow volume on the device: its fans as built for one generation and stencil choice.
struct Shadow8 {
    IDirect3DVertexBuffer8* vertices;
    // Both the format code and the stride are needed again whenever the buffer is bound.
    DeviceVertexFormat format;
    uint32_t generation;
    bool stencil;
};

Shadow8* shadow_of(const SceneObject& o) {
    return static_cast<Shadow8*>(o.renderer_private[1]);
}

void d3d8_release_shadow(SceneObject* o) {
    if (Shadow8* shadow = shadow_of(*o)) {
        release(shadow->vertices);
        delete shadow;
        o->renderer_private[1] = nullptr;
        // The deleted shadow may be the one last bound, so the cache must not keep its address.
        g.draw = DrawCache{};
    }
}

void d3d8_release_object(SceneObject* o) {
    release_geometry(*o);
    d3d8_release_shadow(o);
}

// Puts all fans one after another into a single buffer. Null comes back for fewer than 3 vertices,
// for more than SHADOW_VERTEX_LIMIT, or when the buffer can't be created or locked; the shadow is
// then left out and tried again at the next draw.
Shadow8* build_shadow(SceneObject& o, const ShadowFans& fans, bool stencil) {
    const DeviceVertexFormat format = shadow_vertex_format(stencil);
    int64_t count = int64_t(fans.vertices.size());
    if (count < 3 || count > SHADOW_VERTEX_LIMIT) return nullptr;
    UINT bytes = format.stride * static_cast<UINT>(count);
    IDirect3DVertexBuffer8* vb = nullptr;
    BYTE* data = nullptr;
    if (FAILED(g.device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, format.fvf, D3DPOOL_MANAGED, &vb)))
        return nullptr;
    if (FAILED(vb->Lock(0, bytes, &data, 0))) {
        vb->Release();
        return nullptr;
    }
    write_shadow_vertices(fans, format, data);
    vb->Unlock();
    Shadow8* shadow = new Shadow8{vb, format, fans.generation, stencil};
    // Any older shadow in this slot must have been released by the caller, or it would leak.
    o.renderer_private[1] = shadow;
    return shadow;
}

// The fans from the point the shadow reaches through the silhouette, each a triangle fan: counted in
// the stencil buffer, or without one drawn in grey through the blends the frame set.
void d3d8_draw_shadow_volume(SceneObject* object) {
    SceneObject& o = *object;
    const ShadowFans* fans = shadow_fans(o.self);
    if (!fans) return;
    const bool stencil = g_caps.has_stencil;
    Shadow8* shadow = shadow_of(o);
    // The stored buffer fits one generation of the fans and one vertex format; if either has
    // changed it is built again.
    if (shadow && (shadow->generation != fans->generation || shadow->stencil != stencil)) {
        d3d8_release_shadow(&o);
        shadow = nullptr;
    }
    if (!shadow && !(shadow = build_shadow(o, *fans, stencil))) return;
    DrawCache& d = g.draw;
    // Without a stencil buffer the grey comes from the vertices, so vertex colours go on; with one
    // they go off.
    if (d.color_vertex != int32_t(!stencil)) rs(D3DRS_COLORVERTEX, !stencil), d.color_vertex = !stencil;
    g.device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(o.world_matrix.m));
    if (d.clipping != 1) rs(D3DRS_CLIPPING, TRUE), d.clipping = 1;
    // Fans are drawn without indices, so no index buffer is set. An object drawn next finds
    // another address in the cache and binds its own vertices and indices.
    if (d.geometry != shadow) {
        g.device->SetVertexShader(shadow->format.fvf);
        g.device->SetStreamSource(0, shadow->vertices, shadow->format.stride);
        d.geometry = shadow;
    }
    // First vertex of the current fan. A fan of n vertices has n - 2 triangles: counts 6, 2 and 3
    // draw 4 triangles from vertex 0, nothing, and 1 triangle from vertex 8.
    UINT first = 0;
    for (int32_t n : fans->counts) {
        if (n >= 3) g.device->DrawPrimitive(D3DPT_TRIANGLEFAN, first, static_cast<UINT>(n - 2));
        // Skipped fans still take up their vertices in the buffer, so the position moves on for
        // them too.
        first += static_cast<UINT>(n);
    }
}

// --- Textures ---

D3DFORMAT pick_format(const TextureCache& c, TexelLayout& layout) {
    // The order must match DeviceTextureFormat, because the index chosen from available is used
    // both for this table and for texel_layout_of.
    static const D3DFORMAT FORMATS[TF_COUNT] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,
                                                D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5,
                                                D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    bool available[TF_COUNT];
    // Asks the adapter about each format for textures on this device type and display format.
    for (int32_t i = 0; i < TF_COUNT; ++i)
        available[i] = SUCCEEDED(g.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, g.device_type, g.display_format,
                                                          0, D3DRTYPE_TEXTURE, FORMATS[i]));
    int32_t f = choose_texture_format(c.has_index0, g_view.low_texture_memory, c.smooth, available);
    // A negative choice means that no format fits; layout is then left as the caller set it.
    if (f < 0) return D3DFMT_UNKNOWN;
    layout = static_cast<TexelLayout>(texel_layout_of(static_cast<DeviceTextureFormat>(f)));
    return FORMATS[f];
}

// Returns null when the picture has no cached levels, no format fits or the device refuses the
// texture. Otherwise the caller owns the result and keeps it in slot 0 of the entry.
IDirect3DTexture8* create_texture(TextureEntry& e) {
    PictureRecord* picture = e.picture.get();
    TextureCache* c = texture_cache_of(picture);
    if (!c || c->levels <= 0) return nullptr;
    int32_t levels = device_texture_levels(e, *c);
    TexelLayout layout = TEXELS_A8R8G8B8;
    D3DFORMAT format = pick_format(*c, layout);
    if (format == D3DFMT_UNKNOWN) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    // In the managed pool Direct3D keeps a copy in system memory and restores the texture after a
    // Reset.
    if (FAILED(g.device->CreateTexture(static_cast<UINT>(c->width), static_cast<UINT>(c->height),
                                       static_cast<UINT>(levels), 0, format, D3DPOOL_MANAGED, &texture)))
        return nullptr;
    const uint8_t* texels = texture_texels(picture, layout);
    for (int32_t l = 0; texels && l < levels; ++l) {
        D3DLOCKED_RECT r;
        if (FAILED(texture->LockRect(static_cast<UINT>(l), &r, nullptr, 0))) continue;
        // Rows on the device can be longer than their texels, so the copy has to step by r.Pitch.
        copy_texture_level(*c, texels, layout, l, static_cast<uint8_t*>(r.pBits), r.Pitch);
        texture->UnlockRect(static_cast<UINT>(l));
    }
    return texture;
}

void d3d8_release_texture(TextureEntry* e) {
    IDirect3DTexture8* t = static_cast<IDirect3DTexture8*>(e->renderer_private[0]);
    release(t);
    // release cleared the local pointer alone; with the slot cleared as well, the next selection
    // creates the texture again.
    e->renderer_private[0] = nullptr;
}

void d3d8_select_texture(TextureEntry* e, int32_t stage) {
    IDirect3DTexture8* t = static_cast<IDirect3DTexture8*>(e->renderer_private[0]);
    // Created on first use. A failed creation leaves the slot null, so the stage gets no texture
    // and a later selection tries again.
    if (!t) e->renderer_private[0] = t = create_texture(*e);
    tss(stage, D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(stage));
    g.device->SetTexture(static_cast<DWORD>(stage), t);
}

void d3d8_disable_stage(int32_t stage) {
    g.device->SetTexture(static_cast<DWORD>(stage), nullptr);
}

// --- Frames ---

void screen_quad(uint32_t color, bool textured) {
    ScreenVertex v[4];
    screen_quad_vertices(color, g_view.rect.width, g_view.rect.height, v);
    // The quad sets its own vertex format, and DrawPrimitiveUP leaves stream 0 without a buffer,
    // so the next object must bind its buffers again.
    g.draw = DrawCache{};
    g.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (textured ? D3DFVF_TEX1 : 0));
    g.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

void clear(uint32_t flags, uint32_t argb) {
    // A count of 0 with no rectangles clears the whole viewport; depth goes to the far value 1.0
    // and stencil to 0.
    g.device->Clear(0, nullptr, flags, argb, 1.0f, 0);
}

void unbind_stage0() {
    g.device->SetTexture(0, nullptr);
}

// Formats that differ just in having alpha or unused bits map to the same layout, as a captured
// frame needs no alpha from the back buffer.
SurfacePixels pixels_of(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8: return SURFACE_XRGB8888;
    case D3DFMT_R8G8B8: return SURFACE_RGB888;
    case D3DFMT_R5G6B5: return SURFACE_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return SURFACE_XRGB1555;
    default: return SURFACE_UNKNOWN;
    }
}

// Reads the back buffer before Present and passes it on as RGBA, limited to the view's size. A
// failure at any step skips the capture of that frame and nothing else.
void capture_back_buffer() {
    IDirect3DSurface8* back = nullptr;
    if (FAILED(g.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT r;
    back->GetDesc(&desc);
    int32_t w = g_view.rect.width, h = g_view.rect.height;
    // Locking needs a back buffer created as lockable, which d3d8_start asks for when capture is
    // on at that time.
    if (SUCCEEDED(back->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        if (surface_to_rgba(static_cast<const uint8_t*>(r.pBits), r.Pitch, pixels_of(desc.Format), w, h,
                            g.capture))
            capture_frame_rgba(g.capture.data(), w, h);
        back->UnlockRect();
    }
    // GetBackBuffer adds a reference. If it were kept, a later Reset of the device would fail.
    back->Release();
}

// Checks the state of the device before showing the frame. A device that can be reset is reset
// here; one that is still lost skips the frame, and the next call checks again.
void d3d8_present() {
    HRESULT state = g.device->TestCooperativeLevel();
    if (state == D3DERR_DEVICENOTRESET) {
        view_release_device_objects();
        if (FAILED(g.device->Reset(&g.params))) return;
        // Reset puts the device's states back to their defaults, so they have to be sent again.
        g_view.state_refresh_due = true;
    } else if (FAILED(state)) {
        return; // lost: nothing to show
    }
    if (frame_capture_on()) capture_back_buffer();
    // The back buffer can be larger than the view after a shrink, so just the view's part is
    // copied. A view of 640 by 480 at (10, 20) goes to the window rectangle (10, 20, 650, 500).
    RECT source = {0, 0, g_view.rect.width, g_view.rect.height};
    RECT target = {g_view.rect.x, g_view.rect.y, g_view.rect.x + g_view.rect.width,
                   g_view.rect.y + g_view.rect.height};
    g.device->Present(&source, &target, main_hwnd(), nullptr);
}

void set_viewport() {
    D3DVIEWPORT8 v = {0, 0, static_cast<DWORD>(g_view.rect.width), static_cast<DWORD>(g_view.rect.height),
                      0, 1};
    g.device->SetViewport(&v);
}

void d3d8_resize() {
    // A view that still fits keeps the device and gets a new viewport; otherwise the view is
    // started again. With a back buffer of 800 by 600, a view of 640 by 480 fits, but 900 by 500
    // does not because of its width.
    if (g_view.rect.width <= g.back_width && g_view.rect.height <= g.back_height)
        set_viewport();
    else
        start_view();
}

void d3d8_shutdown() {
    // The device goes before the Direct3D object that created it.
    release(g.device);
    release(g.d3d);
}

// --- States ---

void d3d8_set_projection() {
    g.device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(g_render_state.projection.m));
}
void d3d8_set_view() {
    g.device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(g_scene.view_matrix.m));
}
void d3d8_begin_scene() {
    // States may have been changed between frames, so each scene starts with nothing assumed to be
    // bound.
    g.draw = DrawCache{};
    g.device->BeginScene();
}
void d3d8_end_scene() {
    g.device->EndScene();
}
void d3d8_set_light(int32_t index, LightRecord* light) {
    if (!light->changed) return;
    if (light->enabled) {
        D3DLIGHT8 d;
        // The block from type up to owner must match D3DLIGHT8 field by field; the size is all
        // that is checked here.
        static_assert(sizeof d == offsetof(LightRecord, owner) - offsetof(LightRecord, type));
        std::memcpy(&d, &light->type, sizeof d);
        g.device->SetLight(static_cast<DWORD>(index), &d);
    }
    // Runs for a changed light whether it was turned on or off, after its parameters are on the
    // device.
    g.device->LightEnable(static_cast<DWORD>(index), light->enabled ? TRUE : FALSE);
}

void d3d8_set_material(MaterialEntry* m) {
    static_assert(sizeof(D3DMATERIAL8) == sizeof(Material));
    D3DMATERIAL8 d;
    // A plain byte copy, so the fields of Material must stay in the order of D3DMATERIAL8.
    std::memcpy(&d, &m->material, sizeof d);
    g.device->SetMaterial(&d);
}

int64_t d3d8_texture_memory() {
    // The driver's estimate of what is left for textures, not an exact count.
    return g.device->GetAvailableTextureMem();
}

RendererTable d3d8_table() {
    // There is no dev_move here, since d3d8_present works out the target rectangle from the view
    // each time.
    RendererTable t = renderer_defaults();
    t.dev_shutdown = d3d8_shutdown;
    t.dev_resize = d3d8_resize;
    t.dev_present = d3d8_present;
    t.dev_set_projection = d3d8_set_projection;
    t.dev_set_view = d3d8_set_view;
    t.dev_begin_scene = d3d8_begin_scene;
    t.dev_end_scene = d3d8_end_scene;
    t.dev_draw_object = d3d8_draw_object;
    t.dev_release_object = d3d8_release_object;
    t.dev_release_shadow = d3d8_release_shadow;
    t.dev_draw_shadow_volume = d3d8_draw_shadow_volume;
    t.dev_set_light = d3d8_set_light;
    t.dev_set_material = d3d8_set_material;
    t.dev_release_texture = d3d8_release_texture;
    t.dev_select_texture = d3d8_select_texture;
    t.dev_enable_stage = d3d8_select_texture;
    t.dev_disable_stage = d3d8_disable_stage;
    t.dev_texture_memory = d3d8_texture_memory;
    fill_direct3d_states(t);
    return t;
}

// Translates the device's capabilities into g_caps, so it must run after create_device.
void read_caps() {
    D3DCAPS8 caps{};
    g.device->GetDeviceCaps(&caps);
    RendererCaps& c = g_caps;
    c.max_texture_width = static_cast<int32_t>(caps.MaxTextureWidth);
    c.max_texture_height = static_cast<int32_t>(caps.MaxTextureHeight);
    c.max_texture_repeat = static_cast<int32_t>(caps.MaxTextureRepeat);
    c.pow2_textures = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    c.square_textures = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    // Either of the two blend factors is enough to count as able to blend.
    c.can_blend = (caps.SrcBlendCaps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)) != 0;
    c.can_mag_filter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) != 0;
    c.can_min_filter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) != 0;
    // Needs both the support for mipmapped textures and at least one filter between levels.
    c.can_mipmap = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0 &&
                   (caps.TextureFilterCaps & (D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR)) != 0;
    c.alpha_greater = (caps.AlphaCmpCaps & D3DPCMPCAPS_GREATER) != 0;
    c.alpha_greater_equal = (caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL) != 0;
    c.hw_transform = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    c.hw_raster = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    c.max_stages = static_cast<int32_t>(caps.MaxTextureBlendStages);
    c.max_textures = static_cast<int32_t>(caps.MaxSimultaneousTextures);
    c.table_fog = (caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    c.vertex_fog = (caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    c.range_fog = (caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
    // MaxVertexIndex is the highest index, so the count is one more: 65534 allows 65535 vertices.
    // From 65536 up the limit already in max_vertices stays, as 16-bit indices can't reach
    // further.
    if (caps.MaxVertexIndex < 65536) c.max_vertices = static_cast<int32_t>(caps.MaxVertexIndex + 1);
}

// Walks the depth formats from most stencil bits to none and takes the first that the adapter
// accepts and a device can be created with. It expects the other fields of g.params to be filled
// in.
bool create_device() {
    static const D3DFORMAT DEPTHS[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1,
                                       D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16};
    // Runs parallel to DEPTHS: entry i gives the stencil bits of format i, so both lists must be
    // changed together.
    static const int32_t STENCIL_BITS[] = {8, 4, 1, 0, 0, 0};
    for (size_t i = 0; i < sizeof DEPTHS / sizeof DEPTHS[0]; ++i) {
        if (FAILED(g.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, g.device_type, g.display_format,
                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, DEPTHS[i])) ||
            FAILED(g.d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, g.device_type, g.display_format,
                                                 g.display_format, DEPTHS[i])))
            continue;
        g.params.AutoDepthStencilFormat = DEPTHS[i];
        // Software vertex processing is tried first, and hardware processing if that device can't
        // be created.
        for (DWORD processing : {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DCREATE_HARDWARE_VERTEXPROCESSING}) {
            if (SUCCEEDED(g.d3d->CreateDevice(D3DADAPTER_DEFAULT, g.device_type, main_hwnd(), processing,
                                              &g.params, &g.device))) {
                int32_t bits = STENCIL_BITS[i];
                g_caps.has_stencil = bits > 0;
                g_caps.stencil_bits = bits;
                // 8 bits give 255 and 0 bits give 0. The table goes no higher than 8, so the shift
                // stays in range.
                g_caps.stencil_mask = (1u << bits) - 1;
                return true;
            }
        }
    }
    return false;
}

bool d3d8_start(int32_t variant) {
    // The choice of device type below relies on this test: whatever is neither 1 nor 3 there must
    // be 4.
    if (variant != 1 && variant != 3 && variant != 4) return false;
    if (!main_hwnd()) return false;
    // The library is loaded once and stays loaded; if it could not be loaded, a later start tries
    // again.
    if (!g.library) {
        g.library = LoadLibraryA("D3D8.DLL");
        if (g.library)
            g.create = reinterpret_cast<CreateFn>(
                reinterpret_cast<void*>(GetProcAddress(g.library, "Direct3DCreate8")));
    }
    if (!g.create) return false;
    g.device_type = variant == 1 ? D3DDEVTYPE_HAL : (variant == 3 ? D3DDEVTYPE_REF : D3DDEVTYPE_SW);
    g.d3d = g.create(SDK_VERSION);
    if (!g.d3d) g.d3d = g.create(D3D_SDK_VERSION);
    if (!g.d3d) return false;
    D3DDISPLAYMODE mode;
    // The mode gives the format of the desktop, against which depth and texture formats are
    // checked.
    if (FAILED(g.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        release(g.d3d);
        return false;
    }
    g.display_format = mode.Format;
    g.params = D3DPRESENT_PARAMETERS{};
    g.params.Windowed = TRUE;
    // The copy swap effect permits the source and target rectangles of d3d8_present, and it
    // requires exactly one back buffer.
    g.params.SwapEffect = D3DSWAPEFFECT_COPY;
    g.params.BackBufferWidth = static_cast<UINT>(g_view.rect.width);
    g.params.BackBufferHeight = static_cast<UINT>(g_view.rect.height);
    // A windowed Direct3D 8 device needs a back buffer in the format of the desktop.
    g.params.BackBufferFormat = mode.Format;
    g.params.BackBufferCount = 1;
    g.params.EnableAutoDepthStencil = TRUE;
    g.params.hDeviceWindow = main_hwnd();
    // Decided once for the life of the device. A lockable back buffer can cost speed, so it is
    // requested just for capture.
    if (frame_capture_on()) g.params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (!create_device()) {
        release(g.d3d);
        return false;
    }
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    set_viewport();
    read_caps();
    g_d3d_states = {render_state,  stage_state,    clear,
                    screen_quad,   unbind_stage0,  D3DTEXF_NONE,
                    D3DTEXF_POINT, D3DTEXF_LINEAR, direct3d_desktop_bits(),
                    false};
    // Reached when the device exists and its limits are known; the failures above return without
    // replacing g_renderer.
    g_renderer = d3d8_table();
    return true;
}

} // namespace

const RendererCandidate DIRECT3D8_RENDERER = {RENDERER_D3D8, d3d8_start};

} // namespace kuvix
