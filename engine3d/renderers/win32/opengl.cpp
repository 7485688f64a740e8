// The OpenGL renderers: type 1 draws in immediate mode, type 2 with client arrays and texture objects.
// Both draw into a child window of the main window over the view; the library (loaded at run time)
// and the window outlive a stopped view.
#include <windows.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "engine3d/frame_shadows.h"
#include "engine3d/renderers/device_constants.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/opengl.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "executor/main_window.h"

namespace kuvix {

namespace {

// One name a line (clang-format does not settle on a layout of long lists of calls).
// clang-format off
#define GL_CORE_FUNCTIONS(X) \
    X(wglCreateContext) \
    X(wglDeleteContext) \
    X(wglGetCurrentDC) \
    X(wglMakeCurrent) \
    X(glAlphaFunc) \
    X(glBegin) \
    X(glBlendFunc) \
    X(glClear) \
    X(glClearColor) \
    X(glClearStencil) \
    X(glColorMask) \
    X(glColor3f) \
    X(glColor3fv) \
    X(glColor4f) \
    X(glColor4fv) \
    X(glCullFace) \
    X(glDepthFunc) \
    X(glDepthMask) \
    X(glDepthRange) \
    X(glDisable) \
    X(glEnable) \
    X(glEnd) \
    X(glFogfv) \
    X(glFrontFace) \
    X(glGetIntegerv) \
    X(glHint) \
    X(glLightfv) \
    X(glLightModelfv) \
    X(glLoadIdentity) \
    X(glLoadMatrixf) \
    X(glMaterialfv) \
    X(glMatrixMode) \
    X(glMultMatrixf) \
    X(glNormal3fv) \
    X(glPixelStorei) \
    X(glPolygonMode) \
    X(glPopMatrix) \
    X(glPushMatrix) \
    X(glShadeModel) \
    X(glTexCoord2fv) \
    X(glTexEnvi) \
    X(glTexGeni) \
    X(glTexImage2D) \
    X(glTexParameteri) \
    X(glVertex2i) \
    X(glVertex2f) \
    X(glVertex3f) \
    X(glVertex3fv) \
    X(glViewport) \
    X(glStencilOp) \
    X(glStencilFunc) \
    X(glStencilMask)
// clang-format on
#define GL_ARRAY_FUNCTIONS(X)                                                                                \
    X(glArrayElement)                                                                                        \
    X(glBindTexture)                                                                                         \
    X(glColorPointer)                                                                                        \
    X(glDeleteTextures)                                                                                      \
    X(glDisableClientState)                                                                                  \
    X(glDrawArrays)                                                                                          \
    X(glDrawElements)                                                                                        \
    X(glEnableClientState)                                                                                   \
    X(glGenTextures) X(glIndexPointer) X(glNormalPointer) X(glTexCoordPointer) X(glVertexPointer)
// Not needed to draw: used when they exist.
#define GL_OPTIONAL_FUNCTIONS(X) X(glReadPixels) X(glFogf) X(glFogi) X(glLightf) X(glMaterialf) X(glGetError)

// Each listed name becomes a pointer slot with the type the GL header declares, so calls through a
// slot are checked by the compiler though nothing is linked to the library. load_library expands
// the same lists, so a function added to a list gets both its slot and its loading.
struct GlApi {
#define GL_SLOT(name) decltype(&::name) name;
    GL_CORE_FUNCTIONS(GL_SLOT) GL_ARRAY_FUNCTIONS(GL_SLOT) GL_OPTIONAL_FUNCTIONS(GL_SLOT)
#undef GL_SLOT
};

// gl_shutdown frees the context and the palette; the library, the window and its device context
// stay until unload_library. Code that may run while the view is stopped has to test context for
// null.
struct GlState {
    HMODULE library = nullptr;
    bool core = false, arrays = false;
    GlApi gl{};
    int32_t library_depth = 0; // desktop depth the library and window were set up with
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    // Owned here, and null unless the chosen pixel format asked for a palette.
    HPALETTE palette = nullptr;
    // Read anew at each start; it steers the order of pixel formats tried and whether dithering is
    // on.
    int32_t desktop_depth = 32;
    int32_t type = 1;
    bool class_registered = false;
    // The diffuse colour of the material last loaded: the current colour objects without vertex
    // colours are drawn in, given back after whatever else set the current colour.
    float material_color[4] = {1, 1, 1, 1};
    // Overlay positions, three floats a vertex, rebuilt for each overlay drawn. The array renderer
    // hands GL a pointer into it, so it must not be resized before the draw call has run.
    std::vector<float> scratch;
    std::vector<uint8_t> capture;
};
GlState g;
// A reference to the table inside g, so clearing gl in unload_library clears the state's own
// slots.
GlApi& gl = g.gl;

constexpr const char* GL_WINDOW_CLASS = "OpenGLWindowClass";
// Serves as position and as size of the window while it is hidden.
constexpr int32_t HIDDEN_SIDE = 32;

// A missing function leaves its slot null, which is what callers of the optional functions test
// for.
template <class Fn> bool fetch(Fn& slot, const char* name) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g.library, name)));
    return slot != nullptr;
}

