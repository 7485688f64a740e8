// The 3D view: the renderer capabilities, the view state, the choice of a renderer with its fallback
// order, starting, stopping and restarting the view, its rectangle, the main window's events, the
// engine's side of binding textures to stages, and the frame values the renderers read.
#pragma once
#include <cstdint>
#include <span>

#include "engine3d/math3d.h"
#include "engine3d/renderer_table.h"

namespace kuvix {

enum class DisplayEvent : uint8_t;

enum RendererType : int32_t {
    RENDERER_NONE = 0,
    RENDERER_GL_IMMEDIATE = 1,
    RENDERER_GL_ARRAYS = 2,
    RENDERER_D3D_EXECUTE = 4,
    RENDERER_D3D5 = 5,
    RENDERER_D3D6 = 6,
    RENDERER_D3D7 = 7,
    RENDERER_D3D8 = 8,
};
constexpr int32_t SOFTWARE_EMULATION_VARIANT = 6;
constexpr int32_t LOW_TEXTURE_MEMORY = 5000000;

struct RendererCaps {
    int32_t max_texture_width = 32768, max_texture_height = 32768, max_texture_repeat = 32768;
    bool pow2_textures = true, square_textures = false;
    bool can_blend = true, can_mag_filter = true, can_min_filter = true, can_mipmap = true;
    bool alpha_greater_equal = true, alpha_greater = true;
    int32_t max_vertices = 61440;
    int32_t split_threshold = 1024;
    int32_t max_stages = 8, max_textures = 8;
    bool table_fog = true, vertex_fog = true, range_fog = true;
    bool hw_transform = false, hw_raster = false;
    bool has_stencil = false;
    int32_t stencil_bits = 0;
    uint32_t stencil_mask = 0;
};

// The engine's limits applied to what a renderer reported.
void normalize_caps(RendererCaps& caps);

// Client pixels of the main window, y from the top edge.
struct ViewRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct ViewState {
    // The program's rectangle in playfield units, y upward from the bottom edge.
    double request_x = -100, request_y = -100, request_width = 2000000, request_height = 2000000;
    ViewRect rect;
    bool view_partial = false;
    int32_t active_type = RENDERER_NONE, active_variant = 0;
    int32_t forced_type = 0, requested_variant = 0;
    bool view_active = false;
    bool low_texture_memory = false;
    bool software_device = false;
    bool software_emulation = false; // variant 6: no texture filtering and no fog
    bool fast_frames = false;
    bool shadows_usable = false;
    bool stencil_dirty = false;
    bool fog_usable = false;
    bool state_refresh_due = false; // the frame renderer reloads every state at its next frame
    int64_t last_frame_stamp = 0;   // performance counter
    int32_t warm_up_frames = 0;
};

// What the frame renderer keeps for the renderers to read while they draw: the projection (the view
// matrix is the scene's), the background, fog, ambient light and the cached object states.
struct RenderState {
    Matrix4 projection{};
    int64_t scene_color = 0;       // colour value; -1 keep the colour, -2 keep colour and depth
    int64_t last_clear_color = -3; // the clear colour last loaded
    int32_t background_texture = -1;
    int32_t fog_mode = 0; // 0 linear, 1 exponential, 2 squared exponential
    bool fog_vertex = false;
    bool fog_color_set = false;
    uint32_t fog_color = 0;
    double fog_start = 0, fog_end = 1, fog_density = 1;
    uint32_t ambient_color = 0;
    bool solid = true, lighting = true, smooth = true;
    uint8_t mag_filter[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t min_filter[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t mip_filter[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Per stage: the bound texture (-1 none) and whether the stage is on.
    int32_t stage_texture[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool stage_enabled[8] = {};
};

extern RendererCaps g_caps;
extern ViewState g_view;
extern RenderState g_render_state;

// A renderer the choice may try: its type and its start, which fills g_renderer and g_caps for the
// variant and tells whether the device runs (on failure it has released whatever it made).
struct RendererCandidate {
    int32_t type;
    bool (*start)(int32_t variant);
};
// The renderers built into this program (none on the host).
std::span<const RendererCandidate> builtin_renderers();
// Replaces the renderers the choice tries (tests; empty span: the built-in list).
void set_renderer_candidates(std::span<const RendererCandidate> candidates);

// The (type, variant) pairs the choice tries, in order, for the forced type and requested variant
// (0: automatic); at most 42.
struct Attempt {
    int32_t type, variant;
};
int32_t choice_order(int32_t forced_type, int32_t requested_variant, Attempt out[42]);

// The view rectangle for the request, in client pixels of the main window; false when it is empty.
bool compute_view_rect(ViewRect& rect, bool& partial);

// The view's life (see the 3D commands): start stops a running view first and gives whether a renderer
// runs; restart applies a new rectangle to the running view.
bool start_view();
void stop_view();
void restart_view();

// The main window's events while the view runs.
void view_window_moved();
void view_window_resized();
void view_palette_changed();
void view_display_changed();
// Full screen: releases every device object for lazy re-creation.
void view_release_device_objects();
// The main window's display events as the 3D subsystem's row hands them on: a coming mode switch lets
// go of the device objects, the switch done (or a new desktop) restarts a running view, a moved or
// resized window moves the view.
void view_display_event(DisplayEvent event);

// Binds texture (-1 none) to the stage: prepares it and calls the renderer's select, enable or disable
// only when the binding changes.
void bind_stage(int32_t stage, int32_t texture);
// Forgets the stage bindings and the clear colour (the next binding calls the renderer).
void reset_state_caches();

// After every renderer call the x87 control word is put back to round-to-nearest, 64-bit: the slots
// of g_renderer call the active renderer's own table through this guard.
void install_renderer(const RendererTable& table);

} // namespace kuvix
