/*
 * Picks and starts a renderer for the main window, then keeps its rectangle, limits and stage
 * bindings in step until the view stops. A start works out the rectangle, walks a list of type and
 * variant pairs until a candidate runs, trims the reported caps and wraps the renderer's table, so
 * later calls go from g_renderer through a guard into g_active. Window and display events resize,
 * move, release or restart a view that is already running. The rectangle must be in g_view before
 * a candidate is tried, because a starting renderer sizes its surfaces from it.
 */
#include "engine3d/renderers/view.h"

#include "engine3d/renderers/textures.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"
#include "executor/subsystem.h"
#include "graphics/playfield_view.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

namespace kuvix {

RendererCaps g_caps;
ViewState g_view;
RenderState g_render_state;

namespace {

// Preference among types at equal variant, best first. Its 7 entries times the 6 of VARIANT_ORDER
// give the 42 slots that choice_order may fill.
constexpr int32_t TYPE_ORDER[] = {8, 7, 6, 2, 1, 5, 4};
constexpr int32_t VARIANT_ORDER[] = {1, 2, 5, 4, 6, 3};

// The span does not own its elements, so the caller's array must outlive its use here.
std::span<const RendererCandidate> g_candidates;
bool g_candidates_set = false;

// The active renderer's own table: g_renderer's slots call it through the guard.
RendererTable g_active = renderer_defaults();

// The destructor runs after the slot's result has been formed, so one guard object covers slots
// that return a value and slots that return nothing.
struct FpuReset {
    ~FpuReset() { platform::set_fpu_extended(); }
};

// Slot is a template argument, so each table member gets its own plain function that fits the
// slot's signature. The target is looked up in g_active at call time.
template <auto Slot, class R, class... A> R guarded(A... args) {
    FpuReset reset;
    return (g_active.*Slot)(args...);
}
// R and A are deduced from the slot itself, so the wrapper matches its signature without spelling
// it out.
template <auto Slot, class R, class... A> void guard(R (*&slot)(A...)) {
    slot = &guarded<Slot, R, A...>;
}

int32_t clamp_int(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
// Doubles from 1 while the result stays within v: 1000 gives 512, 1024 stays 1024, and anything
// below 2 gives 1.
int32_t round_down_pow2(int32_t v) {
    int32_t p = 1;
    while (p * 2 <= v && p < (1 << 30)) p *= 2;
    return p;
}

void redraw_playfield() {
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
}

std::span<const RendererCandidate> candidates_to_try() {
    return g_candidates_set ? g_candidates : builtin_renderers();
}

void realize_in_main_window() {
    g_renderer.dev_realize_palette(g_main_window.handle);
}

} // namespace

void set_renderer_candidates(std::span<const RendererCandidate> candidates) {
    g_candidates = candidates;
    // An empty span clears the flag, which brings the built-in list back.
    g_candidates_set = !candidates.empty();
}

void install_renderer(const RendererTable& table) {
    // The copy must come before the slots are overwritten, since start_view passes g_renderer
    // itself. With the order reversed g_active would hold the guards, and each would call itself
    // without end. For the same reason the table given here must not be wrapped already.
    g_active = table;
    RendererTable& t = g_renderer;
    guard<&RendererTable::dev_shutdown>(t.dev_shutdown);
    guard<&RendererTable::dev_resize>(t.dev_resize);
    guard<&RendererTable::dev_move>(t.dev_move);
    guard<&RendererTable::dev_present>(t.dev_present);
    guard<&RendererTable::dev_clear>(t.dev_clear);
    guard<&RendererTable::dev_set_projection>(t.dev_set_projection);
    guard<&RendererTable::dev_set_view>(t.dev_set_view);
    guard<&RendererTable::dev_begin_scene>(t.dev_begin_scene);
    guard<&RendererTable::dev_end_scene>(t.dev_end_scene);
    guard<&RendererTable::dev_draw_object>(t.dev_draw_object);
    guard<&RendererTable::dev_release_object>(t.dev_release_object);
    guard<&RendererTable::dev_release_shadow>(t.dev_release_shadow);
    guard<&RendererTable::dev_fill_mode>(t.dev_fill_mode);
    guard<&RendererTable::dev_lighting>(t.dev_lighting);
    guard<&RendererTable::dev_shade_mode>(t.dev_shade_mode);
    guard<&RendererTable::dev_cull_mode>(t.dev_cull_mode);
    guard<&RendererTable::dev_mag_filter>(t.dev_mag_filter);
    guard<&RendererTable::dev_min_mip_filter>(t.dev_min_mip_filter);
    guard<&RendererTable::dev_set_light>(t.dev_set_light);
    guard<&RendererTable::dev_set_material>(t.dev_set_material);
    guard<&RendererTable::dev_release_texture>(t.dev_release_texture);
    guard<&RendererTable::dev_select_texture>(t.dev_select_texture);
    guard<&RendererTable::dev_enable_stage>(t.dev_enable_stage);
    guard<&RendererTable::dev_disable_stage>(t.dev_disable_stage);
    guard<&RendererTable::dev_release_material>(t.dev_release_material);
    guard<&RendererTable::dev_release_light>(t.dev_release_light);
    guard<&RendererTable::dev_ambient>(t.dev_ambient);
    guard<&RendererTable::dev_texture_memory>(t.dev_texture_memory);
    guard<&RendererTable::dev_fog_params>(t.dev_fog_params);
    guard<&RendererTable::dev_fog_enable>(t.dev_fog_enable);
    guard<&RendererTable::dev_default_states>(t.dev_default_states);
    guard<&RendererTable::dev_blend>(t.dev_blend);
    guard<&RendererTable::dev_alpha_test>(t.dev_alpha_test);
    guard<&RendererTable::dev_realize_palette>(t.dev_realize_palette);
    guard<&RendererTable::dev_color_op>(t.dev_color_op);
    guard<&RendererTable::dev_alpha_op>(t.dev_alpha_op);
    guard<&RendererTable::dev_address_mode>(t.dev_address_mode);
    guard<&RendererTable::dev_mip_bias>(t.dev_mip_bias);
    guard<&RendererTable::dev_texture_factor>(t.dev_texture_factor);
    guard<&RendererTable::dev_depth_func>(t.dev_depth_func);
    guard<&RendererTable::dev_depth_write>(t.dev_depth_write);
    guard<&RendererTable::dev_stencil_enable>(t.dev_stencil_enable);
    guard<&RendererTable::dev_stencil_op>(t.dev_stencil_op);
    guard<&RendererTable::dev_stencil_func>(t.dev_stencil_func);
    guard<&RendererTable::dev_stencil_write_mask>(t.dev_stencil_write_mask);
    guard<&RendererTable::dev_draw_shadow_volume>(t.dev_draw_shadow_volume);
    guard<&RendererTable::dev_draw_shadow_overlay>(t.dev_draw_shadow_overlay);
}

void normalize_caps(RendererCaps& c) {
    // Zero, a negative side or one above 32768 counts as no usable limit and becomes 32768.
    auto side = [](int32_t v) { return v < 1 || v > 32768 ? 32768 : v; };
    // Mip levels halve each side, so mipmapping forces power-of-two sizes even when the renderer
    // did not ask for them. This has to precede the rounding below.
    if (c.can_mipmap) c.pow2_textures = true;
    c.max_texture_width = side(c.max_texture_width);
    c.max_texture_height = side(c.max_texture_height);
    c.max_texture_repeat = side(c.max_texture_repeat);
    c.max_vertices = clamp_int(c.max_vertices, 128, 61440);
    // Must follow the clamp of max_vertices, so that the threshold does not exceed what one draw
    // can take.
    c.split_threshold = c.max_vertices < SPLIT_THRESHOLD_DEFAULT ? c.max_vertices : SPLIT_THRESHOLD_DEFAULT;
    c.max_stages = clamp_int(c.max_stages, 1, 8);
    // Uses the stage count already clamped, so there are never more textures than stages.
    c.max_textures = clamp_int(c.max_textures, 1, c.max_stages);
    if (c.pow2_textures) {
        c.max_texture_width = round_down_pow2(c.max_texture_width);
        c.max_texture_height = round_down_pow2(c.max_texture_height);
    }
    // The smaller side wins. Rounding has been done by now, so the result stays a power of two:
    // 3000 x 1024 becomes 2048 x 1024 and then 1024 x 1024.
    if (c.square_textures)
        c.max_texture_width = c.max_texture_height =
            c.max_texture_width < c.max_texture_height ? c.max_texture_width : c.max_texture_height;
}

// Fills out and returns how many entries are used: 1 when both type and variant are given, 6 for a
// type alone, 7 for a variant alone, 42 for neither.
int32_t choice_order(int32_t forced_type, int32_t requested_variant, Attempt out[42]) {
    int32_t n = 0;
    auto variants = [&](int32_t type) {
        if (requested_variant != 0)
            out[n++] = {type, requested_variant};
        else
            for (int32_t v : VARIANT_ORDER) out[n++] = {type, v};
    };
    if (forced_type != 0) {
        variants(forced_type);
    } else if (requested_variant != 0) {
        for (int32_t type : TYPE_ORDER) out[n++] = {type, requested_variant};
    } else {
        // The variant is the outer loop, so every type is tried at variant 1 before any is tried
        // at variant 2: (8,1), (7,1), (6,1) and so on to (4,1), then (8,2).
        for (int32_t v : VARIANT_ORDER)
            for (int32_t type : TYPE_ORDER) out[n++] = {type, v};
    }
    return n;
}

bool compute_view_rect(ViewRect& rect, bool& partial) {
    int32_t cells_w = 1, cells_h = 1;
    playfield_map_cells(cells_w, cells_h);
    const double field_w = cells_w, field_h = cells_h;
    auto clamp_units = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // The origin is clamped first and the size then to what remains beyond it. The default request
    // of -100 with size 2000000 therefore becomes the whole field.
    double x = clamp_units(g_view.request_x, 0, field_w), y = clamp_units(g_view.request_y, 0, field_h);
    double w = clamp_units(g_view.request_width, 0, field_w - x),
           h = clamp_units(g_view.request_height, 0, field_h - y);
    // Judged in playfield units before the window clips anything, so a window smaller than the
    // field does not make the view partial.
    partial = w != field_w || h != field_h;
    const PlayfieldView& p = g_playfield_view;
    double scale = 32.0 * p.zoom;
    // Edges are rounded instead of sizes, and y is flipped because requests count upward from the
    // bottom. With a 40 x 30 field, zoom 1 and the field at 0,0, a request of x 10, y 5, 20 x 10
    // gives left 320, right 960, top 480, bottom 800. The 64-bit sums leave room for large zooms
    // before the clipping.
    int64_t left = p.left + int64_t(x * scale + 0.5), right = p.left + int64_t((x + w) * scale + 0.5);
    int64_t top = p.top + int64_t((field_h - y - h) * scale + 0.5);
    int64_t bottom = p.top + int64_t((field_h - y) * scale + 0.5);
    WindowRect client = g_main_window.handle ? platform::client_rect(g_main_window.handle) : WindowRect{};
    int64_t cw = client.right - client.left, ch = client.bottom - client.top;
    // With no window, or an empty client area, the rectangle stays unclipped. In an 800 x 600
    // client the example above ends as 480 x 120 pixels.
    if (cw > 0 && ch > 0) {
        left = left < 0 ? 0 : (left > cw ? cw : left), right = right < 0 ? 0 : (right > cw ? cw : right);
        top = top < 0 ? 0 : (top > ch ? ch : top), bottom = bottom < 0 ? 0 : (bottom > ch ? ch : bottom);
    }
    rect = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return rect.width > 0 && rect.height > 0;
}

void reset_state_caches() {
    for (int32_t s = 0; s < 8; ++s) {
        g_render_state.stage_texture[s] = -1;
        g_render_state.stage_enabled[s] = false;
    }
    // Differs from -1 and -2, which have meanings of their own as scene colours, so the next clear
    // colour counts as new.
    g_render_state.last_clear_color = -3;
    g_view.state_refresh_due = true;
}

// Needs a live device, as each release goes through g_renderer. The device itself stays, and the
// cleared marks make later binds and light updates build the objects again.
void view_release_device_objects() {
    Scene& s = g_scene;
    for (int32_t i = 0; i < s.materials.count; ++i) g_renderer.dev_release_material(&s.materials.items[i]);
    reset_state_caches();
    for (int32_t i = 0; i < s.capacity; ++i)
        if (s.in_use[i]) g_renderer.dev_release_object(&s.objects[i]);
    for (int32_t i = 0; i < s.lights.count; ++i) {
        g_renderer.dev_release_light(i, &s.lights.items[i]);
        // A renderer may skip unchanged lights, so without this mark a released light would not be
        // made again.
        s.lights.items[i].changed = 1;
    }
    // Calls the renderer directly: the caches already say every stage is off, so bind_stage would
    // skip the call. Stages are switched off before the textures they may name are released.
    for (int32_t stage = 0; stage < 8; ++stage) g_renderer.dev_disable_stage(stage);
    for (int32_t i = 0; i < s.textures.count; ++i) {
        if (s.textures.items[i].refs > 0) g_renderer.dev_release_texture(&s.textures.items[i]);
        // bind_stage sees the cleared mark and prepares the texture afresh.
        s.textures.items[i].prepared = 0;
    }
}

void stop_view() {
    bool was_active = g_view.view_active;
    platform::show_cursor(false);
    g_view.fast_frames = false;
    // Device objects go before the shutdown, because releasing them still needs the device.
    if (was_active) {
        g_renderer.dev_present();
        view_release_device_objects();
        g_renderer.dev_shutdown();
    }
    // Back to the defaults, because a renderer may leave alone a limit that its device does not
    // report.
    g_caps = RendererCaps{};
    g_scene.split_threshold = SPLIT_THRESHOLD_DEFAULT;
    g_view.active_type = RENDERER_NONE, g_view.active_variant = 0;
    g_view.view_active = false;
    g_view.software_emulation = g_view.software_device = g_view.low_texture_memory = false;
    g_view.shadows_usable = g_view.stencil_dirty = g_view.fog_usable = false;
    g_view.last_frame_stamp = 0, g_view.warm_up_frames = 0;
    g_active = renderer_defaults();
    renderer_reset();
    redraw_playfield();
    realize_in_main_window();
    platform::show_cursor(true);
}

bool start_view() {
    // The old view stops before the new rectangle is known, so an empty rectangle leaves no view
    // running.
    if (g_view.view_active) stop_view();
    ViewRect rect;
    bool partial = false;
    if (!compute_view_rect(rect, partial)) return false;
    g_view.rect = rect, g_view.view_partial = partial;
    platform::show_cursor(false);
    Attempt attempts[42];
    int32_t n = choice_order(g_view.forced_type, g_view.requested_variant, attempts);
    std::span<const RendererCandidate> candidates = candidates_to_try();
    bool started = false;
    // Several candidates may share a type; each is tried in list order before the next pair.
    for (int32_t i = 0; i < n && !started; ++i) {
        for (const RendererCandidate& c : candidates) {
            if (c.type != attempts[i].type) continue;
            g_caps.has_stencil = false, g_caps.stencil_bits = 0, g_caps.stencil_mask = 0;
            g_view.active_type = attempts[i].type, g_view.active_variant = attempts[i].variant;
            g_view.software_emulation = attempts[i].variant == SOFTWARE_EMULATION_VARIANT;
            started = c.start(attempts[i].variant);
            // The start is called directly and not through a guard, so the control word is
            // restored by hand.
            platform::set_fpu_extended();
            if (started) break;
            // Whatever a failed start reported must not leak into the next attempt.
            g_caps = RendererCaps{};
            renderer_reset();
        }
    }
    redraw_playfield();
    if (!started) {
        g_view.active_type = RENDERER_NONE, g_view.active_variant = 0, g_view.software_emulation = false;
        platform::show_cursor(true);
        return false;
    }
    // The start left the renderer's bare table in g_renderer; from here on its calls are guarded.
    install_renderer(g_renderer);
    g_view.view_active = true;
    RendererCaps& c = g_caps;
    // Fog needs a fog colour already set, at least one fog method and a variant other than
    // software emulation.
    g_view.fog_usable =
        g_render_state.fog_color_set && (c.table_fog || c.vertex_fog) && !g_view.software_emulation;
    normalize_caps(c);
    g_scene.split_threshold = c.split_threshold;
    g_view.shadows_usable = (c.has_stencil || c.can_blend) && g_view.active_type != RENDERER_D3D_EXECUTE;
    g_view.stencil_dirty = c.has_stencil;
    // A renderer that answers 0 because it cannot tell counts as low on memory.
    g_view.low_texture_memory = g_renderer.dev_texture_memory() < LOW_TEXTURE_MEMORY;
    for (float& e : g_render_state.projection.m) e = 0;
    reset_state_caches();
    g_view.last_frame_stamp = platform::performance_count();
    g_view.warm_up_frames = 10;
    g_view.fast_frames = true;
    // Variant 3 is not counted as a software device even when it reports no hardware rasterizer.
    g_view.software_device = !(c.hw_raster || g_view.active_variant == 3);
    realize_in_main_window();
    g_renderer.dev_begin_scene();
    g_renderer.dev_clear();
    g_renderer.dev_end_scene();
    platform::show_cursor(true);
    return true;
}

namespace {

// The running view takes the request's rectangle and the renderer adapts to it; false when the view
// stopped (an empty rectangle, or a resize that restarted the renderer and failed).
bool resize_running_view() {
    ViewRect rect;
    bool partial = false;
    if (!compute_view_rect(rect, partial)) {
        stop_view();
        return false;
    }
    g_view.rect = rect, g_view.view_partial = partial;
    g_renderer.dev_resize();
    // Read again after the call, since the resize may have ended the view.
    return g_view.view_active;
}

} // namespace

void restart_view() {
    if (!g_view.view_active) {
        start_view();
        return;
    }
    if (!resize_running_view()) return;
    g_renderer.dev_move();
    realize_in_main_window();
    redraw_playfield();
}

void view_window_moved() {
    if (!g_view.view_active) return;
    g_view.state_refresh_due = true;
    ViewRect rect;
    bool partial = false;
    // An empty rectangle keeps the old one here, whereas a resize stops the view.
    if (compute_view_rect(rect, partial)) g_view.rect = rect, g_view.view_partial = partial;
    g_renderer.dev_move();
}

void view_window_resized() {
    if (!g_view.view_active) return;
    g_view.state_refresh_due = true;
    resize_running_view();
}

void view_palette_changed() {
    if (g_view.view_active) realize_in_main_window();
}

void view_display_changed() {
    // start_view stops the running view first, so this rebuilds the device and everything on it.
    if (g_view.view_active) start_view();
}

void view_display_event(DisplayEvent event) {
    switch (event) {
    case DisplayEvent::RELEASE_VIEW:
        if (g_view.view_active) view_release_device_objects();
        break;
    case DisplayEvent::RESTART_VIEW: view_display_changed(); break;
    case DisplayEvent::RESIZED:
        // If the resize ends the view, the move after it returns at once.
        view_window_resized();
        view_window_moved();
        break;
    default: break;
    }
}

void bind_stage(int32_t stage, int32_t texture) {
    if (stage < 0 || stage >= 8) return;
    RenderState& r = g_render_state;
    Table<TextureEntry>& t = g_scene.textures;
    if (texture < 0 || texture >= t.count || t.items[texture].refs <= 0) {
        // stage_texture keeps its value when the stage goes off, so binding the same texture again
        // can take the shorter enable path.
        if (r.stage_enabled[stage]) g_renderer.dev_disable_stage(stage);
        r.stage_enabled[stage] = false;
        return;
    }
    if (r.stage_texture[stage] == texture && r.stage_enabled[stage]) return;
    TextureEntry& e = t.items[texture];
    TextureCache* cache = texture_cache_of(e.picture.get());
    bool wants_mips = r.mip_filter[stage] != 0 && g_caps.can_mipmap;
    // The levels were made when no mip filter was wanted, and now one is, so the flat texture has
    // to be made again with its chain.
    bool made_flat = cache && cache->levels > 0 && !cache->mipmapped && wants_mips;
    if (made_flat || !e.prepared) {
        g_renderer.dev_release_texture(&e);
        e.prepared = 1;
        if (made_flat) forget_texture_levels(e.picture.get());
        // Forces the select path below, because the released device texture cannot merely be
        // enabled.
        r.stage_texture[stage] = -1;
    }
    prepare_texture(texture, stage);
    // Binding 5, then -1, then 5 again gives select, disable, enable; binding 7 after that
    // selects.
    if (r.stage_texture[stage] == texture)
        g_renderer.dev_enable_stage(&e, stage);
    else
        g_renderer.dev_select_texture(&e, stage);
    r.stage_texture[stage] = texture;
    r.stage_enabled[stage] = true;
}

} // namespace kuvix
