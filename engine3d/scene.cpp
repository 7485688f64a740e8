// The object table with its free chain, the hierarchy, clones and copy on write, and the texture,
// material and light tables.
#include "engine3d/scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine3d/renderer_table.h"

namespace kuvix {

// Keeps all scene objects in one growable array and refers to them by index, with -1 for none.
// scene_start must run before other objects are made, because it creates index 0 as the root and
// index 1 as the camera, and later code treats both specially. Objects are created under the root
// and then moved with link_object; changes that affect bounds or placement go through mark_dirty
// into a linked list headed in g_scene. Clones form a ring that shares one set of vertex and index
// arrays, so code that edits those arrays calls make_geometry_unique first. Textures are reference
// counted, while freed light slots are reused.
Scene g_scene;

namespace {

constexpr double PI = 3.14159265358979323846;

// Doubles the capacity, or starts at first when the table is empty, so a first of 64 gives 64,
// 128, 256. The items move to a new array, which makes earlier pointers and references into the
// table invalid; indices stay good.
template <class T> void table_grow(Table<T>& table, int32_t first) {
    int32_t capacity = table.capacity ? table.capacity * 2 : first;
    T* items = new T[static_cast<size_t>(capacity)]();
    for (int32_t i = 0; i < table.count; ++i) items[i] = table.items[i];
    delete[] table.items;
    table.items = items;
    table.capacity = capacity;
}

// Returns the index of a freshly cleared entry. Callers must take their reference to the entry
// after this call, since it may grow the table.
template <class T> int32_t table_append(Table<T>& table, int32_t first) {
    if (table.count == table.capacity) table_grow(table, first);
    table.items[table.count] = T{};
    return table.count++;
}

template <class T> void table_free(Table<T>& table) {
    delete[] table.items;
    table = Table<T>{};
}

// Overwrites the whole record, including kind, which holds the free chain link while a record is
// unused. The caller must therefore have read that link already.
void apply_defaults(SceneObject& o, int32_t index) {
    o = SceneObject{};
    o.self = index;
    o.parent = o.first_child = o.prev_sibling = o.next_sibling = -1;
    o.zgroup = 4;
    o.zwrite = 1;
    o.zfunc = 4;
    o.visible = o.solid = o.lighting = o.smooth_shading = 1;
    for (int s = 0; s < TEXTURE_STAGES; ++s) {
        o.mag_filter[s] = o.min_filter[s] = o.mip_filter[s] = 1;
        // In update_stage_chain's terms 4 is MODULATE and 1 is DISABLE, so a new object has stage
        // 0 active and the later stages off.
        o.color_op[s] = o.alpha_op[s] = s == 0 ? 4 : 1;
        o.color_arg1[s] = o.alpha_arg1[s] = 2;
        o.color_arg2[s] = o.alpha_arg2[s] = 1;
        o.address_u[s] = o.address_v[s] = 1;
        o.textures[s] = -1;
    }
    o.culling = 1;
    o.lod_prev = o.lod_next = -1;
    o.lod_distance = 1e15;
    o.lod_max_dist2 = 1e30f;
    o.texture_factor = 0xFFFFFF;
    o.texture_factor_argb = color_to_argb(o.texture_factor);
    color_to_rgba(o.texture_factor, o.texture_factor_rgba);
    o.radius = o.radius_all = 0.001;
    o.inherited_scale = 1;
    o.radius_dirty = 1;
    o.light_index = -1;
    o.scale_x = o.scale_y = o.scale_z = o.max_scale = 1;
    o.cos_x = o.cos_y = o.cos_z = 1;
    o.dirty_prev = o.dirty_next = -1;
    o.local_matrix = matrix_identity();
    o.world_matrix = matrix_identity();
    // A ring of one points at itself; clone_next == index is the test used throughout for an
    // object that shares its arrays with no other.
    o.clone_next = o.clone_prev = index;
    o.filled_color = -1;
    o.diffuse = 0xFFFFFF;
    o.ambient = -1;
    o.inherited_texture = -1;
    o.transparency = 1;
    o.src_blend = 1;
}

// Expects an empty free chain, because free_head is overwritten and any chain still there would be
// lost. Growing from 64 to 128 makes 64 the new head, links each record to the next, and ends the
// chain at 127. The array may move, so references to objects do not survive this call.
void grow_objects() {
    int32_t old = g_scene.capacity;
    int32_t capacity = old ? old * 2 : 64;
    g_scene.objects = static_cast<SceneObject*>(
        memory_resize(g_scene.objects, memory_array_size(capacity, sizeof(SceneObject))));
    g_scene.in_use = static_cast<uint8_t*>(memory_resize(g_scene.in_use, capacity));
    for (int32_t i = old; i < capacity; ++i) {
        g_scene.objects[i].kind = i + 1 < capacity ? i + 1 : -1;
        g_scene.in_use[i] = 0;
    }
    g_scene.free_head = old;
    g_scene.capacity = capacity;
}

// Takes the object out of its parent's child list and leaves its own children attached to it. With
// no previous sibling, the parent's first_child has to move on to the next sibling.
void unlink_siblings(SceneObject& o) {
    if (o.prev_sibling >= 0)
        g_scene.objects[o.prev_sibling].next_sibling = o.next_sibling;
    else if (o.parent >= 0 && g_scene.objects[o.parent].first_child == o.self)
        g_scene.objects[o.parent].first_child = o.next_sibling;
    if (o.next_sibling >= 0) g_scene.objects[o.next_sibling].prev_sibling = o.prev_sibling;
    o.prev_sibling = o.next_sibling = -1;
    o.parent = -1;
}

// Does not detach the child from an earlier list, so the child must already be unlinked or new.
// Putting it at the front avoids walking the siblings, and makes the child linked last come first.
void link_first_child(int32_t parent, int32_t child) {
    SceneObject& c = g_scene.objects[child];
    SceneObject& p = g_scene.objects[parent];
    c.parent = parent;
    c.prev_sibling = -1;
    c.next_sibling = p.first_child;
    if (p.first_child >= 0) g_scene.objects[p.first_child].prev_sibling = child;
    p.first_child = child;
}

// Morph stages are owned by each object and not shared in the clone ring, so this runs for every
// freed object, whether or not clones remain.
void free_morph(SceneObject& o) {
    for (int32_t i = 0; i < o.morph_count; ++i) {
        MorphStage& m = o.morph[i];
        geometry_free(m.positions);
        geometry_free(m.normals);
        for (float* t : m.texcoords) geometry_free(t);
    }
    geometry_free(o.morph);
    o.morph = nullptr;
    o.morph_count = 0;
}

// Called on a record that was just copied whole, so o.morph still points at the source's stages.
// They are replaced by a deep copy, because free_morph would otherwise release the same arrays
// twice.
void copy_morph(SceneObject& o) {
    if (!o.morph) return;
    const MorphStage* source = o.morph;
    o.morph = geometry_alloc<MorphStage>(o.morph_count);
    for (int32_t i = 0; i < o.morph_count; ++i) {
        int64_t n = source[i].vertex_count;
        o.morph[i].vertex_count = source[i].vertex_count;
        o.morph[i].positions = geometry_copy(source[i].positions, n);
        o.morph[i].normals = geometry_copy(source[i].normals, n);
        for (int s = 0; s < TEXTURE_STAGES; ++s)
            o.morph[i].texcoords[s] = geometry_copy(source[i].texcoords[s], 2 * n);
    }
}

// Closes the ring around the object and leaves it alone in its own ring. The geometry pointers are
// not changed, so the caller must then copy the arrays or stop using them. For a ring of one this
// changes nothing.
void leave_clone_ring(SceneObject& o) {
    g_scene.objects[o.clone_prev].clone_next = o.clone_next;
    g_scene.objects[o.clone_next].clone_prev = o.clone_prev;
    o.clone_next = o.clone_prev = o.self;
}

// Releases one object's resources and puts its record on the free chain; its children are not touched.
void free_object(int32_t index) {
    SceneObject& o = g_scene.objects[index];
    for (int32_t& t : o.textures) {
        if (t >= 0) release_texture(t);
        t = -1;
    }
    if (o.light_index >= 0) remove_light(o.light_index);
    // Only the last object of a ring frees the shared arrays and the shared device data. Any other
    // one gives up its own shadow and leaves, since the remaining clones still draw from those
    // arrays.
    if (o.clone_next == index) {
        g_renderer.dev_release_object(&o);
        free_geometry(o);
    } else {
        g_renderer.dev_release_shadow(&o);
        leave_clone_ring(o);
    }
    free_morph(o);
    // The dirty list and the sibling list are linked through the records themselves, so the object
    // must leave both before its record can be reused.
    unmark_dirty(index);
    unlink_siblings(o);
    g_scene.in_use[index] = 0;
    // From here on kind is the index of the next free record, not an object type.
    o.kind = g_scene.free_head;
    g_scene.free_head = index;
    if (g_scene.current == index) g_scene.current = -1;
}

// Deletes an object and its whole subtree, deepest first, with an explicit stack; the camera found in
// it moves to the root with its own subtree instead.
void delete_subtree(int32_t index) {
    std::vector<int32_t> order, stack{index};
    bool camera = false;
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        // The camera is neither queued for freeing nor are its children pushed, so everything
        // below it survives.
        if (n == 1) {
            camera = true;
            continue;
        }
        order.push_back(n);
        for (int32_t c = g_scene.objects[n].first_child; c >= 0; c = g_scene.objects[c].next_sibling)
            stack.push_back(c);
    }
    // The camera must move before its ancestors are freed, or its parent link would name a freed
    // record.
    if (camera) link_object(0, 1);
    // Parents were queued before their children, so going backwards frees children first, and each
    // can still unlink itself from a live parent.
    for (size_t i = order.size(); i-- > 0;) free_object(order[i]);
}

} // namespace

