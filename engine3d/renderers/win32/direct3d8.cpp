// The Direct3D 8 renderer (type 8): a windowed device on the main window with a copy swap effect, a
// back buffer of the view's size and an automatic depth-stencil buffer; D3D8.DLL is loaded at run time.
#include <windows.h>

#include <d3d8.h>

#include <cstring>
#include <vector>

#include "engine3d/renderers/device_constants.h"
#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"

namespace kuvix {

namespace {

constexpr UINT SDK_VERSION = 120;
using CreateFn = IDirect3D8*(WINAPI*)(UINT);

struct D3D8State {
    HMODULE library = nullptr;
    CreateFn create = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
    D3DDEVTYPE device_type = D3DDEVTYPE_HAL;
    D3DFORMAT display_format = D3DFMT_UNKNOWN;
    int32_t back_width = 0, back_height = 0;
    std::vector<uint8_t> capture;
};
D3D8State g;

// Device geometry of a clone ring: one vertex and one index buffer.
struct Geometry8 {
    IDirect3DVertexBuffer8* vertices;
    IDirect3DIndexBuffer8* indices;
    DWORD fvf;
    UINT stride;
};

HWND main_hwnd() {
    return static_cast<HWND>(g_main_window.handle);
}

template <class T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

void rs(D3DRENDERSTATETYPE state, DWORD value) {
    g.device->SetRenderState(state, value);
}
void tss(int32_t stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    g.device->SetTextureStageState(static_cast<DWORD>(stage), state, value);
}
DWORD float_bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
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
    }
}

int32_t texture_stages_of(const SceneObject& o) {
    int32_t n = o.stages_in_format;
    if (n < 1 && o.texcoords[0]) n = 1;
    return n < 0 ? 0 : (n > 8 ? 8 : n);
}

// Pre-transformed pixels of an overlay vertex.
void overlay_vertex(const SceneObject& o, int32_t i, float out[4]) {
    const double w = g_view.rect.width, h = g_view.rect.height;
    const double s = o.sin_z, c = o.cos_z;
    double u = o.scale_x * o.positions[i].x, v = o.scale_y * o.positions[i].y;
    out[0] = float((o.trans_x + c * u - s * (h / w) * v + 0.5) * w - 0.5);
    out[1] = float((0.5 - (s * (w / h) * u + c * v) - o.trans_y) * h - 0.5);
    out[2] = 0;
    out[3] = 1;
}

Geometry8* build_geometry(SceneObject& o, const uint16_t* indices) {
    const bool overlay = o.kind == OBJ_OVERLAY;
    const int32_t stages = texture_stages_of(o);
    DWORD fvf = overlay ? D3DFVF_XYZRHW : (D3DFVF_XYZ | D3DFVF_NORMAL);
    UINT stride = overlay ? 16 : 24;
    if (o.vertex_argb) fvf |= D3DFVF_DIFFUSE, stride += 4;
    fvf |= static_cast<DWORD>(stages) << D3DFVF_TEXCOUNT_SHIFT;
    stride += 8 * static_cast<UINT>(stages);
    Geometry8* geo = new Geometry8{nullptr, nullptr, fvf, stride};
    UINT vbytes = stride * static_cast<UINT>(o.vertex_count);
    UINT ibytes = 2 * 3 * static_cast<UINT>(o.triangle_count);
    BYTE* data = nullptr;
    if (FAILED(g.device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &geo->vertices)) ||
        FAILED(g.device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                           &geo->indices)) ||
        FAILED(geo->vertices->Lock(0, vbytes, &data, 0))) {
        release(geo->vertices);
        release(geo->indices);
        delete geo;
        return nullptr;
    }
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        float* f = reinterpret_cast<float*>(data + size_t(i) * stride);
        if (overlay) {
            overlay_vertex(o, i, f);
            f += 4;
        } else {
            std::memcpy(f, &o.positions[i], 12);
            const Vector3 up{0, 0, 1};
            std::memcpy(f + 3, o.normals ? &o.normals[i] : &up, 12);
            f += 6;
        }
        if (o.vertex_argb) std::memcpy(f++, &o.vertex_argb[i], 4);
        const float* previous = nullptr;
        for (int32_t s = 0; s < stages; ++s) {
            const float* uv = o.texcoords[s] ? o.texcoords[s] + int64_t(i) * 2 : previous;
            static const float ZERO[2] = {0, 0};
            std::memcpy(f, uv ? uv : ZERO, 8);
            previous = uv;
            f += 2;
        }
    }
    geo->vertices->Unlock();
    if (FAILED(geo->indices->Lock(0, ibytes, &data, 0))) {
        release(geo->vertices);
        release(geo->indices);
        delete geo;
        return nullptr;
    }
    std::memcpy(data, indices, ibytes);
    geo->indices->Unlock();
    set_ring_handle(o, 0, geo);
    return geo;
}

