// The Direct3D 6 renderer (type 6): DirectDraw 4 in the normal cooperative level and a Direct3D 3
// device on an off-screen back buffer of the view's size with an attached depth buffer, copied to the
// primary surface through a clipper on the main window. Geometry goes through vertex buffers and
// texture stages; materials and lights are device objects.
#include <cstring>

#include "engine3d/renderers/direct3d_legacy_states.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/renderers/win32/direct3d_legacy.h"

namespace kuvix {

namespace {

// LegacyOperations works on this state too, through the type and g given as template arguments. No
// background material is kept, since Clear2 takes the colour directly, and no stage filters are
// remembered, because texture stages have states of their own.
struct D3D6State {
    using Material = IDirect3DMaterial3;
    IDirectDraw* ddraw1 = nullptr;
    IDirectDraw4* ddraw = nullptr;
    IDirect3D3* d3d = nullptr;
    IDirectDrawSurface4* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirectDrawSurface4* back = nullptr;
    IDirectDrawSurface4* depth = nullptr;
    IDirect3DDevice3* device = nullptr;
    IDirect3DViewport3* viewport = nullptr;
    TextureFormats textures{};
    bool hardware = false; // the device rasterises in hardware (variants 1 and 2)
    // The device is told of this with each draw: render_state stores it and draw_flags turns false
    // into D3DDP_DONOTLIGHT.
    bool lighting = true;
    int32_t back_width = 0, back_height = 0;
    RECT destination{};
    std::vector<uint8_t> capture;
};
D3D6State g;

// Device geometry of a clone ring.
struct Geometry6 {
    IDirect3DVertexBuffer* vertices;
};

void set_light_state(uint32_t state, uint32_t value) {
    g.device->SetLightState(static_cast<D3DLIGHTSTATETYPE>(state), value);
}

void render_state(uint32_t state, uint32_t value) {
    LegacyState s = legacy_render_state(6, state);
    switch (s.target) {
    case TO_RENDER_STATE: g.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value); break;
    case TO_LIGHT_STATE: set_light_state(s.number, value); break;
    case TO_LIGHTING: g.lighting = value != 0; break;
    case TO_NOTHING: break;
    }
}
void stage_state(int32_t stage, uint32_t state, uint32_t value) {
    g.device->SetTextureStageState(static_cast<DWORD>(stage), static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                   value);
}

// Both flags switch work off: lighting false with clipped false gives D3DDP_DONOTLIGHT and
// D3DDP_DONOTCLIP together, lighting true with clipped true gives 0.
DWORD draw_flags(bool clipped) {
    return (g.lighting ? 0 : D3DDP_DONOTLIGHT) | (clipped ? 0 : D3DDP_DONOTCLIP);
}

// --- Geometry ---

Geometry6* geometry_of(const SceneObject& o) {
    return static_cast<Geometry6*>(o.renderer_private[0]);
}

// Has the untyped signature drop_shadow_record takes for releasing a record's buffer. The pointer
// must not be null, as Release is called through it directly.
void release_vertex_buffer(void* buffer) {
    static_cast<IDirect3DVertexBuffer*>(buffer)->Release();
}

void d3d6_release_shadow(SceneObject* o) {
    drop_shadow_record(*o, release_vertex_buffer);
}

void d3d6_release_object(SceneObject* o) {
    // The vertex buffer is released before its holder is deleted, and the handle is cleared for
    // the whole ring, so the next draw builds new geometry.
    if (Geometry6* geo = geometry_of(*o)) {
        release(geo->vertices);
        delete geo;
        set_ring_handle(*o, 0, nullptr);
    }
    d3d6_release_shadow(o);
}

using Ops = LegacyOperations<D3D6State, g, DDSURFACEDESC2, DDSCAPS2, d3d6_release_object>;

// A write-only vertex buffer in system memory holding count vertices of the format, filled by fill.
template <class Fill> IDirect3DVertexBuffer* vertex_buffer(DWORD fvf, DWORD count, Fill fill) {
    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwCaps = D3DVBCAPS_WRITEONLY | D3DVBCAPS_SYSTEMMEMORY;
    desc.dwFVF = fvf;
    desc.dwNumVertices = count;
    IDirect3DVertexBuffer* vb = nullptr;
    if (FAILED(g.d3d->CreateVertexBuffer(&desc, &vb, 0, nullptr))) return nullptr;
    void* data = nullptr;
    DWORD size = 0;
    // A buffer that cannot be locked is given up, so a caller gets either a filled buffer or null.
    if (FAILED(vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY, &data, &size))) {
        vb->Release();
        return nullptr;
    }
    fill(static_cast<uint8_t*>(data));
    vb->Unlock();
    return vb;
}