// Frees the arrays a clone ring shares, so it may only be called for an object alone in its ring.
// The pointers are cleared but the vertex and triangle counts are not.
void free_geometry(SceneObject& o) {
    geometry_free(o.terrain_heights);
    geometry_free(o.positions);
    geometry_free(o.normals);
    geometry_free(o.vertex_argb);
    geometry_free(o.vertex_rgba);
    geometry_free(o.unlit_argb);
    geometry_free(o.unlit_rgba);
    o.unlit_argb = nullptr, o.unlit_rgba = nullptr;
    for (float*& t : o.texcoords) geometry_free(t), t = nullptr;
    geometry_free(o.indices);
    geometry_free(o.device_indices);
    o.terrain_heights = nullptr, o.positions = o.normals = nullptr, o.vertex_argb = nullptr;
    o.vertex_rgba = nullptr, o.indices = nullptr, o.device_indices = nullptr;
}

// The input has red in the low byte, blue in the third, and inverted alpha on top, so a plain
// 0xFFFFFF is opaque. Red and blue swap places: 0x800000FF has alpha 255 - 128 = 127 and gives
// 0x7FFF0000.
uint32_t color_to_argb(uint32_t color) {
    uint32_t alpha = 255 - (color >> 24);
    return alpha << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// Uses the same input layout as color_to_argb, with each channel scaled to 0..1 in red, green,
// blue, alpha order; 0x0000FF gives 1, 0, 0, 1.
void color_to_rgba(uint32_t color, float out[4]) {
    out[0] = static_cast<float>(color & 0xFF) / 255.0f;
    out[1] = static_cast<float>(color >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(color >> 16 & 0xFF) / 255.0f;
    out[3] = static_cast<float>(255 - (color >> 24)) / 255.0f;
}

void scene_start() {
    scene_shutdown();
    Material white{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
    // The table is empty at this point, so the white material gets index 0.
    add_material(white);
    // The order of these two calls fixes the indices: the fresh free chain hands out 0 for the
    // root and then 1 for the camera.
    create_object();
    int32_t camera = create_object();
    g_scene.objects[camera].kind = OBJ_CAMERA;
    g_scene.current = camera;
}

void scene_shutdown() {
    for (int32_t i = 0; i < g_scene.capacity; ++i)
        if (g_scene.in_use[i]) {
            SceneObject& o = g_scene.objects[i];
            // Each clone leaves its ring as it is reached, so the last one finds itself alone and
            // frees the arrays once. In a ring of three, the first two leave and the third frees.
            if (o.clone_next == i)
                free_geometry(o);
            else
                leave_clone_ring(o);
            free_morph(o);
        }
    memory_free(g_scene.objects);
    memory_free(g_scene.in_use);
    table_free(g_scene.textures);
    table_free(g_scene.materials);
    table_free(g_scene.lights);
    g_scene = Scene{};
}

// Releases what the renderer holds while the object, light, texture and material tables stay in
// place. Lights are flagged changed and textures unprepared, so neither still counts as up to date
// on the device.
void scene_drop_device_data() {
    for (int32_t i = 0; i < g_scene.capacity; ++i)
        if (g_scene.in_use[i]) g_renderer.dev_release_object(&g_scene.objects[i]);
    for (int32_t i = 0; i < g_scene.lights.count; ++i) {
        g_renderer.dev_release_light(i, &g_scene.lights.items[i]);
        g_scene.lights.items[i].changed = 1;
    }
    for (int32_t i = 0; i < g_scene.textures.count; ++i) {
        TextureEntry& t = g_scene.textures.items[i];
        if (t.refs > 0) g_renderer.dev_release_texture(&t);
        t.prepared = 0;
    }
    for (int32_t i = 0; i < g_scene.materials.count; ++i)
        g_renderer.dev_release_material(&g_scene.materials.items[i]);
}

// May grow and move the object array, so callers must not hold a SceneObject reference across it.
// The new object starts as the root's first child and is already in the dirty list.
int32_t create_object() {
    if (g_scene.free_head < 0) grow_objects();
    int32_t index = g_scene.free_head;
    // The link has to be read before apply_defaults resets kind.
    g_scene.free_head = g_scene.objects[index].kind;
    g_scene.in_use[index] = 1;
    apply_defaults(g_scene.objects[index], index);
    if (index != 0) link_first_child(0, index);
    mark_dirty(index);
    return index;
}

void delete_object(int32_t index) {
    // Indices 0 and 1 are refused, so the root and the camera outlive every delete.
    if (!object_valid(index) || index <= 1) return;
    // The coarser levels go first, then the object leaves its finer level.
    std::vector<int32_t> chain;
    // The levels are collected before any is deleted, because the walk reads links from records
    // that are about to be freed. The size limit ends the walk if the links form a loop.
    for (int32_t n = g_scene.objects[index].lod_next;
         object_valid(n) && n > 1 && chain.size() < size_t(g_scene.capacity); n = g_scene.objects[n].lod_next)
        chain.push_back(n);
    // A level may have been inside the subtree of one deleted just before, so its validity is
    // checked again.
    for (int32_t n : chain)
        if (object_valid(n)) delete_subtree(n);
    SceneObject& o = g_scene.objects[index];
    if (object_valid(o.lod_prev)) g_scene.objects[o.lod_prev].lod_next = -1;
    o.lod_prev = o.lod_next = -1;
    delete_subtree(index);
}

namespace {

// The object after n in a depth-first walk of top's subtree, -1 past its end.
int32_t next_in_subtree(int32_t n, int32_t top) {
    const SceneObject* o = g_scene.objects;
    if (o[n].first_child >= 0) return o[n].first_child;
    while (n != top && o[n].next_sibling < 0) n = o[n].parent;
    // The climb stops at the first ancestor with a next sibling, or at top. Reaching top means the
    // subtree is done, so top's own siblings are never visited.
    return n == top ? -1 : o[n].next_sibling;
}

// Whether node lies in top's subtree: node's ancestors and top's descendants are walked in step, so
// the answer costs the shorter of the two walks (linking a new leaf under a deep chain stays cheap).
bool in_subtree(int32_t node, int32_t top) {
    int32_t up = node, down = g_scene.objects[top].first_child;
    for (;;) {
        // Either walk running out settles the answer: the upward one passed the root without
        // meeting top, or the downward one saw every descendant without meeting node. A childless
        // top ends at once. The two arguments must differ, which relink checks beforehand.
        if (up < 0 || down < 0) return false;
        if (up == top || down == node) return true;
        up = g_scene.objects[up].parent;
        down = next_in_subtree(down, top);
    }
}

// Moves one object without its LOD chain. It returns false and changes nothing for a bad index,
// the root as child, the present parent, or a parent inside the child's own subtree, which would
// close a loop.
bool relink(int32_t parent, int32_t child) {
    if (!object_valid(parent) || !object_valid(child) || child == 0 || child == parent) return false;
    SceneObject& c = g_scene.objects[child];
    if (c.parent == parent || in_subtree(parent, child)) return false;
    int32_t old = c.parent;
    unlink_siblings(c);
    link_first_child(parent, child);
    // Both the old and the new parent need their radius worked out again, but an old parent that
    // is the root is left out here.
    if (old > 0) {
        g_scene.objects[old].radius_dirty = 1;
        mark_dirty(old);
    }
    g_scene.objects[parent].radius_dirty = 1;
    g_scene.objects[child].world_dirty = 1;
    mark_dirty(parent);
    mark_dirty(child);
    return true;
}

} // namespace

// Moves the child and then every other level of its LOD chain, so that all levels share one
// parent. If the child itself cannot move, the chain stays where it is; the results for the other
// levels are ignored. The guards bound both walks by the table size in case the links loop.
bool link_object(int32_t parent, int32_t child) {
    if (!relink(parent, child)) return false;
    int32_t first = child;
    for (int32_t guard = 0; object_valid(g_scene.objects[first].lod_prev) && guard < g_scene.capacity;
         ++guard)
        first = g_scene.objects[first].lod_prev;
    for (int32_t n = first, guard = 0; object_valid(n) && guard < g_scene.capacity;
         n = g_scene.objects[n].lod_next, ++guard)
        if (n != child) relink(parent, n);
    return true;
}

// Pushes the object onto the front of the list. The in_dirty_list flag makes repeated calls
// harmless, where a second insertion would corrupt the links.
void mark_dirty(int32_t index) {
    if (!object_valid(index)) return;
    SceneObject& o = g_scene.objects[index];
    if (o.in_dirty_list) return;
    o.in_dirty_list = 1;
    o.dirty_prev = -1;
    o.dirty_next = g_scene.dirty_head;
    if (g_scene.dirty_head >= 0) g_scene.objects[g_scene.dirty_head].dirty_prev = index;
    g_scene.dirty_head = index;
}

// Checks the index range only, and does nothing for an object that is not in the list. Removal
// needs no walk because the list is linked both ways.
void unmark_dirty(int32_t index) {
    if (index < 0 || index >= g_scene.capacity) return;
    SceneObject& o = g_scene.objects[index];
    if (!o.in_dirty_list) return;
    if (o.dirty_prev >= 0)
        g_scene.objects[o.dirty_prev].dirty_next = o.dirty_next;
    else
        g_scene.dirty_head = o.dirty_next;
    if (o.dirty_next >= 0) g_scene.objects[o.dirty_next].dirty_prev = o.dirty_prev;
    o.in_dirty_list = 0;
    o.dirty_prev = o.dirty_next = -1;
}

// Copy on write: after this call the object can edit its arrays without changing its clones. It
// returns at once for an object alone in its ring.
void make_geometry_unique(int32_t index) {
    if (!object_valid(index)) return;
    SceneObject& o = g_scene.objects[index];
    if (o.clone_next == index) return;
    // The old arrays stay with the rest of the ring, so the pointers below are replaced and not
    // freed.
    leave_clone_ring(o);
    int64_t n = o.vertex_count;
    // The height grid has one more point than cells in each direction, so a 4 by 4 terrain copies
    // 25 heights.
    if (o.terrain_heights)
        o.terrain_heights = geometry_copy(o.terrain_heights, int64_t(o.terrain_w + 1) * (o.terrain_h + 1));
    o.positions = geometry_copy(o.positions, n);
    o.normals = geometry_copy(o.normals, n);
    o.vertex_argb = geometry_copy(o.vertex_argb, n);
    o.vertex_rgba = geometry_copy(o.vertex_rgba, 4 * n);
    o.unlit_argb = geometry_copy(o.unlit_argb, n);
    o.unlit_rgba = geometry_copy(o.unlit_rgba, 4 * n);
    for (float*& t : o.texcoords) t = geometry_copy(t, 2 * n);
    o.indices = geometry_copy(o.indices, 3 * int64_t(o.triangle_count));
    o.device_indices = nullptr;
    o.renderer_private[0] = nullptr; // the ring's; the shadow volume in [1] stays the object's own
}

// Makes an object that shares the source's geometry, without its children or LOD links. An invalid
// source, the root or the camera gives a plain new object. The references are taken after
// create_object, which may move the array.
int32_t clone_object(int32_t source) {
    if (!object_valid(source) || source <= 1) return create_object();
    int32_t index = create_object();
    SceneObject& o = g_scene.objects[index];
    const SceneObject& s = g_scene.objects[source];
    // The whole record is copied from the source, so the new object's own sibling, child and dirty
    // list links are saved here and put back below. Without them the lists would point through the
    // wrong record.
    SceneObject keep = o;
    o = s;
    o.self = index;
    o.parent = keep.parent, o.first_child = keep.first_child;
    o.prev_sibling = keep.prev_sibling, o.next_sibling = keep.next_sibling;
    o.in_dirty_list = keep.in_dirty_list, o.dirty_prev = keep.dirty_prev, o.dirty_next = keep.dirty_next;
    o.lod_prev = o.lod_next = -1;
    o.lod_min_dist2 = 0;
    o.clone_prev = source;
    // The clone goes in right after the source. s refers to the live source record, so its
    // clone_next must be used here and on the next line before it is overwritten. For a source
    // alone in its ring, both objects end up pointing at each other in both directions.
    o.clone_next = s.clone_next;
    g_scene.objects[s.clone_next].clone_prev = index;
    g_scene.objects[source].clone_next = index;
    if (s.light_index >= 0) {
        // add_light may move the light table, so the new index is stored first and the entries are
        // looked up afterwards.
        int32_t light = add_light();
        g_scene.lights.items[light] = g_scene.lights.items[s.light_index];
        g_scene.lights.items[light].owner = index;
        g_scene.lights.items[light].changed = 1;
        o.light_index = light;
    }
    o.world_dirty = o.radius_dirty = 1;
    // The copied texture indices are new users of those entries; free_object later releases one
    // reference per stage.
    for (int32_t t : o.textures)
        if (t >= 0 && t < g_scene.textures.count) ++g_scene.textures.items[t].refs;
    o.shadow_vector = Vector3{};
    o.renderer_private[1] = nullptr; // the source's own shadow volume
    copy_morph(o);
    if (o.kind == OBJ_OVERLAY) make_geometry_unique(index);
    return index;
}

namespace {

// The object and its descendants (not its LOD chain); octant parts are left out and made again.
int32_t clone_tree(int32_t source) {
    int32_t top = clone_object(source);
    if (g_scene.objects[top].is_split) g_scene.objects[top].split_pending = 1;
    struct Pending {
        int32_t source, parent;
    };
    std::vector<Pending> stack;
    // Children are pushed first to last, popped last to first, and each is linked at the front, so
    // the copies keep the source's sibling order: A, B, C are linked as C, B, A and read A, B, C
    // again.
    for (int32_t c = g_scene.objects[source].first_child; c >= 0; c = g_scene.objects[c].next_sibling)
        stack.push_back({c, top});
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // Skipping a node also skips everything below it, since its children are never pushed.
        // This keeps the camera from being cloned.
        if (g_scene.objects[p.source].kind == OBJ_PART || p.source == 1) continue;
        int32_t copy = clone_object(p.source);
        link_object(p.parent, copy);
        if (g_scene.objects[copy].is_split) g_scene.objects[copy].split_pending = 1;
        for (int32_t c = g_scene.objects[p.source].first_child; c >= 0; c = g_scene.objects[c].next_sibling)
            stack.push_back({c, copy});
    }
    return top;
}

} // namespace

// Clones the subtree and, through lod_next, the coarser levels after it. Finer levels before the
// source are not copied, so the result is the head of its own chain, and clone_object has set its
// lod_min_dist2 to 0.
int32_t clone_subtree(int32_t source) {
    if (!object_valid(source) || source <= 1) return create_object();
    int32_t top = clone_tree(source);
    int32_t previous = top;
    for (int32_t n = g_scene.objects[source].lod_next, guard = 0;
         object_valid(n) && n > 1 && guard < g_scene.capacity; n = g_scene.objects[n].lod_next, ++guard) {
        int32_t copy = clone_tree(n);
        link_object(g_scene.objects[top].parent, copy);
        SceneObject& c = g_scene.objects[copy];
        const SceneObject& s = g_scene.objects[n];
        // clone_object cleared the minimum distance and the chain links, so they are set again for
        // each copied level.
        c.lod_distance = s.lod_distance;
        c.lod_min_dist2 = s.lod_min_dist2;
        c.lod_max_dist2 = s.lod_max_dist2;
        c.lod_prev = previous;
        g_scene.objects[previous].lod_next = copy;
        previous = copy;
    }
    return top;
}

// Returns a slot and adds one reference for the caller. A count of 0 marks a free slot, and the
// table itself holds one, which is why a new entry starts at 2.
int32_t register_texture(const PictureHandle& picture) {
    Table<TextureEntry>& t = g_scene.textures;
    int32_t slot = picture->texture_slot;
    // The slot stored in the picture may have been given to another picture since, so it is
    // trusted only if the entry is in use and still holds this picture.
    if (slot >= 0 && slot < t.count && t.items[slot].refs > 0 && t.items[slot].picture == picture) {
        ++t.items[slot].refs;
        return slot;
    }
    slot = -1;
    for (int32_t i = 0; i < t.count && slot < 0; ++i)
        if (t.items[i].refs == 0) slot = i;
    if (slot < 0) slot = table_append(t, 64);
    TextureEntry& e = t.items[slot];
    e = TextureEntry{};
    e.picture = picture;
    e.refs = 2;
    picture->texture_slot = slot;
    return slot;
}

void release_texture(int32_t texture) {
    Table<TextureEntry>& t = g_scene.textures;
    if (texture < 0 || texture >= t.count || t.items[texture].refs <= 1) return;
    TextureEntry& e = t.items[texture];
    // At 1 only the table's own reference is left. The entry is dropped if the table also holds
    // the last handle to the picture; otherwise it stays, and registering the picture again finds
    // it.
    if (--e.refs == 1 && e.picture.reference_count() == 1) {
        g_renderer.dev_release_texture(&e);
        // The picture must be updated before the handle is cleared, because that handle is the
        // last one keeping it.
        e.picture->texture_slot = -1;
        e.picture = PictureHandle();
        e.refs = 0;
        e.prepared = 0;
    }
}

// Equal materials share one index. The comparison is by bytes, so 0.0 and -0.0 in a float field
// count as different.
int32_t add_material(const Material& material) {
    Table<MaterialEntry>& t = g_scene.materials;
    for (int32_t i = 0; i < t.count; ++i)
        if (std::memcmp(&t.items[i].material, &material, sizeof material) == 0) return i;
    int32_t index = table_append(t, 64);
    t.items[index].material = material;
    return index;
}

// Takes the first unused slot before growing the table, so the indices of other lights never
// shift.
int32_t add_light() {
    Table<LightRecord>& t = g_scene.lights;
    int32_t index = -1;
    for (int32_t i = 0; i < t.count && index < 0; ++i)
        if (!t.items[i].used) index = i;
    if (index < 0) index = table_append(t, 16);
    LightRecord& l = t.items[index];
    l = LightRecord{};
    l.used = l.changed = l.enabled = 1;
    l.type = 1;
    for (int i = 0; i < 4; ++i) l.diffuse[i] = l.specular[i] = 1;
    l.ambient[3] = 1;
    l.direction = Vector3{0, 0, 1};
    l.range = 100;
    l.falloff = 1;
    l.attenuation0 = 1;
    l.theta = l.phi = static_cast<float>(PI / 4);
    l.owner = -1;
    l.color = 0xFFFFFF;
    l.range_value = 100;
    l.intensity = 1;
    l.inner_angle = PI / 4;
    return index;
}

// The slot stays in the table for add_light to reuse. Setting changed flags that the light is now
// off.
void remove_light(int32_t light) {
    if (light < 0 || light >= g_scene.lights.count) return;
    LightRecord& l = g_scene.lights.items[light];
    l.used = l.enabled = 0;
    l.changed = 1;
}

void apply_light_settings(int32_t light) {
    if (light < 0 || light >= g_scene.lights.count) return;
    LightRecord& l = g_scene.lights.items[light];
    float rgba[4];
    color_to_rgba(l.color, rgba);
    // Intensity scales all four channels, alpha included, and is not clamped: white at intensity 2
    // gives 2.0 in each.
    for (int i = 0; i < 4; ++i) l.diffuse[i] = l.specular[i] = static_cast<float>(rgba[i] * l.intensity);
    l.falloff = 1;
    l.attenuation0 = 1;
    l.attenuation1 = static_cast<float>(l.linear_atten);
    l.attenuation2 = static_cast<float>(l.quadratic_atten);
    l.theta = static_cast<float>(l.inner_angle);
    // The outer cone is never narrower than the inner one; an inner angle of 0.8 with an outer of
    // 0.5 gives 0.8 for both.
    l.phi = static_cast<float>(std::max(l.inner_angle, l.outer_angle));
    l.changed = 1;
}

int32_t create_mesh(int32_t vertex_count, const Vector3* positions, int32_t triangle_count,
                    const int32_t* indices) {
    int32_t index = create_object();
    // With fewer than three vertices or no triangles, the caller still gets a valid but empty
    // object.
    if (vertex_count <= 2 || triangle_count <= 0) return index;
    SceneObject& o = g_scene.objects[index];
    o.vertex_count = vertex_count;
    o.positions = geometry_copy(positions, vertex_count);
    o.triangle_count = triangle_count;
    o.indices = geometry_copy(indices, 3 * int64_t(triangle_count));
    // The unsigned comparison also catches negative indices, since -1 becomes 4294967295. Bad
    // indices are set to vertex 0, so later code can index the positions without a check.
    for (int64_t i = 0; i < 3 * int64_t(triangle_count); ++i)
        if (static_cast<uint32_t>(o.indices[i]) >= static_cast<uint32_t>(vertex_count)) o.indices[i] = 0;
    o.kind = OBJ_MESH;
    o.split_pending = 1;
    compute_radius(index);
    return index;
}

void set_normals(int32_t index, const Vector3* vectors) {
    if (!object_valid(index) || !vectors) return;
    make_geometry_unique(index);
    SceneObject& o = g_scene.objects[index];
    if (!o.normals) o.normals = geometry_alloc<Vector3>(o.vertex_count);
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        Vector3 v = vectors[i];
        float length = vector_length(v);
        // A zero-length vector has no direction and would divide by zero, so it becomes (0, 0, 1).
        o.normals[i] = length > 0 ? Vector3{v.x / length, v.y / length, v.z / length} : Vector3{0, 0, 1};
    }
}

void set_texcoords(int32_t index, const float* pairs, int32_t stage) {
    if (!object_valid(index) || !pairs || stage < 0 || stage >= TEXTURE_STAGES) return;
    make_geometry_unique(index);
    SceneObject& o = g_scene.objects[index];
    if (!o.texcoords[stage]) o.texcoords[stage] = geometry_alloc<float>(2 * int64_t(o.vertex_count));
    // Two floats of 4 bytes per vertex are read from pairs, so 100 vertices need 200 floats, or
    // 800 bytes.
    std::memcpy(o.texcoords[stage], pairs,
                static_cast<size_t>(memory_array_size(2 * int64_t(o.vertex_count), 4)));
    o.split_pending = 1;
    mark_dirty(index);
    // The device copy was made from the old coordinates, so it is released.
    g_renderer.dev_release_object(&o);
}

// The modes live in the object's own record and not in the shared arrays, so the clone ring can
// stay as it is.
void set_address_modes(int32_t index, int32_t u, int32_t v, int32_t stage) {
    if (!object_valid(index) || stage < 0 || stage >= TEXTURE_STAGES) return;
    g_scene.objects[index].address_u[stage] = u;
    g_scene.objects[index].address_v[stage] = v;
}

// Has an effect only while the scene uses mirrored coordinates. The object leaves its clone ring
// first, so that clones are not flipped with it; calling it twice restores the original values.
void mirror_z(int32_t index) {
    if (!object_valid(index) || !g_scene.mirrored_coordinates) return;
    make_geometry_unique(index);
    SceneObject& o = g_scene.objects[index];
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        if (o.positions) o.positions[i].z = -o.positions[i].z;
        if (o.normals) o.normals[i].z = -o.normals[i].z;
    }
}