// The library is loaded and searched once; later calls only look at the two flags. These are kept
// apart so that a library without the array functions can still serve the immediate mode renderer.
// When the library itself can't be loaded, nothing is remembered and the next call tries again.
bool load_library(bool arrays) {
    if (!g.library) {
        g.library = LoadLibraryA("OPENGL32.DLL");
        if (!g.library) return false;
        bool ok = true;
// The fetch stands before "&& ok" on purpose: the other way round, the first missing name would
// short-circuit the rest and leave their slots null.
#define GL_FETCH(name) ok = fetch(gl.name, #name) && ok;
        GL_CORE_FUNCTIONS(GL_FETCH)
        g.core = ok;
        ok = true;
        GL_ARRAY_FUNCTIONS(GL_FETCH)
        g.arrays = ok;
#undef GL_FETCH
// The result is dropped: a missing optional function must not make the library count as unusable.
#define GL_FETCH_OPTIONAL(name) fetch(gl.name, #name);
        GL_OPTIONAL_FUNCTIONS(GL_FETCH_OPTIONAL)
#undef GL_FETCH_OPTIONAL
    }
    return g.core && (!arrays || g.arrays);
}

// Run when the desktop depth has changed. The window has to go as well, because its pixel format
// can't be changed once set. Its device context needs no release, since the class is CS_OWNDC. The
// class stays registered, so class_registered is left alone.
void unload_library() {
    if (g.window) DestroyWindow(g.window);
    g.window = nullptr;
    g.dc = nullptr;
    if (g.library) FreeLibrary(g.library);
    g.library = nullptr;
    g.core = g.arrays = false;
    // The old pointers lead into the freed library; load_library fills the slots again.
    gl = GlApi{};
}

LRESULT CALLBACK view_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        // Marks the window as painted, or Windows would go on sending WM_PAINT. The picture itself
        // comes from gl_present.
        ValidateRect(window, nullptr);
        return 0;
    }
    // Claims the background is erased, so no brush is painted over the last frame.
    if (message == WM_ERASEBKGND) return 1;
    // The parent answers WM_SETCURSOR first, so the program's cursor shows over the view.
    return DefWindowProcA(window, message, wparam, lparam);
}

HWND main_hwnd() {
    return static_cast<HWND>(g_main_window.handle);
}

// Reuses the window of an earlier start if it still exists. IsWindow is needed because a child
// window is destroyed along with its parent, and g.window would then hold a dead handle. A reused
// window is only shown here; gl_start gives it its place and size.
bool open_window() {
    const ViewRect& r = g_view.rect;
    if (g.window && IsWindow(g.window)) {
        ShowWindow(g.window, SW_SHOWNA);
        return true;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!g.class_registered) {
        WNDCLASSA wc{};
        // CS_OWNDC gives the window one device context for its whole life, so g.dc can be kept and
        // the pixel format and the GL context stay tied to it.
        wc.style = CS_OWNDC | CS_DBLCLKS;
        wc.lpfnWndProc = view_window_proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = GL_WINDOW_CLASS;
        // A class already registered under this name counts as success.
        g.class_registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!g.class_registered) return false;
    }
    // OpenGL windows on Windows need both clip styles, or setting the pixel format may fail.
    g.window =
        CreateWindowExA(0, GL_WINDOW_CLASS, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        r.x, r.y, r.width, r.height, main_hwnd(), nullptr, instance, nullptr);
    if (!g.window) return false;
    g.dc = GetDC(g.window);
    return g.dc != nullptr;
}

// A logical palette from the format's channel masks and shifts, for 8-bit formats.
void make_palette(const PIXELFORMATDESCRIPTOR& pfd) {
    // True colour formats stop here, and g.palette stays null.
    if (!(pfd.dwFlags & PFD_NEED_PALETTE)) return;
    int32_t n = 1 << pfd.cColorBits;
    // LOGPALETTE already contains one entry, so the block is one entry larger than needed.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(n));
    LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(n);
    // Takes one channel's bits out of the palette index and stretches them to 0..255. With 3 bits
    // at shift 0, index 5 gives 5 * 255 / 7 = 182. A channel of no bits has max 0 and gives 0
    // instead of a division by zero.
    auto channel = [](int32_t i, int32_t bits, int32_t shift) {
        int32_t max = (1 << bits) - 1;
        return static_cast<BYTE>(max > 0 ? ((i >> shift) & max) * 255 / max : 0);
    };
    for (int32_t i = 0; i < n; ++i) {
        lp->palPalEntry[i].peRed = channel(i, pfd.cRedBits, pfd.cRedShift);
        lp->palPalEntry[i].peGreen = channel(i, pfd.cGreenBits, pfd.cGreenShift);
        lp->palPalEntry[i].peBlue = channel(i, pfd.cBlueBits, pfd.cBlueShift);
        lp->palPalEntry[i].peFlags = 0;
    }
    g.palette = CreatePalette(lp);
    if (g.palette) {
        SelectPalette(g.dc, g.palette, FALSE);
        RealizePalette(g.dc);
    }
}

// On failure g.context is left null, so the null tests elsewhere hold even when the context was
// created but couldn't be made current.
bool make_context() {
    g.context = gl.wglCreateContext(g.dc);
    if (!g.context) return false;
    if (gl.wglMakeCurrent(g.dc, g.context)) return true;
    gl.wglDeleteContext(g.context);
    g.context = nullptr;
    return false;
}

