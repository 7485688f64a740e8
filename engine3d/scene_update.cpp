// Transform components, the local, world and view matrices, the dirty list and the octant split.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/renderer_table.h"
#include "engine3d/scene.h"

namespace kuvix {

namespace {

// Keeps the matrices of the object tree in step with the components that callers set. The setters
// store a value, refresh what derives from it (sines, largest scale) and queue the object;
// matrices stay stale until process_dirty_list runs. That pass refreshes bounding radii, splits
// large meshes, turns billboards and rebuilds local matrices, then walks the tree for world
// matrices and, when the camera's world changed, the view matrix. A world update can queue
// billboards again, so the pass repeats until the list is empty. Creating an object ends the
// validity of record references, so the splitting code fetches records again by index.
constexpr double PI = 3.14159265358979323846;
// The axes (0 X, 1 Y, 2 Z) of each rotation order, applied first to last.
constexpr int ROTATION_ORDERS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

bool has_rotation(const SceneObject& o, int axis) {
    return axis == 0 ? o.has_rot_x : axis == 1 ? o.has_rot_y : o.has_rot_z;
}
// The Y sine and cosine already include the billboard yaw added to rot_y, so the matrix code
// treats billboards like other objects.
double rotation_sin(const SceneObject& o, int axis) {
    return axis == 0 ? o.sin_x : axis == 1 ? o.sin_y : o.sin_z;
}
double rotation_cos(const SceneObject& o, int axis) {
    return axis == 0 ? o.cos_x : axis == 1 ? o.cos_y : o.cos_z;
}

// Shared tail of the setters: the rebuild is left to process_dirty_list, so several changes before
// the next pass cost one local matrix. The index must already be checked.
void transform_changed(int32_t index) {
    SceneObject& o = object_at(index);
    o.local_dirty = 1;
    mark_dirty(index);
    if (o.kind == OBJ_OVERLAY) g_renderer.dev_release_object(&o);
}

// Builds the inverse of the camera's world transform directly from the components, without a
// general matrix inversion. An object's local matrix is S x R1 x R2 x R3 x T, so its inverse
// undoes the translation first, then the rotations from last to first, then the scale.
void rebuild_view_matrix() {
    std::vector<int32_t> chain;
    // The chain runs from the camera up to the root; the size test ends the walk even if the
    // parent links formed a loop.
    for (int32_t n = 1; n >= 0 && chain.size() <= size_t(g_scene.capacity); n = object_at(n).parent)
        chain.push_back(n);
    Matrix4 v = matrix_identity();
    // Root first, camera last: a world point must leave the outermost space before the inner ones.
    for (size_t i = chain.size(); i-- > 0;) {
        const SceneObject& o = object_at(chain[i]);
        // Subtracting from the last row is enough for a translation, because the fourth column
        // stays 0, 0, 0, 1 throughout.
        v.m[12] -= static_cast<float>(o.trans_x);
        v.m[13] -= static_cast<float>(o.trans_y);
        v.m[14] -= static_cast<float>(o.trans_z);
        // Going through the order backwards with negated sines gives the inverse rotation: for
        // order 0 (X, Y, Z) the undoing runs Z, Y, X.
        const int* order = ROTATION_ORDERS[o.rotation_order];
        for (int k = 2; k >= 0; --k)
            if (has_rotation(o, order[k]))
                matrix_rotate(v, order[k], -rotation_sin(o, order[k]), rotation_cos(o, order[k]));
        const double scale[3] = {o.scale_x, o.scale_y, o.scale_z};
        // Scaling on the right acts on columns, so the translation row is divided as well; a
        // factor of 1 is skipped.
        for (int column = 0; column < 3; ++column)
            if (scale[column] != 1.0)
                for (int row = 0; row < 4; ++row)
                    v.m[row * 4 + column] = static_cast<float>(v.m[row * 4 + column] / scale[column]);
    }
    g_scene.view_matrix = v;
    g_scene.view_changed = true;
}

// radius_all bounds the object and its subtree in the object's own space, before its own scale. A
// child reaches as far as its distance plus its scaled radius: at distance 5 with max_scale 2 and
// radius_all 3 it needs 11. The child's local matrix may still be stale here; rebuilding it later
// flags this object again.
void update_radius(int32_t index) {
    SceneObject& o = object_at(index);
    o.radius_dirty = 0;
    double r = o.radius;
    for (int32_t c = o.first_child; c >= 0; c = object_at(c).next_sibling) {
        const SceneObject& child = object_at(c);
        const float* t = child.local_matrix.m + 12;
        double distance = std::sqrt(double(t[0]) * t[0] + double(t[1]) * t[1] + double(t[2]) * t[2]);
        r = std::max(r, distance + child.max_scale * child.radius_all);
    }
    // An unchanged radius stops the climb, so ancestors are queued only when the bound really
    // moved. A parent that is the root (0) is left out.
    if (r != o.radius_all) {
        o.radius_all = r;
        if (o.parent > 0) {
            object_at(o.parent).radius_dirty = 1;
            mark_dirty(o.parent);
        }
    }
}

// Turns a billboard about Y towards the camera, using the world positions of the last world
// update. It sets local_dirty without queuing the object, because process_dirty_list tests that
// flag right after the call.
void update_billboard(int32_t index) {
    SceneObject& o = object_at(index);
    const SceneObject& camera = object_at(1);
    double dx = double(o.world_matrix.m[12]) - camera.world_matrix.m[12];
    double dz = double(o.world_matrix.m[14]) - camera.world_matrix.m[14];
    // Small relative moves keep the old yaw: from 16 to 16.5 the change is about 0.03, below 1/16,
    // while from 18 to 16 it is 0.125 and counts. Offsets under 1 are never settled, which also
    // keeps the divisions away from zero.
    bool settled = std::fabs(dx) >= 1 && std::fabs(dz) >= 1 && std::fabs((o.last_dx - dx) / dx) < 1.0 / 16 &&
                   std::fabs((o.last_dz - dz) / dz) < 1.0 / 16;
    if (settled) return;
    o.last_dx = dx;
    o.last_dz = dz;
    // An offset along +Z alone gives yaw 0, one along +X alone gives PI / 2. A child of the camera
    // needs no turning.
    double yaw = o.parent == 1 ? 0.0 : PI / 2 - std::atan2(dz, dx);
    // This exit lets the repeated passes end: turning the billboard does not move its own origin,
    // so the next pass finds the same yaw.
    if (yaw == o.billboard_yaw) return;
    o.billboard_yaw = yaw;
    o.sin_y = std::sin(o.rot_y + yaw);
    o.cos_y = std::cos(o.rot_y + yaw);
    o.has_rot_y = 1;
    o.local_dirty = 1;
}

void delete_parts(int32_t index) {
    // Collected first, because a freed record reuses its kind field for the free chain and its
    // links can no longer guide the walk.
    std::vector<int32_t> parts;
    for (int32_t c = object_at(index).first_child; c >= 0; c = object_at(c).next_sibling)
        if (object_at(c).kind == OBJ_PART) parts.push_back(c);
    for (int32_t p : parts) delete_object(p);
}

// A part: the mesh's record with its own links, no rotation or scale, its colour inherited; the
// geometry is filled by the caller.
int32_t create_part(int32_t mesh) {
    // Creation may move the object table, so both records are fetched only afterwards.
    int32_t index = create_object();
    link_object(mesh, index);
    SceneObject& p = object_at(index);
    // The whole mesh record is copied over the new one, so the tree and dirty-list links that the
    // part already has are saved here and put back below.
    SceneObject keep = p;
    p = object_at(mesh);
    p.self = index;
    p.parent = keep.parent, p.first_child = -1, p.prev_sibling = keep.prev_sibling,
    p.next_sibling = keep.next_sibling;
    p.in_dirty_list = keep.in_dirty_list, p.dirty_prev = keep.dirty_prev, p.dirty_next = keep.dirty_next;
    // A clone ring of its own: the part's geometry is not shared with the mesh or the mesh's
    // clones.
    p.clone_next = p.clone_prev = index;
    p.kind = OBJ_PART;
    // A part still above the threshold is split again in its turn.
    p.split_pending = 1;
    p.is_split = 0;
    p.visible = 1;
    p.local_dirty = p.world_dirty = p.radius_dirty = 1;
    p.is_terrain = 0, p.terrain_heights = nullptr, p.terrain_w = p.terrain_h = 0;
    // The mesh's scale and rotation reach the part through the parent's world matrix; keeping them
    // here would apply them twice.
    p.scale_x = p.scale_y = p.scale_z = p.max_scale = 1;
    p.rot_x = p.rot_y = p.rot_z = p.billboard_yaw = 0;
    p.sin_x = p.sin_y = p.sin_z = 0;
    p.cos_x = p.cos_y = p.cos_z = 1;
    p.has_rot_x = p.has_rot_y = p.has_rot_z = 0;
    p.morph = nullptr, p.morph_count = 0;
    p.device_indices = nullptr;
    // The copied pointers belong to the mesh, so the part starts without device data.
    p.renderer_private[0] = p.renderer_private[1] = nullptr;
    p.lod_prev = p.lod_next = -1;
    p.lod_min_dist2 = 0, p.lod_max_dist2 = 1e30f;
    p.light_index = -1;
    p.color_mode = 1;
    p.shadow_vector = Vector3{};
    // Cleared so that the part never shares arrays with the mesh; split_mesh allocates its own and
    // relies on null to mean that an attribute is absent.
    p.positions = p.normals = nullptr, p.vertex_argb = nullptr, p.vertex_rgba = nullptr, p.indices = nullptr;
    p.unlit_argb = nullptr, p.unlit_rgba = nullptr, p.filled_color = -1;
    for (float*& t : p.texcoords) t = nullptr;
    // The copied texture indices make the part a further user of those entries, so each needs its
    // own reference.
    for (int32_t t : p.textures)
        if (t >= 0 && t < g_scene.textures.count) ++g_scene.textures.items[t].refs;
    return index;
}

// Replaces the parts of a mesh with a fresh set, one for each octant that holds triangles. A
// triangle goes whole to one part, so a vertex used in several octants is copied into each. At or
// below the threshold, or without positions or indices, the object simply ends up unsplit.
void split_mesh(int32_t index) {
    SceneObject& mesh = object_at(index);
    mesh.split_pending = 0;
    mesh.is_split = 0;
    delete_parts(index);
    SceneObject& o = object_at(index);
    if (o.vertex_count <= g_scene.split_threshold || !o.positions || !o.indices) return;
    std::vector<uint8_t> octant(static_cast<size_t>(o.triangle_count));
    double sum[8][3] = {};
    int64_t count[8] = {};
    for (int32_t t = 0; t < o.triangle_count; ++t) {
        double s[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vector3& p = o.positions[o.indices[3 * t + k]];
            s[0] += p.x, s[1] += p.y, s[2] += p.z;
        }
        // The sign of the corner sum equals that of the triangle's centre, so no division is
        // needed. Sums of (-3, 2, -1) give 1 + 4 = octant 5; zero counts as positive.
        int q = (s[0] < 0 ? 1 : 0) + (s[1] < 0 ? 2 : 0) + (s[2] < 0 ? 4 : 0);
        octant[static_cast<size_t>(t)] = static_cast<uint8_t>(q);
        for (int k = 0; k < 3; ++k) sum[q][k] += s[k];
        ++count[q];
    }
    // One octant holding every triangle would give a part as large as the mesh, split again forever.
    if (std::count_if(count, count + 8, [](int64_t c) { return c > 0; }) < 2) return;
    o.is_split = 1;
    // remap takes a mesh vertex to its number in the current part, and used is the reverse.
    // Corners 7, 3, 9 and 3, 9, 4 become 0, 1, 2 and 1, 2, 3, with used holding 7, 3, 9, 4.
    std::vector<int32_t> remap(static_cast<size_t>(o.vertex_count), -1), used;
    for (int q = 0; q < 8; ++q) {
        if (count[q] == 0) continue;
        std::fill(remap.begin(), remap.end(), -1);
        used.clear();
        int32_t part = create_part(index);
        // Fetched again for each part, since create_part may have moved the table; the earlier
        // reference o must not be used from here on.
        SceneObject& m = object_at(index);
        SceneObject& p = object_at(part);
        p.triangle_count = static_cast<int32_t>(count[q]);
        p.indices = geometry_alloc<int32_t>(3 * count[q]);
        int64_t n = 0;
        for (int32_t t = 0; t < m.triangle_count; ++t) {
            if (octant[static_cast<size_t>(t)] != q) continue;
            for (int k = 0; k < 3; ++k) {
                int32_t v = m.indices[3 * t + k];
                if (remap[static_cast<size_t>(v)] < 0) {
                    remap[static_cast<size_t>(v)] = static_cast<int32_t>(used.size());
                    used.push_back(v);
                }
                p.indices[n++] = remap[static_cast<size_t>(v)];
            }
        }
        // The mean of all triangle corners in the octant becomes the part's translation. Positions
        // are stored relative to it, so the part draws in the same place, and its own origin lies
        // amid its triangles, which lets the sign test divide it again.
        double centre[3];
        for (int k = 0; k < 3; ++k) centre[k] = sum[q][k] / (3.0 * double(count[q]));
        p.trans_x = centre[0], p.trans_y = centre[1], p.trans_z = centre[2];
        int64_t vc = static_cast<int64_t>(used.size());
        p.vertex_count = static_cast<int32_t>(vc);
        p.positions = geometry_alloc<Vector3>(vc);
        if (m.normals) p.normals = geometry_alloc<Vector3>(vc);
        if (m.vertex_argb) p.vertex_argb = geometry_alloc<uint32_t>(vc);
        if (m.vertex_rgba) p.vertex_rgba = geometry_alloc<float>(4 * vc);
        for (int s = 0; s < TEXTURE_STAGES; ++s)
            if (m.texcoords[s]) p.texcoords[s] = geometry_alloc<float>(2 * vc);
        for (int64_t i = 0; i < vc; ++i) {
            int32_t v = used[static_cast<size_t>(i)];
            const Vector3& from = m.positions[v];
            p.positions[i] =
                Vector3{static_cast<float>(from.x - centre[0]), static_cast<float>(from.y - centre[1]),
                        static_cast<float>(from.z - centre[2])};
            if (p.normals) p.normals[i] = m.normals[v];
            if (p.vertex_argb) p.vertex_argb[i] = m.vertex_argb[v];
            if (p.vertex_rgba) std::copy_n(m.vertex_rgba + 4 * int64_t(v), 4, p.vertex_rgba + 4 * i);
            for (int s = 0; s < TEXTURE_STAGES; ++s)
                if (p.texcoords[s]) std::copy_n(m.texcoords[s] + 2 * int64_t(v), 2, p.texcoords[s] + 2 * i);
        }
        compute_radius(part);
    }
    // A part that is split again is drawn through its own parts and is rebuilt from the mesh whenever
    // the mesh changes: its arrays would only double the memory the split takes.
    SceneObject& done = object_at(index);
    if (done.kind == OBJ_PART) {
        // Allowed by free_geometry's rule, because create_part gave the part a clone ring of its
        // own.
        free_geometry(done);
        done.vertex_count = done.triangle_count = 0;
    }
}

// World matrices of every object whose own or an ancestor's world changed, parents before children,
// in one walk from the root: a chain marked dirty bottom first still costs one rebuild per object.
void update_worlds() {
    struct Visit {
        int32_t index;
        bool parent_changed;
    };
    // An explicit stack instead of recursion, so tree depth is not limited by the call stack. A
    // child is pushed only after its parent's matrix is final.
    std::vector<Visit> stack{{0, false}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        SceneObject& o = object_at(v.index);
        bool changed = o.world_dirty || v.parent_changed;
        if (changed) {
            o.world_dirty = 0;
            // The shadow vector depends on the old placement, so it is reset with every world
            // change.
            o.shadow_vector = Vector3{};
            if (o.kind == OBJ_LIGHT && o.light_index >= 0 && o.light_index < g_scene.lights.count)
                g_scene.lights.items[o.light_index].changed = 1;
            o.world_matrix = object_valid(o.parent)
                                 ? matrix_multiply(o.local_matrix, object_at(o.parent).world_matrix)
                                 : o.local_matrix;
            if (v.index == 1) rebuild_view_matrix();
            if (o.kind == OBJ_BILLBOARD) mark_dirty(v.index); // its yaw follows its new position
        }
        for (int32_t c = o.first_child; c >= 0; c = object_at(c).next_sibling) stack.push_back({c, changed});
    }
}

} // namespace

// Relies on the cached sines and cosines being current, which the setters and update_billboard
// ensure.
Matrix4 build_local_matrix(const SceneObject& o) {
    Matrix4 m = matrix_identity();
    m.m[0] = static_cast<float>(o.scale_x);
    m.m[5] = static_cast<float>(o.scale_y);
    m.m[10] = static_cast<float>(o.scale_z);
    const int* order = ROTATION_ORDERS[o.rotation_order];
    for (int k = 0; k < 3; ++k)
        if (has_rotation(o, order[k]))
            matrix_rotate(m, order[k], rotation_sin(o, order[k]), rotation_cos(o, order[k]));
    const float t[3] = {static_cast<float>(o.trans_x), static_cast<float>(o.trans_y),
                        static_cast<float>(o.trans_z)};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 3; ++k) m.m[row * 4 + k] += m.m[row * 4 + 3] * t[k];
    return m;
}

