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