// A window keeps the format it was first given; a surviving window only gets a new context.
bool choose_pixel_format() {
    // A nonzero format means that this window was set up by an earlier start; SetPixelFormat works
    // only once for a window.
    if (GetPixelFormat(g.dc) != 0) return make_context();
    PixelFormatTry tries[28];
    int32_t n = gl_pixel_format_order(g.desktop_depth, tries);
    for (int32_t i = 0; i < n; ++i) {
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = static_cast<BYTE>(tries[i].color_bits);
        pfd.cDepthBits = static_cast<BYTE>(tries[i].depth_bits);
        pfd.cStencilBits = static_cast<BYTE>(tries[i].stencil_bits);
        pfd.iLayerType = PFD_MAIN_PLANE;
        int format = ChoosePixelFormat(g.dc, &pfd);
        // A refused format leads to the next try. The first one that is set ends the loop, whether
        // or not its context can be made.
        if (format == 0 || !SetPixelFormat(g.dc, format, &pfd)) continue;
        // ChoosePixelFormat returns the nearest match, not the exact request. Reading the format
        // back replaces the wishes in pfd with the real flags, channel bits and shifts, which
        // make_palette relies on.
        DescribePixelFormat(g.dc, format, sizeof pfd, &pfd);
        make_palette(pfd);
        if (make_context()) return true;
        // The format is fixed now: only its own context can follow.
        return false;
    }
    return false;
}

// The position is in the main window's client coordinates, and the keyboard focus isn't taken.
// Passing false for visible doesn't hide the window, it only leaves its visibility as it is;
// callers that want it gone also call ShowWindow.
void place_window(const ViewRect& r, bool visible) {
    SetWindowPos(g.window, HWND_TOP, r.x, r.y, r.width, r.height,
                 SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : 0u));
}

// --- Table operations ---

void gl_shutdown() {
    place_window({HIDDEN_SIDE, HIDDEN_SIDE, HIDDEN_SIDE, HIDDEN_SIDE}, false);
    if (g.context) {
        // The context is taken off the thread before it is deleted. Texture names made in it die
        // with it.
        gl.wglMakeCurrent(nullptr, nullptr);
        gl.wglDeleteContext(g.context);
        g.context = nullptr;
    }
    if (g.palette) {
        // A palette can't be deleted properly while it is selected into a device context, so the
        // stock palette takes its place first.
        SelectPalette(g.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        DeleteObject(g.palette);
        g.palette = nullptr;
    }
    ShowWindow(g.window, SW_HIDE);
}

// GL doesn't follow a window's new size by itself, so the viewport is set along with the window.
void gl_resize() {
    place_window(g_view.rect, true);
    gl.glViewport(0, 0, g_view.rect.width, g_view.rect.height);
}

void capture_frame() {
    // glReadPixels is one of the optional functions and its slot may be null; the frame is then
    // shown without being captured.
    if (!frame_capture_on() || !gl.glReadPixels) return;
    int32_t w = g_view.rect.width, h = g_view.rect.height;
    g.capture.resize(size_t(w) * size_t(h) * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g.capture.data());
    capture_frame_rgba(g.capture.data(), w, h);
}

// The capture has to come before the swap: afterwards the contents of the back buffer are
// undefined.
void gl_present() {
    capture_frame();
    SwapBuffers(g.dc);
}

// The engine loads a material only when it changes: a draw that sets the current colour (the
// background, vertex colours, the shadow's grey) sets the material's again afterwards, or the next
// objects of that material would be drawn in the other colour.
void restore_material_color() {
    gl.glColor4fv(g.material_color);
}

// Covers the whole view with one quad, in the current colour and with whatever texture, blend and
// stencil states are in force. With both matrices at identity, the corners are given straight in
// device coordinates from -1 to 1. Both matrices are put back and the matrix mode ends at
// GL_MODELVIEW.
void screen_strip() {
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gl.glBegin(GL_TRIANGLE_STRIP);
    // Each row is x, y, u, v, so c + 2 points at the texture coordinates. The top left corner (-1,
    // 1) takes (0, 0), which puts the texture's first row at the top.
    static const float CORNERS[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (const auto& c : CORNERS) {
        gl.glTexCoord2fv(c + 2);
        gl.glVertex2f(c[0], c[1]);
    }
    gl.glEnd();
    // Each pop acts on the stack of the current mode: the modelview goes first while its mode is
    // still set, then the projection.
    gl.glPopMatrix();
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPopMatrix();
    gl.glMatrixMode(GL_MODELVIEW);
}

// What is cleared depends on scene_color: a colour from 0 up clears colour and depth, -1 clears
// depth only, -2 neither of them. The stencil buffer joins in whenever it was marked dirty, even
// with -2.
void gl_clear() {
    RenderState& r = g_render_state;
    // Taken before the dirty flag is reset below, so that every branch can still use it.
    GLbitfield stencil = g_view.stencil_dirty ? GL_STENCIL_BUFFER_BIT : 0;
    // The clear colour stays set in the context, so it is sent only when it differs from the last
    // one. The negative codes are never turned into a colour.
    if (r.scene_color != r.last_clear_color && r.scene_color >= 0) {
        float c[4];
        color_to_rgba(static_cast<uint32_t>(r.scene_color), c);
        gl.glClearColor(c[0], c[1], c[2], c[3]);
        r.last_clear_color = r.scene_color;
    }
    g_view.stencil_dirty = false;
    if (r.background_texture >= 0) {
        gl.glColor4f(1, 1, 1, 1);
        screen_strip();
        restore_material_color();
        // Depth is cleared after the background is drawn, so that depth written by the strip can't
        // hide the scene. The strip covers every pixel, which makes a colour clear needless.
        gl.glClear(GL_DEPTH_BUFFER_BIT | stencil);
        return;
    }
    if (r.scene_color == -2) {
        if (stencil) gl.glClear(stencil);
    } else if (r.scene_color == -1) {
        gl.glClear(GL_DEPTH_BUFFER_BIT | stencil);
    } else {
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | stencil);
    }
}

// The mode goes back to GL_MODELVIEW, as gl_set_light works with the modelview matrix and must
// find it current.
void gl_set_projection() {
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadMatrixf(g_render_state.projection.m);
    gl.glMatrixMode(GL_MODELVIEW);
}

// Leaves the view matrix alone as the modelview. GL transforms a light's position by the modelview
// at the moment it is given, so lights in world space have to be set after this and before
// load_object_matrix adds an object's own matrix.
void gl_begin_scene() {
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadMatrixf(g_scene.view_matrix.m);
}

// Builds view times world from scratch for each object, so no draw has to restore the modelview
// for the next.
void load_object_matrix(const SceneObject& o) {
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadMatrixf(g_scene.view_matrix.m);
    gl.glMultMatrixf(o.world_matrix.m);
}

// An overlay's vertices in normalised device coordinates.
void overlay_positions(const SceneObject& o, std::vector<float>& out) {
    // Scaled positions are turned, moved and doubled, since half a view width is 0.5 here but 1 to
    // GL. The factors h / w and w / h keep a turn rigid in pixels: on a 400 x 200 view, u = 0.1 is
    // 40 pixels, and a quarter turn makes it 2 * 0.1 = 0.2 of the height, again 40 pixels.
    // Subtracting 0.25 / w and 0.25 / h shifts the overlay by an eighth of a pixel left and down.
    const double w = g_view.rect.width, h = g_view.rect.height;
    const double s = o.sin_z, c = o.cos_z;
    out.resize(size_t(o.vertex_count) * 3);
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        double u = o.scale_x * o.positions[i].x, v = o.scale_y * o.positions[i].y;
        out[size_t(i) * 3] = float(2 * (c * u - s * (h / w) * v + o.trans_x) - 0.25 / w);
        out[size_t(i) * 3 + 1] = float(2 * (c * v + s * (w / h) * u + o.trans_y) - 0.25 / h);
        out[size_t(i) * 3 + 2] = 0;
    }
}

