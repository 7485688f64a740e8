// The elements of the view, the global switches, fog and scene colours, the per-object render states,
// texture stages and z-groups, and the frame timing readers.
#include <algorithm>
#include <cmath>

#include "compiler/compile.h"
#include "engine3d/elements.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Connects the elements for the view, global switches, scene settings, object states, texture
// stages and frame values with the state they read and write. A setter takes its operand through
// Operands, brings it into range or ignores it, stores it in g_view, g_frame.settings, g_builder
// or the current object, and where needed raises a change flag, updates the stage chain or
// restarts the view. Stage elements use the stage last chosen in g_builder.stage, so that choice
// has to come first. Object setters do nothing without a current object. SETTING_ROWS_TABLE pairs
// getters and setters under one id.
int32_t integer(double v) {
    return to_int32(v);
}

// ---- The view and the renderer choice ----

void exec_view(const ExecItem* self) {
    Operands op(self);
    g_view.request_x = op.number();
    g_view.request_y = op.number();
    g_view.request_width = op.number();
    g_view.request_height = op.number();
    restart_view();
}
// Reads what is active, not what was asked for, so the result can differ from the number last set.
// TYPE picks the renderer type, otherwise its variant.
template <bool TYPE> double exec_renderer(const ExecItem*) {
    return TYPE ? g_view.active_type : g_view.active_variant;
}
// Stores the wanted type (0 to 8) or variant (0 to 6), taking numbers outside the range as 0.
template <bool TYPE> void exec_set_renderer(const ExecItem* self) {
    Operands op(self);
    int32_t v = integer(op.number());
    int32_t& stored = TYPE ? g_view.forced_type : g_view.requested_variant;
    if (v < 0 || v > (TYPE ? 8 : 6)) v = 0;
    if (v == stored) return;
    stored = v;
    // The choice is stored even if it is already active, but then no restart is needed.
    if (v == (TYPE ? g_view.active_type : g_view.active_variant)) return;
    // A running view restarts with the new choice; a view not running starts when its rectangle is set.
    if (g_view.view_active) {
        start_view();
    } else {
        ViewRect rect;
        bool partial = false;
        // Only the success of the rectangle matters here; rect and partial are not used further.
        if (compute_view_rect(rect, partial)) start_view();
    }
}

// ---- Global switches ----

bool FrameSettings::*const SWITCHES[] = {&FrameSettings::fill,       &FrameSettings::lighting,
                                         &FrameSettings::shading,    &FrameSettings::min_filter,
                                         &FrameSettings::mag_filter, &FrameSettings::mip_filter};
template <int K> uint8_t exec_switch(const ExecItem*) {
    return g_frame.settings.*SWITCHES[K];
}
template <int K> void exec_set_switch(const ExecItem* self) {
    Operands op(self);
    g_frame.settings.*SWITCHES[K] = op.truth();
}

// ---- Scene settings: numbers with their clamps ----

