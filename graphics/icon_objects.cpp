#include "graphics/icon_objects.h"

#include <cmath>
#include <new>

#include "exec/exec.h"
#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "foundation/memory.h"
#include "graphics/element_helpers.h"
#include "graphics/ico.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/playfield_view.h"
#include "graphics/tables.h"
#include "platform/files.h"
#include "platform/icon_objects.h"

namespace kuvix {

namespace {

constexpr int32_t REGION_GROWTH = 64;

struct Regions {
    CursorRegion* items = nullptr;
    int32_t count = 0, capacity = 0;
};
Regions g_regions;

// The cursor this module showed last, and one whose icon went away while it was shown: the system
// must not lose the cursor it shows, so that one is destroyed once another is shown.
void* g_shown_cursor = nullptr;
void* g_retired_cursor = nullptr;

void show_cursor(void* cursor) {
    platform::set_cursor(cursor);
    g_shown_cursor = cursor;
    if (g_retired_cursor != nullptr && g_retired_cursor != cursor) {
        platform::destroy_cursor(g_retired_cursor);
        g_retired_cursor = nullptr;
    }
}

void destroy_icon(void* icon) {
    platform::destroy_icon(icon);
}
void destroy_cursor(void* cursor) {
    if (cursor != g_shown_cursor) {
        platform::destroy_cursor(cursor);
        return;
    }
    if (g_retired_cursor != nullptr) platform::destroy_cursor(g_retired_cursor); // no longer shown
    g_retired_cursor = cursor;
}

// The cursor where no region decides: the window's, in full-screen mode the program's own.
void* default_cursor() {
    return g_full_screen.active && g_main_window.program_cursor != nullptr ? g_main_window.program_cursor
                                                                           : g_main_window.arrow_cursor;
}

// The mouse in playfield pixels (y up), from the main window's client area and where the display shows
// the playfield in it. In full-screen mode a point outside is taken to the nearest edge; in a window it
// is not on the playfield.
bool mouse_on_playfield(int64_t& x, int64_t& y) {
    int32_t cx, cy;
    if (g_main_window.handle == nullptr || !platform::cursor_client_position(g_main_window.handle, cx, cy))
        return false;
    Canvas c = playfield_canvas();
    const PlayfieldView& v = g_playfield_view;
    double zoom = v.zoom > 0 ? v.zoom : 1.0;
    x = static_cast<int64_t>(std::floor((cx - v.left) / zoom));
    y = int64_t(c.height) - 1 - static_cast<int64_t>(std::floor((cy - v.top) / zoom));
    if (g_full_screen.active) {
        x = x < 0 ? 0 : (x >= c.width ? c.width - 1 : x);
        y = y < 0 ? 0 : (y >= c.height ? c.height - 1 : y);
        return true;
    }
    return x >= 0 && y >= 0 && x < c.width && y < c.height;
}

// The cursor for the point, or nullptr for the window's own.
void* cursor_at(int64_t x, int64_t y) {
    const CursorRegion* r = cursor_region_at(x, y);
    if (r == nullptr || r->icon.is_empty()) return nullptr;
    return icon_to_cursor(r->icon.get());
}

// Slots: icon, x, y, w, h (the rectangle in cells).
void exec_mouse_cursor(const ExecItem* self) {
    Operands op(self);
    IconHandle icon;
    op.icon(&icon);
    double x = op.number(), y = op.number(), w = op.number(), h = op.number();
    if (!cursor_regions_add(units_to_pixels(x), units_to_pixels(y), units_to_pixels(x + w),
                            units_to_pixels(y + h), icon))
        return;
    int64_t mx, my;
    if (mouse_on_playfield(mx, my) && cursor_region_at(mx, my) == &g_regions.items[g_regions.count - 1]) {
        void* cursor = cursor_at(mx, my);
        show_cursor(cursor != nullptr ? cursor : default_cursor());
    }
}

constexpr ValueType N = ValueType::NUMBER;
constexpr SlotSpec MOUSE_CURSOR_SLOTS[] = {{EL_mouse_cursor_pic, ValueType::ICON, 0},
                                           {EL_mouse_cursor_x, N, 0},
                                           {EL_mouse_cursor_y, N, 0},
                                           {EL_mouse_cursor_w, N, 2000000},
                                           {EL_mouse_cursor_h, N, 2000000}};

const ElementRow CURSOR_ROWS[] = {
    slots<exec_mouse_cursor>(EL_mouse_cursor, MOUSE_CURSOR_SLOTS),
};

} // namespace

const ElementTable CURSOR_ELEMENTS = element_table(CURSOR_ROWS);

void install_icon_objects() {
    g_destroy_system_icon = destroy_icon;
    g_destroy_system_cursor = destroy_cursor;
}

void* icon_to_system_icon(IconRecord* icon) {
    if (icon->system_icon != nullptr) return icon->system_icon;
    uint8_t bytes[ICO_WRITTEN_SIZE];
    icon_write_bytes(icon_pixels_of(IconHandle::share(icon)), bytes);
    char path[1024];
    if (!platform::temp_file(path, sizeof path)) return nullptr;
    platform::FileHandle f = platform::file_open_write(path);
    bool written = f != nullptr && platform::file_write_at(f, 0, bytes, ICO_WRITTEN_SIZE) == ICO_WRITTEN_SIZE;
    if (f != nullptr) platform::file_close(f);
    if (written) icon->system_icon = platform::load_icon_file(path);
    platform::file_remove(path);
    return icon->system_icon;
}

void* icon_to_cursor(IconRecord* icon) {
    if (icon->system_cursor != nullptr) return icon->system_cursor;
    CursorPlanes planes;
    icon_cursor_planes(icon_pixels_of(IconHandle::share(icon)), planes);
    icon->system_cursor =
        platform::create_cursor(planes.and_plane, planes.xor_plane, planes.hot_x, planes.hot_y);
    return icon->system_cursor;
}

bool cursor_regions_add(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const IconHandle& icon) {
    if (x2 <= x1 || y2 <= y1) return false;
    Regions& r = g_regions;
    int32_t kept = 0;
    for (int32_t i = 0; i < r.count; ++i) {
        CursorRegion& c = r.items[i];
        bool inside = c.x1 >= x1 && c.y1 >= y1 && c.x2 <= x2 && c.y2 <= y2;
        if (inside) {
            c.~CursorRegion();
            continue;
        }
        if (kept != i) {
            new (&r.items[kept]) CursorRegion(std::move(c));
            c.~CursorRegion();
        }
        ++kept;
    }
    r.count = kept;
    if (r.count == r.capacity) {
        r.capacity += REGION_GROWTH;
        r.items = static_cast<CursorRegion*>(
            memory_resize(r.items, static_cast<ptrdiff_t>(r.capacity) * ptrdiff_t(sizeof(CursorRegion))));
    }
    new (&r.items[r.count++]) CursorRegion{x1, y1, x2, y2, icon};
    return true;
}

const CursorRegion* cursor_region_at(int64_t x, int64_t y) {
    for (int32_t i = g_regions.count - 1; i >= 0; --i) {
        const CursorRegion& c = g_regions.items[i];
        if (x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2) return &c;
    }
    return nullptr;
}

int32_t cursor_region_count() {
    return g_regions.count;
}

void cursor_regions_clear() {
    for (int32_t i = 0; i < g_regions.count; ++i) g_regions.items[i].~CursorRegion();
    memory_free(g_regions.items);
    g_regions = Regions();
    show_cursor(g_main_window.arrow_cursor); // no icon's cursor stays shown
}

bool cursor_window_message(const WindowMessage& m, intptr_t* result) {
    if (m.message != MSG_SETCURSOR || m.window != g_main_window.handle) return false;
    int64_t x, y;
    if ((m.lparam & 0xFFFF) != HIT_CLIENT || !mouse_on_playfield(x, y)) {
        // The window's own cursors (frame, caption, beside the playfield) take over from here.
        if (g_retired_cursor != nullptr) show_cursor(g_main_window.arrow_cursor);
        return false;
    }
    void* cursor = cursor_at(x, y);
    show_cursor(cursor != nullptr ? cursor : default_cursor());
    *result = 1;
    return true;
}

} // namespace kuvix
