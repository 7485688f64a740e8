// Frame rendering: the scene's settings, the renderer state caches, the projection and frustum, the walk
// of the object tree into sixteen z-group buckets, object draw, shadows and the frame timing. Everything
// reaches the screen through g_renderer; nothing is drawn while no view runs (g_view.view_active false).
// The values the renderers read while they draw are mirrored into g_render_state.
#pragma once
#include <cstdint>
#include <vector>

#include "engine3d/renderer_table.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"

namespace kuvix {

constexpr int32_t ZGROUP_COUNT = 16;
// The settings the 3D commands change.
struct FrameSettings {
    double front = 1.0, back = 100.0;
    int32_t coord_mode = 0;  // 0 perspective, 1 parallel; 2 and 3 the same, z mirrored
    int64_t scene_color = 0; // colour value; -1 clears depth only, -2 nothing but a used stencil
    int32_t background = -1; // texture index of the background picture
    uint32_t ambient_light = 0x404040;
    int64_t fog_color = -1; // -1: no fog
    int32_t fog_mode = 1;   // 0..2, plus 4 for vertex fog
    double fog_start = 0, fog_end = 20, fog_density = 0.1;
    bool fill = true, lighting = true, shading = true;
    bool mag_filter = true, min_filter = true, mip_filter = true;
    bool zsort[ZGROUP_COUNT] = {};
};

// One cached renderer state: the renderer is called only for a new value or while forced.
struct StateCache {
    int64_t value = 0;
    bool forced = true;
    // True (and the value stored) when the renderer must be told.
    bool update(int64_t v) {
        if (!forced && v == value) return false;
        value = v;
        forced = false;
        return true;
    }
};

struct StageCaches {
    StateCache color_op, alpha_op, address, mip_bias, mag_filter, min_mip_filter;
};

struct FrameState {
    FrameSettings settings;
    Matrix4 projection;
    float planes[6][4] = {};
    bool projection_changed = true, frustum_changed = true, clear_changed = true;
    bool fog_changed = true, ambient_changed = true, defaults_pending = true;
    // The caches; the renderer's fill, lighting and shading slots read the values here.
    StateCache fill, lighting, shading, culling, material, texture_factor, depth_write, depth_func, blend,
        alpha_ref, fog_enabled;
    StageCaches stages[TEXTURE_STAGES];
    // The periodic full re-send: frames left, and the next period (doubling up to 256).
    int32_t refresh_countdown = 1, refresh_period = 1;
    // The projection's inputs when it was built.
    double built_front = -1, built_back = -1;
    int32_t built_mode = -1, built_width = -1, built_height = -1, built_type = -1;
    // Buckets of the scene pass and the shadow casters of the frame.
    std::vector<int32_t> buckets[ZGROUP_COUNT];
    std::vector<int32_t> shadow_casters;
    // Timing.
    double last_time = 0, elapsed = 0, smoothed = 0, frame_rate = 0, bias = 0.4;
    int32_t speed = 0, warm_up = 10;
    bool first_sample = true;
    // Objects drawn in the last frame.
    int64_t draw_calls = 0;
    int64_t view_stamp = -1; // the view start the timing belongs to
};
extern FrameState g_frame;

// Seconds of the frame clock: the high-resolution counter, else the millisecond clock. Tests set it.
extern double (*g_frame_clock)();

// Scene start: the root, the camera at (0, 0, -2), the directional light 2, material 0 and the settings
// at their defaults with groups 8..11 sorted.
void frame_scene_start();
// The frame state and the scene freed.
void frame_shutdown();

// One frame; presenting shows it and updates the timing. Nothing happens while no view runs.
void render_frame(bool present);

// The cached setters.
void set_fill(bool solid);
void set_lighting(bool on);
void set_shading(bool smooth);
void set_culling(int32_t culling);
void set_mag_filter(bool on, int32_t stage);
void set_min_mip_filter(bool min_on, bool mip_on, int32_t stage);
void set_fog_enabled(bool on);
void set_material(int32_t index);
void bind_stage_texture(int32_t texture, int32_t stage);
void set_blend_pair(int32_t source, int32_t destination);
// Every cache of the frame forced (the stage bindings are the view's): the next setter of each calls
// the renderer.
void reset_frame_caches();

// The projection for the current settings and view (exposed for the tests).
Matrix4 build_projection(double front, double back, int32_t mode, int32_t width, int32_t height, bool opengl);
// The integer depth key of a squared distance, saturated at 2^31 - 1.
int32_t sort_key(double d2, double front, double back);
// Stable back-to-front order of a bucket by the objects' sort keys.
void sort_bucket(std::vector<int32_t>& bucket);

} // namespace kuvix