enum Setting {
    FRONT,
    BACK,
    COORD_MODE,
    SCENE_COLOR,
    AMBIENT_LIGHT,
    FOG_COLOR,
    FOG_MODE,
    FOG_START,
    FOG_END,
    FOG_DENSITY,
    SPLITS,
    SMOOTH
};
// S is fixed by the table row, so each instance reads one value. The default branch stands for
// SMOOTH, and a new enumerator without its own case would read that as well.
template <Setting S> double exec_setting(const ExecItem*) {
    const FrameSettings& f = g_frame.settings;
    switch (S) {
    case FRONT: return f.front;
    case BACK: return f.back;
    case COORD_MODE: return f.coord_mode;
    case SCENE_COLOR: return double(f.scene_color);
    case AMBIENT_LIGHT: return f.ambient_light;
    case FOG_COLOR: return double(f.fog_color);
    case FOG_MODE: return f.fog_mode;
    case FOG_START: return f.fog_start;
    case FOG_END: return f.fog_end;
    case FOG_DENSITY: return f.fog_density;
    case SPLITS: return g_builder.splits;
    default: return g_builder.smooth;
    }
}
// Each setting has its own rule for values out of range: some are clamped, some fall back to a
// default, and front, back and the fog distances are stored as given. The fog, ambient and scene
// colour cases also raise the flag that announces their change.
template <Setting S> void exec_set_setting(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    // Infinite and undefined numbers leave the old setting in place.
    if (!std::isfinite(v)) return;
    FrameSettings& f = g_frame.settings;
    switch (S) {
    case FRONT: f.front = v; break;
    case BACK: f.back = v; break;
    case COORD_MODE: {
        int32_t m = integer(v);
        // Modes outside 0 to 3 become 0. Modes 2 and 3 also switch on mirrored coordinates, and
        // the scene's flag has to follow the mode.
        f.coord_mode = m < 0 || m > 3 ? 0 : m;
        g_scene.mirrored_coordinates = f.coord_mode >= 2;
        break;
    }
    case SCENE_COLOR: {
        int32_t c = integer(v);
        // -1 and -2 are kept as negative special values, while other numbers are stored as their
        // colour bits.
        f.scene_color = c == -1 || c == -2 ? c : int64_t(to_bits(v));
        // A plain colour replaces the scene picture, so the texture held for it is given back and
        // the index is cleared.
        if (f.background >= 0) release_texture(f.background);
        f.background = -1;
        g_frame.clear_changed = true;
        break;
    }
    case AMBIENT_LIGHT:
        f.ambient_light = to_bits(v);
        g_frame.ambient_changed = true;
        break;
    case FOG_COLOR:
        f.fog_color = integer(v) == -1 ? -1 : int64_t(to_bits(v));
        g_frame.fog_changed = true;
        break;
    case FOG_MODE: {
        int32_t m = integer(v), kind = m & 3;
        // The low two bits hold the kind and bit 4 is carried over separately. Kind 3 and numbers
        // outside 0 to 7 become kind 1, the latter without bit 4: 6 stays 6, 7 becomes 1 | 4 = 5,
        // and 9 becomes 1.
        f.fog_mode = (kind == 3 || m < 0 || m > 7 ? 1 : kind) | (m >= 0 && m <= 7 ? (m & 4) : 0);
        g_frame.fog_changed = true;
        break;
    }
    case FOG_START: f.fog_start = v, g_frame.fog_changed = true; break;
    case FOG_END: f.fog_end = v, g_frame.fog_changed = true; break;
    case FOG_DENSITY: f.fog_density = v, g_frame.fog_changed = true; break;
    // Numbers outside 2 to 200 are moved to the nearer limit, so 1 gives 2 and 500 gives 200.
    case SPLITS: g_builder.splits = std::clamp(integer(v), 2, 200); break;
    default:
        g_builder.smooth = std::clamp(v, 1.0, 1000.0);
        // The scene keeps its own copy of the value, which must change together with the one in
        // g_builder.
        g_scene.smoothing = g_builder.smooth;
        break;
    }
}
template <bool UPPER> uint8_t exec_cap(const ExecItem*) {
    return UPPER ? g_builder.upper : g_builder.lower;
}
// exec_cube reads these flags when it builds, so a change affects cubes made later and not
// existing ones.
template <bool UPPER> void exec_set_cap(const ExecItem* self) {
    Operands op(self);
    (UPPER ? g_builder.upper : g_builder.lower) = op.truth();
}

// Gives the picture behind the background index, or an empty handle if the index is -1 or outside
// the texture table.
void exec_scene_picture(const ExecItem*, PictureHandle* out) {
    int32_t t = g_frame.settings.background;
    *out = t >= 0 && t < g_scene.textures.count ? g_scene.textures.items[t].picture : PictureHandle();
}
// Replaces the background texture. An empty picture only removes the old one and leaves -1, the
// value that marks no background. The scene colour itself is not touched.
void exec_set_scene_picture(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    FrameSettings& f = g_frame.settings;
    if (f.background >= 0) release_texture(f.background);
    f.background = picture.is_empty() ? -1 : register_texture(picture);
    g_frame.clear_changed = true;
}

// ---- Object render states ----