Geometry6* build_geometry(SceneObject& o) {
    // The one format sets both the size of the buffer and the layout written into it; if the two
    // differed, the writing could run past the end.
    const DeviceVertexFormat format = device_vertex_format(o);
    IDirect3DVertexBuffer* vb =
        vertex_buffer(format.fvf, static_cast<DWORD>(o.vertex_count), [&](uint8_t* data) {
            write_device_vertices(o, format, g_view.rect.width, g_view.rect.height, data);
        });
    if (!vb) return nullptr;
    Geometry6* geo = new Geometry6{vb};
    set_ring_handle(o, 0, geo);
    return geo;
}

// The buffer is built once, at the first draw, and is not rewritten when lighting or the use of
// colours changes; those go through draw_flags and RS_COLORVERTEX instead.
void d3d6_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    Geometry6* geo = geometry_of(o);
    if (!geo && !(geo = build_geometry(o))) return;
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    // Set at each draw, because the previous object or a shadow volume may have left the other
    // value.
    render_state(RS_COLORVERTEX, vertex_colors);
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    g.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, geo->vertices, const_cast<WORD*>(indices),
                                     static_cast<DWORD>(o.triangle_count) * 3, draw_flags(o.needs_test));
}

// Positions only with a stencil buffer (the colour state off), else with the shadow's packed colour.
void d3d6_draw_shadow_volume(SceneObject* object) {
    SceneObject& o = *object;
    const bool stencil = g_caps.has_stencil;
    bool created = false;
    ShadowRecord* r = shadow_record(o, !stencil, created);
    if (!r) return;
    // A fresh record makes an older buffer out of date, and a null buffer means that none was made
    // yet or that creating it failed; both lead to a new upload.
    if (created || !r->buffer) {
        if (r->buffer) release_vertex_buffer(r->buffer);
        // Must agree with the words in the record: three per vertex with a stencil buffer, four
        // without, so 10 vertices copy 120 or 160 bytes.
        const DWORD fvf = D3DFVF_XYZ | (stencil ? 0 : D3DFVF_DIFFUSE);
        r->buffer = vertex_buffer(fvf, static_cast<DWORD>(r->vertex_count), [&](uint8_t* data) {
            std::memcpy(data, r->vertices.data(), r->vertices.size() * 4);
        });
        if (!r->buffer) return;
    }
    render_state(RS_COLORVERTEX, stencil ? 0 : 1);
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    auto* vb = static_cast<IDirect3DVertexBuffer*>(r->buffer);
    // Counted in vertices: counts 4 and 5 start the fans at 0 and 4. The records carry no normals,
    // so the fans are drawn unlit whatever g.lighting says.
    DWORD start = 0;
    for (int32_t count : r->counts) {
        g.device->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, vb, start, static_cast<DWORD>(count), D3DDP_DONOTLIGHT);
        start += static_cast<DWORD>(count);
    }
}

// --- Textures ---

// renderer_private[0] holds the surface, [1] its texture interface.
void d3d6_release_texture(TextureEntry* e) {
    // The casts pass the slots themselves to release, not copies; d3d6_select_texture creates a
    // texture only when both slots are null.
    release(reinterpret_cast<IDirect3DTexture2*&>(e->renderer_private[1]));
    release(reinterpret_cast<IDirectDrawSurface4*&>(e->renderer_private[0]));
}

void d3d6_select_texture(TextureEntry* e, int32_t stage) {
    auto* texture = static_cast<IDirect3DTexture2*>(e->renderer_private[1]);
    // A failed surface leaves both slots null and is tried again at the next selection. A surface
    // without a texture interface is kept in slot 0, so it is not retried and a null texture is
    // bound.
    if (!texture && !e->renderer_private[0]) {
        IDirectDrawSurface4* surface = Ops::create_texture(*e);
        if (surface &&
            FAILED(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture))))
            texture = nullptr;
        e->renderer_private[0] = surface;
        e->renderer_private[1] = texture;
    }
    // Each stage reads the coordinate set of its own number, so stage 1 uses set 1.
    stage_state(stage, TSS_TEXCOORDINDEX, static_cast<uint32_t>(stage));
    g.device->SetTexture(static_cast<DWORD>(stage), texture);
}

void d3d6_disable_stage(int32_t stage) {
    g.device->SetTexture(static_cast<DWORD>(stage), nullptr);
}

// --- Frames ---

