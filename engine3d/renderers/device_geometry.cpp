/*
 * Prepares scene objects for Direct3D: 16-bit indices, interleaved vertices, shadow volume
 * vertices and the choice of texture format. A vertex format is computed first; its stride sizes
 * the caller's buffer, and the matching writer then fills that buffer. Index copies and renderer
 * handles are stored in every object of a clone ring, so clones share one copy. The writers do no
 * bounds checks and rely on the format belonging to the same data.
 */
#include "engine3d/renderers/device_geometry.h"

namespace kuvix {

// Follows clone_next from the object itself, which is visited even when it has no clones. The walk
// ends on returning to the start, or at a negative or invalid index, so a broken chain also stops
// it.
template <class Visit> void for_each_clone(SceneObject& o, Visit visit) {
    int32_t i = o.self;
    do {
        SceneObject& c = g_scene.objects[i];
        visit(c);
        i = c.clone_next;
    } while (i != o.self && i >= 0 && object_valid(i));
}

const uint16_t* device_indices_of(SceneObject& o, int32_t max_vertices) {
    int32_t limit = max_vertices < DEVICE_VERTEX_LIMIT ? max_vertices : DEVICE_VERTEX_LIMIT;
    // The vertex limit is what makes the narrowing below lossless: indices under 61440 fit in 16
    // bits.
    if (o.vertex_count > limit || o.triangle_count <= 0 || !o.indices) return nullptr;
    // An existing copy is returned as it is, so a later change to o.indices does not reach it
    // while device_indices stays set.
    if (!o.device_indices) {
        int64_t n = int64_t(o.triangle_count) * 3;
        uint16_t* copy = geometry_alloc<uint16_t>(n);
        for (int64_t i = 0; i < n; ++i) copy[i] = static_cast<uint16_t>(o.indices[i] & 0xFFFF);
        for_each_clone(o, [copy](SceneObject& c) { c.device_indices = copy; });
    }
    return o.device_indices;
}

void set_ring_handle(SceneObject& o, int32_t slot, void* handle) {
    for_each_clone(o, [slot, handle](SceneObject& c) { c.renderer_private[slot] = handle; });
}

} // namespace kuvix

#include <cstring>

#include "engine3d/frame_shadows.h"
#include "engine3d/renderers/textures.h"