// Only the projection is saved, for end_overlay to bring back; each call needs its partner or the
// projection stack grows. The modelview is simply overwritten, because load_object_matrix rebuilds
// it for the next object.
void begin_overlay() {
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPushMatrix();
    gl.glLoadIdentity();
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
}
void end_overlay() {
    gl.glMatrixMode(GL_PROJECTION);
    gl.glPopMatrix();
    gl.glMatrixMode(GL_MODELVIEW);
}

// When this is false the object is drawn in the current colour, which is the material's.
bool uses_vertex_colors(const SceneObject& o) {
    return o.vertex_rgba && o.color_mode == 0;
}

void gl_draw_object_immediate(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions || !o.indices) return;
    // Makes the current colour stand in for the material's ambient and diffuse colours under
    // lighting. That lets vertex colours show on lit objects, and it is why the current colour
    // must be right before every draw.
    gl.glEnable(GL_COLOR_MATERIAL);
    bool overlay = o.kind == OBJ_OVERLAY;
    if (overlay) {
        overlay_positions(o, g.scratch);
        begin_overlay();
    } else {
        load_object_matrix(o);
    }
    const bool colors = uses_vertex_colors(o);
    const float* uv = o.texcoords[0];
    // Between glBegin and glEnd only vertex data may be sent, so matrices and states are all set
    // before this.
    gl.glBegin(GL_TRIANGLES);
    // Counted in 64 bits, as three times the triangle count may not fit in 32.
    for (int64_t i = 0; i < int64_t(o.triangle_count) * 3; ++i) {
        int32_t v = o.indices[i];
        // Colour, texture coordinates and normal must precede the position: the glVertex call
        // emits the vertex with the values current at that moment.
        if (colors) gl.glColor4fv(o.vertex_rgba + int64_t(v) * 4);
        if (uv) gl.glTexCoord2fv(uv + int64_t(v) * 2);
        if (overlay) {
            gl.glVertex2f(g.scratch[size_t(v) * 3], g.scratch[size_t(v) * 3 + 1]);
        } else {
            if (o.normals) gl.glNormal3fv(&o.normals[v].x);
            gl.glVertex3fv(&o.positions[v].x);
        }
    }
    gl.glEnd();
    if (colors) restore_material_color();
    if (overlay) end_overlay();
}

// Gives the same picture as the immediate version, with one call per object. GL reads the arrays
// only at glDrawElements, so all the memory pointed to must stay put until then.
void gl_draw_object_arrays(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions || !o.indices) return;
    gl.glEnable(GL_COLOR_MATERIAL);
    bool overlay = o.kind == OBJ_OVERLAY;
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    if (overlay) {
        overlay_positions(o, g.scratch);
        begin_overlay();
        gl.glVertexPointer(3, GL_FLOAT, 0, g.scratch.data());
    } else {
        load_object_matrix(o);
        gl.glVertexPointer(3, GL_FLOAT, 0, o.positions);
    }
    // Overlays send no normals, even if the object has some.
    bool normals = !overlay && o.normals;
    if (normals) {
        gl.glEnableClientState(GL_NORMAL_ARRAY);
        gl.glNormalPointer(GL_FLOAT, 0, o.normals);
    }
    if (o.texcoords[0]) {
        gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gl.glTexCoordPointer(2, GL_FLOAT, 0, o.texcoords[0]);
    }
    bool colors = uses_vertex_colors(o);
    if (colors) {
        gl.glEnableClientState(GL_COLOR_ARRAY);
        gl.glColorPointer(4, GL_FLOAT, 0, o.vertex_rgba);
    }
    gl.glDrawElements(GL_TRIANGLES, o.triangle_count * 3, GL_UNSIGNED_INT, o.indices);
    // Every array switched on above is switched off again; otherwise the next object lacking such
    // data would read this object's pointers.
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    if (normals) gl.glDisableClientState(GL_NORMAL_ARRAY);
    if (o.texcoords[0]) gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colors) {
        gl.glDisableClientState(GL_COLOR_ARRAY);
        restore_material_color(); // the current colour is undefined after drawing with a colour array
    }
    if (overlay) end_overlay();
}