enum ObjectSwitch { SOLID, LIGHTING, SHADING, ZWRITE };
// Without a current object the switches read as on. zwrite is compared with 0 so that the result
// is 0 or 1.
template <ObjectSwitch S> uint8_t exec_object_switch(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return 1;
    return S == SOLID      ? o->solid
           : S == LIGHTING ? o->lighting
           : S == SHADING  ? o->smooth_shading
                           : o->zwrite != 0;
}
// The operand is read before the object is checked, so it is evaluated even if there is nothing to
// set.
template <ObjectSwitch S> void exec_set_object_switch(const ExecItem* self) {
    Operands op(self);
    bool on = op.truth();
    SceneObject* o = current_object();
    if (!o) return;
    if (S == SOLID) o->solid = on;
    if (S == LIGHTING) o->lighting = on;
    if (S == SHADING) o->smooth_shading = on;
    if (S == ZWRITE) o->zwrite = on;
}
enum FilterKind { MAG, MIN, MIP };
// Reads the filter of the chosen stage only; other stages can differ. exec_set_stage keeps the
// stage number within 0 to TEXTURE_STAGES - 1, which the array access relies on.
template <FilterKind K> uint8_t exec_object_filter(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return 1;
    int32_t s = g_builder.stage;
    return K == MAG ? o->mag_filter[s] : K == MIN ? o->min_filter[s] : o->mip_filter[s];
}
template <FilterKind K> void exec_set_object_filter(const ExecItem* self) {
    Operands op(self);
    bool on = op.truth();
    SceneObject* o = current_object();
    if (!o) return;
    int32_t s = g_builder.stage;
    (K == MAG ? o->mag_filter[s] : K == MIN ? o->min_filter[s] : o->mip_filter[s]) = on;
}

enum ObjectNumber { CULLING, ZGROUP, ZFUNC };
template <ObjectNumber K> double exec_object_number(const ExecItem*) {
    SceneObject* o = current_object();
    // Indexed by ObjectNumber, so the values stand for culling, z-group and z-function in that
    // order.
    static constexpr double DEFAULTS[] = {1, 4, 4};
    if (!o) return DEFAULTS[K];
    return K == CULLING ? o->culling : K == ZGROUP ? o->zgroup : o->zfunc;
}
// The three numbers treat a bad value differently: culling outside 0 to 2 becomes 0, the z-group
// is clamped to the nearest group, and a z-function outside 1 to 8 is ignored.
template <ObjectNumber K> void exec_set_object_number(const ExecItem* self) {
    Operands op(self);
    int32_t v = integer(op.number());
    SceneObject* o = current_object();
    if (!o) return;
    if (K == CULLING) o->culling = static_cast<int16_t>(v < 0 || v > 2 ? 0 : v);
    if (K == ZGROUP) o->zgroup = std::clamp(v, 0, ZGROUP_COUNT - 1);
    if (K == ZFUNC && v >= 1 && v <= 8) o->zfunc = v;
}
uint8_t exec_zsort(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? g_frame.settings.zsort[std::clamp(o->zgroup, 0, ZGROUP_COUNT - 1)] : 0;
}
// The flag belongs to the z-group and not to the object, so setting it through one object changes
// sorting for all objects in the same group.
void exec_set_zsort(const ExecItem* self) {
    Operands op(self);
    bool on = op.truth();
    SceneObject* o = current_object();
    if (o) g_frame.settings.zsort[std::clamp(o->zgroup, 0, ZGROUP_COUNT - 1)] = on;
}

// ---- Texture stages ----

