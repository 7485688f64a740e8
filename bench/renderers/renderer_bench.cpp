// kuvix_renderer_bench [frames [types...]]: 1000 cubes (12 triangles each, clones of one mesh) at 320 x 240
// on each renderer type that starts, against a plain OpenGL 1.1 program (immediate mode, one matrix a cube)
// and a plain Direct3D 8 program (one vertex and index buffer, one draw a cube) drawing the same triangles in
// windows of their own. Also: view start to first frame, a 1024 x 1024 mip-mapped texture bound and drawn,
// 100 distinct 256 x 256 textures a frame, and the vertex buffers a second frame makes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "executor/runtime_state.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield_view.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "startup/subsystems.h"

#include <windows.h>

#include <GL/gl.h>
#include <d3d8.h>

using namespace kuvix;

namespace {

// CUBES sets the load of the engine and of both peers alike. WIDTH and HEIGHT size only the peers'
// windows and the printed heading; the engine's view gets its size from the settings in main, so a
// change here needs one there too.
constexpr int32_t WIDTH = 320, HEIGHT = 240, CUBES = 1000;
MapRecord g_map0{RECORD_PERMANENT};
// Object numbers of the cubes that frame() draws. build_scene fills the list, and the texture test
// in main cuts it to one entry for a while.
std::vector<int32_t> g_cubes;

double now_ms() {
    int64_t f = 1;
    platform::performance_frequency(f);
    return double(platform::performance_count()) * 1000.0 / double(f);
}

// The peers read these as raw memory, three floats a corner and 12 bytes from one to the next, so
// Vector3 must stay three packed floats.
const Vector3 CORNERS[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                            {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                            {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
// Three corner numbers a triangle and two triangles a side, starting with the side at z = -0.5.
// The peers draw without culling, so the winding does not matter to them.
const int32_t FACES[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                           3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// The cube's place in a 10 x 10 x 10 grid in front of the camera.
void cube_position(int32_t i, float& x, float& y, float& z) {
    // The ones digit of i picks the column, the tens the row and the hundreds the layer: i = 234
    // gives x = -0.8, y = -1.8, z = 15.2. Below 1000, x stays within 7.2 and y within 5.4 of the
    // axis, and z runs from 12 to 26.4.
    x = float(i % 10) * 1.6f - 7.2f, y = float((i / 10) % 10) * 1.2f - 5.4f, z = float(i / 100) * 1.6f + 12;
}

void projection(float m[16]) {
    std::memset(m, 0, 64);
    // The two scales differ by 4 / 3, the shape of a 320 x 240 picture. m[11] copies the view
    // depth z into w, so the depth after division is 1.001 - 0.1001 / z: 0 at z = 0.1 and 1 at
    // about z = 100, with the cubes well between.
    m[0] = 1.75f, m[5] = 2.333f, m[10] = 1.001f, m[11] = 1, m[14] = -0.1001f;
}

void build_scene() {
    // Shutting down first lets main call this again for each type and get a fresh scene, in which
    // the objects have to be placed anew.
    scene_shutdown();
    scene_start();
    int32_t first = create_mesh(8, CORNERS, 12, FACES);
    g_cubes.assign(1, first);
    for (int32_t i = 1; i < CUBES; ++i) g_cubes.push_back(clone_object(first));
    for (int32_t i = 0; i < CUBES; ++i) {
        float x, y, z;
        cube_position(i, x, y, z);
        set_translation(g_cubes[size_t(i)], x, y, z);
    }
    process_dirty_list();
}

// Draws one frame by calling the renderer table directly, without the engine's own frame code, so
// the times are those of the renderer. Without textures it binds nothing and leaves the stage as
// it was.
void frame(const std::vector<int32_t>& textures = {}) {
    projection(g_render_state.projection.m);
    g_renderer.dev_set_projection();
    g_renderer.dev_default_states();
    g_renderer.dev_set_view();
    g_renderer.dev_begin_scene();
    g_renderer.dev_clear();
    // dev_lighting takes no argument, so the flag has to be in the render state before the call;
    // the projection above is handed over in the same way.
    g_render_state.lighting = false;
    g_renderer.dev_lighting();
    g_renderer.dev_cull_mode(0);
    g_renderer.dev_depth_func(4);
    g_renderer.dev_set_material(&g_scene.materials.items[0]);
    for (size_t i = 0; i < g_cubes.size(); ++i) {
        // Goes round the list cube by cube: with 100 textures, cubes 0, 100, 200 and so on share
        // one, each texture is bound ten times a frame, and no two neighbouring cubes have the
        // same.
        if (!textures.empty()) bind_stage(0, textures[i % textures.size()]);
        g_renderer.dev_draw_object(&object_at(g_cubes[i]));
    }
    g_renderer.dev_end_scene();
    g_renderer.dev_present();
}

// Returns a texture number that the caller has to give back with release_texture.
int32_t picture_texture(int32_t side, uint8_t seed) {
    PictureHandle p = picture_create(side, side);
    uint8_t* px = picture_make_unique(p);
    // Keeps to palette indices 2 to 201; with seed 7, pixel 300 gets 2 + 307 % 200 = 109. Seeds
    // below 200 shift the pattern by different amounts, so the hundred textures of main all
    // differ.
    for (int64_t i = 0; i < int64_t(side) * side; ++i) px[i] = uint8_t(2 + (i + seed) % 200);
    return register_texture(p);
}

// --- Peers ---

HWND peer_window() {
    // A window class can be registered only once under its name in a process, and both peers come
    // through here.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KuvixBenchPeer";
        RegisterClassA(&wc);
        registered = true;
    }
    // A popup window has no border or title, so its client area is the full WIDTH x HEIGHT that
    // the peers draw.
    return CreateWindowExA(0, "KuvixBenchPeer", "peer", WS_POPUP | WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Returns the mean milliseconds a frame, or 0 when the library cannot be loaded, which main takes
// as having no peer.
double gl_peer(int32_t frames) {
    HMODULE gl = LoadLibraryA("OPENGL32.DLL");
    if (!gl) return 0;
// Takes the type of each function from its header declaration. decltype does not evaluate its
// operand, so the name is not linked against and the address comes from the loaded library alone.
#define PEER_GL(name)                                                                                        \
    auto p_##name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(gl, #name)));
    // clang-format off
    PEER_GL(wglCreateContext)
    PEER_GL(wglMakeCurrent)
    PEER_GL(wglDeleteContext)
    PEER_GL(glClear)
    PEER_GL(glBegin)
    PEER_GL(glEnd)
    PEER_GL(glVertex3fv)
    PEER_GL(glMatrixMode)
    PEER_GL(glLoadMatrixf)
    PEER_GL(glEnable)
    PEER_GL(glViewport)
    PEER_GL(glFinish)
    PEER_GL(glColor3f)
    // clang-format on
#undef PEER_GL
    HWND w = peer_window();
    HDC dc = GetDC(w);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd, pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA, pfd.cColorBits = 32, pfd.cDepthBits = 24, pfd.cStencilBits = 8;
    // The pixel format has to be set before a context can be created on the device context.
    SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
    HGLRC rc = p_wglCreateContext(dc);
    p_wglMakeCurrent(dc, rc);
    p_glViewport(0, 0, WIDTH, HEIGHT);
    p_glEnable(GL_DEPTH_TEST);
    float m[16];
    projection(m);
    p_glMatrixMode(GL_PROJECTION);
    p_glLoadMatrixf(m);
    p_glMatrixMode(GL_MODELVIEW);
    double start = 0;
    // Frames -2 and -1 warm up untimed; the clock starts at frame 0, so the division by frames is
    // right.
    for (int32_t f = -2; f < frames; ++f) {
        if (f == 0) start = now_ms();
        p_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        p_glColor3f(1, 1, 1);
        for (int32_t i = 0; i < CUBES; ++i) {
            float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            cube_position(i, t[12], t[13], t[14]);
            // Stands for main's set_translation(1, 0, 0, -2), so that the cubes lie at the same
            // distance as in the engine's frames, from 14 to 28.4.
            t[14] += 2;
            p_glLoadMatrixf(t);
            p_glBegin(GL_TRIANGLES);
            for (int32_t k = 0; k < 36; ++k) p_glVertex3fv(&CORNERS[FACES[k]].x);
            p_glEnd();
        }
        // Waits until the drawing is finished; otherwise the time could cover only the queueing of
        // commands.
        p_glFinish();
        SwapBuffers(dc);
    }
    double ms = (now_ms() - start) / frames;
    // The context is released from the thread before it is deleted, and the window it draws in
    // goes last.
    p_wglMakeCurrent(nullptr, nullptr);
    p_wglDeleteContext(rc);
    DestroyWindow(w);
    return ms;
}

double d3d8_peer(int32_t frames) {
    HMODULE lib = LoadLibraryA("D3D8.DLL");
    // A missing library or entry point leaves the pointer null, and the function then returns 0
    // just as gl_peer does.
    auto create = lib ? reinterpret_cast<IDirect3D8*(WINAPI*)(UINT)>(
                            reinterpret_cast<void*>(GetProcAddress(lib, "Direct3DCreate8")))
                      : nullptr;
    IDirect3D8* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    if (!d3d) return 0;
    HWND w = peer_window();
    D3DDISPLAYMODE mode;
    d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DPRESENT_PARAMETERS pp{};
    // Direct3D 8 does not convert colours when presenting in a window, so the back buffer takes
    // the format of the desktop.
    pp.Windowed = TRUE, pp.SwapEffect = D3DSWAPEFFECT_COPY, pp.BackBufferFormat = mode.Format;
    pp.BackBufferWidth = WIDTH, pp.BackBufferHeight = HEIGHT, pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8, pp.hDeviceWindow = w;
    IDirect3DDevice8* dev = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, w, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &pp, &dev))) {
        d3d->Release();
        return 0;
    }
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    BYTE* data;
    dev->CreateVertexBuffer(sizeof CORNERS, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb);
    vb->Lock(0, sizeof CORNERS, &data, 0);
    std::memcpy(data, CORNERS, sizeof CORNERS);
    vb->Unlock();
    // 36 indices of 2 bytes each make the 72 bytes; the largest index is 7.
    dev->CreateIndexBuffer(72, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    ib->Lock(0, 72, &data, 0);
    for (int32_t k = 0; k < 36; ++k) reinterpret_cast<uint16_t*>(data)[k] = uint16_t(FACES[k]);
    ib->Unlock();
    float m[16];
    projection(m);
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<D3DMATRIX*>(m));
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // In Direct3D 8 a vertex format code passed here selects the fixed pipeline, with vertices
    // that hold a position only.
    dev->SetVertexShader(D3DFVF_XYZ);
    dev->SetStreamSource(0, vb, 12);
    dev->SetIndices(ib, 0);
    double start = 0;
    for (int32_t f = -2; f < frames; ++f) {
        if (f == 0) start = now_ms();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        dev->BeginScene();
        for (int32_t i = 0; i < CUBES; ++i) {
            float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            cube_position(i, t[12], t[13], t[14]);
            t[14] += 2;
            dev->SetTransform(D3DTS_WORLD, reinterpret_cast<D3DMATRIX*>(t));
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 12);
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    double ms = (now_ms() - start) / frames;
    // Direct3D 8 switches the x87 unit to single precision when it creates a device without the
    // flag that preserves it. This brings back extended precision for the engine code that runs
    // afterwards.
    platform::set_fpu_extended();
    ib->Release(), vb->Release(), dev->Release(), d3d->Release();
    DestroyWindow(w);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    int32_t frames = argc > 1 ? std::atoi(argv[1]) : 20;
    // Unbuffered, so the lines already printed survive if a renderer brings the process down.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!memory_init()) return 3;
    g_map0.width = 10, g_map0.height = 8;
    map_pool.push(MapHandle::share(&g_map0));
    install_subsystems(runtime_subsystems());
    install_graphics_records();
    build_palette(g_palette);
    // Static because g_palette keeps a pointer to it. It is computed from the palette's header, so
    // build_palette has to come first.
    static uint8_t rgb_table[RGB_INDEX_TABLE_SIZE];
    compute_rgb_index_table(g_palette.header, rgb_table);
    g_palette.rgb_index = rgb_table;
    g_runtime.screen = platform::screen_metrics();
    g_runtime.timer_period_ms = 60;
    if (!create_main_window()) return 252;
    refresh_display();
    g_playfield_view = {1.0, 0, 0, 320, 256};
    // At 32 pixels a unit, 7.5 units make the 240 rows.
    g_view.request_height = 7.5; // 240 pixels
    build_scene();
    set_translation(1, 0, 0, -2);
    process_dirty_list();
    std::printf("%d cubes of 12 triangles at %d x %d, %d frames each\n", CUBES, WIDTH, HEIGHT, frames);

    // Both peers finish and destroy their windows before the first engine view starts, so they do
    // not compete with it.
    double gl_ms = gl_peer(frames), d3d_ms = d3d8_peer(frames);
    std::printf("peer opengl-1.1 %.2f ms/frame\npeer direct3d-8 %.2f ms/frame\n", gl_ms, d3d_ms);
    std::vector<int32_t> types;
    for (int32_t i = 2; i < argc; ++i) types.push_back(std::atoi(argv[i]));
    if (types.empty()) types = {1, 2, 5, 6, 7, 8};
    for (int32_t type : types) {
        g_view.forced_type = type;
        // The clock starts before start_view, so the first frame's figure includes starting the
        // renderer.
        double t0 = now_ms();
        if (!start_view()) {
            std::printf("type %d does not start\n", type);
            continue;
        }
        frame();
        double first = now_ms() - t0;
        std::vector<void*> handles;
        // Remembers each cube's first renderer handle after one frame. A handle that differs after
        // the next frame counts as a buffer made again, so 0 means that all were kept.
        for (int32_t c : g_cubes) handles.push_back(object_at(c).renderer_private[0]);
        frame();
        int32_t remade = 0;
        for (size_t i = 0; i < g_cubes.size(); ++i)
            remade += object_at(g_cubes[i]).renderer_private[0] != handles[i];
        double start = now_ms();
        for (int32_t f = 0; f < frames; ++f) frame();
        double ms = (now_ms() - start) / frames;
        // Types 1 and 2 are set against the OpenGL peer, the others against Direct3D. A ratio
        // above 1 means slower than the peer, 3 ms against 2 ms being 1.5; 0 means that there was
        // no peer.
        double peer = type <= 2 ? gl_ms : d3d_ms;
        std::printf(
            "type %d: first frame %.0f ms, %.2f ms/frame, ratio to its peer %.2f, vertex buffers made "
            "again by the second frame %d\n",
            type, first, ms, peer > 0 ? ms / peer : 0.0, remade);

        int32_t big = picture_texture(1024, 7);
        g_render_state.mip_filter[0] = 1;
        // Starts after the picture is filled and registered, so the figure covers what the
        // renderer does with it.
        t0 = now_ms();
        // Leaves one cube to draw, so that the time is nearly all the texture's; build_scene below
        // brings back the full thousand.
        g_cubes.resize(1);
        frame({big});
        double with_texture = now_ms() - t0;
        t0 = now_ms();
        frame({big});
        std::printf(
            "type %d: a 1024 x 1024 mip-mapped texture prepared and drawn %.0f ms (drawn again %.0f ms)\n",
            type, with_texture, now_ms() - t0);
        // Unbinds the texture before releasing it, so that the stage does not go on referring to
        // it.
        bind_stage(0, -1);
        release_texture(big);
        build_scene();
        set_translation(1, 0, 0, -2);
        process_dirty_list();
        std::vector<int32_t> many;
        for (int32_t i = 0; i < 100; ++i) many.push_back(picture_texture(256, uint8_t(i)));
        // Left untimed, so the preparation of the hundred textures stays out of the second frame's
        // figure.
        frame(many);
        t0 = now_ms();
        frame(many);
        std::printf("type %d: 100 distinct 256 x 256 textures, second frame %.0f ms\n", type, now_ms() - t0);
        // The last cube leaves texture 99 bound, so the view stops before the textures are
        // released.
        stop_view();
        for (int32_t t : many) release_texture(t);
    }
    return 0;
}