void gl_fill_mode() {
    gl.glPolygonMode(GL_FRONT_AND_BACK, g_render_state.solid ? GL_FILL : GL_LINE);
}
void gl_lighting() {
    if (g_render_state.lighting)
        gl.glEnable(GL_LIGHTING);
    else
        gl.glDisable(GL_LIGHTING);
}
void gl_shade_mode() {
    gl.glShadeModel(g_render_state.smooth ? GL_SMOOTH : GL_FLAT);
}
// 0 draws both sides. Otherwise GL_BACK is always culled and only the meaning of front changes: 1
// makes clockwise triangles the front, so counter-clockwise ones vanish, and other values do the
// reverse.
void gl_cull_mode(int32_t culling) {
    if (culling == 0) {
        gl.glDisable(GL_CULL_FACE);
        return;
    }
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glFrontFace(culling == 1 ? GL_CW : GL_CCW);
}
// Only stage 0 exists in these renderers. GL stores filters in the texture bound at the time, so
// the texture has to be selected before its filters are set.
void gl_mag_filter(int32_t stage) {
    if (stage != 0) return;
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                       g_render_state.mag_filter[0] ? GL_LINEAR : GL_NEAREST);
}
void gl_min_mip_filter(int32_t stage) {
    if (stage != 0) return;
    // With both flags GL blends within and between mip levels; with mip alone it takes the nearest
    // texel of the nearest level. Without mip only the full-size level is read.
    bool min = g_render_state.min_filter[0], mip = g_render_state.mip_filter[0];
    GLint f =
        min ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : (mip ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
}

void gl_set_light(int32_t index, LightRecord* light) {
    // GL guarantees eight lights; higher indices are dropped silently.
    if (index < 0 || index >= 8) return;
    GLenum n = GL_LIGHT0 + GLenum(index);
    LightRecord& l = *light;
    // Position and direction are sent even for an unchanged light. GL keeps them in eye space, so
    // with old values the light would travel along with the camera.
    if (l.enabled) {
        float position[4];
        // A type 3 light has only a direction. GL marks that with a fourth coordinate of 0 and
        // expects the vector towards the light, hence the signs.
        if (l.type == 3)
            position[0] = -l.direction.x, position[1] = -l.direction.y, position[2] = -l.direction.z,
            position[3] = 0;
        else
            position[0] = l.position.x, position[1] = l.position.y, position[2] = l.position.z,
            position[3] = 1;
        gl.glLightfv(n, GL_POSITION, position);
        gl.glLightfv(n, GL_SPOT_DIRECTION, &l.direction.x);
    }
    // The rest doesn't depend on the view, so it is sent only after a change, which includes
    // switching the light off.
    if (!l.changed) return;
    if (!l.enabled) {
        gl.glDisable(n);
        return;
    }
    gl.glLightfv(n, GL_AMBIENT, l.ambient);
    gl.glLightfv(n, GL_DIFFUSE, l.diffuse);
    gl.glLightfv(n, GL_SPECULAR, l.specular);
    // GL wants the angle from the axis to the cone's edge in degrees. theta and phi are taken as
    // full cone angles in radians: their mean is halved, which gives the division by 4. With 0.5
    // and 1.0 the result is 1.5 * 180 / 3.14159265 / 4, about 21.5 degrees. 180 means no cone at
    // all.
    float zero = 0, cutoff = l.type == 2 ? (l.theta + l.phi) * 180.0f / 3.14159265f / 4 : 180.0f;
    float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
    // Single values go by pointer through glLightfv because glLightf is optional and may be null.
    gl.glLightfv(n, GL_SPOT_EXPONENT, &zero);
    gl.glLightfv(n, GL_SPOT_CUTOFF, &cutoff);
    gl.glLightfv(n, GL_CONSTANT_ATTENUATION, &a0);
    gl.glLightfv(n, GL_LINEAR_ATTENUATION, &a1);
    gl.glLightfv(n, GL_QUADRATIC_ATTENUATION, &a2);
    gl.glEnable(n);
}

void gl_set_material(MaterialEntry* entry) {
    const Material& m = entry->material;
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emissive);
    gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &m.power);
    // Colour tracking replaces the diffuse and ambient colours just set with the current colour,
    // so the diffuse colour is both remembered and made current.
    std::memcpy(g.material_color, m.diffuse, sizeof g.material_color);
    restore_material_color();
}

// Uploads every level of the texture's RGBA texels to the bound texture.
void upload_levels(TextureEntry* texture) {
    PictureRecord* picture = texture->picture.get();
    const uint8_t* texels = texture_texels(picture, TEXELS_RGBA);
    TextureCache* c = texture_cache_of(picture);
    // Without texels nothing is uploaded, and the bound texture keeps what it had.
    if (!texels || !c) return;
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int32_t l = 0; l < c->levels; ++l)
        gl.glTexImage2D(GL_TEXTURE_2D, l, 4, level_side(c->width, l), level_side(c->height, l), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, texels + level_offset(*c, l));
}