namespace kuvix {

namespace {
constexpr uint32_t FVF_XYZ = 0x002, FVF_XYZRHW = 0x004, FVF_NORMAL = 0x010, FVF_DIFFUSE = 0x040,
                   FVF_TEXCOUNT_SHIFT = 8;

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x07E0 gives 6.
int32_t popcount(uint32_t v) {
    int32_t n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
} // namespace

const uint32_t* device_colors(const SceneObject& o) {
    if (o.vertex_argb && o.color_mode == 0) return o.vertex_argb;
    return o.unlit_argb ? o.unlit_argb : o.vertex_argb;
}

DeviceVertexFormat device_vertex_format(const SceneObject& o) {
    const bool overlay = o.kind == OBJ_OVERLAY;
    int32_t stages = o.stages_in_format;
    // An object that has coordinates but no stage count still gets one pair, otherwise its texture
    // coordinates would be dropped.
    if (stages < 1 && o.texcoords[0]) stages = 1;
    stages = stages < 0 ? 0 : (stages > TEXTURE_STAGES ? TEXTURE_STAGES : stages);
    // The stride grows along with the format bits. A non-overlay object with colours and two
    // stages has 24 + 4 + 16 = 44 bytes and the bits 0x002 | 0x010 | 0x040 | 0x200 = 0x252.
    DeviceVertexFormat f{overlay ? FVF_XYZRHW : (FVF_XYZ | FVF_NORMAL), overlay ? 16u : 24u, stages};
    if (device_colors(o)) f.fvf |= FVF_DIFFUSE, f.stride += 4;
    f.fvf |= static_cast<uint32_t>(stages) << FVF_TEXCOUNT_SHIFT;
    f.stride += 8 * static_cast<uint32_t>(stages);
    return f;
}

// The out buffer must hold vertex_count times stride bytes. Overlay kind and colours are read from
// the object again, so the format must be the one device_vertex_format gives for its current
// state; otherwise fields land at wrong offsets.
void write_device_vertices(const SceneObject& o, const DeviceVertexFormat& format, int32_t view_width,
                           int32_t view_height, uint8_t* out) {
    const bool overlay = o.kind == OBJ_OVERLAY;
    const double w = view_width > 0 ? view_width : 1, h = view_height > 0 ? view_height : 1;
    static const float ZERO[2] = {0, 0};
    static const Vector3 UP{0, 0, 1};
    const uint32_t* colors = device_colors(o);
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        float* f = reinterpret_cast<float*>(out + size_t(i) * format.stride);
        if (overlay) {
            double u = o.scale_x * o.positions[i].x, v = o.scale_y * o.positions[i].y;
            // The h / w and w / h factors make the rotation act on pixel lengths, so a turned
            // overlay keeps its shape on a view that is not square. Zero translation is the view
            // centre and y points up: in a 640 by 480 view the origin lands on (319.5, 239.5), the
            // last 0.5 putting pixel centres on integers.
            f[0] = float((o.trans_x + o.cos_z * u - o.sin_z * (h / w) * v + 0.5) * w - 0.5);
            f[1] = float((0.5 - (o.sin_z * (w / h) * u + o.cos_z * v) - o.trans_y) * h - 0.5);
            f[2] = 0, f[3] = 1;
            f += 4;
        } else {
            std::memcpy(f, &o.positions[i], 12);
            std::memcpy(f + 3, o.normals ? &o.normals[i] : &UP, 12);
            f += 6;
        }
        // The colour is copied as raw bits into one float-sized slot; a float conversion would
        // change it.
        if (colors) std::memcpy(f++, &colors[i], 4);
        const float* previous = nullptr;
        for (int32_t s = 0; s < format.stages; ++s, f += 2) {
            // With coordinates for stages 0 and 2 only, stage 1 repeats those of stage 0. Stages
            // before the first set of coordinates get zeros.
            const float* uv = o.texcoords[s] ? o.texcoords[s] + int64_t(i) * 2 : previous;
            std::memcpy(f, uv ? uv : ZERO, 8);
            previous = uv;
        }
    }
}

DeviceVertexFormat shadow_vertex_format(bool stencil) {
    return stencil ? DeviceVertexFormat{FVF_XYZ, 12, 0} : DeviceVertexFormat{FVF_XYZ | FVF_DIFFUSE, 16, 0};
}

void write_shadow_vertices(const ShadowFans& fans, const DeviceVertexFormat& format, uint8_t* out) {
    // The format alone decides whether colours are written, which keeps the data in step with the
    // stride of 12 or 16.
    const bool colored = (format.fvf & FVF_DIFFUSE) != 0;
    for (const Vector3& v : fans.vertices) {
        std::memcpy(out, &v, 12);
        if (colored) std::memcpy(out + 12, &SHADOW_VOLUME_ARGB, 4);
        out += format.stride;
    }
}

int32_t texel_layout_of(DeviceTextureFormat format) {
    // Entries follow the order of DeviceTextureFormat, so a change to that enum must be made here
    // too. Formats without alpha share the layout of their alpha counterpart, since the bits sit
    // in the same places.
    static constexpr int32_t LAYOUTS[TF_COUNT] = {TEXELS_A8R8G8B8, TEXELS_A8R8G8B8, TEXELS_BGR,
                                                  TEXELS_A1R5G5B5, TEXELS_A1R5G5B5, TEXELS_R5G6B5,
                                                  TEXELS_A4R4G4B4, TEXELS_A4R4G4B4};
    return format >= 0 && format < TF_COUNT ? LAYOUTS[format] : TEXELS_A8R8G8B8;
}

int32_t choose_texture_format(bool transparent, bool low_memory, double smooth,
                              const bool available[TF_COUNT]) {
    static constexpr DeviceTextureFormat OPAQUE_FIRST[] = {TF_R5G6B5, TF_A1R5G5B5};
    static constexpr DeviceTextureFormat SMALL_FIRST[] = {TF_A4R4G4B4, TF_A1R5G5B5};
    static constexpr DeviceTextureFormat REST[] = {TF_A8R8G8B8, TF_A4R4G4B4, TF_A1R5G5B5, TF_R5G6B5,
                                                   TF_X1R5G5B5, TF_R8G8B8,   TF_X8R8G8B8, TF_X4R4G4B4};
    // When neither opaque format is available, the search goes on through the later lists. REST
    // names all the formats, so -1 means that no entry of available is set.
    if (!transparent)
        for (DeviceTextureFormat f : OPAQUE_FIRST)
            if (available[f]) return f;
    if (low_memory || smooth < 1.25)
        for (DeviceTextureFormat f : SMALL_FIRST)
            if (available[f]) return f;
    for (DeviceTextureFormat f : REST)
        if (available[f]) return f;
    return -1;
}

int32_t classify_texture_format(uint32_t bits, uint32_t alpha_mask, uint32_t green_mask, uint32_t blue_mask) {
    const bool alpha = alpha_mask != 0;
    switch (bits) {
    case 32: return alpha ? TF_A8R8G8B8 : TF_X8R8G8B8;
    case 24: return TF_R8G8B8;
    case 16:
        // The 4-bit test must use blue or green, because the alpha mask may be empty. A 16-bit
        // format that matches neither test is taken as 5-5-5, with the alpha mask choosing between
        // the two variants.
        if (popcount(blue_mask) == 4) return alpha ? TF_A4R4G4B4 : TF_X4R4G4B4;
        if (popcount(green_mask) == 6) return TF_R5G6B5;
        return alpha ? TF_A1R5G5B5 : TF_X1R5G5B5;
    default: return -1;
    }
}

} // namespace kuvix