double exec_stage_limit(const ExecItem*) {
    return std::clamp(g_caps.max_textures, 1, TEXTURE_STAGES);
}
void exec_set_stage(const ExecItem* self) {
    Operands op(self);
    // The limit here is the size of the engine's arrays and not the device's count, so a stage
    // beyond what the device offers can still be chosen and filled.
    g_builder.stage = std::clamp(integer(op.number()), 0, TEXTURE_STAGES - 1);
}
enum StageValue { COLOR_OP, COLOR_ARG1, COLOR_ARG2, ALPHA_OP, ALPHA_ARG1, ALPHA_ARG2, ADDRESS_U, ADDRESS_V };
// Returns a pointer into the object for the chosen stage, which lets the getter and the setter
// share one lookup. The array below has to keep the order of StageValue, as v is its index.
int32_t* stage_field(SceneObject& o, StageValue v) {
    int32_t s = g_builder.stage;
    int32_t* fields[] = {o.color_op,   o.color_arg1, o.color_arg2, o.alpha_op,
                         o.alpha_arg1, o.alpha_arg2, o.address_u,  o.address_v};
    return &fields[v][s];
}
template <StageValue V> double exec_stage_value(const ExecItem*) {
    SceneObject* o = current_object();
    if (!o) return 0;
    return *stage_field(*o, V);
}
template <StageValue V> void exec_set_stage_value(const ExecItem* self) {
    Operands op(self);
    int32_t v = integer(op.number());
    SceneObject* o = current_object();
    if (!o) return;
    // Operations outside 1 to 31 and address modes outside 1 to 7 are dropped, and the old value
    // stays. The arguments are stored unchecked.
    if ((V == COLOR_OP || V == ALPHA_OP) && (v < 1 || v > 31)) return;
    if ((V == ADDRESS_U || V == ADDRESS_V) && (v < 1 || v > 7)) return;
    *stage_field(*o, V) = v;
    // Operations and arguments affect the stage chain, so it is brought up to date; address modes
    // leave it alone.
    if (V != ADDRESS_U && V != ADDRESS_V) update_stage_chain(g_scene.current);
}
double exec_mip_bias(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->mip_bias[g_builder.stage] : 0;
}
void exec_set_mip_bias(const ExecItem* self) {
    Operands op(self);
    double v = op.number();
    SceneObject* o = current_object();
    if (o && std::isfinite(v)) o->mip_bias[g_builder.stage] = static_cast<float>(v);
}
double exec_texture_factor(const ExecItem*) {
    SceneObject* o = current_object();
    // Without an object the factor reads as 0xFFFFFF, that is 16777215.
    return o ? o->texture_factor : 0xFFFFFF;
}
void exec_set_texture_factor(const ExecItem* self) {
    Operands op(self);
    uint32_t c = to_bits(op.number());
    SceneObject* o = current_object();
    if (!o) return;
    // The colour is kept in three forms, as given, as ARGB and as separate components, and a
    // change has to update all of them.
    o->texture_factor = c;
    o->texture_factor_argb = color_to_argb(c);
    color_to_rgba(c, o->texture_factor_rgba);
}
// Finds the table entry of the texture in the chosen stage, or null without an object or a valid
// index. The pointer leads into the scene's texture table, so changing the entry affects each
// object that refers to the same index.
TextureEntry* stage_texture() {
    SceneObject* o = current_object();
    if (!o) return nullptr;
    int32_t t = o->textures[g_builder.stage];
    return t >= 0 && t < g_scene.textures.count ? &g_scene.textures.items[t] : nullptr;
}
double exec_mip_levels(const ExecItem*) {
    TextureEntry* t = stage_texture();
    return t ? t->param : 0;
}
void exec_set_mip_levels(const ExecItem* self) {
    Operands op(self);
    // Negative numbers count as 0.
    int32_t v = std::max(0, integer(op.number()));
    TextureEntry* t = stage_texture();
    // An unchanged number returns early and keeps the device texture.
    if (!t || t->param == v) return;
    t->param = v;
    g_renderer.dev_release_texture(t);
    // The device texture was made with the old number, so it is released and the entry marked as
    // not prepared.
    t->prepared = 0;
}
void exec_texture(const ExecItem*, PictureHandle* out) {
    TextureEntry* t = stage_texture();
    *out = t ? t->picture : PictureHandle();
}
void exec_set_texture(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    SceneObject* o = current_object();
    if (!o) return;
    int32_t& slot = o->textures[g_builder.stage];
    // The old index is saved because slot is overwritten before the release. The new picture is
    // registered while the old entry is still held.
    int32_t old = slot;
    slot = picture.is_empty() ? -1 : register_texture(picture);
    if (old >= 0) release_texture(old);
    // Setting or removing a texture changes which stages take part, so the chain is updated after
    // the slot has its final value.
    update_stage_chain(g_scene.current);
}

