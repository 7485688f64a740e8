// What the Direct3D renderers share about an object's device geometry: the 16-bit index copy and the
// handles kept once per clone ring.
#pragma once
#include <cstdint>

#include "engine3d/scene.h"

namespace kuvix {

// Objects with more vertices than this are not drawn by renderers with 16-bit indices.
constexpr int32_t DEVICE_VERTEX_LIMIT = 61440;

// The 16-bit copy of the object's indices, made once and shared by its clone ring; null when the
// object has no triangles or more vertices than 16-bit indices reach (or than the device draws).
const uint16_t* device_indices_of(SceneObject& o, int32_t max_vertices);
// Stores handle as renderer-private word slot of every object of the clone ring.
void set_ring_handle(SceneObject& o, int32_t slot, void* handle);

} // namespace kuvix

namespace kuvix {

// A Direct3D flexible vertex format (the same bits in versions 7 and 8): overlays are pre-transformed
// pixels with a reciprocal w, other objects position and normal; then the packed colour when there are
// device colours (below), then one coordinate pair per texture stage used.
struct DeviceVertexFormat {
    uint32_t fvf;
    uint32_t stride;
    int32_t stages;
};
DeviceVertexFormat device_vertex_format(const SceneObject& o);
// The packed colours the device vertices carry: the object's own when it keeps them (colour mode 0),
// else those the frame filled for drawing without lighting, else its own; null when it has neither.
const uint32_t* device_colors(const SceneObject& o);
// The object's vertices in that format (stride bytes each); a stage without its own coordinates repeats
// the previous stage's.
void write_device_vertices(const SceneObject& o, const DeviceVertexFormat& format, int32_t view_width,
                           int32_t view_height, uint8_t* out);

// A shadow volume's fans as Direct3D vertices, one fan after another: positions only when the stencil
// buffer counts them, else each with the grey SHADOW_VOLUME_ARGB (0.5, alpha 2/3) that the blends
// darken with. Volumes of more than SHADOW_VERTEX_LIMIT vertices are not drawn (the format's count).
constexpr uint32_t SHADOW_VOLUME_ARGB = 0xAA808080;
constexpr int64_t SHADOW_VERTEX_LIMIT = 65535;
struct ShadowFans;
DeviceVertexFormat shadow_vertex_format(bool stencil);
void write_shadow_vertices(const ShadowFans& fans, const DeviceVertexFormat& format, uint8_t* out);

// The texture formats the Direct3D renderers choose from, and the texels each is filled from.
enum DeviceTextureFormat : int32_t {
    TF_A8R8G8B8,
    TF_X8R8G8B8,
    TF_R8G8B8,
    TF_A1R5G5B5,
    TF_X1R5G5B5,
    TF_R5G6B5,
    TF_A4R4G4B4,
    TF_X4R4G4B4,
    TF_COUNT,
};
int32_t texel_layout_of(DeviceTextureFormat format);
// The first available format: 5-6-5 then 1-5-5-5 for pictures without transparent pixels; 4-4-4-4 then
// 1-5-5-5 with little texture memory or a smoothing factor below 1.25; then the rest in a fixed order.
// -1 when none is available.
int32_t choose_texture_format(bool transparent, bool low_memory, double smooth,
                              const bool available[TF_COUNT]);
// A format from its bit count and channel masks (-1 for others): a 4-bit blue mask means 4-4-4-4, a
// 6-bit green mask 5-6-5.
int32_t classify_texture_format(uint32_t bits, uint32_t alpha_mask, uint32_t green_mask, uint32_t blue_mask);

} // namespace kuvix
