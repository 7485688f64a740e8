// The Direct3D 5 renderer (type 5): DirectDraw 2 in the normal cooperative level and a Direct3D 2
// device on an off-screen back buffer of the view's size with an attached depth buffer, copied to the
// primary surface through a clipper on the main window. Vertices are passed as D3DVERTEX, D3DLVERTEX
// or D3DTLVERTEX records, the one texture through its handle; materials and lights are device objects,
// and the target is cleared through the viewport's background material.
#include <cstring>

#include "engine3d/renderers/direct3d_legacy_states.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/renderers/win32/direct3d_legacy.h"

namespace kuvix {

namespace {

// One instance, g, is shared by the functions here and by LegacyOperations, which takes both the
// type and g as template arguments. start_device fills it step by step, and release_all takes the
// device objects down again.
struct D3D5State {
    using Material = IDirect3DMaterial2;
    IDirectDraw* ddraw1 = nullptr;
    IDirectDraw2* ddraw = nullptr;
    IDirect3D2* d3d = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* depth = nullptr;
    IDirect3DDevice2* device = nullptr;
    IDirect3DViewport2* viewport = nullptr;
    IDirect3DMaterial2* background = nullptr; // its colour clears the target
    uint32_t background_argb = 0;
    // False until a colour has reached the viewport. Without it a first clear to colour 0 would
    // match the initial background_argb and run with no background set.
    bool background_set = false;
    TextureFormats textures{};
    bool hardware = false; // the device rasterises in hardware (variants 1 and 2)
    D3D5StageFilters filters{};
    // Not a device state here: it takes part in choosing the vertex kind of each object drawn, so
    // switching it can make d3d5_draw_object rewrite the records.
    bool lighting = true;
    int32_t back_width = 0, back_height = 0;
    RECT destination{};
    std::vector<uint8_t> capture;
};
D3D5State g;

// Device geometry of a clone ring: its vertices as the records last drawn.
struct Geometry5 {
    D3D5VertexKind kind;
    std::vector<D3D5Vertex> vertices;
};

// A device texture: the surface, its texture interface and the handle render states take.
struct Texture5 {
    IDirectDrawSurface* surface;
    IDirect3DTexture2* texture;
    D3DTEXTUREHANDLE handle;
};

void set_render_state(uint32_t state, uint32_t value) {
    g.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

// Render states go to the device under the number they came with, light states under the
// translated s.number, and the lighting switch is only remembered in g.
void render_state(uint32_t state, uint32_t value) {
    LegacyState s = legacy_render_state(5, state);
    switch (s.target) {
    case TO_RENDER_STATE: set_render_state(state, value); break;
    case TO_LIGHT_STATE: g.device->SetLightState(static_cast<D3DLIGHTSTATETYPE>(s.number), value); break;
    case TO_LIGHTING: g.lighting = value != 0; break;
    case TO_NOTHING: break;
    }
}
void stage_state(int32_t stage, uint32_t state, uint32_t value) {
    uint32_t rs = 0, rs_value = 0;
    if (d3d5_stage_state(g.filters, stage, state, value, rs, rs_value)) set_render_state(rs, rs_value);
}

// --- Geometry ---

Geometry5* geometry_of(const SceneObject& o) {
    return static_cast<Geometry5*>(o.renderer_private[0]);
}

void d3d5_release_shadow(SceneObject* o) {
    drop_shadow_record(*o, nullptr);
}

void d3d5_release_object(SceneObject* o) {
    // The geometry belongs to the whole clone ring, so its handle is cleared through
    // set_ring_handle; clearing it in this object alone would leave other clones pointing at
    // deleted memory.
    if (Geometry5* geo = geometry_of(*o)) {
        delete geo;
        set_ring_handle(*o, 0, nullptr);
    }
    d3d5_release_shadow(o);
}

using Ops = LegacyOperations<D3D5State, g, DDSURFACEDESC, DDSCAPS, d3d5_release_object>;

// The records stay in client memory: they are written at the first draw, then kept until the
// object needs another vertex kind or is released.
void d3d5_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    // Vertex colours are set aside only when color_mode is non-zero and lighting is requested:
    // with colours present and color_mode 1, lighting off still gives true, lighting on gives
    // false.
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    D3D5VertexKind kind = d3d5_vertex_kind(o, g.lighting, vertex_colors);
    Geometry5* geo = geometry_of(o);
    if (!geo) {
        geo = new Geometry5{kind, {}};
        write_d3d5_vertices(o, kind, g_view.rect.width, g_view.rect.height, geo->vertices);
        set_ring_handle(o, 0, geo);
    } else if (geo->kind != kind) {
        // Rewritten in place so that the handle held by the ring stays valid. Clones that need
        // different kinds share this one array, and each change of kind between draws writes all
        // its records again.
        geo->kind = kind;
        write_d3d5_vertices(o, kind, g_view.rect.width, g_view.rect.height, geo->vertices);
    }
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    // Three indices per triangle, so 12 triangles pass 36. An object without needs_test is drawn
    // with D3DDP_DONOTCLIP and must therefore lie wholly inside the view volume.
    g.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<D3DVERTEXTYPE>(kind), geo->vertices.data(),
                                   static_cast<DWORD>(o.vertex_count), const_cast<WORD*>(indices),
                                   static_cast<DWORD>(o.triangle_count) * 3,
                                   o.needs_test ? 0 : D3DDP_DONOTCLIP);
}

// Without a stencil buffer the fans carry the shadow's packed colour, as pre-lit vertices.
void d3d5_draw_shadow_volume(SceneObject* object) {
    SceneObject& o = *object;
    bool created = false;
    ShadowRecord* r = shadow_record(o, true, created);
    if (!r) return;
    // The conversion runs only for a fresh record: it replaces four words per vertex with eight,
    // and a second pass would read the enlarged array with the wrong stride.
    if (created) {
        // Position and colour become pre-lit records.
        std::vector<uint32_t> records(r->vertex_count * 8, 0);
        // A D3DLVERTEX is eight words: position, a reserved word, colour, specular and a
        // coordinate pair. For vertex 1, words 4 to 6 go to 8 to 10 and colour word 7 goes to 12;
        // the rest stay zero.
        for (size_t i = 0; i < r->vertex_count; ++i) {
            std::memcpy(&records[i * 8], &r->vertices[i * 4], 12);
            records[i * 8 + 4] = r->vertices[i * 4 + 3];
        }
        r->vertices.swap(records);
    }
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    // Counted in vertices, not words: with counts 4 and 5 the second fan starts at vertex 4, which
    // is word 32.
    size_t start = 0;
    for (int32_t count : r->counts) {
        g.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, &r->vertices[start * 8],
                                static_cast<DWORD>(count), 0);
        start += static_cast<size_t>(count);
    }
}