// Works without texture objects, whose functions belong to the array list: every selection uploads
// all levels again over the previous texture.
void gl_select_texture_immediate(TextureEntry* texture, int32_t stage) {
    if (stage != 0) return;
    gl.glEnable(GL_TEXTURE_2D);
    upload_levels(texture);
    reset_state_caches();
}

// The name is stored as a number in a pointer field, not as an address. 0 means not uploaded yet;
// glGenTextures never hands out 0.
GLuint texture_name(const TextureEntry* t) {
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(t->renderer_private[0]));
}

void gl_select_texture_arrays(TextureEntry* texture, int32_t stage) {
    if (stage != 0) return;
    gl.glEnable(GL_TEXTURE_2D);
    GLuint name = texture_name(texture);
    // The first selection creates and fills the texture object; later ones only bind it.
    if (name == 0) {
        gl.glGenTextures(1, &name);
        texture->renderer_private[0] = reinterpret_cast<void*>(uintptr_t(name));
        gl.glBindTexture(GL_TEXTURE_2D, name);
        upload_levels(texture);
    }
    // The environment mode belongs to the texture unit, not to the texture, so a replace mode left
    // by gl_color_op would carry over. A colour operation meant for this texture must therefore be
    // set after selecting it.
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    // The texture now bound has filter and wrap settings of its own, so states remembered for the
    // previous one no longer describe it.
    reset_state_caches();
}

void gl_release_texture_arrays(TextureEntry* texture) {
    GLuint name = texture_name(texture);
    // Without a context the name is already gone. The field is cleared in either case, so the next
    // selection uploads the texture into the context of that time.
    if (name != 0 && g.context) gl.glDeleteTextures(1, &name);
    texture->renderer_private[0] = nullptr;
}

void gl_enable_stage(TextureEntry*, int32_t stage) {
    if (stage == 0) gl.glEnable(GL_TEXTURE_2D);
}
void gl_disable_stage(int32_t stage) {
    if (stage == 0) gl.glDisable(GL_TEXTURE_2D);
}

void gl_ambient() {
    float c[4];
    color_to_rgba(g_render_state.ambient_color, c);
    gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
}

int64_t gl_texture_memory() {
    // A fixed figure, 4 * 1024 * 1024 bytes, whatever the hardware holds.
    return 4194304;
}

void gl_fog_params() {
    const RenderState& r = g_render_state;
    // Only a hint: GL may compute fog per vertex for the fast choice and per pixel for the nice
    // one, but doesn't have to.
    gl.glHint(GL_FOG_HINT, r.fog_vertex ? GL_FASTEST : GL_NICEST);
    static const GLint MODES[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    // A mode outside 0..2 falls back to linear fog. The constant travels as a float because only
    // glFogfv is among the required functions, and a float holds it exactly.
    float mode = float(MODES[r.fog_mode >= 0 && r.fog_mode <= 2 ? r.fog_mode : 0]);
    float density = float(r.fog_density), start = float(r.fog_start), end = float(r.fog_end), color[4];
    color_to_rgba(r.fog_color, color);
    gl.glFogfv(GL_FOG_MODE, &mode);
    gl.glFogfv(GL_FOG_DENSITY, &density);
    gl.glFogfv(GL_FOG_START, &start);
    gl.glFogfv(GL_FOG_END, &end);
    gl.glFogfv(GL_FOG_COLOR, color);
}
void gl_fog_enable(bool on) {
    if (on)
        gl.glEnable(GL_FOG);
    else
        gl.glDisable(GL_FOG);
}

void gl_default_states() {
    gl.glClearStencil(0);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    gl.glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    gl.glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    gl.glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    gl.glDepthRange(0, 1);
    gl.glEnable(GL_AUTO_NORMAL);
    // World matrices may scale, which would change the length of normals and so the brightness; GL
    // brings them back to unit length.
    gl.glEnable(GL_NORMALIZE);
    // Off only as a starting state: the object and shadow volume draws switch it on themselves.
    gl.glDisable(GL_COLOR_MATERIAL);
    float off = 0, on = 1;
    gl.glLightModelfv(GL_LIGHT_MODEL_TWO_SIDE, &off);
    gl.glLightModelfv(GL_LIGHT_MODEL_LOCAL_VIEWER, &on);
    gl.glDisable(GL_LINE_SMOOTH);
    gl.glDisable(GL_LINE_STIPPLE);
    gl.glDisable(GL_POLYGON_SMOOTH);
    gl.glDisable(GL_POLYGON_STIPPLE);
    // Smooths colour steps on desktops of 16 bits and fewer; at 24 or 32 bits it is off.
    if (g.desktop_depth < 20)
        gl.glEnable(GL_DITHER);
    else
        gl.glDisable(GL_DITHER);
}

void gl_blend(SceneObject* o) {
    if (!g_caps.can_blend) return;
    // The factors are set even when blending is off for this object, since GL ignores them then.
    gl.glBlendFunc(gl_blend_factor(o->src_blend, true), gl_blend_factor(o->dst_blend, false));
    if (o->blend_on)
        gl.glEnable(GL_BLEND);
    else
        gl.glDisable(GL_BLEND);
}

void gl_alpha_test(SceneObject* o) {
    if (!o->alpha_test) {
        gl.glDisable(GL_ALPHA_TEST);
        return;
    }
    gl.glEnable(GL_ALPHA_TEST);
    // A pixel whose alpha equals alpha_ref exactly still passes.
    gl.glAlphaFunc(GL_GEQUAL, float(o->alpha_ref));
}

// When the view has no palette, or is partial, the program's own palette is realized instead, if a
// function for it is set. Otherwise the view's palette is realized and the one selected before is
// put back.
void gl_realize_palette(void* window) {
    if (g.context) gl.wglMakeCurrent(g.dc, g.context);
    if (g_view.view_partial || !g.palette) {
        if (g_realize_program_palette) g_realize_program_palette(window);
        return;
    }
    HPALETTE old = SelectPalette(g.dc, g.palette, FALSE);
    RealizePalette(g.dc);
    SelectPalette(g.dc, old, FALSE);
}

// Only switches texturing off; the texture stays bound with its settings.
void unbind_texture() {
    gl.glDisable(GL_TEXTURE_2D);
}

// The low four bits of an argument name its source, and 2 is the texture: 18 & 15 = 2 counts as
// one. Operation 1, and operations 2 and 3 when the argument they pick isn't the texture, leave
// plain colour. Operations 2, 3, 7, 8 and 9 otherwise show the texture in place of the colour; all
// others multiply the two.
void gl_color_op(int32_t op, int32_t arg1, int32_t arg2, int32_t stage) {
    if (stage != 0) return;
    const int32_t TEXTURE_ARG = 2;
    bool tex1 = (arg1 & 15) == TEXTURE_ARG, tex2 = (arg2 & 15) == TEXTURE_ARG;
    if (op == 1 || (op == 2 && !tex1) || (op == 3 && !tex2)) {
        unbind_texture();
        return;
    }
    bool replace = op == 2 || op == 3 || op == 7 || op == 8 || op == 9;
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, replace ? GL_REPLACE : GL_MODULATE);
}