void set_scale(int32_t index, double x, double y, double z) {
    if (!object_valid(index)) return;
    SceneObject& o = object_at(index);
    if (o.scale_x == x && o.scale_y == y && o.scale_z == z) return;
    o.scale_x = x, o.scale_y = y, o.scale_z = z;
    // Absolute values, so a mirroring scale such as (-2, 1, 1) still gives a positive factor, 2,
    // for the parent's radius.
    o.max_scale = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    transform_changed(index);
}

void set_rotation(int32_t index, double x, double y, double z) {
    if (!object_valid(index)) return;
    SceneObject& o = object_at(index);
    bool changed = false;
    if (o.rot_x != x) {
        o.rot_x = x, o.sin_x = std::sin(x), o.cos_x = std::cos(x), o.has_rot_x = x != 0;
        changed = true;
    }
    if (o.rot_y != y) {
        // The yaw is added in here too, so a new rot_y on a billboard keeps it facing the camera;
        // has_rot_y stays set while either angle is nonzero.
        o.rot_y = y, o.sin_y = std::sin(y + o.billboard_yaw), o.cos_y = std::cos(y + o.billboard_yaw);
        o.has_rot_y = y != 0 || o.billboard_yaw != 0;
        changed = true;
    }
    if (o.rot_z != z) {
        o.rot_z = z, o.sin_z = std::sin(z), o.cos_z = std::cos(z), o.has_rot_z = z != 0;
        changed = true;
    }
    if (changed) transform_changed(index);
}

