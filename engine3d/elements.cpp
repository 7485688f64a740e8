// The elements that make, select, move and colour objects, the lights, the level-of-detail chain, and
// the 3D subsystem row with its frame hand-over.
#include "engine3d/elements.h"

#include <algorithm>
#include <cmath>

#include "engine3d/xfile.h"
#include "foundation/integers.h"

namespace kuvix {

// Implements the elements that create, select, transform and colour scene objects, and those for
// lights, shadow range and level-of-detail chains. Most functions work on the object whose index
// is in g_scene.current: creating or selecting an object sets it, and later getters and setters
// find it through current_object(). Setters read their operand first, then return if no object is
// selected, while getters give a default in that case. OBJECT_ROWS ties the functions to element
// ids, and ENGINE3D_SUBSYSTEM adds the hooks for start, display events, frames and shutdown.
// g_builder keeps building settings between elements, among them the index of the terrain in use.
BuilderSettings g_builder;

namespace {
constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;
} // namespace

// Brings an angle in radians into the range from 0 up to, but not including, 2 PI; NaN and
// infinity give 0. From 8 PI upwards it uses fmod and rounds to the nearest half degree (PI /
// 360), which hides the error collected in large angles. Example: 100 leaves 5.75222 after fmod,
// about 659.16 steps, so the result is 659 steps or 5.75086. Smaller angles are not rounded and
// need just a few turns of the loops below.
double normalize_angle(double a) {
    if (!std::isfinite(a)) return 0;
    if (std::fabs(a) >= 8 * PI) {
        a = std::fmod(a, TWO_PI);
        double step = PI / 360, snapped = std::nearbyint(a / step) * step;
        if (std::fabs(snapped - a) < 0.01) a = snapped;
    }
    while (a < 0) a += TWO_PI;
    while (a >= TWO_PI) a -= TWO_PI;
    // The order of the two loops matters: a tiny negative angle plus 2 PI can round to exactly 2
    // PI, and the second loop then brings it back to 0.
    return a;
}

// Null when nothing valid is selected, so callers must test the result. The index may refer to an
// object that has been deleted since, which is why it is checked at each call.
SceneObject* current_object() {
    return object_valid(g_scene.current) ? &object_at(g_scene.current) : nullptr;
}

// Common end of the creating elements: selects the new object and returns its index as the
// element's number. An invalid index is stored too, after which current_object() gives null. A
// terrain also becomes the builder's terrain.
double made_current(int32_t index) {
    g_scene.current = index;
    if (object_valid(index) && object_at(index).is_terrain) g_builder.terrain = index;
    return index;
}

namespace {

int32_t integer(double v) {
    return to_int32(v);
}

// ---- Objects ----

double exec_current_id(const ExecItem*) {
    return g_scene.current;
}
void exec_select(const ExecItem* self) {
    Operands op(self);
    int32_t i = integer(op.number());
    // Parts cannot be selected. An unknown index or a part clears the selection to -1 instead of
    // keeping the former one.
    if (!object_valid(i) || object_at(i).kind == OBJ_PART) i = -1;
    g_scene.current = i;
    if (i >= 0 && object_at(i).is_terrain) g_builder.terrain = i;
}
void exec_delete(const ExecItem* self) {
    Operands op(self);
    // param is one less than the number of operands, so param 0 still handles one object.
    for (int32_t k = 0; k <= self->param; ++k) {
        int32_t i = integer(op.number());
        // Indexes 0 and 1 are never deleted here. Each index is checked when its turn comes, so
        // one that was named twice or has already gone is skipped.
        if (i > 1 && object_valid(i) && object_at(i).kind != OBJ_PART) {
            delete_object(i);
            // Checked after each deletion, whatever index was named, so that g_builder.terrain
            // does not keep the index of an object that is no longer valid.
            if (g_builder.terrain >= 0 && !object_valid(g_builder.terrain)) g_builder.terrain = -1;
        }
    }
}
void exec_link(const ExecItem* self) {
    Operands op(self);
    for (int32_t k = 0; k <= self->param; ++k) {
        // The child is read before the tests, so that a skipped pair still uses up its operand and
        // the next turn reads the right one.
        int32_t child = integer(op.number());
        SceneObject* parent = current_object();
        // An overlay can be neither parent nor child, and a part cannot be a child. Unsuitable
        // pairs are skipped and the rest of the list goes on.
        if (!parent || parent->kind == OBJ_OVERLAY || !object_valid(child)) continue;
        if (object_at(child).kind == OBJ_OVERLAY || object_at(child).kind == OBJ_PART) continue;
        link_object(g_scene.current, child);
    }
}
uint8_t exec_visible(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->visible : 0;
}
void exec_set_visible(const ExecItem* self) {
    Operands op(self);
    bool on = op.truth();
    SceneObject* o = current_object();
    // Objects 0 and 1 keep their visibility.
    if (!o || g_scene.current <= 1) return;
    o->visible = on;
    // For a light object, visibility also switches the light itself. The changed flag marks the
    // record as altered.
    if (o->light_index >= 0) {
        LightRecord& light = g_scene.lights.items[o->light_index];
        light.enabled = on;
        light.changed = 1;
    }
}
double exec_empty(const ExecItem*) {
    return made_current(create_object());
}
double exec_clone(const ExecItem* self) {
    Operands op(self);
    return made_current(clone_subtree(integer(op.number())));
}
double exec_text_mesh(const ExecItem* self) {
    Operands op(self);
    TextString text;
    op.text(&text);
    // The characters of the text are passed on as raw bytes with their length, so the local text
    // has to live until the call returns.
    return made_current(
        load_x_mesh(reinterpret_cast<const uint8_t*>(text.chars()), text.length(), TextString()));
}
double exec_file_mesh(const ExecItem* self) {
    Operands op(self);
    TextString path;
    op.text(&path);
    return made_current(load_x_file(path));
}

// ---- Transforms ----

template <int AXIS> double exec_scale(const ExecItem*) {
    // Without an object the scale reads as 1, the neutral factor, whereas rotation and translation
    // read as 0.
    SceneObject* o = current_object();
    if (!o) return 1;
    return AXIS == 0 ? o->scale_x : AXIS == 1 ? o->scale_y : o->scale_z;
}
template <int AXIS> void exec_set_scale(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (!o || !std::isfinite(v)) return;
    // Replaces one axis and passes the present values of the other two. With AXIS 1 and v = 3, a
    // scale of (1, 1, 2) becomes (1, 3, 2).
    set_scale(g_scene.current, AXIS == 0 ? v : o->scale_x, AXIS == 1 ? v : o->scale_y,
              AXIS == 2 ? v : o->scale_z);
    // An overlay also has its renderer data released after a change of scale, rotation or
    // translation. The object is looked up again after the call that changed it.
    if (object_at(g_scene.current).kind == OBJ_OVERLAY) g_renderer.dev_release_object(current_object());
}
template <int AXIS> double exec_rotation(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return 0;
    return AXIS == 0 ? o->rot_x : AXIS == 1 ? o->rot_y : o->rot_z;
}
template <int AXIS> void exec_set_rotation(const ExecItem* self) {
    Operands op(self);
    // NaN or infinity becomes 0 here and turns the axis back to 0, while the scale and translation
    // setters ignore such a value.
    double v = normalize_angle(op.number());
    SceneObject* o = current_object();
    if (!o) return;
    set_rotation(g_scene.current, AXIS == 0 ? v : o->rot_x, AXIS == 1 ? v : o->rot_y,
                 AXIS == 2 ? v : o->rot_z);
    if (object_at(g_scene.current).kind == OBJ_OVERLAY) g_renderer.dev_release_object(current_object());
}
template <int AXIS> double exec_translation(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return 0;
    return AXIS == 0 ? o->trans_x : AXIS == 1 ? o->trans_y : o->trans_z;
}
template <int AXIS> void exec_set_translation(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    // A value that is not finite leaves the position unchanged.
    if (!o || !std::isfinite(v)) return;
    set_translation(g_scene.current, AXIS == 0 ? v : o->trans_x, AXIS == 1 ? v : o->trans_y,
                    AXIS == 2 ? v : o->trans_z);
    if (object_at(g_scene.current).kind == OBJ_OVERLAY) g_renderer.dev_release_object(current_object());
}
double exec_rotation_order(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->rotation_order : 0;
}
void exec_set_rotation_order(const ExecItem* self) {
    Operands op(self);
    int32_t v = integer(op.number());
    // Values outside 0 to 5 fall back to order 0; they are not clamped to the nearest end.
    if (v < 0 || v > 5) v = 0;
    if (current_object()) set_rotation_order(g_scene.current, v);
}

// ---- Materials ----

// The object's material entry rebuilt from its colours.
void refresh_material(SceneObject& o) {
    // Must run after each change of a colour or of the power, since the object refers to its
    // material through the entry returned by add_material. An ambient of -1 follows the diffuse
    // colour, so a later change of diffuse changes both.
    Material m{};
    color_to_rgba(o.diffuse, m.diffuse);
    color_to_rgba(o.ambient == -1 ? o.diffuse : uint32_t(o.ambient), m.ambient);
    color_to_rgba(o.specular, m.specular);
    color_to_rgba(o.emissive, m.emissive);
    m.power = static_cast<float>(o.power);
    o.material = add_material(m);
}
uint32_t color_value(double v) {
    return to_bits(v);
}

// Gives the code that exec_set_color accepts: -2 for colour mode 1, -1 for mode 0, otherwise the
// diffuse colour. No object also reads as -1.
double exec_color(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return -1;
    return o->color_mode == 1 ? -2 : o->color_mode == 0 ? -1 : double(o->diffuse);
}
void exec_set_color(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (!o) return;
    int32_t code = integer(v);
    // The two codes change just the mode. The stored colours and the material stay, and overlays
    // ignore the codes.
    if (code == -2 || code == -1) {
        if (o->kind != OBJ_OVERLAY) o->color_mode = code == -2 ? 1 : 0;
        return;
    }
    // Mode 2 means that the object uses its own colours. The setters for ambient, emissive,
    // specular and power switch to it as well.
    o->color_mode = 2;
    o->diffuse = color_value(v);
    refresh_material(*o);
}
enum MaterialPart { AMBIENT, EMISSIVE, SPECULAR };
template <MaterialPart P> double exec_material_color(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return P == AMBIENT ? -1 : 0;
    return P == AMBIENT ? double(o->ambient) : P == EMISSIVE ? double(o->emissive) : double(o->specular);
}
// P is chosen in the row, so each instance writes one colour. For ambient, -1 is no colour but the
// mark for following the diffuse colour, and is therefore tested before the conversion.
template <MaterialPart P> void exec_set_material_color(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (!o) return;
    if (P == AMBIENT)
        o->ambient = integer(v) == -1 ? -1 : int32_t(color_value(v));
    else if (P == EMISSIVE)
        o->emissive = color_value(v);
    else
        o->specular = color_value(v);
    o->color_mode = 2;
    refresh_material(*o);
}
double exec_power(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->power : 0;
}
void exec_set_power(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (!o) return;
    // Keeps the power within 0 to 128, so 200 is stored as 128; NaN and infinity give 0.
    o->power = std::isfinite(v) ? std::clamp(v, 0.0, 128.0) : 0;
    o->color_mode = 2;
    refresh_material(*o);
}
double exec_transparent(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->transparency : 1;
}
void exec_set_transparent(const ExecItem* self) {
    Operands op(self);
    int32_t v = integer(op.number());
    SceneObject* o = current_object();
    if (!o) return;
    // Modes outside 0 to 99 become 1, so 150 acts like 1.
    if (v < 0 || v > 99) v = 1;
    set_blend(g_scene.current, v);
    // Chosen after set_blend, so that the transparent flag is the one that belongs to the new
    // mode. Overlays get group 14 whatever their blending, transparent objects 10, the others 4.
    o->zgroup = o->kind == OBJ_OVERLAY ? 14 : o->transparent ? 10 : 4;
}
double exec_alpharef(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->alpha_ref : 0;
}
void exec_set_alpharef(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (!o) return;
    // Limits the threshold to 0 to 1, with 0 for NaN and infinity.
    v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0;
    o->alpha_ref = v;
    // The byte form decides whether the test is on: 1 gives 255 and switches it on. A value such
    // as 0.001 gives byte 0 and leaves the test off, although alpha_ref still reads back as 0.001.
    o->alpha_ref_byte = to_int32(v * 255);
    o->alpha_test = o->alpha_ref_byte != 0;
}

// ---- Lights ----

LightRecord* current_light() {
    // Null unless the selected object has a light whose index lies within the light list, so
    // callers need no range check of their own.
    SceneObject* o = current_object();
    if (!o || o->light_index < 0 || o->light_index >= g_scene.lights.count) return nullptr;
    return &g_scene.lights.items[o->light_index];
}
double exec_light(const ExecItem*) {
    int32_t index = create_object();
    SceneObject& o = object_at(index);
    o.kind = OBJ_LIGHT;
    o.light_index = add_light();
    // The links go both ways: the object holds the light's index and the light holds its owner's
    // index. Both must be kept in step.
    g_scene.lights.items[o.light_index].owner = index;
    return made_current(index);
}

// The order of the names is also the order of DEFAULTS in exec_light_value; a new value needs its
// place in both.
enum LightValue { L_COLOR, L_TYPE, L_INNER, L_OUTER, L_RANGE, L_INTENSITY, L_LINEAR, L_QUADRATIC };
template <LightValue V> double exec_light_value(const ExecItem*) {
    LightRecord* l = current_light();
    // Read when no light is selected: type 3, intensity 1 and 0 for the rest.
    static constexpr double DEFAULTS[] = {0, 3, 0, 0, 0, 1, 0, 0};
    if (!l) return DEFAULTS[V];
    switch (V) {
    case L_COLOR: return l->color;
    case L_TYPE: return l->type;
    case L_INNER: return l->inner_angle;
    case L_OUTER: return l->outer_angle;
    case L_RANGE: return l->range_value;
    case L_INTENSITY: return l->intensity;
    case L_LINEAR: return l->linear_atten;
    default: return l->quadratic_atten;
    }
}
template <LightValue V> void exec_set_light_value(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    LightRecord* l = current_light();
    // A number that is not finite changes nothing, so the limits below work on finite values.
    if (!l || !std::isfinite(v)) return;
    switch (V) {
    case L_COLOR: l->color = color_value(v); break;
    case L_TYPE: {
        int32_t t = integer(v);
        // An unknown type returns at once: the old type stays and the settings are not applied
        // again.
        if (t < 1 || t > 3) return;
        l->type = t;
        break;
    }
    // Angles are in radians and limited to half a turn.
    case L_INNER: l->inner_angle = std::clamp(v, 0.0, PI); break;
    case L_OUTER: l->outer_angle = std::clamp(v, 0.0, PI); break;
    case L_RANGE:
        l->range_value = std::max(v, 0.0);
        // The range is kept twice, as the double that the element reads back and as a float, so
        // both are written together.
        l->range = static_cast<float>(l->range_value);
        break;
    // Intensity has no limits, so negative values are stored as given, unlike range and
    // attenuation, which stop at 0.
    case L_INTENSITY: l->intensity = v; break;
    case L_LINEAR: l->linear_atten = std::max(v, 0.0); break;
    default: l->quadratic_atten = std::max(v, 0.0); break;
    }
    // The record has changed by now, so the settings derived from it are worked out anew for this
    // light.
    apply_light_settings(g_scene.current >= 0 ? object_at(g_scene.current).light_index : 0);
}

// ---- Shadows and levels of detail ----

double exec_shadow_range(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->shadow_range : 0;
}
void exec_set_shadow_range(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    int32_t top = g_scene.current;
    if (!object_valid(top)) return;
    // Written as a negated test so that NaN, for which each comparison is false, also becomes 0.
    if (!(v > 0)) v = 0;
    // Visits the object and all its descendants with a stack of its own instead of recursion, so
    // deep trees do not use up the call stack.
    std::vector<int32_t> stack{top};
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        SceneObject& o = object_at(n);
        o.shadow_range = v;
        // Range 0 switches shadow casting off for the whole subtree.
        o.casts_shadow = v > 0;
        // The stored shadow vector is cleared, since it belongs to the former setting.
        o.shadow_vector = Vector3{};
        // Marks the descendants, which got their range from the selected object; the selected
        // object itself is not marked.
        o.shadow_from_group = n != top;
        for (int32_t c = o.first_child; c >= 0; c = object_at(c).next_sibling) stack.push_back(c);
    }
}

double exec_lod_object(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->lod_next : -1;
}
void exec_set_lod_object(const ExecItem* self) {
    Operands op(self);
    int32_t next = integer(op.number());
    if (current_object()) set_lod_object(g_scene.current, next);
}
double exec_lod_distance(const ExecItem*) {
    SceneObject* o = current_object();
    // 1e15 stands for no practical limit and is also the upper bound in the setter.
    return o ? o->lod_distance : 1e15;
}
void exec_set_lod_distance(const ExecItem* self) {
    Operands op(self);
    double d = op.number();
    SceneObject* o = current_object();
    if (!o) return;
    // Limited to 0 to 1e15, with 1e15 for NaN and infinity. The square of the bound, 1e30, still
    // fits into a float.
    d = std::isfinite(d) ? std::clamp(d, 0.0, 1e15) : 1e15;
    o->lod_distance = d;
    // Kept squared so that it can be compared with squared distances without a root: a distance of
    // 50 is stored as 2500.
    o->lod_max_dist2 = static_cast<float>(d * d);
    // The next level begins where this one ends, so both limits have to change together. If there
    // is no next level yet, set_lod_object copies the limit when one is linked.
    if (object_valid(o->lod_next)) object_at(o->lod_next).lod_min_dist2 = o->lod_max_dist2;
}

// ---- The subsystem ----

void engine_start() {
    frame_scene_start();
    // The builder settings return to their defaults at each start, so no terrain index is carried
    // over from an earlier run.
    g_builder = BuilderSettings{};
}
void engine_frame() {
    render_frame(true);
}
void engine_shutdown() {
    stop_view();
    frame_shutdown();
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, T = ValueType::TEXT;

// Reading and setting share an id but are separate rows. For the templates, the axis, colour or
// light value named in a row must fit its id, because the compiler cannot notice a mismatch. The
// list rows pass the same function for both forms and find the operand count in param.
const ElementRow OBJECT_ROWS[] = {
    nullary<exec_current_id>(EL_d3d_object_id),
    operand<exec_select>(EL_d3d_object_id, N),
    list<exec_delete, exec_delete>(EL_d3d_object_delete, N),
    list<exec_link, exec_link>(EL_d3d_link, N),
    nullary<exec_visible>(EL_d3d_visible),
    operand<exec_set_visible>(EL_d3d_visible, B),
    nullary<exec_empty>(EL_d3d_empty),
    operand<exec_clone>(EL_d3d_clone, N),
    operand<exec_text_mesh>(EL_d3d_text, T),
    operand<exec_file_mesh>(EL_d3d_file, T),
    nullary<exec_scale<0>>(EL_d3d_scale_x),
    nullary<exec_scale<1>>(EL_d3d_scale_y),
    nullary<exec_scale<2>>(EL_d3d_scale_z),
    operand<exec_set_scale<0>>(EL_d3d_scale_x, N),
    operand<exec_set_scale<1>>(EL_d3d_scale_y, N),
    operand<exec_set_scale<2>>(EL_d3d_scale_z, N),
    nullary<exec_rotation<0>>(EL_d3d_rotate_x),
    nullary<exec_rotation<1>>(EL_d3d_rotate_y),
    nullary<exec_rotation<2>>(EL_d3d_rotate_z),
    operand<exec_set_rotation<0>>(EL_d3d_rotate_x, N),
    operand<exec_set_rotation<1>>(EL_d3d_rotate_y, N),
    operand<exec_set_rotation<2>>(EL_d3d_rotate_z, N),
    nullary<exec_translation<0>>(EL_d3d_trans_x),
    nullary<exec_translation<1>>(EL_d3d_trans_y),
    nullary<exec_translation<2>>(EL_d3d_trans_z),
    operand<exec_set_translation<0>>(EL_d3d_trans_x, N),
    operand<exec_set_translation<1>>(EL_d3d_trans_y, N),
    operand<exec_set_translation<2>>(EL_d3d_trans_z, N),
    nullary<exec_rotation_order>(EL_d3d_rotation_order),
    operand<exec_set_rotation_order>(EL_d3d_rotation_order, N),
    nullary<exec_color>(EL_d3d_color),
    operand<exec_set_color>(EL_d3d_color, N),
    nullary<exec_material_color<AMBIENT>>(EL_d3d_ambient),
    operand<exec_set_material_color<AMBIENT>>(EL_d3d_ambient, N),
    nullary<exec_material_color<EMISSIVE>>(EL_d3d_emissive),
    operand<exec_set_material_color<EMISSIVE>>(EL_d3d_emissive, N),
    nullary<exec_material_color<SPECULAR>>(EL_d3d_specular),
    operand<exec_set_material_color<SPECULAR>>(EL_d3d_specular, N),
    nullary<exec_power>(EL_d3d_power),
    operand<exec_set_power>(EL_d3d_power, N),
    nullary<exec_transparent>(EL_d3d_transparent),
    operand<exec_set_transparent>(EL_d3d_transparent, N),
    nullary<exec_alpharef>(EL_d3d_alpharef),
    operand<exec_set_alpharef>(EL_d3d_alpharef, N),
    nullary<exec_light>(EL_d3d_light),
    nullary<exec_light_value<L_COLOR>>(EL_d3d_light_color),
    operand<exec_set_light_value<L_COLOR>>(EL_d3d_light_color, N),
    nullary<exec_light_value<L_TYPE>>(EL_d3d_light_type),
    operand<exec_set_light_value<L_TYPE>>(EL_d3d_light_type, N),
    nullary<exec_light_value<L_INNER>>(EL_d3d_light_inner),
    operand<exec_set_light_value<L_INNER>>(EL_d3d_light_inner, N),
    nullary<exec_light_value<L_OUTER>>(EL_d3d_light_outer),
    operand<exec_set_light_value<L_OUTER>>(EL_d3d_light_outer, N),
    nullary<exec_light_value<L_RANGE>>(EL_d3d_light_range),
    operand<exec_set_light_value<L_RANGE>>(EL_d3d_light_range, N),
    nullary<exec_light_value<L_INTENSITY>>(EL_d3d_light_catten),
    operand<exec_set_light_value<L_INTENSITY>>(EL_d3d_light_catten, N),
    nullary<exec_light_value<L_LINEAR>>(EL_d3d_light_latten),
    operand<exec_set_light_value<L_LINEAR>>(EL_d3d_light_latten, N),
    nullary<exec_light_value<L_QUADRATIC>>(EL_d3d_light_qatten),
    operand<exec_set_light_value<L_QUADRATIC>>(EL_d3d_light_qatten, N),
    nullary<exec_shadow_range>(EL_shadow_range),
    operand<exec_set_shadow_range>(EL_shadow_range, N),
    nullary<exec_lod_object>(EL_d3d_lod_object),
    operand<exec_set_lod_object>(EL_d3d_lod_object, N),
    nullary<exec_lod_distance>(EL_d3d_lod_distance),
    operand<exec_set_lod_distance>(EL_d3d_lod_distance, N),
};

const ElementTable* const ENGINE3D_TABLES[] = {&OBJECT_ELEMENTS, &SETTING_ELEMENTS, &GEOMETRY_ELEMENTS,
                                               &SURFACE_ELEMENTS, &TEXTMAP_ELEMENTS};

} // namespace

// Makes next the level after index in the level-of-detail chain and returns true if it was linked.
// The caller must pass a valid index. A next that is already in the same chain is refused and
// nothing changes. A next that cannot be a level (below 2, invalid or a part) still removes and
// deletes the present next level, then gives false; this is how a chain is cut.
bool set_lod_object(int32_t index, int32_t next) {
    // No chain can be longer than the object capacity, so this count ends the walks even if the
    // links formed a ring.
    const int32_t limit = g_scene.capacity;
    bool none = next < 2 || !object_valid(next) || object_at(next).kind == OBJ_PART;
    if (!none) {
        // Refused: the object itself or any level of its own chain (the chain would become a ring).
        int32_t head = index;
        // Goes back to the first level, because next could also stand before index. In the chain
        // 5, 6, 7 with index 6 and next 5, the walk stops at 5 and the search below finds next at
        // once.
        for (int32_t guard = 0; object_valid(object_at(head).lod_prev) && guard < limit; ++guard)
            head = object_at(head).lod_prev;
        for (int32_t n = head, guard = 0; object_valid(n) && guard < limit;
             n = object_at(n).lod_next, ++guard)
            if (n == next) return false;
    }
    if (object_valid(object_at(index).lod_next)) {
        // The old level is unlinked on both sides before it is deleted, so no link to it remains
        // in index.
        int32_t old = object_at(index).lod_next;
        object_at(old).lod_prev = -1;
        object_at(index).lod_next = -1;
        delete_object(old);
    }
    // next is tested again because an object has been deleted since the first test and next may no
    // longer be valid.
    if (none || !object_valid(next)) return false;
    SceneObject& c = object_at(next);
    // An object has one predecessor at most. If next comes from another chain, that chain now ends
    // before it, and the levels after next come along.
    if (object_valid(c.lod_prev)) object_at(c.lod_prev).lod_next = -1;
    c.lod_prev = index;
    object_at(index).lod_next = next;
    // The new level starts at the distance where index ends, the same rule that
    // exec_set_lod_distance keeps.
    object_at(next).lod_min_dist2 = object_at(index).lod_max_dist2;
    int32_t parent = object_at(index).parent;
    // The new level gets the same parent as index, so that both positions refer to the same
    // parent.
    if (object_valid(parent)) link_object(parent, next);
    const SceneObject& s = object_at(index);
    // Copied to locals before the loop that writes to other objects.
    double x = s.trans_x, y = s.trans_y, z = s.trans_z;
    // Moves next and all levels after it to the position of index, so that the object does not
    // jump when the level changes.
    for (int32_t n = next, guard = 0; object_valid(n) && guard < limit; n = object_at(n).lod_next, ++guard) {
        SceneObject& m = object_at(n);
        // Levels already in place are left alone, which saves working out their matrices again.
        if (m.trans_x != x || m.trans_y != y || m.trans_z != z) {
            m.trans_x = x, m.trans_y = y, m.trans_z = z;
            m.local_dirty = 1;
            mark_dirty(n);
        }
    }
    return true;
}

const ElementTable OBJECT_ELEMENTS = element_table(OBJECT_ROWS);

// Hooks through which the program runs the engine; a hook that is not named here stays at its
// default.
const Subsystem ENGINE3D_SUBSYSTEM = {
    .name = "3D engine",
    .elements = ENGINE3D_TABLES,
    .start = engine_start,
    .display = view_display_event,
    .frame = engine_frame,
    .shutdown = engine_shutdown,
};

} // namespace kuvix