// --- Textures ---

void d3d5_release_texture(TextureEntry* e) {
    auto* t = static_cast<Texture5*>(e->renderer_private[0]);
    if (!t) return;
    release(t->texture);
    release(t->surface);
    delete t;
    e->renderer_private[0] = nullptr;
}

void d3d5_select_texture(TextureEntry* e, int32_t stage) {
    if (stage != 0) return;
    auto* t = static_cast<Texture5*>(e->renderer_private[0]);
    // Device textures are made at the first selection. A handle of 0 marks any failed step, and
    // nothing is stored in the entry then.
    if (!t) {
        IDirectDrawSurface* surface = Ops::create_texture(*e);
        IDirect3DTexture2* texture = nullptr;
        D3DTEXTUREHANDLE handle = 0;
        if (surface &&
            (FAILED(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&texture))) ||
             FAILED(texture->GetHandle(g.device, &handle))))
            handle = 0;
        if (!handle) { // tried again at the next selection
            release(texture);
            release(surface);
            set_render_state(RS5_TEXTUREHANDLE, 0);
            return;
        }
        e->renderer_private[0] = t = new Texture5{surface, texture, handle};
    }
    set_render_state(RS5_TEXTUREHANDLE, t->handle);
}

void d3d5_disable_stage(int32_t stage) {
    if (stage == 0) set_render_state(RS5_TEXTUREHANDLE, 0);
}

// --- Frames ---

// Stage 0's texture shows when one is bound (the shadow overlay unbinds it first).
void screen_quad(uint32_t color, bool) {
    ScreenVertex q[4];
    screen_quad_vertices(color, g_view.rect.width, g_view.rect.height, q);
    D3DTLVERTEX v[4];
    for (int32_t i = 0; i < 4; ++i) {
        v[i] = {};
        v[i].sx = q[i].x, v[i].sy = q[i].y, v[i].sz = q[i].z, v[i].rhw = q[i].rhw;
        v[i].color = q[i].color;
        v[i].tu = q[i].u, v[i].tv = q[i].v;
    }
    g.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, v, 4, 0);
}

// The background material takes the clear colour (set again only when it changes).
bool set_background(uint32_t argb) {
    if (g.background_set && g.background_argb == argb) return true;
    D3DMATERIAL d{};
    d.dwSize = sizeof d;
    // 0xFF804000 gives red 128/255, green 64/255, blue 0 and alpha 1; the array is in the
    // material's order, not the packed one.
    const float channel[4] = {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
                              float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f};
    d.diffuse.r = channel[0], d.diffuse.g = channel[1], d.diffuse.b = channel[2], d.diffuse.a = channel[3];
    D3DMATERIALHANDLE handle = Ops::load_material(g.background, d);
    // The colour is recorded only after the viewport has taken the material, so after a failure
    // the next clear to that colour tries again.
    if (!handle || FAILED(g.viewport->SetBackground(handle))) return false;
    g.background_argb = argb, g.background_set = true;
    return true;
}

