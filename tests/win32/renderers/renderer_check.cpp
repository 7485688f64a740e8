// kuvix_renderer_check: one renderer type drawn over a 640 x 480 playfield, for the Wine tests.
//   kuvix_renderer_check <forced type> <requested variant> <mode>
// Every frame draws a white unit wall at the origin, seen by the camera at z -2 through the
// projection m0 1.75, m5 2.333 on black; frames are captured when KUVIX_FRAME_CAPTURE is set. Modes:
//   wall      one frame
//   restart   one frame, a view of width 0, a new view, one frame
//   keep <c>  a frame, then a frame with scene colour c (-1 or -2) that draws nothing
//   texture   a frame with the wall textured by a 2 x 2 picture (red, green / blue, white)
//   window    one frame; the view window's rectangle and visibility, after the stop as well
//   quantise <transparent 0|1> <smoothing>  a frame with the wall textured by a 4 x 4 picture of one
//             colour (printed as "colour r g b"), its bottom-right quarter transparent when asked
//   lit       three frames of the wall lit by a grey (0.5) directional light facing it: on, off, on
//             again; prints "objects held <material> <light>" (1 where the renderer made a device
//             object) and, after the stop, "objects released ..." (1 where it still holds one)
//   overlay   one frame whose wall the shadow overlay halves
// Printed: "view <type> <variant>", "caps ...", "fpu <control words seen after renderer calls that
// were not 0x37f>", "precision <(1 + 2^-30) - 1 in x87 extended>", "memory <bytes>".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/renderers/opengl.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield_view.h"
#include "platform/system.h"
#include "startup/subsystems.h"

#include <windows.h>

using namespace kuvix;