// Walks back to the head of the LOD chain and then forward through all of it, so the levels stay
// in one place whichever was named. The guards bound both walks by the table capacity should the
// links form a loop.
void set_translation(int32_t index, double x, double y, double z) {
    if (!object_valid(index)) return;
    int32_t first = index;
    for (int32_t guard = 0; object_valid(object_at(first).lod_prev) && guard < g_scene.capacity; ++guard)
        first = object_at(first).lod_prev;
    for (int32_t n = first, guard = 0; object_valid(n) && guard < g_scene.capacity;
         n = object_at(n).lod_next, ++guard) {
        SceneObject& o = object_at(n);
        if (o.trans_x == x && o.trans_y == y && o.trans_z == z) continue;
        o.trans_x = x, o.trans_y = y, o.trans_z = z;
        transform_changed(n);
    }
}

// Orders outside 0 to 5 are refused because the value indexes ROTATION_ORDERS directly.
void set_rotation_order(int32_t index, int32_t order) {
    if (!object_valid(index) || order < 0 || order > 5 || object_at(index).rotation_order == order) return;
    object_at(index).rotation_order = order;
    transform_changed(index);
}

// The inner loop empties the list of local work, and one tree walk then serves all the changed
// worlds. Handling a child may queue its parent again for its radius, so an object can pass
// through more than once.
void process_dirty_list() {
    while (g_scene.dirty_head >= 0) {
        bool worlds = false;
        while (g_scene.dirty_head >= 0) {
            int32_t index = g_scene.dirty_head;
            if (object_at(index).radius_dirty) update_radius(index);
            // Splitting creates objects and may move the table, which is why the record is looked
            // up anew at each step here.
            if (object_at(index).split_pending) {
                if (object_at(index).kind == OBJ_MESH || object_at(index).kind == OBJ_PART)
                    split_mesh(index);
                else
                    object_at(index).split_pending = 0;
            }
            unmark_dirty(index);
            if (object_at(index).kind == OBJ_BILLBOARD) update_billboard(index);
            SceneObject& o = object_at(index);
            if (o.local_dirty) {
                o.local_dirty = 0;
                o.world_dirty = 1;
                o.local_matrix = build_local_matrix(o);
                // The child's distance or scale may have changed, so the parent's bound must be
                // computed again from the new local matrix.
                if (o.parent > 0) {
                    object_at(o.parent).radius_dirty = 1;
                    mark_dirty(o.parent);
                }
            }
            worlds |= object_at(index).world_dirty != 0;
        }
        if (worlds) update_worlds();
    }
}

} // namespace kuvix
