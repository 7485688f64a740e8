// The element tables of the 3D engine, one per file beside its exec functions, the settings only the
// elements use, and the subsystem row of the 3D engine.
#pragma once
#include <vector>

#include "compiler/elements.h"
#include "engine3d/frame.h"
#include "executor/subsystem.h"
#include "foundation/map_record.h"

namespace kuvix {

// Settings of the geometry builders.
struct BuilderSettings {
    int32_t splits = 4;
    bool upper = true, lower = true;
    int32_t stage = 0;
    double smooth = 1.0;
    int32_t terrain = -1;
};
extern BuilderSettings g_builder;

// Angles brought into 0 <= a < 2 pi (large ones reduced and snapped to multiples of pi/360).
double normalize_angle(double angle);
// The current object when valid, else null.
SceneObject* current_object();
// Makes a new object current and returns its index as a number.
double made_current(int32_t index);

// Geometry of the primitives; each gives the new object's index.
int32_t build_wall();
int32_t build_triangle();
int32_t build_cube(bool upper, bool lower);
enum SurfaceKind {
    SURFACE_SPHERE,
    SURFACE_HEMISPHERE,
    SURFACE_CYLINDER,
    SURFACE_CONE,
    SURFACE_TORUS,
    SURFACE_CIRCLE
};
// A surface of revolution with both caps (size: the torus's tube diameter).
int32_t build_surface(SurfaceKind kind, int32_t splits, double size);
// A surface turned from a text of profile points, one "height radius" a line (at most 10 000).
int32_t build_rotary(const TextString& profile, int32_t splits);
// A terrain of w x h cells from one height per cell (row by row), wrapping at its edges.
int32_t build_height_terrain(int32_t w, int32_t h, const std::vector<float>& cell_heights);
// A terrain of one cell per map cell (height: number 1 x 0.001) textured by an atlas of its icons.
int32_t build_map_terrain(const MapRecord& map);
// The height of the current terrain under (x, z); 0 without a terrain or for non-finite input.
double terrain_level(double x, double z);
// Texture mapping of an object (method 0 coordinates, 1 and 2 colours sampled from the stage's picture).
struct Mapping {
    int32_t method, type;
    double ox, oy, oz, rz, rx, ry, ou, ov, su, sv;
};
void textmap(int32_t index, Mapping m);
// Morph stages: add the source's geometry as a stage, or blend to a level.
void morph_add(int32_t index, int32_t source);
void morph_to_level(int32_t index, double level);
// Makes next the coarser level of index; false when refused.
bool set_lod_object(int32_t index, int32_t next);

extern const ElementTable OBJECT_ELEMENTS;   // objects, transforms, materials, lights, LOD (elements.cpp)
extern const ElementTable SETTING_ELEMENTS;  // view, switches, fog, stages, z-groups (elements_settings.cpp)
extern const ElementTable GEOMETRY_ELEMENTS; // primitives, levels, normals, morphing (elements_geometry.cpp)
extern const ElementTable TEXTMAP_ELEMENTS;  // texture mapping (elements_textmap.cpp)
extern const ElementTable SURFACE_ELEMENTS;  // surfaces of revolution and terrains (elements_surfaces.cpp)
extern const Subsystem ENGINE3D_SUBSYSTEM;

} // namespace kuvix
