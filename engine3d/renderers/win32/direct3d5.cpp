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

struct D3D5State {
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
    bool background_set = false;
    TextureFormats textures{};
    D3D5StageFilters filters{};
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

void release_all() {
    if (g.device && g.viewport) g.device->DeleteViewport(g.viewport);
    release(g.background);
    g.background_set = false;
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

// --- Geometry ---

Geometry5* geometry_of(const SceneObject& o) {
    return static_cast<Geometry5*>(o.renderer_private[0]);
}

void d3d5_release_shadow(SceneObject* o) {
    drop_shadow_record(*o, nullptr);
}

void d3d5_release_object(SceneObject* o) {
    if (Geometry5* geo = geometry_of(*o)) {
        delete geo;
        set_ring_handle(*o, 0, nullptr);
    }
    d3d5_release_shadow(o);
}

void d3d5_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    D3D5VertexKind kind = d3d5_vertex_kind(o, g.lighting, vertex_colors);
    Geometry5* geo = geometry_of(o);
    if (!geo) {
        geo = new Geometry5{kind, {}};
        write_d3d5_vertices(o, kind, g_view.rect.width, g_view.rect.height, geo->vertices);
        set_ring_handle(o, 0, geo);
    } else if (geo->kind != kind) {
        geo->kind = kind;
        write_d3d5_vertices(o, kind, g_view.rect.width, g_view.rect.height, geo->vertices);
    }
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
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
    if (created) {
        // Position and colour become pre-lit records.
        std::vector<uint32_t> records(r->vertex_count * 8, 0);
        for (size_t i = 0; i < r->vertex_count; ++i) {
            std::memcpy(&records[i * 8], &r->vertices[i * 4], 12);
            records[i * 8 + 4] = r->vertices[i * 4 + 3];
        }
        r->vertices.swap(records);
    }
    g.device->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    size_t start = 0;
    for (int32_t count : r->counts) {
        g.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DVT_LVERTEX, &r->vertices[start * 8],
                                static_cast<DWORD>(count), 0);
        start += static_cast<size_t>(count);
    }
}

// --- Textures ---

IDirectDrawSurface* create_texture(TextureEntry& e) {
    PictureRecord* picture = e.picture.get();
    TextureCache* c = texture_cache_of(picture);
    if (!c || c->levels <= 0) return nullptr;
    int32_t levels = device_texture_levels(e, *c);
    int32_t f =
        choose_texture_format(c->has_index0, g_view.low_texture_memory, c->smooth, g.textures.available);
    if (f < 0) return nullptr;
    TexelLayout layout = static_cast<TexelLayout>(texel_layout_of(static_cast<DeviceTextureFormat>(f)));
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags =
        DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (levels > 1 ? DDSD_MIPMAPCOUNT : 0);
    desc.dwWidth = static_cast<DWORD>(c->width);
    desc.dwHeight = static_cast<DWORD>(c->height);
    desc.dwMipMapCount = static_cast<DWORD>(levels);
    desc.ddpfPixelFormat = g.textures.formats[f];
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | (levels > 1 ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
    IDirectDrawSurface* texture = nullptr;
    if (FAILED(g.ddraw->CreateSurface(&desc, &texture, nullptr))) return nullptr;
    fill_texture_levels<IDirectDrawSurface, DDSURFACEDESC, DDSCAPS>(
        texture, *c, texture_texels(picture, layout), layout, levels);
    return texture;
}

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
    if (!t) {
        e->renderer_private[0] = t = new Texture5{create_texture(*e), nullptr, 0};
        if (t->surface &&
            SUCCEEDED(
                t->surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t->texture))) &&
            FAILED(t->texture->GetHandle(g.device, &t->handle)))
            t->handle = 0;
    }
    set_render_state(RS5_TEXTUREHANDLE, t->handle);
}

void d3d5_disable_stage(int32_t stage) {
    if (stage == 0) set_render_state(RS5_TEXTUREHANDLE, 0);
}

// --- Materials and lights ---

IDirect3DMaterial2* material_with(IDirect3DMaterial2*& material, const D3DMATERIAL& d,
                                  D3DMATERIALHANDLE& handle) {
    if (!material && FAILED(g.d3d->CreateMaterial(&material, nullptr))) return material = nullptr;
    material->SetMaterial(const_cast<D3DMATERIAL*>(&d));
    if (FAILED(material->GetHandle(g.device, &handle))) handle = 0;
    return material;
}