namespace {

MapRecord g_map0{RECORD_PERMANENT};
int32_t g_bad_fpu = 0;
int32_t g_light = -1; // lit: the light, and lighting on
bool g_halve = false; // overlay: the shadow overlay over the frame

void check_fpu() {
    if (platform::fpu_control_word() != 0x037F) ++g_bad_fpu;
}

int32_t make_wall() {
    const Vector3 corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const int32_t indices[6] = {0, 2, 1, 0, 3, 2};
    int32_t wall = create_mesh(4, corners, 2, indices);
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    set_texcoords(wall, uv, 0);
    return wall;
}

// The projection the frame renderer would compute (a start zeroes it).
void set_projection() {
    Matrix4& pr = g_render_state.projection;
    for (float& e : pr.m) e = 0;
    pr.m[0] = 1.75f, pr.m[5] = 2.333f, pr.m[10] = 1.001f, pr.m[11] = 1, pr.m[14] = -0.1001f;
}

void frame(int32_t wall, int32_t texture) {
    process_dirty_list();
    set_projection();
    g_renderer.dev_default_states(), check_fpu();
    g_renderer.dev_set_projection(), check_fpu();
    g_renderer.dev_set_view(), check_fpu();
    g_renderer.dev_begin_scene(), check_fpu();
    g_renderer.dev_clear(), check_fpu();
    g_render_state.lighting = g_light >= 0;
    g_renderer.dev_lighting(), check_fpu();
    g_renderer.dev_cull_mode(0), check_fpu();
    g_renderer.dev_depth_func(4), check_fpu();
    g_renderer.dev_depth_write(true), check_fpu();
    g_renderer.dev_set_material(&g_scene.materials.items[0]), check_fpu();
    if (g_light >= 0) g_renderer.dev_set_light(g_light, &g_scene.lights.items[g_light]), check_fpu();
    if (wall >= 0) {
        bind_stage(0, texture), check_fpu();
        if (texture >= 0) {
            g_render_state.mag_filter[0] = g_render_state.min_filter[0] = g_render_state.mip_filter[0] = 0;
            g_renderer.dev_mag_filter(0), check_fpu();
            g_renderer.dev_min_mip_filter(0), check_fpu();
            g_renderer.dev_color_op(4, 2, 1, 0), check_fpu();
        }
        g_renderer.dev_draw_object(&object_at(wall)), check_fpu();
    }
    if (g_halve) {
        SceneObject halves{};
        halves.src_blend = 0, halves.dst_blend = 2, halves.blend_on = 1; // zero, source colour
        g_renderer.dev_blend(&halves), check_fpu();
        g_renderer.dev_depth_func(0), check_fpu();
        g_renderer.dev_draw_shadow_overlay(), check_fpu();
    }
    g_renderer.dev_end_scene(), check_fpu();
    g_renderer.dev_present(), check_fpu();
}

void print_view() {
    std::printf("view %d %d\n", g_view.active_type, g_view.active_variant);
    std::printf("rect %d %d %d %d\n", g_view.rect.x, g_view.rect.y, g_view.rect.width, g_view.rect.height);
    std::printf("caps stencil %d mask %u stages %d vertices %d max_side %d\n", g_caps.stencil_bits,
                g_caps.stencil_mask, g_caps.max_stages, g_caps.max_vertices, g_caps.max_texture_width);
}

void print_window(const char* when) {
    HWND w = static_cast<HWND>(opengl_view_window());
    if (!w) {
        std::printf("window %s none\n", when);
        return;
    }
    RECT r;
    GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ScreenToClient(static_cast<HWND>(g_main_window.handle), &p);
    std::printf("window %s %ld %ld %ld %ld visible %d\n", when, p.x, p.y, r.right - r.left, r.bottom - r.top,
                IsWindowVisible(w) ? 1 : 0);
}

int32_t two_by_two_texture() {
    PictureHandle p = picture_create(2, 2);
    uint8_t* px = picture_make_unique(p);
    // Bottom row first: blue, white; top row: red, green.
    px[0] = rgb_to_index(0, 0, 255), px[1] = COLOR_WHITE;
    px[2] = rgb_to_index(255, 0, 0), px[3] = rgb_to_index(0, 255, 0);
    return register_texture(p);
}

// A 4 x 4 picture of one colour whose low bits are not zero, the bottom-right quarter transparent.
int32_t quantise_texture(bool transparent, double smoothing) {
    g_scene.smoothing = smoothing;
    PictureHandle p = picture_create(4, 4);
    uint8_t* px = picture_make_unique(p);
    uint8_t index = rgb_to_index(190, 90, 40);
    uint32_t v = g_palette.color_value[index];
    std::printf("colour %u %u %u\n", v & 255, (v >> 8) & 255, (v >> 16) & 255);
    for (int32_t i = 0; i < 16; ++i) px[i] = index;
    if (transparent) px[2] = px[3] = px[6] = px[7] = COLOR_TRANSPARENT; // bottom rows first
    return register_texture(p);
}

// A grey directional light along -z, onto the wall's default normals.
int32_t grey_light() {
    int32_t index = add_light();
    LightRecord& light = g_scene.lights.items[index];
    light.type = 3;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.5f;
    light.direction = Vector3{0, 0, -1};
    return index;
}

void print_objects(const char* when, int32_t light) {
    std::printf("objects %s %d %d\n", when, g_scene.materials.items[0].renderer_private[0] ? 1 : 0,
                g_scene.lights.items[light].renderer_private[0] ? 1 : 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kuvix_renderer_check <type> <variant> <mode> [arg]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const char* mode = argv[3];
    if (!memory_init()) return 3;
    g_map0.width = 20, g_map0.height = 15;
    map_pool.push(MapHandle::share(&g_map0));
    install_subsystems(runtime_subsystems());
    install_graphics_records();
    build_palette(g_palette);
    static uint8_t rgb_table[RGB_INDEX_TABLE_SIZE];
    compute_rgb_index_table(g_palette.header, rgb_table);
    g_palette.rgb_index = rgb_table;
    g_runtime.screen = platform::screen_metrics();
    g_runtime.timer_period_ms = 60;
    if (!create_main_window()) return 252;
    SetWindowTextA(static_cast<HWND>(g_main_window.handle), "kuvix renderer check");
    refresh_display();
    g_playfield_view = {1.0, 0, 0, 640, 480};

    scene_start();
    set_translation(1, 0, 0, -2);
    int32_t wall = make_wall();
    g_view.forced_type = std::atoi(argv[1]);
    g_view.requested_variant = std::atoi(argv[2]);
    bool started = start_view();
    check_fpu();
    std::printf("started %d\n", started ? 1 : 0);
    print_view();
    if (started) {
        std::printf("memory %lld\n", static_cast<long long>(g_renderer.dev_texture_memory()));
        g_render_state.scene_color = 0; // black
        if (std::strcmp(mode, "lit") == 0) g_light = grey_light();
        g_halve = std::strcmp(mode, "overlay") == 0;
        if (std::strcmp(mode, "texture") == 0) {
            frame(wall, two_by_two_texture());
        } else if (std::strcmp(mode, "quantise") == 0 && argc > 5) {
            frame(wall, quantise_texture(std::atoi(argv[4]) != 0, std::atof(argv[5])));
        } else {
            frame(wall, -1);
        }
        if (std::strcmp(mode, "restart") == 0) {
            g_view.request_width = 0;
            restart_view();
            std::printf("stopped %d\n", g_view.view_active ? 0 : 1);
            g_view.request_width = 2000000;
            std::printf("restarted %d\n", start_view() ? 1 : 0);
            frame(wall, -1);
        } else if (std::strcmp(mode, "keep") == 0 && argc > 4) {
            g_render_state.scene_color = std::atoi(argv[4]);
            frame(-1, -1);
        } else if (g_light >= 0) {
            LightRecord& r = g_scene.lights.items[g_light];
            r.enabled = 0, r.changed = 1;
            frame(wall, -1);
            r.enabled = 1, r.changed = 1;
            frame(wall, -1);
            print_objects("held", g_light);
            stop_view();
            print_objects("released", g_light);
        } else if (std::strcmp(mode, "window") == 0) {
            print_window("running");
            stop_view();
            print_window("stopped");
        }
    }
    stop_view();
    check_fpu();
    volatile long double one = 1.0L, tiny = 1.0L / 1073741824.0L;
    long double sum = one + tiny;
    std::printf("precision %.17g\n", static_cast<double>(sum - one));
    std::printf("fpu %d\n", g_bad_fpu);
    return 0;
}