void d3d8_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    Geometry8* geo = geometry_of(o);
    if (!geo && !(geo = build_geometry(o, indices))) return;
    bool vertex_colors = o.vertex_argb && !(o.color_mode != 0 && g_render_state.lighting);
    rs(D3DRS_COLORVERTEX, vertex_colors);
    g.device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(o.world_matrix.m));
    rs(D3DRS_CLIPPING, o.needs_test ? TRUE : FALSE);
    g.device->SetVertexShader(geo->fvf);
    g.device->SetStreamSource(0, geo->vertices, geo->stride);
    g.device->SetIndices(geo->indices, 0);
    g.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(o.vertex_count), 0,
                                   static_cast<UINT>(o.triangle_count));
}

void d3d8_release_object(SceneObject* o) {
    release_geometry(*o);
}

// --- Textures ---

struct TextureFormat8 {
    D3DFORMAT format;
    TexelLayout layout;
};

D3DFORMAT pick_format(const TextureCache& c, TexelLayout& layout) {
    static const TextureFormat8 OPAQUE_FIRST[] = {{D3DFMT_R5G6B5, TEXELS_R5G6B5}, {D3DFMT_A1R5G5B5, TEXELS_A1R5G5B5}};
    static const TextureFormat8 LOW_MEMORY[] = {{D3DFMT_A4R4G4B4, TEXELS_A4R4G4B4},
                                                {D3DFMT_A1R5G5B5, TEXELS_A1R5G5B5}};
    static const TextureFormat8 REST[] = {
        {D3DFMT_A8R8G8B8, TEXELS_A8R8G8B8}, {D3DFMT_A4R4G4B4, TEXELS_A4R4G4B4}, {D3DFMT_A1R5G5B5, TEXELS_A1R5G5B5},
        {D3DFMT_R5G6B5, TEXELS_R5G6B5},     {D3DFMT_X1R5G5B5, TEXELS_A1R5G5B5}, {D3DFMT_R8G8B8, TEXELS_BGR},
        {D3DFMT_X8R8G8B8, TEXELS_A8R8G8B8}, {D3DFMT_X4R4G4B4, TEXELS_A4R4G4B4}};
    auto first = [&](const TextureFormat8* list, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (SUCCEEDED(g.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, g.device_type, g.display_format, 0,
                                                   D3DRTYPE_TEXTURE, list[i].format))) {
                layout = list[i].layout;
                return list[i].format;
            }
        return D3DFMT_UNKNOWN;
    };
    D3DFORMAT f = D3DFMT_UNKNOWN;
    if (!c.has_index0) f = first(OPAQUE_FIRST, 2);
    if (f == D3DFMT_UNKNOWN && (g_view.low_texture_memory || c.smooth < 1.25)) f = first(LOW_MEMORY, 2);
    if (f == D3DFMT_UNKNOWN) f = first(REST, 8);
    return f;
}

