// kuvix_frames_bench: the engine's side of a frame over a renderer that only counts its calls, at
// 320 x 240 with 0 and 1000 cloned cubes (time and renderer calls per object), sorting 2000 objects of a
// sorted group, the shadow edge data of a 20k-triangle mesh and its fans, normals of 100k vertices, and
// the memory of a 1024 x 1024 terrain. Each figure is the best of the rounds, beside its target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine3d/elements.h"
#include "engine3d/frame.h"
#include "engine3d/frame_shadows.h"
#include "foundation/memory.h"

using namespace kuvix;

namespace {

using Clock = std::chrono::steady_clock;
// Only ever grows: nothing sets it back to zero, so a count is taken as the difference between two
// readings.
int64_t g_calls = 0;

// Keeps the shortest of the rounds, since other work on the machine can only lengthen one. f runs
// again and again on the same state, so it must bring back its own starting point where that
// matters. With rounds below 1 the result would be 1e30; main passes at least 1.
template <class F> double best_seconds(int rounds, F f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Every slot of the table counts its call.
void counting_renderer() {
    // The reset comes before the assignments, so that it cannot undo them.
    renderer_reset();
    RendererTable& t = g_renderer;
    t.dev_draw_object = [](SceneObject*) { ++g_calls; };
    t.dev_set_material = [](MaterialEntry*) { ++g_calls; };
    // One lambda serves several slots because they share a signature, and it needs no capture
    // because g_calls is a global.
    t.dev_fill_mode = t.dev_lighting = t.dev_shade_mode = [] { ++g_calls; };
    t.dev_cull_mode = t.dev_mag_filter = t.dev_min_mip_filter =
        t.dev_disable_stage = [](int32_t) { ++g_calls; };
    t.dev_color_op = t.dev_alpha_op = [](int32_t, int32_t, int32_t, int32_t) { ++g_calls; };
    t.dev_address_mode = [](int32_t, int32_t, int32_t) { ++g_calls; };
    t.dev_mip_bias = [](float, int32_t) { ++g_calls; };
    t.dev_depth_write = t.dev_fog_enable = [](bool) { ++g_calls; };
    t.dev_depth_func = [](int32_t) { ++g_calls; };
    t.dev_blend = t.dev_alpha_test = t.dev_texture_factor = [](SceneObject*) { ++g_calls; };
    t.dev_begin_scene = t.dev_end_scene = t.dev_clear = t.dev_present = [] { ++g_calls; };
}

// Opens each section as frame_shutdown closes it, so that no objects or view settings pass from
// one measurement to the next. The defaults go into g_view before the single fields, which they
// would otherwise overwrite.
void start(int32_t width, int32_t height) {
    frame_scene_start();
    counting_renderer();
    g_view = ViewState{};
    g_caps = RendererCaps{};
    g_view.view_active = true;
    g_view.active_type = RENDERER_GL_ARRAYS;
    g_view.rect = ViewRect{0, 0, width, height};
    g_view.last_frame_stamp = 1;
}

// Measures an empty frame first and a full one second; their difference divided by 1000 is the
// cost of an object without the fixed cost of a frame. For example, 0.1 ms and 2.1 ms give 2 us
// per object.
void frames(int rounds) {
    double per_object[2] = {}, frame_time[2] = {};
    int64_t calls[2] = {};
    const int32_t counts[2] = {0, 1000};
    for (int k = 0; k < 2; ++k) {
        start(320, 240);
        g_frame.settings.back = 1000;
        if (counts[k] > 0) {
            int32_t cube = build_cube(true, true);
            // Starts at 1 because the cube that is cloned counts as the first of the 1000.
            for (int32_t i = 1; i < counts[k]; ++i) {
                int32_t c = clone_subtree(cube);
                // Rows of 40, using integer division for the row: i = 45 is column 5 of row 1 and
                // lands at x = -0.75, y = -0.55, z = 2.3.
                set_translation(c, (i % 40) * 0.05 - 1, (i / 40) * 0.05 - 0.6, 2 + (i % 7) * 0.1);
            }
        }
        for (int i = 0; i < 300; ++i) render_frame(true); // past the doubling refreshes
        // Puts the next refresh out of reach, so that none falls into the counted frame or the
        // timed rounds.
        g_frame.refresh_countdown = 1 << 30;
        int64_t before = g_calls;
        render_frame(true);
        calls[k] = g_calls - before;
        frame_time[k] = best_seconds(rounds, [] { render_frame(true); });
        frame_shutdown();
    }
    per_object[1] = (frame_time[1] - frame_time[0]) / counts[1];
    double calls_per_object = double(calls[1] - calls[0]) / counts[1];
    std::printf("frame, 0 objects: %.1f us, %lld renderer calls\n", frame_time[0] * 1e6, (long long)calls[0]);
    std::printf("frame, 1000 cloned cubes: %.1f us, %lld renderer calls\n", frame_time[1] * 1e6,
                (long long)calls[1]);
    // The lower bound of 1e-12 keeps the ratio finite and positive when noise makes the difference
    // of the two times zero or negative.
    std::printf("per object: %.2f us (target 20, ratio %.1f), %.2f renderer calls (target 2)\n",
                per_object[1] * 1e6, 20e-6 / std::max(per_object[1], 1e-12), calls_per_object);
}

void sorting(int rounds) {
    start(320, 240);
    std::vector<int32_t> bucket;
    for (int32_t i = 0; i < 2000; ++i) {
        int32_t o = create_object();
        // The unsigned product wraps at 32 bits, which scatters the keys, and the shift leaves 28
        // bits, so the signed key is never negative. The first three keys are 0, 165902235 and
        // 63369014, already out of order.
        object_at(o).sort_key = int32_t((uint32_t(i) * 2654435761u) >> 4);
        bucket.push_back(o);
    }
    std::vector<int32_t> work;
    double t = best_seconds(rounds, [&] {
        // Copies the unsorted list anew, or every round after the first would sort a sorted one.
        // The copy is part of the measured time.
        work = bucket;
        sort_bucket(work);
    });
    std::printf("sorting 2000 objects: %.3f ms (target 1, ratio %.1f)\n", t * 1e3, 1e-3 / t);
    frame_shutdown();
}

void shadows_and_normals(int rounds) {
    start(320, 240);
    // A sphere of 100 splits: 101 rings of 201 vertices, about 40k triangles; 70 splits give about 20k.
    int32_t sphere = build_surface(SURFACE_SPHERE, 70, 0);
    process_dirty_list();
    int32_t triangles = object_at(sphere).triangle_count;
    object_at(sphere).shadow_vector = Vector3{0, -10, 1};
    double edges = best_seconds(rounds, [&] {
        // Forgetting first makes each round build the edge data again; the figure therefore also
        // holds the work shadow_volume does after that.
        shadow_forget(sphere);
        shadow_volume(sphere);
    });
    float turn = 0;
    double fans = best_seconds(rounds, [&] {
        // A new direction in each round keeps the fans of the round before from fitting, while the
        // edge data stays because nothing is forgotten here.
        turn += 0.01f;
        object_at(sphere).shadow_vector = Vector3{turn, -10, 1};
        shadow_volume(sphere);
    });
    std::printf("shadow edge data of %d triangles: %.2f ms (target 50, ratio %.1f); fans: %.3f ms (target 2, "
                "ratio %.1f)\n",
                triangles, edges * 1e3, 50e-3 / edges, fans * 1e3, 2e-3 / fans);
    // Normals of a terrain of 100 x 250 cells: 100k vertices of their own.
    std::vector<float> heights(100 * 250);
    // Uneven heights from 0 to just under 1, repeating after 101 samples: i = 1 gives 41 / 101, i
    // = 2 gives 82 / 101, i = 3 gives 22 / 101.
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = float((i * 7919) % 101) / 101.0f;
    int32_t terrain = build_height_terrain(100, 250, heights);
    int32_t vertices = object_at(terrain).vertex_count;
    double normals = best_seconds(rounds, [&] { generate_object_normals(terrain, 0.5); });
    std::printf("normals of %d vertices: %.1f ms (target 200, ratio %.1f)\n", vertices, normals * 1e3,
                200e-3 / normals);
    frame_shutdown();
}

void terrain_memory() {
    start(320, 240);
    std::vector<float> heights(1024 * 1024, 0.5f);
    int32_t terrain = build_height_terrain(1024, 1024, heights);
    const SceneObject& o = object_at(terrain);
    // Worked out from the counts, not measured: 32 bytes a vertex, 12 a triangle, and 4 for each
    // of the 1025 x 1025 grid points, which alone come to about 4.2 MB.
    int64_t bytes =
        int64_t(o.vertex_count) * (12 + 12 + 8) + int64_t(o.triangle_count) * 12 + int64_t(1025) * 1025 * 4;
    std::printf("terrain 1024 x 1024: %d vertices, %d triangles, %.0f MB of geometry before its split\n",
                o.vertex_count, o.triangle_count, double(bytes) / 1e6);
    frame_shutdown();
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1 round. A second argument, whatever
    // its value, leaves out the terrain memory.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!memory_init()) return 1;
    frames(rounds);
    sorting(rounds);
    shadows_and_normals(rounds);
    if (argc <= 2) terrain_memory();
    return 0;
}