// ---- Frames ----

void exec_render(const ExecItem*) {
    render_frame(false);
}
double exec_elapsed(const ExecItem*) {
    return g_frame.elapsed;
}
// Scales a number by the frame's elapsed value: with elapsed at 20, an operand of 3 gives 60.
double exec_elapsed_times(const ExecItem* self) {
    Operands op(self);
    return op.number() * g_frame.elapsed;
}
double exec_speed(const ExecItem*) {
    return g_frame.speed;
}
double exec_memory(const ExecItem*) {
    return double(g_renderer.dev_texture_memory());
}

// Chooses between two exec functions by the presence of an operand. The item is appended first
// because its operand's code follows it and exec_close ends it.
bool compile_elapsed(int32_t node) {
    const Forest& p = g_tree.program;
    if (p.contains(node) && p.has_children(node)) {
        int32_t item = exec_append(item_fn<exec_elapsed_times>);
        if (compile_value(ValueType::NUMBER, node + 1)) {
            exec_close(item);
            return true;
        }
        // The operand did not compile, so everything from the started item on is removed and the
        // element falls back to the plain value.
        exec_truncate(item);
    }
    exec_append(item_fn<exec_elapsed>);
    return true;
}

constexpr ValueType N = ValueType::NUMBER, B = ValueType::TRUTH, P = ValueType::PICTURE;

// The last number in each row is used when that operand is omitted. The order of the rows is the
// order in which exec_view reads them.
constexpr SlotSpec VIEW_SLOTS[] = {{EL_d3d_view_x, N, -100},
                                   {EL_d3d_view_y, N, -100},
                                   {EL_d3d_view_w, N, 2000000},
                                   {EL_d3d_view_h, N, 2000000}};

// Each of these macros expands to two rows with the same id: one without an operand that reads,
// and one with an operand that writes.
#define SWITCH_ROWS(id, k) nullary<exec_switch<k>>(id), operand<exec_set_switch<k>>(id, B)
#define SETTING_ROWS(id, s) nullary<exec_setting<s>>(id), operand<exec_set_setting<s>>(id, N)
#define STAGE_ROWS(id, v) nullary<exec_stage_value<v>>(id), operand<exec_set_stage_value<v>>(id, N)