// Modes 1 and 2 repeat the texture, all others clamp it. Like filters, this is stored in the
// texture bound at the time.
void gl_address_mode(int32_t u, int32_t v, int32_t stage) {
    if (stage != 0) return;
    auto mode = [](int32_t m) { return m == 1 || m == 2 ? GL_REPEAT : GL_CLAMP; };
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode(u));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode(v));
}

void gl_depth_func(int32_t function) {
    if (function == 0) {
        gl.glDepthFunc(GL_ALWAYS);
        // With the test disabled GL doesn't write depth either, whatever gl_depth_write has set.
        gl.glDisable(GL_DEPTH_TEST);
        return;
    }
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(gl_comparison(function));
}
// The mask also governs glClear: depth writing must be on when gl_clear runs, or the old depth
// remains.
void gl_depth_write(bool on) {
    gl.glDepthMask(on ? GL_TRUE : GL_FALSE);
}
void gl_stencil_enable(bool on) {
    if (on)
        gl.glEnable(GL_STENCIL_TEST);
    else
        gl.glDisable(GL_STENCIL_TEST);
}
void gl_stencil_op_slot(int32_t fail, int32_t depth_fail, int32_t pass) {
    gl.glStencilOp(gl_stencil_op(fail), gl_stencil_op(depth_fail), gl_stencil_op(pass));
}
void gl_stencil_func(int32_t comparison, int32_t reference, uint32_t mask) {
    gl.glStencilFunc(gl_comparison(comparison), reference, mask);
}
// Limits glClear too, so bits outside the mask survive a stencil clear.
void gl_stencil_write_mask(uint32_t mask) {
    gl.glStencilMask(mask);
}

// The fans from the point the shadow reaches through the silhouette: counted in the stencil buffer
// with the colour masked, or without one drawn in grey (alpha 2/3) through the blends the frame set.
void gl_draw_shadow_volume(SceneObject* object) {
    // An object without fans draws nothing and leaves every state untouched.
    const ShadowFans* fans = shadow_fans(object->self);
    if (!fans) return;
    const bool stencil = g_caps.has_stencil;
    if (stencil)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    else
        gl.glColor4f(0.5f, 0.5f, 0.5f, 2.0f / 3.0f);
    gl.glEnable(GL_COLOR_MATERIAL);
    // The fans' vertices are in the object's own space, so they need its full matrix.
    load_object_matrix(*object);
    // All fans lie one after another in a single vertex array. With counts 5 and 4, the first
    // takes vertices 0 to 4 and the second 5 to 8.
    size_t first = 0;
    for (int32_t n : fans->counts) {
        gl.glBegin(GL_TRIANGLE_FAN);
        for (size_t i = first; i < first + size_t(n); ++i) gl.glVertex3fv(&fans->vertices[i].x);
        gl.glEnd();
        first += size_t(n);
    }
    // The colour mask also applies to clears and to all later drawing, so it must be opened again
    // before leaving.
    if (stencil)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    else
        restore_material_color();
}

// Lays half-transparent grey over the whole view. It sets no blend or stencil state itself, so
// which pixels darken, and how, depends on the states set before the call.
void gl_draw_shadow_overlay() {
    gl.glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    screen_strip();
    restore_material_color();
}

