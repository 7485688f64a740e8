/*
 * Turns what DirectDraw and Direct3D report through enumeration callbacks into caps and format
 * choices, and turns engine materials, lights and the view into the structures of the older
 * Direct3D interfaces. The callbacks gather their results in the object passed as context, and
 * their return value decides whether enumeration goes on. Caps end up in the shared g_caps. Shadow
 * vertices are cached per object in renderer_private[1], written again when the fans' generation
 * or the colour choice changes, and freed by drop_shadow_record.
 */
#include "engine3d/renderers/win32/direct3d_legacy.h"

#include <cstring>

#include "engine3d/renderers/direct3d_legacy_states.h"

namespace kuvix {

DirectDrawCreateFn legacy_direct_draw_create() {
    return reinterpret_cast<DirectDrawCreateFn>(direct_draw_entry("DirectDrawCreate"));
}

HRESULT WINAPI find_legacy_device(GUID* guid, char*, char*, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                                  void* context) {
    LegacyDeviceSearch& s = *static_cast<LegacyDeviceSearch*>(context);
    if (!guid || !IsEqualGUID(*guid, *s.guid)) return D3DENUMRET_OK;
    // A hardware description with dwFlags of 0 counts as empty and gives way to the emulation one;
    // with neither, enumeration goes on and found is left alone.
    const D3DDEVICEDESC* d = hardware && hardware->dwFlags ? hardware : emulation;
    if (!d) return D3DENUMRET_OK;
    s.found = true;
    std::memset(&s.desc, 0, sizeof s.desc);
    // A dwSize smaller than the struct limits the copy, and the rest stays zero from the memset; a
    // dwSize of 0 or a larger one copies exactly sizeof s.desc.
    std::memcpy(&s.desc, d, d->dwSize && d->dwSize < sizeof s.desc ? d->dwSize : sizeof s.desc);
    return D3DENUMRET_CANCEL;
}

void read_legacy_caps(const D3DDEVICEDESC& d, int32_t variant, bool texture_stages) {
    read_description_caps(d, D3DPTFILTERCAPS_LINEAR, D3DPTFILTERCAPS_LINEAR,
                          D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR |
                              D3DPTFILTERCAPS_LINEARMIPNEAREST);
    RendererCaps& c = g_caps;
    c.hw_raster = variant < 3;
    if (d.dwMaxVertexCount != 0) c.max_vertices = static_cast<int32_t>(d.dwMaxVertexCount);
    c.max_stages = texture_stages ? d.wMaxTextureBlendStages : 1;
    c.max_textures = texture_stages ? d.wMaxSimultaneousTextures : 1;
    c.vertex_fog = false; // these versions take vertex fog from other states: fog comes from the table
}

HRESULT WINAPI collect_texture_format(DDPIXELFORMAT* pf, void* formats) {
    collect_texture_pixel_format(*static_cast<TextureFormats*>(formats), *pf);
    return D3DENUMRET_OK;
}

HRESULT WINAPI collect_texture_surface_format(DDSURFACEDESC* desc, void* formats) {
    if (desc->dwFlags & DDSD_PIXELFORMAT)
        collect_texture_pixel_format(*static_cast<TextureFormats*>(formats), desc->ddpfPixelFormat);
    return D3DENUMRET_OK;
}

HRESULT WINAPI collect_depth_format(DDPIXELFORMAT* pf, void* context) {
    DepthChoice& c = *static_cast<DepthChoice*>(context);
    if (!(pf->dwFlags & DDPF_ZBUFFER)) return D3DENUMRET_OK;
    DWORD stencil = (pf->dwFlags & DDPF_STENCILBUFFER) ? pf->dwStencilBitDepth : 0;
    DWORD best = c.have && (c.format.dwFlags & DDPF_STENCILBUFFER) ? c.format.dwStencilBitDepth : 0;
    // Stencil bits outrank depth bits. After a 16-bit format without stencil, a 32-bit one with 8
    // stencil bits wins (8 > 0); a later 32-bit one without stencil loses, as 0 is neither above
    // nor equal to 8. On a full tie the earlier format stays.
    if (!c.have || stencil > best ||
        (stencil == best && pf->dwZBufferBitDepth > c.format.dwZBufferBitDepth)) {
        c.format = *pf;
        c.have = true;
    }
    return D3DENUMRET_OK;
}

void set_stencil_caps(const DDPIXELFORMAT& depth) {
    if (!(depth.dwFlags & DDPF_STENCILBUFFER) || depth.dwStencilBitDepth == 0) return;
    g_caps.has_stencil = true;
    g_caps.stencil_bits = static_cast<int32_t>(depth.dwStencilBitDepth);
    // 8 bits give (1 << 8) - 1 = 0xFF. Shifting a 32-bit value by 32 is undefined in C++, so that
    // case takes the full mask directly.
    g_caps.stencil_mask = g_caps.stencil_bits >= 32 ? 0xFFFFFFFFu : (1u << g_caps.stencil_bits) - 1;
}

D3DMATERIAL legacy_material(const Material& m) {
    D3DMATERIAL d{};
    d.dwSize = sizeof d;
    std::memcpy(&d.diffuse, m.diffuse, 16);
    std::memcpy(&d.ambient, m.ambient, 16);
    std::memcpy(&d.specular, m.specular, 16);
    std::memcpy(&d.emissive, m.emissive, 16);
    d.power = m.power;
    return d;
}

D3DLIGHT2 legacy_light(const LightRecord& l) {
    D3DLIGHT2 d{};
    d.dwSize = sizeof d;
    d.dltType = static_cast<D3DLIGHTTYPE>(l.type);
    std::memcpy(&d.dcvColor, l.diffuse, 16);
    std::memcpy(&d.dvPosition, &l.position, 12);
    std::memcpy(&d.dvDirection, &l.direction, 12);
    d.dvRange = l.range;
    d.dvFalloff = l.falloff;
    d.dvAttenuation0 = l.attenuation0;
    d.dvAttenuation1 = l.attenuation1;
    d.dvAttenuation2 = l.attenuation2;
    d.dvTheta = l.theta;
    d.dvPhi = l.phi;
    d.dwFlags = l.enabled ? D3DLIGHT_ACTIVE : 0;
    return d;
}

D3DVIEWPORT2 legacy_viewport() {
    D3DVIEWPORT2 v{};
    v.dwSize = sizeof v;
    v.dwWidth = static_cast<DWORD>(g_view.rect.width);
    v.dwHeight = static_cast<DWORD>(g_view.rect.height);
    // The clip volume runs from -1 to 1 across and from 1 down to -1, matching the usual projected
    // range, with depth from 0 to 1.
    v.dvClipX = -1, v.dvClipY = 1, v.dvClipWidth = 2, v.dvClipHeight = 2;
    v.dvMinZ = 0, v.dvMaxZ = 1;
    return v;
}

ShadowRecord* shadow_record(SceneObject& o, bool with_color, bool& created) {
    created = false;
    const ShadowFans* fans = shadow_fans(o.self);
    if (!fans || fans->counts.empty()) return nullptr;
    ShadowRecord* r = static_cast<ShadowRecord*>(o.renderer_private[1]);
    if (r && r->generation == fans->generation && r->with_color == with_color) return r;
    // A stale record is refilled in place, so its buffer pointer survives the rebuild; a new one
    // starts with a null buffer. created then tells the caller that the vertices were just
    // written.
    if (!r) o.renderer_private[1] = r = new ShadowRecord{};
    write_shadow_fan_vertices(*fans, with_color, r->vertices);
    r->counts = fans->counts;
    r->generation = fans->generation;
    r->with_color = with_color;
    r->vertex_count = fans->vertices.size();
    created = true;
    return r;
}

void drop_shadow_record(SceneObject& o, void (*release_buffer)(void*)) {
    ShadowRecord* r = static_cast<ShadowRecord*>(o.renderer_private[1]);
    if (!r) return;
    // The record holds the pointer to the buffer, so the buffer has to go before the record is
    // deleted.
    if (r->buffer && release_buffer) release_buffer(r->buffer);
    delete r;
    o.renderer_private[1] = nullptr;
}

} // namespace kuvix