void set_blend(int32_t index, int32_t value) {
    if (!object_valid(index)) return;
    if (value > 99 || value < 0) value = 1;
    SceneObject& o = g_scene.objects[index];
    o.transparency = value;
    o.src_blend = value % 10;
    o.dst_blend = value / 10;
    o.blend_on = value != 1;
    // Blending alone does not make an object transparent: value 5 turns blending on, but with
    // destination 0 and source 5 the flag stays off.
    o.transparent = o.dst_blend != 0 || o.src_blend > 5;
}

void update_stage_chain(int32_t index) {
    if (!object_valid(index)) return;
    SceneObject& o = g_scene.objects[index];
    // Operations and arguments are numbered separately, so 2 means SELECT1 as an operation and
    // TEXTURE as an argument.
    constexpr int32_t DISABLE = 1, SELECT1 = 2, SELECT2 = 3, MODULATE = 4, TEXTURE = 2;
    bool ended = false;
    for (int s = 0; s < TEXTURE_STAGES; ++s) {
        // The first disabled stage ends the chain, so operations 4, 1, 4 become 4, 1, 1.
        if (ended) o.color_op[s] = DISABLE;
        if (o.color_op[s] == DISABLE) {
            ended = true;
            o.color_arg1[s] = o.alpha_arg1[s] = 2;
            o.color_arg2[s] = o.alpha_arg2[s] = 1;
            o.alpha_op[s] = DISABLE;
        } else if (o.alpha_op[s] == DISABLE) {
            // An active colour stage must not have its alpha disabled, so alpha becomes a modulate
            // with the texture as first argument. Such a stage therefore counts as using its
            // texture even if its colour operation does not.
            o.alpha_op[s] = MODULATE;
            o.alpha_arg1[s] = 2;
            o.alpha_arg2[s] = 1;
        }
        // An argument counts only if the operation reads it: SELECT1 ignores the second and
        // SELECT2 the first. The mask drops flag bits above the low four, and operations 13 and 15
        // count as texture reads whatever their arguments are.
        auto uses = [](int32_t op, int32_t a1, int32_t a2) {
            return ((a1 & 15) == TEXTURE && op != SELECT2) || ((a2 & 15) == TEXTURE && op != SELECT1) ||
                   op == 13 || op == 15;
        };
        o.stage_uses_texture[s] =
            o.color_op[s] != DISABLE && (uses(o.color_op[s], o.color_arg1[s], o.color_arg2[s]) ||
                                         uses(o.alpha_op[s], o.alpha_arg1[s], o.alpha_arg2[s]));
    }
}

// The radius is measured from the object's own origin, not from the middle of its vertices.
// Squared lengths are compared in double and the root is taken once: a farthest vertex at (3, 4,
// 0) gives 25 and then 5. Without vertices the radius is 0.
void compute_radius(int32_t index) {
    if (!object_valid(index)) return;
    SceneObject& o = g_scene.objects[index];
    double largest = 0;
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        const Vector3& p = o.positions[i];
        largest = std::max(largest, double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    }
    o.radius = std::sqrt(largest);
    o.radius_dirty = 1;
    mark_dirty(index);
}

} // namespace kuvix
