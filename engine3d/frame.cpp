/*
 * Renders the scene graph one frame at a time. render_frame refreshes view, projection, frustum
 * planes and lights, clears the target, then has scene_pass walk the visible objects into
 * per-group buckets, sort them and draw them, with a shadow pass after group 9. Device state goes
 * through caches held in g_frame, so a state call reaches g_renderer when the cache reports a
 * change. frame_scene_start must build the scene first, because drawing relies on object 0 as the
 * root and object 1 as the camera. Presented frames also feed the frame-rate estimate.
 */
#include "engine3d/frame.h"

#include "engine3d/frame_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/clock.h"

namespace kuvix {

FrameState g_frame;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int32_t OP_DISABLE = 1, OP_SELECT_ARG1 = 2, OP_MODULATE = 4;
constexpr int32_t ARG_CURRENT = 1, ARG_TEXTURE = 2;
constexpr int32_t DEPTH_LESS_EQUAL = 4, DEPTH_ALWAYS = 8, DEPTH_NOT_EQUAL = 6;
constexpr int32_t STENCIL_KEEP = 1, STENCIL_INCREMENT = 7, STENCIL_DECREMENT = 8;
constexpr int32_t BLEND_ZERO = 0, BLEND_ONE = 1, BLEND_SOURCE_COLOR = 2, BLEND_SOURCE_ALPHA = 4,
                  BLEND_DEST_COLOR = 6;

// Returns seconds from either source, which update_timing depends on. The performance counter is
// used when its frequency is above 1000, otherwise the millisecond clock is divided down.
double default_clock() {
    int64_t frequency = 0;
    if (platform::performance_frequency(frequency) && frequency > 1000)
        return double(platform::performance_count()) / double(frequency);
    return platform::millisecond_clock() / 1000.0;
}

// The blend pair and alpha test of the engine's own passes, sent through the object slots.
SceneObject g_state_object{};

bool is_opengl() {
    return g_view.active_type == RENDERER_GL_IMMEDIATE || g_view.active_type == RENDERER_GL_ARRAYS;
}
bool software_device() {
    return g_view.software_emulation;
}
// A fog colour of -1 means no fog; otherwise one of the two fog capabilities and a device without
// software emulation are needed.
bool fog_active() {
    return g_frame.settings.fog_color != -1 && (g_caps.table_fog || g_caps.vertex_fog) && !software_device();
}
// Yields at least one stage even if the device reports none, and at most TEXTURE_STAGES, the size
// of the per-stage arrays indexed with it.
int32_t stage_limit() {
    return std::clamp(g_caps.max_textures, 1, TEXTURE_STAGES);
}

Vector3 world_position(const SceneObject& o) {
    return Vector3{o.world_matrix.m[12], o.world_matrix.m[13], o.world_matrix.m[14]};
}
// Stays squared to avoid a square root; the LOD limits and sort_key work on squared distances too.
double distance2(const Vector3& a, const Vector3& b) {
    double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Packs three values into 20-bit fields so one comparison covers them all: (4, 2, 1) becomes 4<<40
// | 2<<20 | 1. The mask keeps a negative value from spilling into its neighbours, but values
// differing only above bit 19 look equal to the cache.
int64_t pack3(int32_t a, int32_t b, int32_t c) {
    return (int64_t(a) & 0xFFFFF) << 40 | (int64_t(b) & 0xFFFFF) << 20 | (int64_t(c) & 0xFFFFF);
}

void set_depth_write(bool on) {
    if (g_frame.depth_write.update(on)) g_renderer.dev_depth_write(on);
}
void set_depth_func(int32_t function) {
    if (g_frame.depth_func.update(function)) g_renderer.dev_depth_func(function);
}
void set_color_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    if (g_frame.stages[stage].color_op.update(pack3(op, a1, a2))) g_renderer.dev_color_op(op, a1, a2, stage);
}
void set_alpha_op(int32_t op, int32_t a1, int32_t a2, int32_t stage) {
    if (g_frame.stages[stage].alpha_op.update(pack3(op, a1, a2))) g_renderer.dev_alpha_op(op, a1, a2, stage);
}
void set_address(int32_t u, int32_t v, int32_t stage) {
    if (g_frame.stages[stage].address.update(pack3(u, v, 0))) g_renderer.dev_address_mode(u, v, stage);
}
void set_mip_bias(float bias, int32_t stage) {
    // The float's bit pattern is cached, and starting from zero keeps the bytes memcpy does not
    // write from varying.
    int64_t bits = 0;
    std::memcpy(&bits, &bias, sizeof bias);
    if (g_frame.stages[stage].mip_bias.update(bits)) g_renderer.dev_mip_bias(bias, stage);
}
void set_alpha_test(bool on, int32_t ref_byte) {
    // Off is stored as 0 and on as 256 plus the reference, so a test enabled with reference 0
    // (256) differs from a disabled one. While the test is off the reference does not count as a
    // change.
    if (!g_frame.alpha_ref.update(on ? 256 + ref_byte : 0)) return;
    g_state_object.alpha_test = on;
    g_state_object.alpha_ref_byte = ref_byte;
    g_state_object.alpha_ref = ref_byte / 255.0;
    g_renderer.dev_alpha_test(&g_state_object);
}
void set_object_blend(SceneObject& o) {
    if (g_frame.blend.update(pack3(o.blend_on, o.src_blend, o.dst_blend))) g_renderer.dev_blend(&o);
}
void set_object_alpha_test(SceneObject& o) {
    if (g_frame.alpha_ref.update(o.alpha_test ? 256 + o.alpha_ref_byte : 0)) g_renderer.dev_alpha_test(&o);
}

// Derives the six planes from view times projection, each being the w column plus or minus one
// axis column: p = 0 gives w - x, p = 1 gives w + x. A point inside the view has a non-negative
// distance to each of them.
void rebuild_frustum() {
    Matrix4 m = matrix_multiply(g_scene.view_matrix, g_frame.projection);
    const float* e = m.m;
    // Columns: x 0 4 8 12, y 1 5 9 13, z 2 6 10 14, w 3 7 11 15.
    static const int SIGN[6] = {-1, 1, 1, -1, -1, 1};
    static const int AXIS[6] = {0, 0, 1, 1, 2, 2};
    for (int p = 0; p < 6; ++p) {
        float* plane = g_frame.planes[p];
        for (int k = 0; k < 4; ++k) plane[k] = e[3 + 4 * k] + float(SIGN[p]) * e[AXIS[p] + 4 * k];
        float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // Unit normals turn plane distances into world units, which frustum_test needs to compare
        // them with a radius. A zero normal is left undivided.
        if (length > 0)
            for (int k = 0; k < 4; ++k) plane[k] /= length;
    }
}

// -1: outside (skip), 0: straddles a plane, 1: inside every plane.
int frustum_test(const Vector3& p, double radius) {
    int result = 1;
    for (const auto& plane : g_frame.planes) {
        double d = double(plane[0]) * p.x + double(plane[1]) * p.y + double(plane[2]) * p.z + plane[3];
        if (d < -radius) return -1;
        // Written as a negation so that a distance that is not a number counts as straddling and
        // the object is kept. With radius 2, a distance of -3 rejects, 1 straddles and 5 leaves
        // the result alone.
        if (!(d > radius)) result = 0;
    }
    return result;
}

// Rebuilds the matrix when an input differs from the one used last time. It must run before
// render_frame checks frustum_changed, since a new projection also needs new planes.
void update_projection() {
    const FrameSettings& s = g_frame.settings;
    FrameState& f = g_frame;
    if (f.projection_changed || s.front != f.built_front || s.back != f.built_back ||
        s.coord_mode != f.built_mode || g_view.rect.width != f.built_width ||
        g_view.rect.height != f.built_height || g_view.active_type != f.built_type) {
        f.projection = build_projection(s.front, s.back, s.coord_mode, g_view.rect.width, g_view.rect.height,
                                        is_opengl());
        f.built_front = s.front, f.built_back = s.back, f.built_mode = s.coord_mode;
        f.built_width = g_view.rect.width, f.built_height = g_view.rect.height,
        f.built_type = g_view.active_type;
        f.projection_changed = false;
        g_render_state.projection = f.projection;
        g_renderer.dev_set_projection();
        f.frustum_changed = true;
    }
}

void light_pass() {
    for (int32_t i = 0; i < g_scene.lights.count; ++i) {
        LightRecord& light = g_scene.lights.items[i];
        // A removed record is told once (so that the renderer turns it off), then left alone.
        if (!light.used && !light.changed) continue;
        // An owned light follows its owner: elements 12 to 14 of the world matrix give the
        // position and 8 to 10, the z axis, the direction. Without a valid owner the record keeps
        // the values it has.
        if (light.used && object_valid(light.owner)) {
            const Matrix4& w = object_at(light.owner).world_matrix;
            light.position = Vector3{w.m[12], w.m[13], w.m[14]};
            light.direction = Vector3{w.m[8], w.m[9], w.m[10]};
        }
        g_renderer.dev_set_light(i, &light);
        // Lights in use are sent each frame regardless; clearing the flag is what stops a removed
        // one from being sent again.
        light.changed = 0;
    }
}

void background_states() {
    const SceneObject& root = object_at(0);
    // The root's magnification flag also drives minification here, with mipmapping off.
    set_min_mip_filter(root.mag_filter[0], false, 0);
    set_material(0);
    bind_stage_texture(g_frame.settings.background, 0);
    set_color_op(OP_SELECT_ARG1, ARG_TEXTURE, ARG_CURRENT, 0);
    set_alpha_op(OP_SELECT_ARG1, ARG_TEXTURE, ARG_CURRENT, 0);
    set_address(1, 1, 0);
    set_fill(true);
    set_lighting(false);
    set_shading(false);
    set_culling(1);
    set_mag_filter(root.mag_filter[0], 0);
    // This pair switches blending off, so the background replaces what is on the target.
    set_blend_pair(BLEND_ONE, BLEND_ZERO);
    set_alpha_test(false, 0);
    set_fog_enabled(false);
}

// ---- The scene pass ----

struct Carried {
    int32_t object;
    int32_t material;
    uint32_t color;
    int32_t texture;
    // Whether the direct parent was split; parts are drawn only then.
    bool parent_split;
    // Product of the ancestors' max_scale, starting at 1 below the root.
    double scale;
    // False once an ancestor lies inside every plane, which spares its descendants the frustum
    // test.
    bool needs_test;
};

void shadow_vector(SceneObject& o);

// Walks depth first with its own stack instead of recursion. A parent is handled before its
// children, so shadow_vector finds the parent's vector already updated. Each continue drops the
// whole subtree, because children are pushed only at the end of the loop body.
void traverse() {
    const Vector3 camera = world_position(object_at(1));
    const SceneObject& root = object_at(0);
    std::vector<Carried> stack;
    auto push_children = [&stack](int32_t parent, const Carried& c) {
        size_t first = stack.size();
        for (int32_t k = object_at(parent).first_child; k >= 0; k = object_at(k).next_sibling) {
            Carried next = c;
            next.object = k;
            stack.push_back(next);
        }
        // The stack pops from the back, so children A, B, C are stored as C, B, A to be visited in
        // list order. That order survives in unsorted buckets and between equal sort keys.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    };
    // The root is neither tested nor drawn; it only supplies the first inherited values.
    Carried start{0, root.material, root.diffuse, root.textures[0], false, 1.0, true};
    push_children(0, start);
    while (!stack.empty()) {
        Carried c = stack.back();
        stack.pop_back();
        SceneObject& o = object_at(c.object);
        if (!o.visible) continue;
        bool overlay = o.kind == OBJ_OVERLAY;
        if (!overlay) {
            double d2 = distance2(world_position(o), camera);
            // The range is half open, so two levels sharing a limit never both show at that
            // distance. A distance that is not a number fails the test and hides the object.
            if (!(o.lod_min_dist2 <= d2 && d2 < o.lod_max_dist2)) continue;
        }
        bool tested_kind = o.kind == OBJ_GROUP || o.kind == OBJ_MESH || o.kind == OBJ_BILLBOARD ||
                           (o.kind == OBJ_PART && c.parent_split);
        if (o.kind == OBJ_PART && !c.parent_split) continue;
        bool children_test = c.needs_test;
        if (tested_kind && c.needs_test) {
            // The stored radius grows by the object's own scale and that of its ancestors: radius
            // 2, own scale 3 and inherited scale 0.5 give 3.
            double r = o.max_scale * o.radius_all * c.scale;
            // Doubling keeps a caster just outside the view, whose shadow may still fall inside
            // it.
            if (o.casts_shadow && g_view.shadows_usable) r *= 2;
            int inside = frustum_test(world_position(o), r);
            if (inside < 0) continue;
            children_test = inside == 0;
        }
        // Drawing happens later from the buckets, when the carried record is gone, so the
        // inherited values are kept on the object.
        o.inherited_material = c.material;
        o.inherited_color = c.color;
        o.inherited_texture = c.texture;
        o.parent_split = c.parent_split;
        o.inherited_scale = c.scale;
        o.parent_needs_test = c.needs_test;
        o.needs_test = children_test;
        switch (o.kind) {
        // A visible billboard is marked dirty every frame; scene_pass processes the dirty list
        // again after this walk and before drawing.
        case OBJ_BILLBOARD: mark_dirty(c.object); [[fallthrough]];
        case OBJ_MESH:
        case OBJ_PART:
            // A split mesh is not drawn itself, as its parts stand in for it. An out-of-range
            // zgroup lands in the first or last bucket.
            if (o.positions && o.normals && !o.is_split)
                g_frame.buckets[std::clamp(o.zgroup, 0, ZGROUP_COUNT - 1)].push_back(c.object);
            break;
        case OBJ_GROUP: shadow_vector(o); break;
        case OBJ_OVERLAY:
            o.needs_test = 1;
            g_frame.buckets[std::clamp(o.zgroup, 0, ZGROUP_COUNT - 1)].push_back(c.object);
            break;
        default: break; // cameras and lights are not drawn
        }
        Carried next = c;
        // Only mode 2 replaces the material and colour passed to descendants; the other modes hand
        // on what came from above.
        if (o.color_mode == 2) next.material = o.material, next.color = o.diffuse;
        // In mode 1 an object without a texture passes the inherited one through, while other
        // modes pass their own even when it is -1.
        if (o.color_mode != 1 || o.textures[0] >= 0) next.texture = o.textures[0];
        next.parent_split = o.is_split;
        next.scale = c.scale * o.max_scale;
        next.needs_test = children_test;
        push_children(c.object, next);
    }
}

// ---- Object draw ----

std::vector<int32_t> g_split_tried; // per object: the split threshold of its last split on the limit

// Climbs from a part to the first ancestor that is not a part, so split pieces take their look
// from the mesh they belong to. The guard ends the climb after 64 steps if the parent chain is
// cyclic.
const SceneObject& material_owner(int32_t index) {
    int32_t n = index;
    for (int guard = 0; object_at(n).kind == OBJ_PART && object_valid(object_at(n).parent) && guard < 64;
         ++guard)
        n = object_at(n).parent;
    return object_at(n);
}

void fill_unlit_colors(int32_t index, uint32_t color) {
    SceneObject& o = object_at(index);
    // The colour alone is not enough for the early exit, since the array may not exist yet.
    if (o.filled_color == int32_t(color) && o.unlit_argb) return;
    g_renderer.dev_release_object(&o);
    int64_t n = o.vertex_count;
    uint32_t* argb = o.unlit_argb ? o.unlit_argb : geometry_alloc<uint32_t>(n);
    float* rgba = o.unlit_rgba ? o.unlit_rgba : geometry_alloc<float>(4 * n);
    uint32_t a = color_to_argb(color);
    float f[4];
    color_to_rgba(color, f);
    for (int64_t i = 0; i < n; ++i) {
        argb[i] = a;
        std::copy_n(f, 4, rgba + 4 * i);
    }
    int32_t k = index;
    // The clones form a ring sharing these arrays, and an object without clones must link to
    // itself for the loop to end. As another clone may refill the arrays with its own colour,
    // draw_object calls this right before each unlit draw.
    do {
        SceneObject& member = object_at(k);
        member.unlit_argb = argb, member.unlit_rgba = rgba, member.filled_color = int32_t(color);
        k = member.clone_next;
    } while (k != index);
}

// Brings the cached device state in line with one object and draws it. Appearance comes from
// material_owner, while depth settings, geometry and kind come from the object itself.
void draw_object(int32_t index) {
    SceneObject& o = object_at(index);
    // A mesh above the device's vertex limit is not drawn; at most a split is requested, to be
    // handled with the dirty list.
    if (o.vertex_count > g_caps.max_vertices) {
        // Split once per threshold: a split that cannot cut the mesh smaller is not asked for again.
        if (g_split_tried.size() <= size_t(index)) g_split_tried.resize(size_t(g_scene.capacity), 0);
        if (g_split_tried[size_t(index)] != g_scene.split_threshold) {
            g_split_tried[size_t(index)] = g_scene.split_threshold;
            o.split_pending = 1;
            mark_dirty(index);
        }
        return;
    }
    const SceneObject& owner = material_owner(index);
    set_material(owner.color_mode == 1 ? owner.inherited_material : owner.material);
    int32_t limit = stage_limit(), used = 0;
    bool stage_textured[TEXTURE_STAGES] = {};
    for (int32_t j = 0; j < limit; ++j) {
        int32_t op = owner.color_op[j];
        int32_t texture = -1;
        if (op != OP_DISABLE && owner.stage_uses_texture[j]) {
            texture = owner.textures[j];
            // Only stage 0 falls back to the inherited texture, and only in mode 1. A stage that
            // wants a texture and still has none is treated as disabled.
            if (j == 0 && owner.color_mode == 1 && texture < 0) texture = owner.inherited_texture;
            if (texture < 0) op = OP_DISABLE;
        }
        bind_stage_texture(texture, j);
        stage_textured[j] = texture >= 0;
        set_color_op(op, owner.color_arg1[j], owner.color_arg2[j], j);
        if (op == OP_DISABLE) {
            // The first disabled stage ends the chain. Later stages are disabled and unbound so
            // that nothing from the previous object stays active there.
            for (int32_t k = j + 1; k < limit; ++k) {
                set_color_op(OP_DISABLE, ARG_TEXTURE, ARG_CURRENT, k);
                set_alpha_op(OP_DISABLE, ARG_TEXTURE, ARG_CURRENT, k);
                bind_stage_texture(-1, k);
            }
            break;
        }
        set_alpha_op(owner.alpha_op[j], owner.alpha_arg1[j], owner.alpha_arg2[j], j);
        set_address(owner.address_u[j], owner.address_v[j], j);
        set_mip_bias(owner.mip_bias[j], j);
        // Counts the stages before the first disabled one: modulate, modulate, disable gives 2.
        used = j + 1;
    }
    if (g_frame.texture_factor.update(owner.texture_factor))
        g_renderer.dev_texture_factor(const_cast<SceneObject*>(&owner));
    set_depth_write(o.zwrite != 0);
    // An always-passing test without depth writes goes out as function 0, the value also used for
    // the background and the shadow overlay.
    set_depth_func(o.zfunc == DEPTH_ALWAYS && !o.zwrite ? 0 : o.zfunc);
    // A changed stage count makes the device object outdated, so it is released. If a count was
    // set before, the geometry is made unique first, and the new count then goes to whatever ring
    // the object is in afterwards.
    if (used != o.stages_in_format) {
        if (o.stages_in_format > 0) make_geometry_unique(index);
        g_renderer.dev_release_object(&object_at(index));
        int32_t k = index;
        do {
            object_at(k).stages_in_format = used;
            k = object_at(k).clone_next;
        } while (k != index);
    }
    SceneObject& d = object_at(index);
    const SceneObject& w = material_owner(index);
    const FrameSettings& s = g_frame.settings;
    // Overlays stay filled even when the frame setting asks for wireframe, and the next call keeps
    // fog off them.
    set_fill(d.kind == OBJ_OVERLAY || (w.solid && s.fill));
    set_fog_enabled(d.kind != OBJ_OVERLAY && fog_active());
    bool lit = w.lighting && s.lighting;
    set_lighting(lit);
    set_shading(w.smooth_shading && s.shading);
    set_culling(w.culling);
    for (int32_t j = 0; j < used; ++j) {
        if (!stage_textured[j]) continue;
        set_mag_filter(w.mag_filter[j], j);
        set_min_mip_filter(w.min_filter[j], w.mip_filter[j], j);
    }
    // Without lighting the colour comes from per-vertex arrays, filled with the inherited or own
    // diffuse colour.
    if (!lit) fill_unlit_colors(index, w.color_mode == 1 ? w.inherited_color : w.diffuse);
    SceneObject& e = object_at(index);
    const SceneObject& z = material_owner(index);
    set_object_blend(const_cast<SceneObject&>(z));
    set_object_alpha_test(const_cast<SceneObject&>(z));
    // A part borrows its owner's colour mode for the device call only; it must be restored,
    // because the next traversal reads the part's own mode.
    int32_t own_mode = e.color_mode;
    e.color_mode = z.color_mode;
    g_renderer.dev_draw_object(&e);
    e.color_mode = own_mode;
    ++g_frame.draw_calls;
    if (e.casts_shadow && g_view.shadows_usable && g_scene.lights.count > 0 && g_scene.lights.items[0].used)
        g_frame.shadow_casters.push_back(index);
}

// ---- Shadows ----

void shadow_vector(SceneObject& o) {
    Vector3 v{};
    Vector3 p = world_position(o);
    const SceneObject* parent = object_valid(o.parent) ? &object_at(o.parent) : nullptr;
    const Vector3 pv = parent ? parent->shadow_vector : Vector3{};
    if (o.shadow_from_group && parent && (pv.x != 0 || pv.y != 0 || pv.z != 0)) {
        Vector3 q = world_position(*parent);
        // Shifts the group's vector so both shadows end at the same point: with the parent at x 0
        // and vector 10, a child at x 3 gets 7 and also ends at 10.
        v = Vector3{pv.x - p.x + q.x, pv.y - p.y + q.y, pv.z - p.z + q.z};
    } else if (g_scene.lights.count > 0 && g_scene.lights.items[0].used) {
        const LightRecord& light = g_scene.lights.items[0];
        // Type 3 is directional and uses the light's direction; other types cast away from the
        // light's position. Both are stretched by shadow_range.
        if (light.type == 3)
            v = light.direction;
        else
            v = Vector3{p.x - light.position.x, p.y - light.position.y, p.z - light.position.z};
        float r = float(o.shadow_range);
        v = Vector3{v.x * r, v.y * r, v.z * r};
    }
    // The device's shadow is released only when the vector moved, so a still object under a still
    // light keeps it.
    if (v.x != o.shadow_vector.x || v.y != o.shadow_vector.y || v.z != o.shadow_vector.z) {
        o.shadow_vector = v;
        g_renderer.dev_release_shadow(&o);
    }
}

void draw_volume(int32_t index) {
    SceneObject& o = object_at(index);
    shadow_vector(o);
    if (!shadow_volume(index)) return;
    // Draws the volume twice with opposite culling, adding on one side and subtracting on the
    // other. A surface behind both sides returns to 0, while one inside the volume keeps a count
    // that the overlay later tests for.
    if (g_caps.has_stencil) {
        g_renderer.dev_stencil_op(STENCIL_KEEP, STENCIL_KEEP, STENCIL_INCREMENT);
        set_culling(1);
        g_renderer.dev_draw_shadow_volume(&o);
        g_renderer.dev_stencil_op(STENCIL_KEEP, STENCIL_KEEP, STENCIL_DECREMENT);
        set_culling(2);
        g_renderer.dev_draw_shadow_volume(&o);
    } else {
        // Without a stencil the colours themselves are darkened and restored. The first pass
        // multiplies the target by the volume's alpha, the second computes target times (1 +
        // colour): with alpha 0.5 and colour 1, 100 becomes 50 and then 100 again where both sides
        // are drawn.
        set_blend_pair(BLEND_ZERO, BLEND_SOURCE_ALPHA);
        set_culling(1);
        g_renderer.dev_draw_shadow_volume(&o);
        set_blend_pair(BLEND_DEST_COLOR, BLEND_ONE);
        set_culling(2);
        g_renderer.dev_draw_shadow_volume(&o);
    }
}

void shadow_pass() {
    // Volumes and overlay are filled and not alpha tested, whatever the last object drawn asked for.
    set_fill(true);
    set_alpha_test(false, 0);
    set_color_op(OP_MODULATE, ARG_TEXTURE, ARG_CURRENT, 0);
    set_alpha_op(OP_MODULATE, ARG_TEXTURE, ARG_CURRENT, 0);
    bind_stage_texture(-1, 0);
    // Volumes are tested against the scene's depth but must not write it, or they would hide each
    // other and objects drawn later.
    set_depth_write(false);
    set_depth_func(DEPTH_LESS_EQUAL);
    set_shading(false);
    set_lighting(false);
    set_fog_enabled(false);
    if (g_caps.has_stencil) {
        if (is_opengl())
            set_blend_pair(BLEND_ONE, BLEND_ZERO);
        else
            set_blend_pair(BLEND_ZERO, BLEND_ONE);
        g_renderer.dev_stencil_enable(true);
        g_renderer.dev_stencil_func(DEPTH_ALWAYS, 1, 0xFFFFFFFFu);
        g_renderer.dev_stencil_write_mask(0xFFFFFFFFu);
        for (int32_t c : g_frame.shadow_casters) draw_volume(c);
        // Multiplies the target by the overlay's colour, limited by the next call to pixels whose
        // stencil count is not 0.
        set_blend_pair(BLEND_ZERO, BLEND_SOURCE_COLOR);
        g_renderer.dev_stencil_func(DEPTH_NOT_EQUAL, 0, 0xFFFFFFFFu);
        g_renderer.dev_stencil_op(STENCIL_KEEP, STENCIL_KEEP, STENCIL_KEEP);
        set_culling(1);
        set_depth_func(0);
        g_renderer.dev_draw_shadow_overlay();
        set_blend_pair(BLEND_ONE, BLEND_ZERO);
        g_view.stencil_dirty = true;
        g_renderer.dev_stencil_enable(false);
    } else {
        for (int32_t c : g_frame.shadow_casters) draw_volume(c);
    }
    set_depth_write(true);
}

// The dirty list is processed before the walk and again after it, so billboards marked during the
// walk are updated before sort keys and drawing use them.
void scene_pass() {
    process_dirty_list();
    for (auto& bucket : g_frame.buckets) bucket.clear();
    g_frame.shadow_casters.clear();
    traverse();
    process_dirty_list();
    const Vector3 camera = world_position(object_at(1));
    const FrameSettings& s = g_frame.settings;
    g_frame.draw_calls = 0;
    for (int32_t group = 0; group < ZGROUP_COUNT; ++group) {
        std::vector<int32_t>& bucket = g_frame.buckets[group];
        if (bucket.size() >= 2 && s.zsort[group]) {
            for (int32_t n : bucket) {
                SceneObject& o = object_at(n);
                double d2 =
                    o.kind == OBJ_OVERLAY ? o.trans_z * o.trans_z : distance2(world_position(o), camera);
                o.sort_key = sort_key(d2, s.front, s.back);
            }
            sort_bucket(bucket);
        }
        for (int32_t n : bucket)
            if (object_valid(n)) draw_object(n);
        // Shadows fall on what groups 0 to 9 have drawn. Later groups are drawn over them, and
        // casters in those groups come too late for this pass.
        if (group == 9 && !g_frame.shadow_casters.empty()) shadow_pass();
    }
}

void update_timing() {
    FrameState& f = g_frame;
    double now = g_frame_clock();
    double e = now - f.last_time;
    // A clock that steps back, or a difference that is not a number, counts as no time passed.
    if (!(e > 0)) e = 0;
    f.last_time = now;
    // The published step is capped at a quarter second so a stall does not cause a large jump; the
    // average accepts up to 1.25 seconds.
    f.elapsed = std::min(e, 0.25);
    double l = std::min(e, 1.25);
    if (f.first_sample) {
        f.smoothed = l;
        f.first_sample = false;
    } else if (f.warm_up > 0) {
        f.smoothed = (f.smoothed + l) / 2;
    } else {
        // Smoothing adapts to how well the new time matches the average. With speed 60 and times
        // 0.016 and 0.032, q is 0.5, k is 4 and u is 240, so the average moves 1/240 of the gap. A
        // weight of at least 1 keeps it from overshooting.
        double high = std::max(f.smoothed, l), q = high > 0 ? std::min(f.smoothed, l) / high : 1;
        int k = static_cast<int>(std::lround(8 * q));
        static const double FACTOR[9] = {1.0 / 16, 1.0 / 4, 1, 2, 4, 8, 16, 32, 64};
        double u = std::max(1.0, f.speed * FACTOR[k]);
        f.smoothed = ((u - 1) * f.smoothed + l) / u;
    }
    if (f.warm_up > 0) --f.warm_up;
    f.frame_rate = f.smoothed > 0 ? 1 / f.smoothed : 0;
    // The bias keeps the shown integer from flickering. Once 59.95 shows as 60 the bias is 0.4 and
    // 60 holds down to about 59.1; from 59 with bias -0.4 it takes about 59.9 to rise. The clamp
    // keeps the cast within range.
    f.speed = static_cast<int32_t>(std::floor(std::clamp(f.bias + f.frame_rate, -2e9, 2e9) + 0.5));
    f.bias = f.speed > f.frame_rate ? 0.4 : -0.4;
    // Between 50 and 80 the flag keeps its value, so a rate hovering near one limit does not
    // toggle it.
    if (f.speed > 80) g_view.fast_frames = true;
    if (f.speed < 50) g_view.fast_frames = false;
}

} // namespace

// Replaceable time source; it must return seconds.
double (*g_frame_clock)() = default_clock;

// ---- Cached setters ----

void set_fill(bool solid) {
    // The mirrored value is written even when the cache suppresses the call, and before it,
    // because the device function takes no argument. The next two setters follow the same pattern.
    g_render_state.solid = solid;
    if (g_frame.fill.update(solid)) g_renderer.dev_fill_mode();
}
void set_lighting(bool on) {
    g_render_state.lighting = on;
    if (g_frame.lighting.update(on)) g_renderer.dev_lighting();
}
void set_shading(bool smooth) {
    g_render_state.smooth = smooth;
    if (g_frame.shading.update(smooth)) g_renderer.dev_shade_mode();
}
void set_culling(int32_t culling) {
    if (g_frame.culling.update(culling)) g_renderer.dev_cull_mode(culling);
}
void set_mag_filter(bool on, int32_t stage) {
    // The object, the frame setting, the capability and a device without software emulation must
    // all agree before filtering is on.
    on = on && g_frame.settings.mag_filter && g_caps.can_mag_filter && !software_device();
    g_render_state.mag_filter[stage] = on;
    if (g_frame.stages[stage].mag_filter.update(on)) g_renderer.dev_mag_filter(stage);
}
void set_min_mip_filter(bool min_on, bool mip_on, int32_t stage) {
    min_on = min_on && g_frame.settings.min_filter && g_caps.can_min_filter && !software_device();
    mip_on = mip_on && g_frame.settings.mip_filter && g_caps.can_mipmap && !software_device();
    g_render_state.min_filter[stage] = min_on;
    g_render_state.mip_filter[stage] = mip_on;
    // One device call covers both filters, so they share a cache entry: minification in bit 0 and
    // mipmapping in bit 1, making 3 for both.
    if (g_frame.stages[stage].min_mip_filter.update(int64_t(min_on) | int64_t(mip_on) << 1))
        g_renderer.dev_min_mip_filter(stage);
}
void set_fog_enabled(bool on) {
    if (g_frame.fog_enabled.update(on)) g_renderer.dev_fog_enable(on);
}
void set_material(int32_t index) {
    if (index < 0 || index >= g_scene.materials.count) index = 0;
    // The count is checked first so the cache does not record a material that was never sent. An
    // index outside the list falls back to material 0.
    if (g_scene.materials.count > 0 && g_frame.material.update(index))
        g_renderer.dev_set_material(&g_scene.materials.items[index]);
}
void bind_stage_texture(int32_t texture, int32_t stage) {
    bind_stage(stage, texture);
}
// Uses the same cache as object blending, so the engine's passes and object draws see each other's
// changes.
void set_blend_pair(int32_t source, int32_t destination) {
    g_state_object.src_blend = source;
    g_state_object.dst_blend = destination;
    g_state_object.blend_on = !(source == BLEND_ONE && destination == BLEND_ZERO);
    set_object_blend(g_state_object);
}
void reset_frame_caches() {
    for (StateCache* c : {&g_frame.fill, &g_frame.lighting, &g_frame.shading, &g_frame.culling,
                          &g_frame.material, &g_frame.texture_factor, &g_frame.depth_write,
                          &g_frame.depth_func, &g_frame.blend, &g_frame.alpha_ref, &g_frame.fog_enabled})
        c->forced = true;
    for (StageCaches& stage : g_frame.stages) stage = StageCaches{};
}

// ---- Projection and sorting ----

Matrix4 build_projection(double front, double back, int32_t mode, int32_t width, int32_t height,
                         bool opengl) {
    double a = std::fabs(front), b = std::fabs(back);
    if (!std::isfinite(a)) a = 1;
    if (!std::isfinite(b)) b = 100;
    // Signs and order of front and back do not matter. Front and back both 0 give near 1/128 and
    // far 2/128, so later divisions never meet zero.
    double near = std::max(std::min(a, b), 1.0 / 128), far = std::max(a, b);
    if (far < near + 1.0 / 128) far = near + 1.0 / 128;
    // Places the clipping depth at about a quarter of near for both depth conventions, 0 to 1 and
    // OpenGL's -1 to 1.
    double h = opengl ? near / 2 : near / 4;
    double r = width > 0 && height > 0 ? double(height) / width : 1;
    Matrix4 m;
    std::fill(m.m, m.m + 16, 0.0f);
    double c;
    // Modes 0 and 2 are perspective. With near 1 and far 100 outside OpenGL, h is 0.25, and after
    // division by w the depth is 0 at 0.25 and 1 at 100.
    if (mode == 0 || mode == 2) {
        c = near;
        m.m[10] = float(far / (far - h));
        m.m[14] = float(-double(m.m[10]) * h);
        m.m[11] = 1;
    } else {
        c = 1;
        m.m[15] = 1;
        if (opengl) {
            m.m[10] = float(2 / (far - h / 2));
            m.m[14] = float(-1 - double(m.m[10]) * h / 2);
        } else {
            m.m[10] = float(1 / (far - h));
            m.m[14] = float(-double(m.m[10]) * h);
        }
    }
    // Keeps pixels square: at 800 by 600, r is 0.75 and the factors are 1.75 and 2.33 times c,
    // whose ratio is 800/600.
    m.m[0] = float(c * (r + 1));
    m.m[5] = float(c * (1 / r + 1));
    // Modes 2 and 3 look along negative z.
    if (mode >= 2) m.m[10] = -m.m[10], m.m[11] = -m.m[11];
    return m;
}

int32_t sort_key(double d2, double front, double back) {
    double span = (back - front) * (back - front);
    if (!(span > 0)) span = 1.0 / 16384;
    // Scales so that a distance equal to the front-to-back span gives 2^26; half the span gives a
    // quarter of that, as distances are squared. Keys saturate beyond about 5.6 spans.
    double key = std::nearbyint(d2 / span * 67108864.0);
    if (!(key < 2147483647.0)) return 2147483647; // far, or not a number
    return key < 0 ? 0 : static_cast<int32_t>(key);
}

void sort_bucket(std::vector<int32_t>& bucket) {
    // Farthest first, as blending needs, with equal keys left in traversal order.
    std::stable_sort(bucket.begin(), bucket.end(),
                     [](int32_t a, int32_t b) { return object_at(a).sort_key > object_at(b).sort_key; });
}

// ---- Lifecycle and the frame ----

void frame_scene_start() {
    g_frame = FrameState{};
    shadow_reset();
    for (int g = 8; g <= 11; ++g) g_frame.settings.zsort[g] = true;
    g_split_tried.clear();
    scene_start();
    set_translation(1, 0, 0, -2);
    int32_t light = create_object();
    SceneObject& o = object_at(light);
    o.kind = OBJ_LIGHT;
    o.light_index = add_light();
    // The owner link lets light_pass take this directional light's direction from the object's
    // rotation set below.
    g_scene.lights.items[o.light_index].owner = light;
    g_scene.lights.items[o.light_index].type = 3;
    set_rotation(light, PI / 4, PI / 4, 0);
    set_translation(light, -10, 10, -10);
    g_scene.current = 1;
}

void frame_shutdown() {
    g_frame = FrameState{};
    shadow_reset();
    g_split_tried.clear();
    scene_shutdown();
}

namespace {

// A new view start (its stamp differs): every state is sent again and the timing starts over.
void begin_view_if_new() {
    FrameState& f = g_frame;
    if (f.view_stamp == g_view.last_frame_stamp) return;
    f.view_stamp = g_view.last_frame_stamp;
    reset_frame_caches();
    g_scene.view_changed = true;
    f.projection_changed = f.frustum_changed = f.clear_changed = true;
    f.fog_changed = f.ambient_changed = f.defaults_pending = true;
    f.refresh_countdown = f.refresh_period = 1;
    // Starts the clock here so the first frame's time is not measured from an older view.
    f.last_time = g_frame_clock();
    f.warm_up = 10;
    f.first_sample = true;
    f.elapsed = f.smoothed = f.frame_rate = 0;
    f.speed = 0;
}

// The values the renderers read while they draw.
void mirror_settings() {
    const FrameSettings& s = g_frame.settings;
    RenderState& r = g_render_state;
    r.scene_color = s.scene_color;
    r.background_texture = s.background;
    r.fog_color_set = s.fog_color != -1;
    r.fog_color = s.fog_color == -1 ? 0 : uint32_t(s.fog_color);
    // The low two bits hold the mode and bit 2 selects vertex fog: 5 means mode 1 with vertex fog.
    r.fog_mode = s.fog_mode & 3;
    r.fog_vertex = (s.fog_mode & 4) != 0;
    r.fog_start = s.fog_start, r.fog_end = s.fog_end, r.fog_density = s.fog_density;
    r.ambient_color = s.ambient_light;
    g_view.fog_usable = fog_active();
}

} // namespace

void render_frame(bool present) {
    if (!g_view.view_active || !object_valid(1)) return;
    FrameState& f = g_frame;
    begin_view_if_new();
    if (g_view.state_refresh_due) {
        g_view.state_refresh_due = false;
        // The decrement below then falls under zero, which forces the refresh in this frame.
        f.refresh_countdown = 0;
    }
    mirror_settings();
    // Resends all state at growing intervals: frames 1, 2, 4, 8 and so on of a view, until the gap
    // reaches 256 frames and stays there.
    if (--f.refresh_countdown <= 0) {
        reset_frame_caches();
        g_scene.view_changed = true;
        f.projection_changed = f.frustum_changed = f.clear_changed = true;
        f.fog_changed = f.ambient_changed = f.defaults_pending = true;
        f.refresh_countdown = f.refresh_period;
        f.refresh_period = std::min(f.refresh_period * 2, 256);
    }
    process_dirty_list();
    if (g_scene.view_changed) {
        g_renderer.dev_set_view();
        g_scene.view_changed = false;
        f.frustum_changed = true;
    }
    update_projection();
    if (f.frustum_changed) {
        rebuild_frustum();
        f.frustum_changed = false;
    }
    g_renderer.dev_begin_scene();
    light_pass();
    // Defaults come before the cached setters, which then override them. Whenever they are pending
    // the caches have been reset as well, so no cache still trusts a value the defaults replaced.
    if (f.defaults_pending) {
        g_renderer.dev_default_states();
        f.defaults_pending = false;
    }
    // Depth writes must be on before the clear, since OpenGL does not clear the depth buffer while
    // they are masked.
    set_depth_write(true);
    set_depth_func(0);
    if (f.settings.background >= 0) background_states();
    g_renderer.dev_clear();
    f.clear_changed = false;
    // The flag stays set while fog is inactive, so the parameters go out once it becomes active.
    if (f.fog_changed && fog_active()) {
        g_renderer.dev_fog_params();
        f.fog_changed = false;
    }
    if (f.ambient_changed) {
        g_renderer.dev_ambient();
        f.ambient_changed = false;
    }
    scene_pass();
    g_renderer.dev_end_scene();
    // A frame that is not presented leaves the timing alone, and its time counts toward the next
    // presented one.
    if (present) {
        g_renderer.dev_present();
        update_timing();
    }
}

} // namespace kuvix
