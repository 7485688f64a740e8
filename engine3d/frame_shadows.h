// Shadow volumes: for a casting object, triangle fans from the point its shadow vector reaches through
// every silhouette edge of its mesh as the light sees it, in object space. The edge data (unique
// vertices, face normals, edges with their twins) is built once per geometry and shared by clones.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/scene.h"

namespace kuvix {

struct ShadowFans {
    Vector3 apex{};        // the point in object space the fans were made for
    bool inverted = false; // made for culling 2 (the light seen from the other side)
    bool valid = false;
    uint64_t geometry = 0;         // the hash of the geometry they were made from
    uint32_t generation = 0;       // new with every build: a device copy of the fans compares it
    std::vector<Vector3> vertices; // every fan's vertices one after another: the apex first
    std::vector<int32_t> counts;   // vertices of each fan
};

// The fans of an object, rebuilt when its apex in object space, its culling or its geometry changed;
// null for an object without triangles.
const ShadowFans* shadow_volume(int32_t index);
// The fans last built for the object (the renderers draw these), or null.
const ShadowFans* shadow_fans(int32_t index);
// Drops what was built for the object's geometry (call after changing positions in place).
void shadow_forget(int32_t index);
// Everything dropped (scene start and shutdown).
void shadow_reset();

} // namespace kuvix