void d3d5_set_material(MaterialEntry* m) {
    auto* material = static_cast<IDirect3DMaterial2*>(m->renderer_private[0]);
    D3DMATERIALHANDLE handle = 0;
    if (!material_with(material, legacy_material(m->material), handle)) return;
    m->renderer_private[0] = material;
    if (handle) g.device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle);
}

void d3d5_release_material(MaterialEntry* m) {
    release(reinterpret_cast<IDirect3DMaterial2*&>(m->renderer_private[0]));
}

void d3d5_set_light(int32_t, LightRecord* light) {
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

void d3d5_release_light(int32_t, LightRecord* light) {
    auto* l = static_cast<IDirect3DLight*>(light->renderer_private[0]);
    if (!l) return;
    if (g.viewport) g.viewport->DeleteLight(l);
    l->Release();
    light->renderer_private[0] = nullptr;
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
    const float channel[4] = {float((argb >> 16) & 255) / 255.0f, float((argb >> 8) & 255) / 255.0f,
                              float(argb & 255) / 255.0f, float(argb >> 24) / 255.0f};
    d.diffuse.r = channel[0], d.diffuse.g = channel[1], d.diffuse.b = channel[2], d.diffuse.a = channel[3];
    D3DMATERIALHANDLE handle = 0;
    if (!material_with(g.background, d, handle) || FAILED(g.viewport->SetBackground(handle))) return false;
    g.background_argb = argb, g.background_set = true;
    return true;
}

void clear(uint32_t flags, uint32_t argb) {
    if ((flags & D3D_CLEAR_TARGET) && !set_background(argb)) flags &= ~D3D_CLEAR_TARGET;
    flags &= D3D_CLEAR_TARGET | D3D_CLEAR_ZBUFFER; // no stencil here
    if (!flags) return;
    D3DRECT all = {0, 0, g_view.rect.width, g_view.rect.height};
    g.viewport->Clear(1, &all, flags);
}

void unbind_stage0() {
    set_render_state(RS5_TEXTUREHANDLE, 0);
}

void d3d5_move() {
    g.destination = legacy_destination();
}

void d3d5_present() {
    present_back_buffer<DDSURFACEDESC>(g.ddraw, g.primary, g.back, g.depth, g.destination, g.capture);
}

void set_viewport() {
    D3DVIEWPORT2 v = legacy_viewport();
    g.viewport->SetViewport2(&v);
}

void d3d5_resize() {
    d3d5_move();
    Scene& s = g_scene;
    for (int32_t i = 0; i < s.capacity; ++i)
        if (s.in_use[i] && s.objects[i].kind == OBJ_OVERLAY) d3d5_release_object(&s.objects[i]);
    if (g_view.rect.width <= g.back_width && g_view.rect.height <= g.back_height)
        set_viewport();
    else
        start_view();
}

void d3d5_shutdown() {
    release_all();
}

void d3d5_set_projection() {
    g.device->SetTransform(D3DTRANSFORMSTATE_PROJECTION,
                           reinterpret_cast<D3DMATRIX*>(g_render_state.projection.m));
}
void d3d5_set_view() {
    g.device->SetTransform(D3DTRANSFORMSTATE_VIEW, reinterpret_cast<D3DMATRIX*>(g_scene.view_matrix.m));
}
void d3d5_begin_scene() {
    g.device->BeginScene();
}
void d3d5_end_scene() {
    g.device->EndScene();
}

int64_t d3d5_texture_memory() {
    DDSCAPS caps{};
    caps.dwCaps = DDSCAPS_TEXTURE;
    DWORD total = 0, free = 0;
    if (FAILED(g.ddraw->GetAvailableVidMem(&caps, &total, &free))) return 0;
    return free;
}

RendererTable d3d5_table() {
    RendererTable t = renderer_defaults();
    t.dev_shutdown = d3d5_shutdown;
    t.dev_resize = d3d5_resize;
    t.dev_move = d3d5_move;
    t.dev_present = d3d5_present;
    t.dev_set_projection = d3d5_set_projection;
    t.dev_set_view = d3d5_set_view;
    t.dev_begin_scene = d3d5_begin_scene;
    t.dev_end_scene = d3d5_end_scene;
    t.dev_draw_object = d3d5_draw_object;
    t.dev_release_object = d3d5_release_object;
    t.dev_release_shadow = d3d5_release_shadow;
    t.dev_set_light = d3d5_set_light;
    t.dev_set_material = d3d5_set_material;
    t.dev_release_texture = d3d5_release_texture;
    t.dev_select_texture = d3d5_select_texture;
    t.dev_enable_stage = d3d5_select_texture;
    t.dev_disable_stage = d3d5_disable_stage;
    t.dev_release_material = d3d5_release_material;
    t.dev_release_light = d3d5_release_light;
    t.dev_texture_memory = d3d5_texture_memory;
    t.dev_draw_shadow_volume = d3d5_draw_shadow_volume;
    fill_direct3d_states(t);
    return t;
}

// The deepest depth the device renders into (32, 24 or 16 bits), 0 for none.
DWORD depth_bits(DWORD depths) {
    static const DWORD BITS[3][2] = {{DDBD_32, 32}, {DDBD_24, 24}, {DDBD_16, 16}};
    for (const auto& b : BITS)
        if (depths & b[0]) return b[1];
    return 0;
}

bool start_device(int32_t variant, DirectDrawCreateFn create) {
    const GUID* guid = legacy_device_guid(variant);
    if (!guid) return false;
    if (FAILED(create(nullptr, &g.ddraw1, nullptr))) return false;
    if (FAILED(g.ddraw1->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&g.ddraw)))) return false;
    if (FAILED(g.ddraw->SetCooperativeLevel(legacy_main_window(), DDSCL_NORMAL | DDSCL_FPUSETUP)))
        return false;
    if (FAILED(g.ddraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&g.d3d)))) return false;
    LegacyDeviceSearch search{guid, false, {}};
    g.d3d->EnumDevices(find_legacy_device, &search);
    if (!search.found) return false;
    DWORD bits = depth_bits(search.desc.dwDeviceZBufferBitDepth);
    if (!bits) return false;
    if (!create_primary<IDirectDrawSurface, DDSURFACEDESC>(g.ddraw, g.primary, g.clipper)) return false;
    const bool video = variant == 1 || variant == 2;
    g.back = create_view_surface<IDirectDrawSurface>(g.ddraw, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE,
                                                     video, DDSURFACEDESC{});
    if (!g.back) return false;
    DDSURFACEDESC depth_desc{};
    depth_desc.dwFlags = DDSD_ZBUFFERBITDEPTH;
    depth_desc.dwZBufferBitDepth = bits;
    g.depth = create_view_surface<IDirectDrawSurface>(g.ddraw, DDSCAPS_ZBUFFER, video, depth_desc);
    if (!g.depth || FAILED(g.back->AddAttachedSurface(g.depth))) return false;
    if (FAILED(g.d3d->CreateDevice(*guid, g.back, &g.device))) return false;
    if (FAILED(g.d3d->CreateViewport(&g.viewport, nullptr)) || FAILED(g.device->AddViewport(g.viewport)))
        return false;
    set_viewport();
    if (FAILED(g.device->SetCurrentViewport(g.viewport))) return false;
    g.textures = TextureFormats{};
    g.device->EnumTextureFormats(collect_texture_surface_format, &g.textures);
    if (!g.textures.any()) return false;
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    read_legacy_caps(search.desc, variant, false);
    return true;
}

bool d3d5_start(int32_t variant) {
    if (!legacy_main_window()) return false;
    DirectDrawCreateFn create = legacy_direct_draw_create();
    if (!create) return false;
    g.lighting = true;
    g.filters = D3D5StageFilters{};
    if (!start_device(variant, create)) {
        release_all();
        return false;
    }
    d3d5_move();
    // The stage filters are numbered as in version 6 and turned into version 5 filters on the way.
    g_d3d_states = {render_state, stage_state,   clear,
                    screen_quad,  unbind_stage0, D3DTFP_NONE,
                    D3DTFP_POINT, D3DTFP_LINEAR, direct3d_desktop_bits(),
                    true};
    g_renderer = d3d5_table();
    return true;
}

} // namespace

const RendererCandidate DIRECT3D5_RENDERER = {RENDERER_D3D5, d3d5_start};

} // namespace kuvix