IDirect3DTexture8* create_texture(TextureEntry& e) {
    PictureRecord* picture = e.picture.get();
    TextureCache* c = texture_cache_of(picture);
    if (!c || c->levels <= 0) return nullptr;
    int32_t levels = 1;
    if (g_caps.can_mipmap && e.prepared && c->mipmapped) {
        int32_t smaller = c->width < c->height ? c->width : c->height;
        while ((2 << (levels - 1)) <= smaller) ++levels;
    }
    if (levels > c->levels) levels = c->levels;
    if (e.param >= 1 && e.param < levels) levels = e.param;
    TexelLayout layout = TEXELS_A8R8G8B8;
    D3DFORMAT format = pick_format(*c, layout);
    if (format == D3DFMT_UNKNOWN) return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(g.device->CreateTexture(static_cast<UINT>(c->width), static_cast<UINT>(c->height),
                                       static_cast<UINT>(levels), 0, format, D3DPOOL_MANAGED, &texture)))
        return nullptr;
    const uint8_t* texels = texture_texels(picture, layout);
    for (int32_t l = 0; texels && l < levels; ++l) {
        D3DLOCKED_RECT r;
        if (FAILED(texture->LockRect(static_cast<UINT>(l), &r, nullptr, 0))) continue;
        int32_t w = level_side(c->width, l), h = level_side(c->height, l);
        size_t row = size_t(w) * size_t(TEXEL_BYTES[layout]);
        const uint8_t* src = texels + level_offset(*c, l);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(r.pBits) + size_t(y) * size_t(r.Pitch), src + size_t(y) * row, row);
        texture->UnlockRect(static_cast<UINT>(l));
    }
    return texture;
}

void d3d8_release_texture(TextureEntry* e) {
    IDirect3DTexture8* t = static_cast<IDirect3DTexture8*>(e->renderer_private[0]);
    release(t);
    e->renderer_private[0] = nullptr;
}

void d3d8_select_texture(TextureEntry* e, int32_t stage) {
    IDirect3DTexture8* t = static_cast<IDirect3DTexture8*>(e->renderer_private[0]);
    if (!t) e->renderer_private[0] = t = create_texture(*e);
    tss(stage, D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(stage));
    g.device->SetTexture(static_cast<DWORD>(stage), t);
}

void d3d8_disable_stage(int32_t stage) {
    g.device->SetTexture(static_cast<DWORD>(stage), nullptr);
}

// --- Frames ---

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

void screen_quad(DWORD color, bool textured) {
    float w = float(g_view.rect.width) - 0.5f, h = float(g_view.rect.height) - 0.5f;
    ScreenVertex v[4] = {{-0.5f, -0.5f, 0, 1, color, 0, 0},
                         {w, -0.5f, 0, 1, color, 1, 0},
                         {-0.5f, h, 0, 1, color, 0, 1},
                         {w, h, 0, 1, color, 1, 1}};
    g.device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (textured ? D3DFVF_TEX1 : 0));
    g.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

void d3d8_clear() {
    RenderState& r = g_render_state;
    DWORD stencil = g_view.stencil_dirty ? D3DCLEAR_STENCIL : 0;
    g_view.stencil_dirty = false;
    if (r.background_texture >= 0) {
        rs(D3DRS_COLORVERTEX, TRUE);
        rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        screen_quad(0xFFFFFFFF, true);
        rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
        rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        g.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | stencil, 0, 1.0f, 0);
        return;
    }
    if (r.scene_color == -2) {
        if (stencil) g.device->Clear(0, nullptr, stencil, 0, 1.0f, 0);
    } else if (r.scene_color == -1) {
        g.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | stencil, 0, 1.0f, 0);
    } else {
        g.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | stencil,
                        color_to_argb(static_cast<uint32_t>(r.scene_color)), 1.0f, 0);
    }
}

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

