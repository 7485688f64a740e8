// The renderer of the first Direct3D interfaces (type 4): DirectDraw from DirectDrawCreate in the normal
// cooperative level, an off-screen 3D back buffer of the view's size with an attached depth buffer,
// copied to the primary surface through a clipper on the main window. Geometry and states reach the
// device through execute buffers; viewport, materials and lights are device objects. DDRAW.DLL is
// loaded at run time.
#include <windows.h>

#include <initguid.h>

#include <ddraw.h>

#include <d3d.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine3d/renderers/device_geometry.h"
#include "engine3d/renderers/direct3d_states.h"
#include "engine3d/renderers/execute_buffer.h"
#include "engine3d/renderers/frame_capture.h"
#include "engine3d/renderers/textures.h"
#include "engine3d/renderers/view.h"
#include "engine3d/renderers/win32/direct3d.h"
#include "engine3d/renderers/win32/directdraw_surfaces.h"
#include "engine3d/scene.h"

namespace kuvix {

namespace {

using CreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

// A reusable execute buffer and its size.
struct ExecuteBuffer {
    IDirect3DExecuteBuffer* buffer = nullptr;
    // Capacity in bytes, 0 while there is no buffer, so that reserve makes one.
    uint32_t size = 0;
};

// Everything one running device needs, in a single instance. Members are filled step by step
// during a start, so release_all has to cope with any prefix of them being set.
struct D3D4State {
    CreateFn create = nullptr;
    IDirectDraw* ddraw = nullptr;
    IDirect3D* d3d = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawSurface* depth = nullptr;
    IDirect3DDevice* device = nullptr;
    IDirect3DViewport* viewport = nullptr;
    // Set once the device has accepted the viewport, so that only an attached one is taken off
    // again.
    bool viewport_added = false;
    IDirect3DMaterial* background = nullptr; // clears take the viewport's background material colour
    // The colour last loaded into the background material; clear compares against it to spare a
    // reload.
    uint32_t background_argb = 0;
    // Execute buffers name matrices by handle, so an object's buffer stays valid when its matrix
    // contents change.
    D3DMATRIXHANDLE world = 0, view = 0, projection = 0;
    ExecuteBuffer states, quad;
    // States wait here until flush_states sends them in one buffer ahead of the next drawing.
    ExecuteStates pending;
    // The handle last queued for the only texture stage, 0 for none.
    D3DTEXTUREHANDLE stage0_texture = 0;
    TextureFormats textures{};
    bool palette8_available = false; // offered, but pictures become direct-colour textures
    // The size the back buffer was created with, which may differ from the view's rectangle after
    // a resize.
    int32_t back_width = 0, back_height = 0;
    // Where on the screen the back buffer is copied; d3d4_move refreshes it.
    RECT destination{};
    std::vector<uint8_t> capture;
};
D3D4State g;

// Device geometry of a clone ring: its execute buffer, the vertex kind it holds and their colours.
struct Geometry4 {
    IDirect3DExecuteBuffer* buffer;
    ExecuteLayout layout;
    ExecuteVertexMode mode;
    // Not owned here. Only the address is compared, to notice that a draw takes its colours from
    // another array.
    const uint32_t* colors;
};

// A device texture: the surface, its texture interface and the handle render states name it by.
struct Texture4 {
    IDirectDrawSurface* surface;
    IDirect3DTexture* texture;
    // Valid for the device it was obtained from, so a texture must be released before that device
    // is.
    D3DTEXTUREHANDLE handle;
};

// --- Execute buffers ---

IDirect3DExecuteBuffer* create_execute_buffer(uint32_t size) {
    D3DEXECUTEBUFFERDESC d{};
    d.dwSize = sizeof d;
    // Only the size is marked as given, which leaves the choice of memory to the driver.
    d.dwFlags = D3DDEB_BUFSIZE;
    d.dwBufferSize = size;
    IDirect3DExecuteBuffer* b = nullptr;
    return SUCCEEDED(g.device->CreateExecuteBuffer(&d, &b, nullptr)) ? b : nullptr;
}

// The buffer's memory while locked, null when it cannot be locked.
uint8_t* lock(IDirect3DExecuteBuffer* b) {
    // The caller must unlock before executing. Lock fills in the address, which holds only until
    // the unlock.
    D3DEXECUTEBUFFERDESC d{};
    d.dwSize = sizeof d;
    return SUCCEEDED(b->Lock(&d)) ? static_cast<uint8_t*>(d.lpData) : nullptr;
}

// Tells the device how the buffer is divided: vertices from the start of the buffer, instructions
// from offset. A buffer holding only states passes 0 for both.
bool set_execute_data(IDirect3DExecuteBuffer* b, uint32_t vertices, uint32_t offset, uint32_t bytes) {
    D3DEXECUTEDATA x{};
    x.dwSize = sizeof x;
    x.dwVertexCount = vertices;
    x.dwInstructionOffset = offset;
    x.dwInstructionLength = bytes;
    return SUCCEEDED(b->SetExecuteData(&x));
}

// A reusable buffer of at least size bytes (made again when too small).
bool reserve(ExecuteBuffer& b, uint32_t size) {
    // Old contents are not carried over, so callers write the buffer in full each time.
    if (b.buffer && b.size >= size) return true;
    release(b.buffer);
    // Growing to twice the need keeps a slowly rising demand from making a new buffer each time:
    // 600 bytes give 1024, 1500 give 3000.
    uint32_t grown = size < 1024 ? 1024 : size * 2;
    b.buffer = create_execute_buffer(grown);
    // A failed creation leaves size 0, so the next call tries again.
    b.size = b.buffer ? grown : 0;
    return b.buffer != nullptr;
}

// Clipped execution makes the device test the vertices against the view, so it is asked for only
// where geometry may cross the edge.
void execute(IDirect3DExecuteBuffer* b, bool clipped) {
    g.device->Execute(b, g.viewport, clipped ? D3DEXECUTE_CLIPPED : D3DEXECUTE_UNCLIPPED);
}

// The states queued since the last execute, executed now (before anything that draws).
void flush_states() {
    if (!execute_states_pending(g.pending)) return;
    uint32_t bytes = execute_states_bytes(g.pending);
    uint8_t* p = reserve(g.states, bytes) ? lock(g.states.buffer) : nullptr;
    // Without memory the states stay queued and a later flush tries again.
    if (!p) return;
    write_execute_states(g.pending, p);
    g.states.buffer->Unlock();
    if (set_execute_data(g.states.buffer, 0, 0, bytes)) execute(g.states.buffer, false);
}

// Takes effect at the next flush, not at once.
void render_state(uint32_t state, uint32_t value) {
    queue_render_state(g.pending, state, value);
}
void stage_state(int32_t stage, uint32_t state, uint32_t value) {
    queue_stage_state(g.pending, stage, state, value);
}
// Keeps the remembered handle and the queued state together; other code must change the texture
// through here, or the comparisons with stage0_texture go wrong.
void set_stage0_texture(D3DTEXTUREHANDLE handle) {
    g.stage0_texture = handle;
    queue_state(g.pending.render, EXEC_RS_TEXTURE_HANDLE, handle);
}

// --- Geometry ---

Geometry4* geometry_of(const SceneObject& o) {
    return static_cast<Geometry4*>(o.renderer_private[0]);
}

void d3d4_release_object(SceneObject* o) {
    if (Geometry4* geo = geometry_of(*o)) {
        release(geo->buffer);
        delete geo;
        // Clears the handle for the whole clone ring. A clone left with the old pointer would draw
        // from deleted geometry.
        set_ring_handle(*o, 0, nullptr);
    }
}

// Writes the object's vertices (mode, colours) and instructions into its buffer.
bool fill_geometry(SceneObject& o, Geometry4& geo, ExecuteVertexMode mode, const uint32_t* colors,
                   const uint16_t* indices) {
    // A failed lock leaves the recorded mode and colours alone, so the next draw sees the same
    // mismatch and tries again.
    uint8_t* p = lock(geo.buffer);
    if (!p) return false;
    // The view's size is among the inputs, so vertices written for one size need not suit another.
    write_execute_vertices(o, mode, colors, g_view.rect.width, g_view.rect.height, p);
    // The world matrix goes in as a handle, so moving an object needs no rewrite of its buffer.
    write_execute_instructions(geo.layout, mode, g.world, indices, p);
    geo.buffer->Unlock();
    geo.mode = mode, geo.colors = colors;
    return set_execute_data(geo.buffer, geo.layout.vertex_count, geo.layout.instruction_offset,
                            geo.layout.instruction_bytes);
}

// The handle is set in the ring only once the buffer is filled; on any failure nothing is kept and
// the next draw starts over.
Geometry4* build_geometry(SceneObject& o, ExecuteVertexMode mode, const uint32_t* colors,
                          const uint16_t* indices) {
    ExecuteLayout layout;
    if (!execute_layout(o.vertex_count, o.triangle_count, mode != EXEC_SCREEN, layout)) return nullptr;
    IDirect3DExecuteBuffer* b = create_execute_buffer(layout.total_bytes);
    if (!b) return nullptr;
    Geometry4* geo = new Geometry4{b, layout, mode, colors};
    if (!fill_geometry(o, *geo, mode, colors, indices)) {
        b->Release();
        delete geo;
        return nullptr;
    }
    set_ring_handle(o, 0, geo);
    return geo;
}

void d3d4_draw_object(SceneObject* object) {
    SceneObject& o = *object;
    if (!o.positions) return;
    const uint16_t* indices = device_indices_of(o, g_caps.max_vertices);
    if (!indices) return; // too many vertices for 16-bit indices
    const bool lighting = g_render_state.lighting;
    const ExecuteVertexMode mode = execute_vertex_mode(o, lighting);
    // In the lit mode the device computes colours from material and lights, so the vertices carry
    // none and null stands for that in the comparison below.
    const uint32_t* colors = mode == EXEC_LIT ? nullptr : execute_vertex_colors(o, lighting);
    Geometry4* geo = geometry_of(o);
    // The buffer is kept between draws and rewritten only when the vertex mode or the colour array
    // changes. An object whose buffer cannot be made or refilled is skipped for this frame.
    if (!geo) {
        if (!(geo = build_geometry(o, mode, colors, indices))) return;
    } else if ((geo->mode != mode || geo->colors != colors) &&
               !fill_geometry(o, *geo, mode, colors, indices)) {
        return;
    }
    // Queued states must reach the device before the geometry, or the object would be drawn with
    // those of an earlier one.
    flush_states();
    // All objects share one world handle, so its contents must be set right before each execute.
    g.device->SetMatrix(g.world, reinterpret_cast<D3DMATRIX*>(o.world_matrix.m));
    execute(geo->buffer, o.needs_test != 0);
}

// --- Textures ---

HRESULT WINAPI collect_texture_format(DDSURFACEDESC* desc, void*) {
    if (desc->ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) g.palette8_available = true;
    collect_texture_pixel_format(g.textures, desc->ddpfPixelFormat);
    // Keeps the enumeration going, as every format has to be seen.
    return D3DENUMRET_OK;
}

Texture4* create_texture(TextureEntry& e) {
    IDirectDrawSurface* surface =
        create_texture_surface<IDirectDrawSurface, DDSURFACEDESC, DDSCAPS>(g.ddraw, e, g.textures, 0, 0);
    if (!surface) return nullptr;
    IDirect3DTexture* texture = nullptr;
    D3DTEXTUREHANDLE handle = 0;
    // The handle is asked for only if the interface was obtained. Either failure gives back the
    // texture interface, if any, and the surface.
    if (FAILED(surface->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void**>(&texture))) ||
        FAILED(texture->GetHandle(g.device, &handle))) {
        release(texture);
        surface->Release();
        return nullptr;
    }
    return new Texture4{surface, texture, handle};
}

void d3d4_release_texture(TextureEntry* e) {
    Texture4* t = static_cast<Texture4*>(e->renderer_private[0]);
    if (!t) return;
    if (g.stage0_texture == t->handle) set_stage0_texture(0); // no state may name a released handle
    release(t->texture);
    release(t->surface);
    delete t;
    e->renderer_private[0] = nullptr;
}

void d3d4_select_texture(TextureEntry* e, int32_t stage) {
    if (stage != 0) return; // one texture at a time
    Texture4* t = static_cast<Texture4*>(e->renderer_private[0]);
    // The device texture is made on first use. If that fails the pointer stays null, the stage
    // gets handle 0 and the next select tries again.
    if (!t) e->renderer_private[0] = t = create_texture(*e);
    set_stage0_texture(t ? t->handle : 0);
}

void d3d4_disable_stage(int32_t stage) {
    // The device texture itself is kept, so enabling the stage later only has to queue its handle
    // again.
    if (stage == 0) set_stage0_texture(0);
}

// --- Materials and lights ---

// A material object and its handle in the device.
struct Material4 {
    IDirect3DMaterial* material;
    D3DMATERIALHANDLE handle;
};

bool load_material(IDirect3DMaterial* m, const Material& layout) {
    D3DMATERIAL d{};
    d.dwSize = sizeof d;
    static_assert(sizeof(Material) == 17 * sizeof(float));
    // One copy covers four colours of four floats and the power, 17 floats or 68 bytes, and relies
    // on both structures having them in the same order. The texture handle and ramp size after
    // them stay 0.
    std::memcpy(&d.diffuse, &layout, sizeof layout); // diffuse, ambient, specular, emissive, power
    return SUCCEEDED(m->SetMaterial(&d));
}

// Creates the device material on first use and reloads it on later calls. A failed creation leaves
// the previously selected material in force.
void d3d4_set_material(MaterialEntry* entry) {
    Material4* m = static_cast<Material4*>(entry->renderer_private[0]);
    if (!m) {
        IDirect3DMaterial* material = nullptr;
        D3DMATERIALHANDLE handle = 0;
        if (FAILED(g.d3d->CreateMaterial(&material, nullptr))) return;
        // Contents are loaded before the handle is taken, so the entry receives only a complete
        // material.
        if (!load_material(material, entry->material) || FAILED(material->GetHandle(g.device, &handle))) {
            material->Release();
            return;
        }
        entry->renderer_private[0] = m = new Material4{material, handle};
    } else {
        load_material(m->material, entry->material);
    }
    // The loading above is immediate, but the selection waits in the queue until the next flush.
    queue_state(g.pending.light, EXEC_LIGHT_MATERIAL, m->handle);
}

void d3d4_release_material(MaterialEntry* entry) {
    Material4* m = static_cast<Material4*>(entry->renderer_private[0]);
    if (!m) return;
    release(m->material);
    delete m;
    entry->renderer_private[0] = nullptr;
}

// A light object; it lights only while it is in the viewport.
struct Light4 {
    IDirect3DLight* light;
    // Keeps AddLight and DeleteLight paired, since a light may be switched on or off repeatedly.
    bool in_viewport;
};

void d3d4_set_light(int32_t, LightRecord* record) {
    // The flag is only read here and not cleared. view_release_device_objects sets it after
    // releasing a light, so the next call makes the light again.
    if (!record->changed) return;
    Light4* l = static_cast<Light4*>(record->renderer_private[0]);
    if (!l) {
        IDirect3DLight* light = nullptr;
        if (FAILED(g.d3d->CreateLight(&light, nullptr))) return;
        record->renderer_private[0] = l = new Light4{light, false};
    }
    if (record->enabled) {
        D3DLIGHT d{};
        d.dwSize = sizeof d;
        // A plain cast, so the record's type numbers must equal those of D3DLIGHTTYPE.
        d.dltType = static_cast<D3DLIGHTTYPE>(record->type);
        // Sizes come from the destination fields: four floats for the colour, three each for
        // position and direction. This structure has one colour, so only the diffuse one is
        // passed.
        std::memcpy(&d.dcvColor, record->diffuse, sizeof d.dcvColor);
        std::memcpy(&d.dvPosition, &record->position, sizeof d.dvPosition);
        std::memcpy(&d.dvDirection, &record->direction, sizeof d.dvDirection);
        d.dvRange = record->range, d.dvFalloff = record->falloff;
        d.dvAttenuation0 = record->attenuation0, d.dvAttenuation1 = record->attenuation1;
        d.dvAttenuation2 = record->attenuation2;
        d.dvTheta = record->theta, d.dvPhi = record->phi;
        l->light->SetLight(&d);
        // A light already in the viewport needs just the new values. If adding fails the flag
        // stays false, and the next change tries again.
        if (!l->in_viewport) l->in_viewport = SUCCEEDED(g.viewport->AddLight(l->light));
    } else if (l->in_viewport) {
        g.viewport->DeleteLight(l->light);
        l->in_viewport = false;
    }
}

void d3d4_release_light(int32_t, LightRecord* record) {
    Light4* l = static_cast<Light4*>(record->renderer_private[0]);
    if (!l) return;
    // The viewport must let go of the light before the light is released.
    if (l->in_viewport) g.viewport->DeleteLight(l->light);
    release(l->light);
    delete l;
    record->renderer_private[0] = nullptr;
}

// --- Frames ---

void screen_quad(uint32_t color, bool textured) {
    ScreenVertex v[4];
    screen_quad_vertices(color, g_view.rect.width, g_view.rect.height, v);
    // A texture still bound would show on a plain quad. This must come before the flush so that
    // the change takes part in it.
    if (!textured && g.stage0_texture) set_stage0_texture(0);
    flush_states();
    // Two triangles, 0-1-2 and 2-1-3, which share the edge 1-2 and run in the same direction, so
    // culling treats them alike.
    static const uint16_t STRIP[6] = {0, 1, 2, 2, 1, 3};
    ExecuteLayout layout;
    execute_layout(4, 2, false, layout);
    uint8_t* p = reserve(g.quad, layout.total_bytes) ? lock(g.quad.buffer) : nullptr;
    if (!p) return;
    write_screen_vertices(v, 4, p);
    // The vertices are already in screen coordinates, so no world matrix is named and handle 0 is
    // passed.
    write_execute_instructions(layout, EXEC_SCREEN, 0, STRIP, p);
    g.quad.buffer->Unlock();
    if (set_execute_data(g.quad.buffer, 4, layout.instruction_offset, layout.instruction_bytes))
        execute(g.quad.buffer, false);
}

void clear(uint32_t flags, uint32_t argb) {
    DWORD d3d_flags = 0;
    if (flags & D3D_CLEAR_TARGET) {
        d3d_flags |= D3DCLEAR_TARGET;
        // The viewport clears with a material and not with a colour value, so a new colour is
        // split into floats: 0xFF804000 gives red 0.502, green 0.251, blue 0 and alpha 1.
        if (argb != g.background_argb) {
            Material m{};
            const float scale = 1.0f / 255.0f;
            m.diffuse[0] = float((argb >> 16) & 255) * scale, m.diffuse[1] = float((argb >> 8) & 255) * scale;
            m.diffuse[2] = float(argb & 255) * scale, m.diffuse[3] = float(argb >> 24) * scale;
            // Remembered only when the load succeeded; otherwise the next clear in this colour
            // tries again.
            if (load_material(g.background, m)) g.background_argb = argb;
        }
    }
    if (flags & D3D_CLEAR_ZBUFFER) d3d_flags |= D3DCLEAR_ZBUFFER;
    // A request for the stencil alone ends here.
    if (!d3d_flags) return; // no stencil buffer here
    // In pixels of the back buffer, whose origin is the view's corner, not the window's.
    D3DRECT all = {0, 0, g_view.rect.width, g_view.rect.height};
    g.viewport->Clear(1, &all, d3d_flags);
}

void unbind_stage0() {
    set_stage0_texture(0);
}

void d3d4_move() {
    // Screen coordinates are needed because the copy goes to the primary surface, which covers the
    // whole screen.
    g.destination = view_screen_rect();
}

void d3d4_present() {
    present_back_buffer<DDSURFACEDESC>(g.ddraw, g.primary, g.back, g.depth, g.destination, g.capture);
}

bool set_viewport() {
    // Clip space -1..1 covers the view on both axes, as the projection of the later interfaces expects.
    D3DVIEWPORT v{};
    v.dwSize = sizeof v;
    v.dwWidth = static_cast<DWORD>(g_view.rect.width);
    v.dwHeight = static_cast<DWORD>(g_view.rect.height);
    // Half the size maps -1..1 onto the full extent: an 800 x 600 view gets scales of 400 and 300,
    // so x from -1 to 1 spans 800 pixels.
    v.dvScaleX = float(g_view.rect.width) / 2, v.dvScaleY = float(g_view.rect.height) / 2;
    v.dvMaxX = 1, v.dvMaxY = 1;
    v.dvMinZ = 0, v.dvMaxZ = 1;
    return SUCCEEDED(g.viewport->SetViewport(&v));
}

void d3d4_resize() {
    // Taken first, so that the copy target already matches the new rectangle, whatever resize_view
    // then does with the buffers.
    d3d4_move();
    resize_view(d3d4_release_object, g.back_width, g.back_height, [] { set_viewport(); });
}

// Serves both the shutdown and a start that failed halfway, so any member may still be empty. The
// view's textures, materials and lights must have been released earlier. The DirectDrawCreate
// pointer is kept for the next start.
void release_all() {
    release(g.quad.buffer);
    release(g.states.buffer);
    g.quad.size = g.states.size = 0;
    // Queued states may name handles of the device about to go, so they must not reach the next
    // one.
    g.pending = ExecuteStates{};
    g.stage0_texture = 0;
    // Matrices and the attached viewport can only be removed through the device, so this precedes
    // its release.
    if (g.device) {
        for (D3DMATRIXHANDLE* m : {&g.world, &g.view, &g.projection})
            if (*m) g.device->DeleteMatrix(*m);
        if (g.viewport_added) g.device->DeleteViewport(g.viewport);
    }
    g.world = g.view = g.projection = 0;
    g.viewport_added = false;
    release(g.background);
    release(g.viewport);
    // From here on, things go before what they were made from: the device before its back buffer,
    // and the DirectDraw object last.
    release(g.device);
    release(g.depth);
    release(g.back);
    release(g.clipper);
    release(g.primary);
    release(g.d3d);
    release(g.ddraw);
}

void d3d4_shutdown() {
    release_all();
}

void d3d4_set_projection() {
    // The contents go into the matrix at once; only the state that names the matrix as the
    // projection waits in the queue.
    g.device->SetMatrix(g.projection, reinterpret_cast<D3DMATRIX*>(g_render_state.projection.m));
    queue_state(g.pending.transform, EXEC_TRANSFORM_PROJECTION, g.projection);
}
void d3d4_set_view() {
    g.device->SetMatrix(g.view, reinterpret_cast<D3DMATRIX*>(g_scene.view_matrix.m));
    queue_state(g.pending.transform, EXEC_TRANSFORM_VIEW, g.view);
}
void d3d4_begin_scene() {
    g.device->BeginScene();
}
void d3d4_end_scene() {
    // States queued after the last object still belong to this scene.
    flush_states();
    g.device->EndScene();
}

int64_t d3d4_texture_memory() {
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    // A failed query reports 0, which start_view takes as low texture memory.
    if (FAILED(g.ddraw->GetCaps(&caps, nullptr))) return 0;
    return caps.dwVidMemFree;
}

RendererTable d3d4_table() {
    // Beginning from the defaults leaves no slot empty, even where this renderer has nothing to
    // do.
    RendererTable t = renderer_defaults();
    t.dev_shutdown = d3d4_shutdown;
    t.dev_resize = d3d4_resize;
    t.dev_move = d3d4_move;
    t.dev_present = d3d4_present;
    t.dev_set_projection = d3d4_set_projection;
    t.dev_set_view = d3d4_set_view;
    t.dev_begin_scene = d3d4_begin_scene;
    t.dev_end_scene = d3d4_end_scene;
    t.dev_draw_object = d3d4_draw_object;
    t.dev_release_object = d3d4_release_object;
    t.dev_set_light = d3d4_set_light;
    t.dev_set_material = d3d4_set_material;
    t.dev_release_material = d3d4_release_material;
    t.dev_release_light = d3d4_release_light;
    t.dev_release_texture = d3d4_release_texture;
    t.dev_select_texture = d3d4_select_texture;
    // Disabling only set the handle to 0, so enabling is the same act as selecting.
    t.dev_enable_stage = d3d4_select_texture;
    t.dev_disable_stage = d3d4_disable_stage;
    t.dev_texture_memory = d3d4_texture_memory;
    fill_direct3d_states(t);
    return t;
}

// The depth bits the device enumeration gives for the wanted device (DDBD_ flags), 0 when it does
// not list it.
struct DeviceSearch {
    const GUID* guid;
    // Stays 0 when the device is not found or names no depths; attach_depth then tries them all.
    DWORD depth_flags;
};
HRESULT WINAPI find_device(GUID* guid, LPSTR, LPSTR, D3DDEVICEDESC* hw, D3DDEVICEDESC* hel, void* context) {
    DeviceSearch* s = static_cast<DeviceSearch*>(context);
    if (!guid || !IsEqualGUID(*guid, *s->guid)) return D3DENUMRET_OK;
    // A hardware description without flags is an empty one, so the software description is used
    // instead.
    s->depth_flags = (hw->dwFlags ? hw : hel)->dwDeviceZBufferBitDepth;
    // Found, so the enumeration can stop.
    return D3DENUMRET_CANCEL;
}

IDirectDrawSurface* create_surface(DWORD caps, bool video, DWORD depth_bits) {
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        // The second attempt asks for the other kind of memory, so a full video memory costs speed
        // instead of the whole start.
        bool in_video = attempt == 0 ? video : !video;
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        // The depth field is marked as given only for a depth buffer; other surfaces pass 0 bits.
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (depth_bits ? DDSD_ZBUFFERBITDEPTH : 0);
        d.dwWidth = static_cast<DWORD>(g_view.rect.width);
        d.dwHeight = static_cast<DWORD>(g_view.rect.height);
        d.ddsCaps.dwCaps = caps | (in_video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        d.dwZBufferBitDepth = depth_bits;
        IDirectDrawSurface* s = nullptr;
        if (SUCCEEDED(g.ddraw->CreateSurface(&d, &s, nullptr))) return s;
    }
    return nullptr;
}

// A depth buffer attached to the back buffer: the deepest the device lists (every depth when the
// enumeration does not name the device).
bool attach_depth(const GUID& guid, bool video) {
    DeviceSearch search{&guid, 0};
    g.d3d->EnumDevices(find_device, &search);
    static const struct {
        DWORD flag, bits;
    } DEPTHS[] = {{DDBD_32, 32}, {DDBD_24, 24}, {DDBD_16, 16}, {DDBD_8, 8}};
    for (const auto& d : DEPTHS) {
        // With 24 and 16 listed, 32 is skipped, 24 is tried first and 16 only if that fails.
        if (search.depth_flags && !(search.depth_flags & d.flag)) continue;
        g.depth = create_surface(DDSCAPS_ZBUFFER, video, d.bits);
        if (g.depth && SUCCEEDED(g.back->AddAttachedSurface(g.depth))) return true;
        // A surface that could not be attached is dropped before the next depth is tried.
        release(g.depth);
    }
    return false;
}

void read_caps(int32_t variant) {
    D3DDEVICEDESC hw{}, hel{};
    // Both sizes must be filled in before the call, as the interface tells structure versions
    // apart by them.
    hw.dwSize = hel.dwSize = sizeof hw;
    g.device->GetCaps(&hw, &hel);
    const D3DDEVICEDESC& d = hw.dwFlags ? hw : hel; // the hardware part when the driver filled it
    RendererCaps& c = g_caps;
    const D3DPRIMCAPS& tri = d.dpcTriCaps;
    // A limit of 0 means that the driver states none, so the default in g_caps stays.
    if (d.dwMaxTextureWidth) c.max_texture_width = static_cast<int32_t>(d.dwMaxTextureWidth);
    if (d.dwMaxTextureHeight) c.max_texture_height = static_cast<int32_t>(d.dwMaxTextureHeight);
    if (d.dwMaxTextureRepeat) c.max_texture_repeat = static_cast<int32_t>(d.dwMaxTextureRepeat);
    // Only what the driver says; normalize_caps sets it again later if the device can mipmap.
    c.pow2_textures = (tri.dwTextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    c.square_textures = (tri.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    c.can_blend = (tri.dwSrcBlendCaps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)) != 0;
    c.can_mag_filter = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR) != 0;
    c.can_min_filter = (tri.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR) != 0;
    c.can_mipmap =
        (tri.dwTextureFilterCaps & (D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR |
                                    D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR)) != 0;
    c.alpha_greater = (tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATER) != 0;
    c.alpha_greater_equal = (tri.dwAlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL) != 0;
    c.hw_transform = false;
    // True for variants 1 and 2, the same two whose surfaces are first tried in video memory.
    c.hw_raster = variant < 3;
    if (d.dwMaxVertexCount) c.max_vertices = static_cast<int32_t>(d.dwMaxVertexCount);
    // One texture at a time; selecting for any other stage does nothing.
    c.max_stages = c.max_textures = 1;
    // Each kind of fog below also needs fog interpolated across the triangle, so without this bit
    // all three are off.
    const bool gouraud_fog = (tri.dwShadeCaps & D3DPSHADECAPS_FOGGOURAUD) != 0;
    c.table_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    c.vertex_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGVERTEX) != 0;
    c.range_fog = gouraud_fog && (tri.dwRasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
}

// Builds the device in order of dependence and returns at the first failure without cleaning up;
// d3d4_start then calls release_all.
bool start_device(int32_t variant) {
    const GUID* guid = direct3d_device_guid(variant);
    if (!guid) return false;
    if (FAILED(g.create(nullptr, &g.ddraw, nullptr))) return false;
    // The floating-point flag came after this interface; a runtime that refuses it gets the plain level.
    if (FAILED(g.ddraw->SetCooperativeLevel(direct3d_main_window(), DDSCL_NORMAL | DDSCL_FPUSETUP)) &&
        FAILED(g.ddraw->SetCooperativeLevel(direct3d_main_window(), DDSCL_NORMAL)))
        return false;
    if (FAILED(g.ddraw->QueryInterface(IID_IDirect3D, reinterpret_cast<void**>(&g.d3d)))) return false;
    DDSURFACEDESC pd{};
    pd.dwSize = sizeof pd;
    // No size is given, because the primary surface takes that of the current display mode.
    pd.dwFlags = DDSD_CAPS;
    pd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(g.ddraw->CreateSurface(&pd, &g.primary, nullptr))) return false;
    // The clipper follows the main window, so copies to the primary surface stay within the parts
    // of it that can be seen.
    if (FAILED(g.ddraw->CreateClipper(0, &g.clipper, nullptr)) ||
        FAILED(g.clipper->SetHWnd(0, direct3d_main_window())) || FAILED(g.primary->SetClipper(g.clipper)))
        return false;
    const bool video = variant == 1 || variant == 2;
    g.back = create_surface(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, video, 0);
    // The depth buffer has to be attached before the device is made, because the device takes its
    // depth buffer from the surface at creation.
    if (!g.back || !attach_depth(*guid, video)) return false;
    // The device is the back buffer itself, asked for the variant's device.
    if (FAILED(g.back->QueryInterface(*guid, reinterpret_cast<void**>(&g.device)))) return false;
    // Formats found by an earlier start may belong to another device, so collecting begins empty.
    g.textures = {};
    g.palette8_available = false;
    g.device->EnumTextureFormats(collect_texture_format, nullptr);
    // A device without texture formats is refused so that the next choice gets its turn, except
    // for software emulation, which may run untextured.
    if (!g.palette8_available && !g.textures.any() && variant != SOFTWARE_EMULATION_VARIANT) return false;
    if (FAILED(g.d3d->CreateViewport(&g.viewport, nullptr)) || FAILED(g.device->AddViewport(g.viewport)))
        return false;
    // Set at once, so that a failure further down still takes the viewport off the device.
    g.viewport_added = true;
    if (!set_viewport()) return false;
    D3DMATERIALHANDLE background = 0;
    if (FAILED(g.d3d->CreateMaterial(&g.background, nullptr)) || !load_material(g.background, Material{}) ||
        FAILED(g.background->GetHandle(g.device, &background)) ||
        FAILED(g.viewport->SetBackground(background)))
        return false;
    // The first clear therefore loads the material only if its colour differs from 0.
    g.background_argb = 0;
    for (D3DMATRIXHANDLE* m : {&g.world, &g.view, &g.projection})
        if (FAILED(g.device->CreateMatrix(m))) return false;
    g.back_width = g_view.rect.width, g.back_height = g_view.rect.height;
    read_caps(variant);
    // Must follow read_caps, which fills the flag, and be repeated on each start because
    // release_all resets the queue.
    g.pending.table_fog_as_vertex = g_caps.vertex_fog;
    return true;
}

bool d3d4_start(int32_t variant) {
    if (!direct3d_main_window()) return false;
    // Looked up once and kept across starts, as later attempts can use the same entry point.
    if (!g.create) g.create = reinterpret_cast<CreateFn>(direct_draw_entry("DirectDrawCreate"));
    if (!g.create) return false;
    if (!start_device(variant)) {
        // Clears away whatever the failed attempt had made, so the next candidate or variant
        // begins from nothing.
        release_all();
        return false;
    }
    d3d4_move();
    // The shared state code reaches this device through these functions, so they are set before
    // the table is handed out.
    g_d3d_states = {render_state,
                    stage_state,
                    clear,
                    screen_quad,
                    unbind_stage0,
                    1, // the mip filters as the later interfaces count them
                    2,
                    3,
                    direct3d_desktop_bits(),
                    true};
    // Written only on success. start_view wraps this bare table in its guards afterwards.
    g_renderer = d3d4_table();
    return true;
}

} // namespace

const RendererCandidate DIRECT3D4_RENDERER = {RENDERER_D3D_EXECUTE, d3d4_start};

} // namespace kuvix
