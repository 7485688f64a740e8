// The 3D scene: a tree of objects stored by index in a growable table (object 0 the root, 1 the camera),
// the texture, material and light tables beside it, the transforms rebuilt through a dirty list, and the
// octant split of large meshes. Every operation takes object indices and does nothing for an invalid one
// (below the capacity with its in-use byte set is valid); queries then give their defaults.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine3d/math3d.h"
#include "foundation/handles.h"
#include "foundation/memory.h"

namespace kuvix {

enum ObjectKind : int32_t {
    OBJ_GROUP = 0,
    OBJ_CAMERA = 1,
    OBJ_MESH = 2,
    OBJ_BILLBOARD = 3,
    OBJ_OVERLAY = 4,
    OBJ_LIGHT = 5,
    OBJ_PART = 6,
};

constexpr int32_t TEXTURE_STAGES = 8;
constexpr int32_t SPLIT_THRESHOLD_DEFAULT = 1024;

// One morph stage: copies of positions, normals and the eight texture-coordinate arrays.
struct MorphStage {
    int32_t vertex_count; // the object's vertex count when the stage was made
    Vector3* positions;
    Vector3* normals;
    float* texcoords[TEXTURE_STAGES];
};

struct SceneObject {
    int32_t kind; // while free: the next free record (-1 ends the chain)
    int32_t self;
    int32_t parent, first_child, prev_sibling, next_sibling;
    int32_t sort_key;
    int32_t zgroup;
    int32_t zwrite;
    int32_t zfunc;
    int32_t split_pending;
    int32_t is_split;
    int32_t parent_split;
    uint8_t visible;
    uint8_t solid, lighting, smooth_shading;
    uint8_t mag_filter[TEXTURE_STAGES], min_filter[TEXTURE_STAGES], mip_filter[TEXTURE_STAGES];
    int16_t culling;
    int32_t lod_prev, lod_next;
    double lod_distance;
    float lod_min_dist2, lod_max_dist2;
    int32_t stages_in_format;
    int32_t color_op[TEXTURE_STAGES], color_arg1[TEXTURE_STAGES], color_arg2[TEXTURE_STAGES];
    int32_t alpha_op[TEXTURE_STAGES], alpha_arg1[TEXTURE_STAGES], alpha_arg2[TEXTURE_STAGES];
    int32_t address_u[TEXTURE_STAGES], address_v[TEXTURE_STAGES];
    float mip_bias[TEXTURE_STAGES];
    uint8_t stage_uses_texture[TEXTURE_STAGES];
    uint32_t texture_factor, texture_factor_argb;
    float texture_factor_rgba[4];
    double radius, radius_all, inherited_scale;
    uint8_t parent_needs_test, needs_test, radius_dirty;
    int32_t light_index;
    int32_t rotation_order;
    double scale_x, scale_y, scale_z, max_scale;
    double rot_x, sin_x, cos_x;
    double rot_y, billboard_yaw, last_dx, last_dz, sin_y, cos_y;
    double rot_z, sin_z, cos_z;
    double trans_x, trans_y, trans_z;
    uint8_t has_rot_x, has_rot_y, has_rot_z;
    uint8_t local_dirty, world_dirty, in_dirty_list;
    int32_t dirty_prev, dirty_next;
    Matrix4 local_matrix, world_matrix;
    uint8_t is_terrain;
    int32_t terrain_w, terrain_h;
    float* terrain_heights;
    int32_t clone_next, clone_prev;
    // Geometry, shared by the clone ring.
    int32_t vertex_count;
    Vector3* positions;
    Vector3* normals;
    int32_t filled_color;
    uint32_t* vertex_argb;
    float* vertex_rgba;
    // The colour of lighting-off drawing, kept apart so that the vertex colours above survive it.
    uint32_t* unlit_argb;
    float* unlit_rgba;
    float* texcoords[TEXTURE_STAGES];
    int32_t triangle_count;
    int32_t* indices;
    uint16_t* device_indices;
    // Material.
    int32_t color_mode; // 0 own default, 1 inherit from the parent, 2 own colour
    uint32_t diffuse;
    int32_t ambient; // -1: as diffuse
    uint32_t emissive, specular;
    double power;
    int32_t material;
    int32_t inherited_material;
    uint32_t inherited_color;
    // Morphing.
    int32_t morph_count;
    double morph_level;
    MorphStage* morph;
    int32_t textures[TEXTURE_STAGES];
    int32_t inherited_texture;
    // Blending.
    uint8_t blend_on, alpha_test, transparent;
    int32_t src_blend, dst_blend;
    int32_t transparency;
    double alpha_ref;
    int32_t alpha_ref_byte;
    // Shadow.
    double shadow_range;
    uint8_t casts_shadow, shadow_from_group;
    Vector3 shadow_vector;
    // The renderer's: [0] device geometry shared by the clone ring, [1] the object's own shadow volume.
    void* renderer_private[2];
};

struct TextureEntry {
    int32_t refs; // 0: free
    PictureHandle picture;
    int32_t prepared;
    int32_t param;
    void* renderer_private[2];
};

// The material layout the renderers load: diffuse, ambient, specular, emissive (r g b a each), power.
struct Material {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};
static_assert(sizeof(Material) == 17 * 4);

struct MaterialEntry {
    Material material;
    void* renderer_private[2];
};

struct LightRecord {
    uint8_t used, changed, enabled;
    int32_t type; // 1 point, 2 spot, 3 directional
    float diffuse[4], specular[4], ambient[4];
    Vector3 position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
    int32_t owner;
    uint32_t color;
    double range_value, intensity, linear_atten, quadratic_atten, inner_angle, outer_angle;
    void* renderer_private[2];
};

// A growable table: count entries in use at the front of capacity.
template <class T> struct Table {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

struct Scene {
    SceneObject* objects = nullptr;
    uint8_t* in_use = nullptr;
    int32_t capacity = 0;
    int32_t free_head = -1;
    int32_t dirty_head = -1;
    Table<TextureEntry> textures;
    Table<MaterialEntry> materials;
    Table<LightRecord> lights;
    Matrix4 view_matrix;
    bool view_changed = false;
    int32_t current = 1;
    int32_t split_threshold = SPLIT_THRESHOLD_DEFAULT;
    bool mirrored_coordinates = false; // the coordinate mode mirrors z (set by the projection)
    double smoothing = 1.0;            // the d3d_smooth setting, copied into new texture caches
};

extern Scene g_scene;

// Scene start: an empty table with the root (0) and the camera (1), material 0, the identity view.
void scene_start();
// Everything freed (tables, geometry, texture references).
void scene_shutdown();
// When the view stops: the renderer drops what it made of every object, light, texture and material
// (textures become unprepared, lights changed); the scene itself stays for the next view.
void scene_drop_device_data();

inline bool object_valid(int32_t index) {
    return index >= 0 && index < g_scene.capacity && g_scene.in_use[index];
}
// The record of a valid index (valid until the next creation).
inline SceneObject& object_at(int32_t index) {
    return g_scene.objects[index];
}

int32_t create_object();
void delete_object(int32_t index);
int32_t clone_object(int32_t source);
int32_t clone_subtree(int32_t source);
// False when refused (invalid, the root as child, itself, already its child, or parent inside child).
bool link_object(int32_t parent, int32_t child);
void mark_dirty(int32_t index);
void unmark_dirty(int32_t index);
void make_geometry_unique(int32_t index);
// Frees the object's geometry arrays; for an object whose clone ring holds only itself.
void free_geometry(SceneObject& o);

int32_t register_texture(const PictureHandle& picture);
void release_texture(int32_t texture);
// The first equal entry, else a new one.
int32_t add_material(const Material& material);
int32_t add_light();
void remove_light(int32_t light);
void apply_light_settings(int32_t light);

int32_t create_mesh(int32_t vertex_count, const Vector3* positions, int32_t triangle_count,
                    const int32_t* indices);
void set_normals(int32_t index, const Vector3* vectors);
void set_texcoords(int32_t index, const float* pairs, int32_t stage);
void set_address_modes(int32_t index, int32_t u, int32_t v, int32_t stage);
void mirror_z(int32_t index);
void set_blend(int32_t index, int32_t value);
void update_stage_chain(int32_t index);
void compute_radius(int32_t index);

// Transform components: nothing happens for an unchanged value; translations move the whole LOD chain.
void set_scale(int32_t index, double x, double y, double z);
void set_rotation(int32_t index, double x, double y, double z);
void set_translation(int32_t index, double x, double y, double z);
void set_rotation_order(int32_t index, int32_t order);

void process_dirty_list();
// The local matrix from the object's components (S x R1 x R2 x R3 x T).
Matrix4 build_local_matrix(const SceneObject& o);

// Face normals given to the corners, then averaged over equal positions within the angle (radians); on
// the object and its whole subtree.
void generate_normals(int32_t index, double angle);
// The same on the object alone.
void generate_object_normals(int32_t index, double angle);

// Gives triangle corners their own copies of vertices while an attribute is assigned per corner: the
// copies of a vertex are chained from the vertex they copy, so a corner finds an earlier copy with the
// attributes it needs. The arrays grow by doubling; vertex_count counts the copies.
struct VertexSplitter {
    explicit VertexSplitter(SceneObject& object);
    // A copy of vertex v (position, normal, colours, texture coordinates) at the end.
    int32_t add_copy(int32_t v);
    // The first of v's original and its copies for which same(copy) holds, or -1.
    template <class Same> int32_t find(int32_t v, Same same) const {
        for (int32_t c = origin[static_cast<size_t>(v)]; c >= 0; c = next_copy[static_cast<size_t>(c)])
            if (same(c)) return c;
        return -1;
    }
    // The vertex colours of a and b agree (or there are none).
    bool same_colour(int32_t a, int32_t b) const {
        return !o.vertex_argb || o.vertex_argb[a] == o.vertex_argb[b];
    }
    SceneObject& o;
    int32_t capacity;
    std::vector<int32_t> next_copy, origin;
};

// Colour value (0xTTBBGGRR) to the renderer forms.
uint32_t color_to_argb(uint32_t color);
void color_to_rgba(uint32_t color, float out[4]);

// Geometry arrays through the allocator (sizes checked: see memory_array_size).
template <class T> T* geometry_alloc(int64_t count) {
    return static_cast<T*>(memory_alloc(memory_array_size(count, sizeof(T))));
}
inline void geometry_free(void* block) {
    memory_free(block);
}
// A copy of count items, null for a null source.
template <class T> T* geometry_copy(const T* source, int64_t count) {
    if (!source) return nullptr;
    T* copy = geometry_alloc<T>(count);
    if (count > 0) std::memcpy(copy, source, static_cast<size_t>(memory_array_size(count, sizeof(T))));
    return copy;
}

} // namespace kuvix