// The records always carry their coordinates, so the format always names them; without a texture on
// stage 0 they are not used.
void screen_quad(uint32_t color, bool) {
    ScreenVertex v[4];
    screen_quad_vertices(color, g_view.rect.width, g_view.rect.height, v);
    static_assert(sizeof v[0] == 28, "position, reciprocal w, colour, one coordinate pair");
    // The records go to the device unconverted: 16 bytes of position and reciprocal w, 4 of colour
    // and 8 of coordinates follow the order this format prescribes.
    g.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, v, 4, 0);
}

void clear(uint32_t flags, uint32_t argb) {
    D3DRECT all = {0, 0, g_view.rect.width, g_view.rect.height};
    // The flags pass unchanged, stencil included; depth is cleared to 1.0, the far end, and
    // stencil to 0.
    g.viewport->Clear2(1, &all, flags, argb, 1.0f, 0);
}

void unbind_stage0() {
    g.device->SetTexture(0, nullptr);
}

RendererTable d3d6_table() {
    RendererTable t = renderer_defaults();
    Ops::fill(t);
    t.dev_shutdown = Ops::release_device;
    t.dev_draw_object = d3d6_draw_object;
    t.dev_release_shadow = d3d6_release_shadow;
    t.dev_release_texture = d3d6_release_texture;
    t.dev_select_texture = d3d6_select_texture;
    t.dev_enable_stage = d3d6_select_texture;
    t.dev_disable_stage = d3d6_disable_stage;
    t.dev_draw_shadow_volume = d3d6_draw_shadow_volume;
    return t;
}

bool start_device(int32_t variant, DirectDrawCreateFn create) {
    const GUID* guid = direct3d_device_guid(variant);
    if (!guid) return false;
    if (FAILED(create(nullptr, &g.ddraw1, nullptr))) return false;
    if (FAILED(g.ddraw1->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&g.ddraw)))) return false;
    // DDSCL_FPUSETUP tells Direct3D that the application keeps the floating point unit set up for
    // it, in single precision with exceptions masked.
    if (FAILED(g.ddraw->SetCooperativeLevel(direct3d_main_window(), DDSCL_NORMAL | DDSCL_FPUSETUP)))
        return false;
    if (FAILED(g.ddraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&g.d3d)))) return false;
    LegacyDeviceSearch search{guid, false, {}};
    g.d3d->EnumDevices(find_legacy_device, &search);
    if (!search.found) return false;
    if (!create_primary<IDirectDrawSurface4, DDSURFACEDESC2>(g.ddraw, g.primary, g.clipper)) return false;
    DepthChoice depth{};
    // The depth formats are asked for by device GUID, so this can precede the device. The choice
    // is used twice, for the depth surface and for set_stencil_caps.
    g.d3d->EnumZBufferFormats(*guid, collect_depth_format, &depth);
    if (!depth.have) return false;
    const bool video = variant == 1 || variant == 2;
    g.hardware = video;
    g.back = create_view_surface<IDirectDrawSurface4>(g.ddraw, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE,
                                                      video, DDSURFACEDESC2{});
    if (!g.back) return false;
    DDSURFACEDESC2 depth_desc{};
    depth_desc.dwFlags = DDSD_PIXELFORMAT;
    depth_desc.ddpfPixelFormat = depth.format;
    g.depth = create_view_surface<IDirectDrawSurface4>(g.ddraw, DDSCAPS_ZBUFFER, video, depth_desc);
    if (!g.depth || FAILED(g.back->AddAttachedSurface(g.depth))) return false;
    if (FAILED(g.d3d->CreateDevice(*guid, g.back, &g.device, nullptr))) return false;
    if (FAILED(g.d3d->CreateViewport(&g.viewport, nullptr)) || FAILED(g.device->AddViewport(g.viewport)))
        return false;
    Ops::set_viewport();
    if (FAILED(g.device->SetCurrentViewport(g.viewport))) return false;
    // d3d6_draw_shadow_volume chooses its vertex format from g_caps.has_stencil, so the caps must
    // be known before a shadow is drawn.
    set_stencil_caps(depth.format);
    // The callback fills this across several calls, so what an earlier device offered is cleared
    // first.
    g.textures = TextureFormats{};
    g.device->EnumTextureFormats(collect_texture_format, &g.textures);
    if (!g.textures.any()) return false;
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    read_legacy_caps(search.desc, variant, true);
    return true;
}

bool d3d6_start(int32_t variant) {
    return Ops::start(variant, start_device, Ops::release_device, d3d6_table, render_state, stage_state,
                      clear, screen_quad, unbind_stage0);
}

} // namespace

const RendererCandidate DIRECT3D6_RENDERER = {RENDERER_D3D6, d3d6_start};

} // namespace kuvix