void clear(uint32_t flags, uint32_t argb) {
    // A clear of depth alone leaves the material as it is, and a failed background drops only the
    // target bit, so a requested depth clear still happens.
    if ((flags & D3D_CLEAR_TARGET) && !set_background(argb)) flags &= ~D3D_CLEAR_TARGET;
    flags &= D3D_CLEAR_TARGET | D3D_CLEAR_ZBUFFER; // no stencil here
    if (!flags) return;
    D3DRECT all = {0, 0, g_view.rect.width, g_view.rect.height};
    g.viewport->Clear(1, &all, flags);
}

void unbind_stage0() {
    set_render_state(RS5_TEXTUREHANDLE, 0);
}

// The background material goes before the device.
void release_all() {
    release(g.background);
    // A later start makes a new viewport without a background, so a flag left true would let a
    // clear to the same colour skip setting it.
    g.background_set = false;
    Ops::release_device();
}

RendererTable d3d5_table() {
    RendererTable t = renderer_defaults();
    // The shared entries come first so that the assignments below have the last word. Enabling a
    // stage uses the selection function, since disabling has unbound the handle and it must be set
    // again.
    Ops::fill(t);
    t.dev_shutdown = release_all;
    t.dev_draw_object = d3d5_draw_object;
    t.dev_release_shadow = d3d5_release_shadow;
    t.dev_release_texture = d3d5_release_texture;
    t.dev_select_texture = d3d5_select_texture;
    t.dev_enable_stage = d3d5_select_texture;
    t.dev_disable_stage = d3d5_disable_stage;
    t.dev_draw_shadow_volume = d3d5_draw_shadow_volume;
    return t;
}

// The deepest depth the device renders into (32, 24 or 16 bits), 0 for none.
DWORD depth_bits(DWORD depths) {
    // Deepest first, as the first match wins: a mask with the 16 and 24 bit flags returns 24.
    static const DWORD BITS[3][2] = {{DDBD_32, 32}, {DDBD_24, 24}, {DDBD_16, 16}};
    for (const auto& b : BITS)
        if (depths & b[0]) return b[1];
    return 0;
}

// The steps build on one another, and the first failure returns false with the objects made so far
// still in g; nothing is released here.
bool start_device(int32_t variant, DirectDrawCreateFn create) {
    g.filters = D3D5StageFilters{};
    const GUID* guid = direct3d_device_guid(variant);
    if (!guid) return false;
    if (FAILED(create(nullptr, &g.ddraw1, nullptr))) return false;
    if (FAILED(g.ddraw1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&g.ddraw)))) return false;
    if (FAILED(g.ddraw->SetCooperativeLevel(direct3d_main_window(), DDSCL_NORMAL | DDSCL_FPUSETUP)))
        return false;
    if (FAILED(g.ddraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&g.d3d)))) return false;
    LegacyDeviceSearch search{guid, false, {}};
    g.d3d->EnumDevices(find_legacy_device, &search);
    if (!search.found) return false;
    DWORD bits = depth_bits(search.desc.dwDeviceZBufferBitDepth);
    if (!bits) return false;
    if (!create_primary<IDirectDrawSurface, DDSURFACEDESC>(g.ddraw, g.primary, g.clipper)) return false;
    const bool video = variant == 1 || variant == 2;
    g.hardware = video;
    g.back = create_view_surface<IDirectDrawSurface>(g.ddraw, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE,
                                                     video, DDSURFACEDESC{});
    if (!g.back) return false;
    DDSURFACEDESC depth_desc{};
    depth_desc.dwFlags = DDSD_ZBUFFERBITDEPTH;
    depth_desc.dwZBufferBitDepth = bits;
    g.depth = create_view_surface<IDirectDrawSurface>(g.ddraw, DDSCAPS_ZBUFFER, video, depth_desc);
    // The depth surface has to be attached before CreateDevice, because the device takes its depth
    // buffer from the target at that moment.
    if (!g.depth || FAILED(g.back->AddAttachedSurface(g.depth))) return false;
    if (FAILED(g.d3d->CreateDevice(*guid, g.back, &g.device))) return false;
    if (FAILED(g.d3d->CreateViewport(&g.viewport, nullptr)) || FAILED(g.device->AddViewport(g.viewport)))
        return false;
    Ops::set_viewport();
    if (FAILED(g.device->SetCurrentViewport(g.viewport))) return false;
    g.textures = TextureFormats{};
    g.device->EnumTextureFormats(collect_texture_surface_format, &g.textures);
    if (!g.textures.any()) return false;
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    read_legacy_caps(search.desc, variant, false);
    return true;
}

bool d3d5_start(int32_t variant) {
    return Ops::start(variant, start_device, release_all, d3d5_table, render_state, stage_state, clear,
                      screen_quad, unbind_stage0);
}

} // namespace

const RendererCandidate DIRECT3D5_RENDERER = {RENDERER_D3D5, d3d5_start};

} // namespace kuvix