// The rows join element ids to the instances above. For the renderer pair, true stands for the
// type and false for the variant, and the getter and setter of one id must use the same argument.
const ElementRow SETTING_ROWS_TABLE[] = {
    slots<exec_view>(EL_d3d_view, VIEW_SLOTS),
    nullary<exec_renderer<true>>(EL_d3d_renderer),
    operand<exec_set_renderer<true>>(EL_d3d_renderer, N),
    nullary<exec_renderer<false>>(EL_d3d_device),
    operand<exec_set_renderer<false>>(EL_d3d_device, N),
    SWITCH_ROWS(EL_d3d_fill, 0),
    SWITCH_ROWS(EL_d3d_lighton, 1),
    SWITCH_ROWS(EL_d3d_shades, 2),
    SWITCH_ROWS(EL_d3d_minfilter, 3),
    SWITCH_ROWS(EL_d3d_magfilter, 4),
    SWITCH_ROWS(EL_d3d_mipfilter, 5),
    SETTING_ROWS(EL_d3d_view_front, FRONT),
    SETTING_ROWS(EL_d3d_view_back, BACK),
    SETTING_ROWS(EL_d3d_coord_mode, COORD_MODE),
    SETTING_ROWS(EL_d3d_scene_color, SCENE_COLOR),
    SETTING_ROWS(EL_d3d_ambient_light, AMBIENT_LIGHT),
    SETTING_ROWS(EL_d3d_fog_color, FOG_COLOR),
    SETTING_ROWS(EL_d3d_fog_mode, FOG_MODE),
    SETTING_ROWS(EL_d3d_fog_start, FOG_START),
    SETTING_ROWS(EL_d3d_fog_end, FOG_END),
    SETTING_ROWS(EL_d3d_fog_density, FOG_DENSITY),
    SETTING_ROWS(EL_d3d_splits, SPLITS),
    SETTING_ROWS(EL_d3d_smooth, SMOOTH),
    nullary<exec_cap<true>>(EL_d3d_upper),
    operand<exec_set_cap<true>>(EL_d3d_upper, B),
    nullary<exec_cap<false>>(EL_d3d_lower),
    operand<exec_set_cap<false>>(EL_d3d_lower, B),
    nullary<exec_scene_picture>(EL_d3d_scene_picture),
    operand<exec_set_scene_picture>(EL_d3d_scene_picture, P),
    nullary<exec_object_switch<SOLID>>(EL_d3d_ofill),
    operand<exec_set_object_switch<SOLID>>(EL_d3d_ofill, B),
    nullary<exec_object_switch<LIGHTING>>(EL_d3d_olighton),
    operand<exec_set_object_switch<LIGHTING>>(EL_d3d_olighton, B),
    nullary<exec_object_switch<SHADING>>(EL_d3d_oshades),
    operand<exec_set_object_switch<SHADING>>(EL_d3d_oshades, B),
    nullary<exec_object_switch<ZWRITE>>(EL_d3d_zwrite),
    operand<exec_set_object_switch<ZWRITE>>(EL_d3d_zwrite, B),
    nullary<exec_object_filter<MAG>>(EL_d3d_omagfilter),
    operand<exec_set_object_filter<MAG>>(EL_d3d_omagfilter, B),
    nullary<exec_object_filter<MIN>>(EL_d3d_ominfilter),
    operand<exec_set_object_filter<MIN>>(EL_d3d_ominfilter, B),
    nullary<exec_object_filter<MIP>>(EL_d3d_omipfilter),
    operand<exec_set_object_filter<MIP>>(EL_d3d_omipfilter, B),
    nullary<exec_object_number<CULLING>>(EL_d3d_oculling),
    operand<exec_set_object_number<CULLING>>(EL_d3d_oculling, N),
    nullary<exec_object_number<ZGROUP>>(EL_d3d_zgroup),
    operand<exec_set_object_number<ZGROUP>>(EL_d3d_zgroup, N),
    nullary<exec_object_number<ZFUNC>>(EL_d3d_zfunc),
    operand<exec_set_object_number<ZFUNC>>(EL_d3d_zfunc, N),
    nullary<exec_zsort>(EL_d3d_zsort),
    operand<exec_set_zsort>(EL_d3d_zsort, B),
    nullary<exec_stage_limit>(EL_d3d_stage),
    operand<exec_set_stage>(EL_d3d_stage, N),
    STAGE_ROWS(EL_d3d_color_op, COLOR_OP),
    STAGE_ROWS(EL_d3d_color_arg1, COLOR_ARG1),
    STAGE_ROWS(EL_d3d_color_arg2, COLOR_ARG2),
    STAGE_ROWS(EL_d3d_alpha_op, ALPHA_OP),
    STAGE_ROWS(EL_d3d_alpha_arg1, ALPHA_ARG1),
    STAGE_ROWS(EL_d3d_alpha_arg2, ALPHA_ARG2),
    STAGE_ROWS(EL_d3d_address_u, ADDRESS_U),
    STAGE_ROWS(EL_d3d_address_v, ADDRESS_V),
    nullary<exec_mip_bias>(EL_d3d_mip_bias),
    operand<exec_set_mip_bias>(EL_d3d_mip_bias, N),
    nullary<exec_texture_factor>(EL_d3d_texture_factor),
    operand<exec_set_texture_factor>(EL_d3d_texture_factor, N),
    nullary<exec_mip_levels>(EL_d3d_mip_levels),
    operand<exec_set_mip_levels>(EL_d3d_mip_levels, N),
    nullary<exec_texture>(EL_d3d_texture),
    operand<exec_set_texture>(EL_d3d_texture, P),
    nullary<exec_render>(EL_d3d_render),
    custom(EL_d3d_elapsed, N, compile_elapsed),
    nullary<exec_speed>(EL_d3d_speed),
    nullary<exec_memory>(EL_d3d_memory),
};

} // namespace

const ElementTable SETTING_ELEMENTS = element_table(SETTING_ROWS_TABLE);

} // namespace kuvix