void capture_back_buffer() {
    IDirect3DSurface8* back = nullptr;
    if (FAILED(g.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT r;
    back->GetDesc(&desc);
    int32_t w = g_view.rect.width, h = g_view.rect.height;
    if (SUCCEEDED(back->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
        if (surface_to_rgba(static_cast<const uint8_t*>(r.pBits), r.Pitch, pixels_of(desc.Format), w, h, g.capture))
            capture_frame_rgba(g.capture.data(), w, h);
        back->UnlockRect();
    }
    back->Release();
}

void d3d8_present() {
    HRESULT state = g.device->TestCooperativeLevel();
    if (state == D3DERR_DEVICENOTRESET) {
        view_release_device_objects();
        if (FAILED(g.device->Reset(&g.params))) return;
        g_view.state_refresh_due = true;
    } else if (FAILED(state)) {
        return; // lost: nothing to show
    }
    if (frame_capture_on()) capture_back_buffer();
    RECT source = {0, 0, g_view.rect.width, g_view.rect.height};
    RECT target = {g_view.rect.x, g_view.rect.y, g_view.rect.x + g_view.rect.width, g_view.rect.y + g_view.rect.height};
    g.device->Present(&source, &target, main_hwnd(), nullptr);
}

void set_viewport() {
    D3DVIEWPORT8 v = {0, 0, static_cast<DWORD>(g_view.rect.width), static_cast<DWORD>(g_view.rect.height), 0, 1};
    g.device->SetViewport(&v);
}

void d3d8_resize() {
    if (g_view.rect.width <= g.back_width && g_view.rect.height <= g.back_height)
        set_viewport();
    else
        start_view();
}

void d3d8_shutdown() {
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
    g.device->BeginScene();
}
void d3d8_end_scene() {
    g.device->EndScene();
}
void d3d8_fill_mode() {
    rs(D3DRS_FILLMODE, g_render_state.solid ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
}
void d3d8_lighting() {
    rs(D3DRS_LIGHTING, g_render_state.lighting);
}
void d3d8_shade_mode() {
    rs(D3DRS_SHADEMODE, g_render_state.smooth ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}
void d3d8_cull_mode(int32_t culling) {
    rs(D3DRS_CULLMODE, culling == 0 ? D3DCULL_NONE : (culling == 1 ? D3DCULL_CCW : D3DCULL_CW));
}
void d3d8_mag_filter(int32_t stage) {
    tss(stage, D3DTSS_MAGFILTER, g_render_state.mag_filter[stage & 7] ? D3DTEXF_LINEAR : D3DTEXF_POINT);
}
void d3d8_min_mip_filter(int32_t stage) {
    bool min = g_render_state.min_filter[stage & 7], mip = g_render_state.mip_filter[stage & 7];
    tss(stage, D3DTSS_MINFILTER, min ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    tss(stage, D3DTSS_MIPFILTER, !mip ? D3DTEXF_NONE : (min ? D3DTEXF_LINEAR : D3DTEXF_POINT));
}

void d3d8_set_light(int32_t index, LightRecord* light) {
    LightRecord& l = *light;
    if (!l.changed) return;
    if (l.enabled) {
        D3DLIGHT8 d{};
        d.Type = static_cast<D3DLIGHTTYPE>(l.type);
        std::memcpy(&d.Diffuse, l.diffuse, 16);
        std::memcpy(&d.Specular, l.specular, 16);
        std::memcpy(&d.Ambient, l.ambient, 16);
        std::memcpy(&d.Position, &l.position, 12);
        std::memcpy(&d.Direction, &l.direction, 12);
        d.Range = l.range, d.Falloff = l.falloff;
        d.Attenuation0 = l.attenuation0, d.Attenuation1 = l.attenuation1, d.Attenuation2 = l.attenuation2;
        d.Theta = l.theta, d.Phi = l.phi;
        g.device->SetLight(static_cast<DWORD>(index), &d);
    }
    g.device->LightEnable(static_cast<DWORD>(index), l.enabled ? TRUE : FALSE);
}

void d3d8_set_material(MaterialEntry* m) {
    static_assert(sizeof(D3DMATERIAL8) == sizeof(Material));
    D3DMATERIAL8 d;
    std::memcpy(&d, &m->material, sizeof d);
    g.device->SetMaterial(&d);
}

void d3d8_ambient() {
    rs(D3DRS_AMBIENT, color_to_argb(g_render_state.ambient_color));
}
int64_t d3d8_texture_memory() {
    return g.device->GetAvailableTextureMem();
}

void d3d8_fog_params() {
    const RenderState& r = g_render_state;
    static const DWORD MODES[3] = {D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
    DWORD mode = MODES[r.fog_mode >= 0 && r.fog_mode <= 2 ? r.fog_mode : 0];
    rs(D3DRS_FOGCOLOR, color_to_argb(r.fog_color));
    bool vertex = g_caps.vertex_fog && (r.fog_vertex || g_view.software_device || !g_caps.table_fog);
    rs(D3DRS_FOGVERTEXMODE, vertex ? mode : DWORD(D3DFOG_NONE));
    rs(D3DRS_FOGTABLEMODE, vertex ? DWORD(D3DFOG_NONE) : mode);
    rs(D3DRS_RANGEFOGENABLE, r.fog_vertex && g_caps.range_fog);
    rs(D3DRS_FOGSTART, float_bits(float(r.fog_start)));
    rs(D3DRS_FOGEND, float_bits(float(r.fog_end)));
    rs(D3DRS_FOGDENSITY, float_bits(float(r.fog_density)));
}
void d3d8_fog_enable(bool on) {
    rs(D3DRS_FOGENABLE, on);
    if (!on) rs(D3DRS_RANGEFOGENABLE, FALSE);
}

void d3d8_default_states() {
    rs(D3DRS_NORMALIZENORMALS, TRUE);
    rs(D3DRS_LOCALVIEWER, TRUE);
    rs(D3DRS_SPECULARENABLE, TRUE);
    rs(D3DRS_DITHERENABLE, direct3d_desktop_bits() < 20);
    rs(D3DRS_LASTPIXEL, TRUE);
    for (int32_t i = 0; i < 8; ++i) rs(static_cast<D3DRENDERSTATETYPE>(D3DRS_WRAP0 + i), 0);
}

void d3d8_blend(SceneObject* o) {
    if (!g_caps.can_blend) return;
    rs(D3DRS_SRCBLEND, d3d_blend(o->src_blend));
    rs(D3DRS_DESTBLEND, d3d_blend(o->dst_blend));
    rs(D3DRS_ALPHABLENDENABLE, o->blend_on);
}
void d3d8_alpha_test(SceneObject* o) {
    rs(D3DRS_ALPHATESTENABLE, o->alpha_test);
    if (!o->alpha_test) return;
    rs(D3DRS_ALPHAREF, static_cast<DWORD>(o->alpha_ref_byte));
    rs(D3DRS_ALPHAFUNC, g_caps.alpha_greater_equal ? D3DCMP_GREATEREQUAL : D3DCMP_GREATER);
}
void d3d8_color_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    tss(stage, D3DTSS_COLOROP, static_cast<DWORD>(op));
    tss(stage, D3DTSS_COLORARG1, static_cast<DWORD>(a1));
    tss(stage, D3DTSS_COLORARG2, static_cast<DWORD>(a2));
}
void d3d8_alpha_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    tss(stage, D3DTSS_ALPHAOP, static_cast<DWORD>(op));
    tss(stage, D3DTSS_ALPHAARG1, static_cast<DWORD>(a1));
    tss(stage, D3DTSS_ALPHAARG2, static_cast<DWORD>(a2));
}
void d3d8_address_mode(int32_t u, int32_t v, int32_t stage) {
    tss(stage, D3DTSS_ADDRESSU, static_cast<DWORD>(u));
    tss(stage, D3DTSS_ADDRESSV, static_cast<DWORD>(v));
}
void d3d8_mip_bias(float bias, int32_t stage) {
    tss(stage, D3DTSS_MIPMAPLODBIAS, float_bits(bias));
}
void d3d8_texture_factor(SceneObject* o) {
    rs(D3DRS_TEXTUREFACTOR, o->texture_factor_argb);
}
void d3d8_depth_func(int32_t f) {
    if (f == 0) {
        rs(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        rs(D3DRS_ZENABLE, D3DZB_FALSE);
        return;
    }
    rs(D3DRS_ZENABLE, D3DZB_TRUE);
    rs(D3DRS_ZFUNC, static_cast<DWORD>(f));
}
void d3d8_depth_write(bool on) {
    rs(D3DRS_ZWRITEENABLE, on);
}
void d3d8_stencil_enable(bool on) {
    rs(D3DRS_STENCILENABLE, on);
}
void d3d8_stencil_op(int32_t fail, int32_t depth_fail, int32_t pass) {
    rs(D3DRS_STENCILFAIL, static_cast<DWORD>(fail));
    rs(D3DRS_STENCILZFAIL, static_cast<DWORD>(depth_fail));
    rs(D3DRS_STENCILPASS, static_cast<DWORD>(pass));
}
void d3d8_stencil_func(int32_t comparison, int32_t reference, uint32_t mask) {
    rs(D3DRS_STENCILFUNC, static_cast<DWORD>(comparison));
    rs(D3DRS_STENCILREF, static_cast<DWORD>(reference));
    rs(D3DRS_STENCILMASK, mask);
}
void d3d8_stencil_write_mask(uint32_t mask) {
    rs(D3DRS_STENCILWRITEMASK, mask);
}
void d3d8_draw_shadow_overlay() {
    rs(D3DRS_COLORVERTEX, TRUE);
    g.device->SetTexture(0, nullptr);
    screen_quad(0x80808080, false);
}

RendererTable d3d8_table() {
    RendererTable t = renderer_defaults();
    t.dev_shutdown = d3d8_shutdown;
    t.dev_resize = d3d8_resize;
    t.dev_present = d3d8_present;
    t.dev_clear = d3d8_clear;
    t.dev_set_projection = d3d8_set_projection;
    t.dev_set_view = d3d8_set_view;
    t.dev_begin_scene = d3d8_begin_scene;
    t.dev_end_scene = d3d8_end_scene;
    t.dev_draw_object = d3d8_draw_object;
    t.dev_release_object = d3d8_release_object;
    t.dev_fill_mode = d3d8_fill_mode;
    t.dev_lighting = d3d8_lighting;
    t.dev_shade_mode = d3d8_shade_mode;
    t.dev_cull_mode = d3d8_cull_mode;
    t.dev_mag_filter = d3d8_mag_filter;
    t.dev_min_mip_filter = d3d8_min_mip_filter;
    t.dev_set_light = d3d8_set_light;
    t.dev_set_material = d3d8_set_material;
    t.dev_release_texture = d3d8_release_texture;
    t.dev_select_texture = d3d8_select_texture;
    t.dev_enable_stage = d3d8_select_texture;
    t.dev_disable_stage = d3d8_disable_stage;
    t.dev_ambient = d3d8_ambient;
    t.dev_texture_memory = d3d8_texture_memory;
    t.dev_fog_params = d3d8_fog_params;
    t.dev_fog_enable = d3d8_fog_enable;
    t.dev_default_states = d3d8_default_states;
    t.dev_blend = d3d8_blend;
    t.dev_alpha_test = d3d8_alpha_test;
    t.dev_color_op = d3d8_color_op;
    t.dev_alpha_op = d3d8_alpha_op;
    t.dev_address_mode = d3d8_address_mode;
    t.dev_mip_bias = d3d8_mip_bias;
    t.dev_texture_factor = d3d8_texture_factor;
    t.dev_depth_func = d3d8_depth_func;
    t.dev_depth_write = d3d8_depth_write;
    t.dev_stencil_enable = d3d8_stencil_enable;
    t.dev_stencil_op = d3d8_stencil_op;
    t.dev_stencil_func = d3d8_stencil_func;
    t.dev_stencil_write_mask = d3d8_stencil_write_mask;
    t.dev_draw_shadow_overlay = d3d8_draw_shadow_overlay;
    return t;
}

void read_caps() {
    D3DCAPS8 caps{};
    g.device->GetDeviceCaps(&caps);
    RendererCaps& c = g_caps;
    c.max_texture_width = static_cast<int32_t>(caps.MaxTextureWidth);
    c.max_texture_height = static_cast<int32_t>(caps.MaxTextureHeight);
    c.max_texture_repeat = static_cast<int32_t>(caps.MaxTextureRepeat);
    c.pow2_textures = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    c.square_textures = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    c.can_blend = (caps.SrcBlendCaps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)) != 0;
    c.can_mag_filter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) != 0;
    c.can_min_filter = (caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) != 0;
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
    if (caps.MaxVertexIndex < 65536) c.max_vertices = static_cast<int32_t>(caps.MaxVertexIndex + 1);
}

bool create_device() {
    static const D3DFORMAT DEPTHS[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1,
                                       D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16};
    static const int32_t STENCIL_BITS[] = {8, 4, 1, 0, 0, 0};
    for (size_t i = 0; i < sizeof DEPTHS / sizeof DEPTHS[0]; ++i) {
        if (FAILED(g.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, g.device_type, g.display_format,
                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, DEPTHS[i])) ||
            FAILED(g.d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, g.device_type, g.display_format,
                                                 g.display_format, DEPTHS[i])))
            continue;
        g.params.AutoDepthStencilFormat = DEPTHS[i];
        for (DWORD processing : {D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DCREATE_HARDWARE_VERTEXPROCESSING}) {
            if (SUCCEEDED(g.d3d->CreateDevice(D3DADAPTER_DEFAULT, g.device_type, main_hwnd(), processing, &g.params,
                                              &g.device))) {
                int32_t bits = STENCIL_BITS[i];
                g_caps.has_stencil = bits > 0;
                g_caps.stencil_bits = bits;
                g_caps.stencil_mask = (1u << bits) - 1;
                return true;
            }
        }
    }
    return false;
}

bool d3d8_start(int32_t variant) {
    if (variant != 1 && variant != 3 && variant != 4) return false;
    if (!main_hwnd()) return false;
    if (!g.library) {
        g.library = LoadLibraryA("D3D8.DLL");
        if (g.library)
            g.create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(g.library, "Direct3DCreate8")));
    }
    if (!g.create) return false;
    g.device_type = variant == 1 ? D3DDEVTYPE_HAL : (variant == 3 ? D3DDEVTYPE_REF : D3DDEVTYPE_SW);
    g.d3d = g.create(SDK_VERSION);
    if (!g.d3d) g.d3d = g.create(D3D_SDK_VERSION);
    if (!g.d3d) return false;
    D3DDISPLAYMODE mode;
    if (FAILED(g.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        release(g.d3d);
        return false;
    }
    g.display_format = mode.Format;
    g.params = D3DPRESENT_PARAMETERS{};
    g.params.Windowed = TRUE;
    g.params.SwapEffect = D3DSWAPEFFECT_COPY;
    g.params.BackBufferWidth = static_cast<UINT>(g_view.rect.width);
    g.params.BackBufferHeight = static_cast<UINT>(g_view.rect.height);
    g.params.BackBufferFormat = mode.Format;
    g.params.BackBufferCount = 1;
    g.params.EnableAutoDepthStencil = TRUE;
    g.params.hDeviceWindow = main_hwnd();
    if (frame_capture_on()) g.params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (!create_device()) {
        release(g.d3d);
        return false;
    }
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    set_viewport();
    read_caps();
    g_renderer = d3d8_table();
    return true;
}

} // namespace

const RendererCandidate DIRECT3D8_RENDERER = {RENDERER_D3D8, d3d8_start};

} // namespace kuvix