// Operations not set here keep what renderer_defaults gives. The two types differ only in drawing
// objects and in selecting and releasing textures.
RendererTable gl_table(int32_t type) {
    RendererTable t = renderer_defaults();
    t.dev_shutdown = gl_shutdown;
    t.dev_resize = gl_resize;
    t.dev_present = gl_present;
    t.dev_clear = gl_clear;
    t.dev_set_projection = gl_set_projection;
    t.dev_begin_scene = gl_begin_scene;
    t.dev_draw_object = type == RENDERER_GL_ARRAYS ? gl_draw_object_arrays : gl_draw_object_immediate;
    t.dev_fill_mode = gl_fill_mode;
    t.dev_lighting = gl_lighting;
    t.dev_shade_mode = gl_shade_mode;
    t.dev_cull_mode = gl_cull_mode;
    t.dev_mag_filter = gl_mag_filter;
    t.dev_min_mip_filter = gl_min_mip_filter;
    t.dev_set_light = gl_set_light;
    t.dev_set_material = gl_set_material;
    // The immediate renderer makes no texture names, so it has none to delete.
    if (type == RENDERER_GL_ARRAYS) t.dev_release_texture = gl_release_texture_arrays;
    t.dev_select_texture =
        type == RENDERER_GL_ARRAYS ? gl_select_texture_arrays : gl_select_texture_immediate;
    t.dev_enable_stage = gl_enable_stage;
    t.dev_disable_stage = gl_disable_stage;
    t.dev_ambient = gl_ambient;
    t.dev_texture_memory = gl_texture_memory;
    t.dev_fog_params = gl_fog_params;
    t.dev_fog_enable = gl_fog_enable;
    t.dev_default_states = gl_default_states;
    t.dev_blend = gl_blend;
    t.dev_alpha_test = gl_alpha_test;
    t.dev_realize_palette = gl_realize_palette;
    t.dev_color_op = gl_color_op;
    t.dev_address_mode = gl_address_mode;
    t.dev_depth_func = gl_depth_func;
    t.dev_depth_write = gl_depth_write;
    t.dev_stencil_enable = gl_stencil_enable;
    t.dev_stencil_op = gl_stencil_op_slot;
    t.dev_stencil_func = gl_stencil_func;
    t.dev_stencil_write_mask = gl_stencil_write_mask;
    t.dev_draw_shadow_volume = gl_draw_shadow_volume;
    t.dev_draw_shadow_overlay = gl_draw_shadow_overlay;
    return t;
}

int32_t desktop_depth() {
    HDC dc = GetDC(main_hwnd());
    // Colour depth is bits per pixel times planes; 32 is assumed when there is no device context.
    int32_t bits = dc ? GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) : 32;
    if (dc) ReleaseDC(main_hwnd(), dc);
    return bits;
}

// The order matters: the library before the window's context, the context before any GL query, and
// the renderer table last, so a failed start leaves g_renderer as it was. Only variant 1 is
// accepted.
bool gl_start(int32_t type, int32_t variant) {
    if (variant != 1 || !main_hwnd()) return false;
    g.desktop_depth = desktop_depth();
    // A surviving window is bound to the pixel format picked for the old depth, so both are
    // dropped and set up anew.
    if (g.library && g.library_depth != g.desktop_depth) unload_library();
    if (!load_library(type == RENDERER_GL_ARRAYS)) return false;
    g.library_depth = g.desktop_depth;
    g.type = type;
    if (!open_window() || !choose_pixel_format()) {
        // The window is kept but hidden, so that a later start can reuse it.
        if (g.window) {
            place_window({HIDDEN_SIDE, HIDDEN_SIDE, HIDDEN_SIDE, HIDDEN_SIDE}, false);
            ShowWindow(g.window, SW_HIDE);
        }
        return false;
    }
    // A reused window still has the small hidden size from gl_shutdown, so it is placed even
    // though a new one would already fit.
    place_window(g_view.rect, true);
    gl.glViewport(0, 0, g_view.rect.width, g_view.rect.height);
    RendererCaps& c = g_caps;
    GLint max_side = 0, stencil_bits = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    gl.glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
    c.max_texture_width = c.max_texture_height = max_side;
    c.max_texture_repeat = 32768;
    c.has_stencil = stencil_bits > 0;
    c.stencil_bits = stencil_bits;
    // One bit for each stencil plane: 8 planes give 255, none give 0. Shifting a 32-bit value by
    // 32 is undefined, hence the separate case.
    c.stencil_mask = stencil_bits >= 32 ? 0xFFFFFFFFu : (1u << stencil_bits) - 1;
    c.square_textures = false;
    c.hw_raster = true;
    c.pow2_textures = c.can_blend = c.can_mag_filter = c.can_min_filter = c.can_mipmap = true;
    c.alpha_greater = c.alpha_greater_equal = true;
    c.max_vertices = 65536;
    // Matches the operations above, which ignore every stage but 0.
    c.max_stages = 1;
    g_renderer = gl_table(type);
    return true;
}

bool gl_start_immediate(int32_t variant) {
    return gl_start(RENDERER_GL_IMMEDIATE, variant);
}
bool gl_start_arrays(int32_t variant) {
    return gl_start(RENDERER_GL_ARRAYS, variant);
}

} // namespace

// The array renderer is listed first. The immediate one needs only the core functions, so it can
// start where the array functions are absent.
const RendererCandidate OPENGL_RENDERERS[2] = {{RENDERER_GL_ARRAYS, gl_start_arrays},
                                               {RENDERER_GL_IMMEDIATE, gl_start_immediate}};

// Null until a window has been made; while the view is stopped this still returns the hidden
// window.
void* opengl_view_window() {
    return g.window;
}

} // namespace kuvix
