#include "engine3d/renderers/device_geometry.h"

namespace kuvix {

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
    if (o.vertex_count > limit || o.triangle_count <= 0 || !o.indices) return nullptr;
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
