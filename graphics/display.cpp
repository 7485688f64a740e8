/*
 * Composes the playfield into an 8-bit frame buffer and copies the changed part to the window at
 * the current zoom. A refresh redraws the dirty cells and the sprites over them, and everything
 * drawn widens one shared blit rectangle. That rectangle is then emptied, clamped and presented in
 * one of three ways: unscaled, averaged at half size, or by nearest-neighbour tables. The zoom and
 * its tables are kept between refreshes and rebuilt when the client area, playfield size or
 * full-screen state changes. Frame rows count from the bottom and window rows from the top, so
 * positions are flipped when presenting.
 */
#include "graphics/display.h"

#include <cstring>

#include "executor/display_modes.h"
#include "executor/main_window.h"
#include "executor/message_loop.h"
#include "executor/runtime_state.h"
#include "foundation/integers.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/playfield_view.h"
#include "graphics/sprites.h"
#include "platform/bitmap_output.h"

namespace kuvix {

// Limits for drawing sprites. Its x2 and y2 are exclusive, unlike those of a PixelRect.
SpriteWindow g_sprite_window;
// The frame buffer area waiting to be shown, inclusive on all sides; x2 below x1 means that it is
// empty.
PixelRect g_blit_rect = {0, 0, -1, -1};

namespace {

constexpr uint8_t STATUS_GREEN = 80, STATUS_YELLOW = 56, STATUS_RED = 2;

// What the last refresh was worked out for, so that the next one can tell what changed, together
// with the buffers kept between refreshes.
struct DisplayState {
    const MapRecord* map = nullptr; // map 0 as last composed: another record redraws everything
    Zoom zoom;
    int32_t client_width = -1, client_height = -1, width = 0, height = 0;
    bool full_screen = false;
    bool borders = true; // the borders are to be filled
    // Nearest-neighbour tables: the frame buffer column of each display column, the row of each row.
    int32_t* columns = nullptr;
    int32_t* rows = nullptr;
    uint8_t* scratch = nullptr;
    int64_t scratch_size = 0;
    bool painting = false;
} g_display;

void extend(PixelRect& r, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // An empty rectangle is replaced, not widened; otherwise its 0, 0 corner would pull the bottom
    // left of the playfield into every update.
    if (r.x2 < r.x1) {
        r = {x1, y1, x2, y2};
        return;
    }
    if (x1 < r.x1) r.x1 = x1;
    if (y1 < r.y1) r.y1 = y1;
    if (x2 > r.x2) r.x2 = x2;
    if (y2 > r.y2) r.y2 = y2;
}

bool overlaps_dirty(const PixelRect& r) {
    const Playfield& p = g_playfield;
    if (r.x2 < 0 || r.y2 < 0 || r.x1 >= p.width || r.y1 >= p.height) return false;
    // The rectangle is cut to the playfield and turned into cells: x from 20 to 70 covers columns
    // 0 to 2.
    int32_t c1 = r.x1 < 0 ? 0 : r.x1 / 32, c2 = r.x2 >= p.width ? p.columns - 1 : r.x2 / 32;
    int32_t r1 = r.y1 < 0 ? 0 : r.y1 / 32, r2 = r.y2 >= p.height ? p.rows - 1 : r.y2 / 32;
    for (int32_t row = r1; row <= r2; ++row)
        for (int32_t c = c1; c <= c2; ++c)
            if (p.dirty[int64_t(row) * p.columns + c]) return true;
    return false;
}

// Queues every visible sprite over a dirty cell; each one queued flags its own cells, which may bring
// in further sprites, until nothing more is added.
void queue_sprites_over_dirty_cells() {
    IntArray& visible = g_sprite_lists.visible;
    bool added = true;
    while (added) {
        // A sprite passed over early in one pass may lie over cells flagged later in it, so passes
        // repeat until one queues nothing.
        added = false;
        for (int32_t k = 0; k < visible.count; ++k) {
            int32_t sprite = visible.items[k];
            SpriteValue* s = sprite_at(sprite);
            if (s == nullptr || !s->visible) {
                // Sprites that are gone or hidden are dropped from the list here. Stepping k back
                // makes the loop look at the item that moved into the gap.
                std::memmove(visible.items + k, visible.items + k + 1,
                             size_t(visible.count - k - 1) * sizeof(int32_t));
                --visible.count, --k;
                continue;
            }
            if (s->queued || !overlaps_dirty(sprite_rect(*s))) continue;
            queue_sprite(sprite);
            added = true;
        }
    }
}

IconRecord* cell_icon(const MapRecord* map, int32_t c, int32_t r) {
    // The playfield can reach beyond the map; cells out there count as holding the empty icon.
    if (map->cells == nullptr || c >= map->width || r >= map->height) return &RecordKind<IconRecord>::empty;
    return map->cells[int64_t(r) * map->width + c].icon.get();
}

void draw_queued(bool below_icons) {
    const DrawQueue& q = g_draw_queue;
    // Drawn from the end of the queue, so items nearer its start land on top. Negative levels
    // belong below the icons.
    for (int32_t k = q.count - 1; k >= 0; --k)
        if ((q.items[k].level < 0) == below_icons) draw_sprite(q.items[k].sprite);
}

// The status bar over a drawn rectangle (inclusive, bottom row y1).
void draw_status_bar(const PixelRect& r, double status) {
    const Playfield& p = g_playfield;
    int32_t width = r.x2 - r.x1 + 1, height = r.y2 - r.y1 + 1;
    // The bar needs its white bottom row, the three coloured rows at the top and some width
    // between the sides; smaller rectangles get none.
    if (width <= 2 || height <= 4) return;
    uint8_t* bottom = p.frame + int64_t(r.y1) * p.width + r.x1;
    std::memset(bottom, COLOR_WHITE, size_t(width));
    for (int32_t y = r.y1 + 1; y <= r.y2 - 3; ++y) {
        uint8_t* row = p.frame + int64_t(y) * p.width + r.x1;
        row[0] = row[width - 1] = COLOR_WHITE;
    }
    // With width 32 and status 0.75, 24 columns are green and the other 8 black.
    int32_t filled = status <= 0 ? 0 : status >= 1 ? width : to_int32(width * status);
    uint8_t color = status >= 0.5 ? STATUS_GREEN : status >= 0.25 ? STATUS_YELLOW : STATUS_RED;
    for (int32_t y = r.y2 - 2; y <= r.y2; ++y) {
        uint8_t* row = p.frame + int64_t(y) * p.width + r.x1;
        std::memset(row, color, size_t(filled));
        std::memset(row + filled, COLOR_BLACK, size_t(width - filled));
    }
}

void free_tables() {
    memory_free(g_display.columns);
    memory_free(g_display.rows);
    // update_zoom takes a null column table as a sign that the tables must be built.
    g_display.columns = g_display.rows = nullptr;
}

// Display column i shows frame column min(i * 32 / scale, size - 1).
int32_t* nearest_table(int32_t display_size, int32_t size, int32_t scale) {
    auto* table = static_cast<int32_t*>(memory_alloc(int64_t(display_size) * 4));
    for (int32_t i = 0; i < display_size; ++i) {
        // At scale 48, one and a half times, display column 3 shows frame column 3 * 32 / 48 = 2.
        int64_t from = int64_t(i) * 32 / scale;
        table[i] = static_cast<int32_t>(from < size ? from : size - 1);
    }
    return table;
}

// One buffer that only grows and is shared by the scaled ways of presenting. Its old contents are
// lost when it grows, and the caller must not free it.
uint8_t* scratch(int64_t bytes) {
    if (bytes > g_display.scratch_size) {
        memory_free(g_display.scratch);
        g_display.scratch = static_cast<uint8_t*>(memory_alloc(bytes));
        g_display.scratch_size = bytes;
    }
    return g_display.scratch;
}

// The display columns [first, last] that show frame columns x1 .. x2 (of size), at least one.
void display_span(int32_t x1, int32_t x2, int32_t size, int32_t display_size, int32_t scale, int32_t& first,
                  int32_t& last) {
    // The start rounds down and the end up, so no display column is missed. At scale 48, frame
    // columns 32 to 63 give first = 48 and end = 96, so last = 95.
    first = static_cast<int32_t>(int64_t(x1) * scale / 32);
    int64_t end = x2 >= size - 1 ? display_size : (int64_t(x2 + 1) * scale + 31) / 32;
    if (first > display_size - 1) first = display_size - 1;
    last = static_cast<int32_t>(end > display_size ? display_size : end) - 1;
    if (last < first) last = first;
}

// Brings the zoom up to date with the client area; a new zoom shows everything again.
bool update_zoom(WindowHandle window) {
    DisplayState& d = g_display;
    const Playfield& p = g_playfield;
    WindowRect client = platform::client_rect(window);
    int32_t cw = client.right - client.left, ch = client.bottom - client.top;
    bool full = g_full_screen.active;
    // The client size, playfield size and full-screen state together determine the zoom; if none
    // has changed, the tables still fit.
    if (cw == d.client_width && ch == d.client_height && p.width == d.width && p.height == d.height &&
        full == d.full_screen && d.columns != nullptr)
        return false;
    d.client_width = cw, d.client_height = ch, d.width = p.width, d.height = p.height, d.full_screen = full;
    d.zoom = zoom_for(cw, ch, p.width, p.height, full);
    free_tables();
    d.columns = nearest_table(d.zoom.width, p.width, d.zoom.scale);
    d.rows = nearest_table(d.zoom.height, p.height, d.zoom.scale);
    g_playfield_view = {d.zoom.scale / 32.0, d.zoom.left, d.zoom.top, d.zoom.width, d.zoom.height};
    return true;
}

void fill_borders(WindowHandle window) {
    const DisplayState& d = g_display;
    const Zoom& z = d.zoom;
    uint32_t color = d.full_screen ? 0 : g_main_window.window_color;
    int32_t right = z.left + z.width, bottom = z.top + z.height;
    // The strips above and below take the full client width, and the side strips only the height
    // between them, so the four do not overlap.
    platform::fill_client(window, {0, 0, d.client_width, z.top}, color);
    platform::fill_client(window, {0, bottom, d.client_width, d.client_height}, color);
    platform::fill_client(window, {0, z.top, z.left, bottom}, color);
    platform::fill_client(window, {right, z.top, d.client_width, bottom}, color);
}

// Copies the blit rectangle of the frame buffer to the window at the zoom.
void present(WindowHandle window, const PixelRect& r) {
    const Playfield& p = g_playfield;
    const Zoom& z = g_display.zoom;
    void* palette = g_runtime.system_palette;
    const void* colors = g_palette.header.colors;
    // At full size the frame buffer is handed over directly. Row r.y2 is the block's top edge:
    // with height 480 and y2 = 479 it lands on z.top.
    if (z.width == p.width && z.height == p.height) {
        BitmapView frame{p.frame, p.width, p.height, p.width, 8, colors};
        platform::draw_bitmap(window, palette, frame, r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1,
                              z.left + r.x1, z.top + p.height - 1 - r.y2);
        return;
    }
    if (z.width * 2 == p.width && z.height * 2 == p.height) {
        // Each display pixel is the average of the colours of its 2 x 2 frame buffer pixels.
        int32_t x1 = r.x1 / 2, x2 = r.x2 / 2, y1 = r.y1 / 2, y2 = r.y2 / 2;
        // Halving the bounds widens the area to whole 2 x 2 blocks: frame columns 5 to 8 become
        // display columns 2 to 4, which read frame columns 4 to 9.
        int32_t w = x2 - x1 + 1, h = y2 - y1 + 1;
        auto* out = reinterpret_cast<uint32_t*>(scratch(int64_t(w) * h * 4));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* a = p.frame + int64_t(2 * (y1 + y)) * p.width + 2 * x1;
            const uint8_t* b = a + p.width;
            for (int32_t x = 0; x < w; ++x) {
                const PaletteEntry* e[4] = {
                    &g_palette.header.colors[a[2 * x]], &g_palette.header.colors[a[2 * x + 1]],
                    &g_palette.header.colors[b[2 * x]], &g_palette.header.colors[b[2 * x + 1]]};
                uint32_t blue = 0, green = 0, red = 0;
                for (const PaletteEntry* c : e) blue += c->blue, green += c->green, red += c->red;
                // An average is not a palette colour in general, so this view holds 32-bit pixels
                // with blue lowest and passes no colour table.
                out[int64_t(y) * w + x] = (blue / 4) | ((green / 4) << 8) | ((red / 4) << 16);
            }
        }
        BitmapView view{out, w, h, w * 4, 32, nullptr};
        platform::draw_bitmap(window, palette, view, 0, 0, w, h, z.left + x1, z.top + z.height - 1 - y2);
        return;
    }
    int32_t x1, x2, y1, y2;
    display_span(r.x1, r.x2, p.width, z.width, z.scale, x1, x2);
    display_span(r.y1, r.y2, p.height, z.height, z.scale, y1, y2);
    // Rows of an 8-bit bitmap are padded to 4 bytes: w = 5 gives a stride of 8.
    int32_t w = x2 - x1 + 1, h = y2 - y1 + 1, stride = (w + 3) & ~3;
    uint8_t* out = scratch(int64_t(stride) * h);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = p.frame + int64_t(g_display.rows[y1 + y]) * p.width;
        uint8_t* to = out + int64_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) to[x] = from[g_display.columns[x1 + x]];
    }
    BitmapView view{out, w, h, stride, 8, colors};
    platform::draw_bitmap(window, palette, view, 0, 0, w, h, z.left + x1, z.top + z.height - 1 - y2);
}

} // namespace

// The scale counts in 32nds, so 32 is full size, and the smaller of the two directions wins so
// that both fit. The 4 extra pixels let a slightly small client keep a round scale: 638 pixels for
// a width of 640 give 642 * 32 / 640 = 32, and left becomes -1.
Zoom zoom_for(int32_t client_width, int32_t client_height, int32_t width, int32_t height, bool full_screen) {
    Zoom z;
    int64_t cw = client_width < 0 ? 0 : client_width, ch = client_height < 0 ? 0 : client_height;
    int64_t sx = (cw + 4) * 32 / (width < 1 ? 1 : width), sy = (ch + 4) * 32 / (height < 1 ? 1 : height);
    int64_t scale = sx < sy ? sx : sy;
    // Full screen allows only quarter steps: 45 becomes 40, which is 1.25 times. A scale below 8
    // drops to 0 here, so the lower limit must follow.
    if (full_screen) scale = scale / 8 * 8;
    if (scale < 1) scale = 1;
    if (scale > 32 * 1024) scale = 32 * 1024;
    z.scale = static_cast<int32_t>(scale);
    // round(size x scale / 32), halves up
    z.width = static_cast<int32_t>((int64_t(width) * scale + 16) / 32);
    z.height = static_cast<int32_t>((int64_t(height) * scale + 16) / 32);
    if (z.width < 1) z.width = 1;
    if (z.height < 1) z.height = 1;
    z.left = static_cast<int32_t>((cw - z.width) / 2);
    z.top = static_cast<int32_t>((ch - z.height) / 2);
    return z;
}

// Draws one sprite into the frame buffer, cut to the playfield and the sprite window, and adds the
// drawn area to the blit rectangle. Cells under the sprite are not restored here;
// compose_playfield has done that before.
void draw_sprite(int32_t sprite) {
    SpriteValue* sp = sprite_at(sprite);
    if (sp == nullptr || !sp->visible) return;
    SpriteValue& s = *sp;
    // A sprite at rest shows a requested phase at once.
    if (!s.moving && !s.idling && s.tick_counter <= 0 && s.requested_phase >= 0) {
        // A phase the definition does not have is ignored, but the request is used up either way.
        if (s.requested_phase < s.definition->phases) s.phase = s.requested_phase;
        s.requested_phase = -1;
    }
    const Playfield& p = g_playfield;
    const SpriteWindow& win = g_sprite_window;
    PictureHandle picture = sprite_picture(s);
    PixelRect r = sprite_rect(s);
    PixelRect c = {r.x1 > 0 ? r.x1 : 0, r.y1 > 0 ? r.y1 : 0, r.x2 < p.width - 1 ? r.x2 : p.width - 1,
                   r.y2 < p.height - 1 ? r.y2 : p.height - 1};
    if (c.x1 < win.x1) c.x1 = win.x1;
    if (c.y1 < win.y1) c.y1 = win.y1;
    if (c.x2 > win.x2 - 1) c.x2 = win.x2 - 1;
    if (c.y2 > win.y2 - 1) c.y2 = win.y2 - 1;
    // Nothing is left after clipping, so neither the frame nor the blit rectangle may change.
    if (c.x2 < c.x1 || c.y2 < c.y1) return;
    if (!picture.is_empty()) {
        const uint8_t* pixels = picture_pixels(picture);
        int32_t kind = picture_classify(picture.get());
        int32_t pw = picture->width;
        // The source starts as far into the picture as clipping cut off: a sprite at x1 = -10 is
        // drawn from its column 10 at frame column 0.
        put_pixel_block(p.frame + int64_t(c.y1) * p.width + c.x1, p.width,
                        pixels + int64_t(c.y1 - r.y1) * pw + (c.x1 - r.x1), pw, c.x2 - c.x1 + 1,
                        c.y2 - c.y1 + 1, kind);
    }
    // The bar follows the clipped rectangle, so it stays whole at an edge, and it is drawn even
    // without a picture.
    if (s.status_shown) draw_status_bar(c, s.status);
    extend(g_blit_rect, c.x1, c.y1, c.x2, c.y2);
}

// Builds the frame in layers: background, sprites with negative levels, icons, then the other
// sprites. Sprites are queued before any cell is drawn, because queueing flags further cells, and
// those must be repainted in the same pass.
void compose_playfield() {
    Playfield& p = g_playfield;
    const MapRecord* map = map_pool.get(0).get();
    if (map != g_display.map) {
        g_display.map = map;
        mark_all_dirty();
    }
    queue_sprites_over_dirty_cells();
    const int32_t columns = p.columns;
    // Dirty cells from the last (top right) to the first; the background goes under every cell whose
    // icon does not cover it.
    for (int64_t k = int64_t(columns) * p.rows - 1; k >= 0; --k) {
        if (!p.dirty[k]) continue;
        int32_t c = static_cast<int32_t>(k % columns), r = static_cast<int32_t>(k / columns);
        extend(g_blit_rect, c * 32, r * 32, c * 32 + 31, r * 32 + 31);
        // A plain icon covers its whole cell, so the background under it would be wasted work.
        if (icon_classify(cell_icon(map, c, r)) == KIND_PLAIN) continue;
        int64_t at = int64_t(r) * 32 * p.width + int64_t(c) * 32;
        put_pixel_block(p.frame + at, p.width, p.back + at, p.width, 32, 32, KIND_PLAIN);
    }
    draw_queued(true);
    for (int64_t k = int64_t(columns) * p.rows - 1; k >= 0; --k) {
        if (!p.dirty[k]) continue;
        // The flag is cleared only in this second pass, since both passes go by it.
        p.dirty[k] = 0;
        int32_t c = static_cast<int32_t>(k % columns), r = static_cast<int32_t>(k / columns);
        IconRecord* icon = cell_icon(map, c, r);
        int32_t kind = icon_classify(icon);
        // A clear icon has nothing to draw, and the background and lower sprites stay visible.
        if (kind == KIND_CLEAR) continue;
        put_pixel_block(p.frame + int64_t(r) * 32 * p.width + int64_t(c) * 32, p.width, icon->pixels, 32, 32,
                        32, kind);
    }
    draw_queued(false);
    draw_queue_clear();
}

// The playfield size is settled first, as composing and zooming both depend on it. Composing comes
// before presenting, and the zoom is updated before the borders and the picture, which use its
// position.
void display_refresh() {
    playfield_resize();
    if (g_playfield.resized) {
        g_playfield.resized = false;
        display_show_all();
    }
    compose_playfield();
    WindowHandle window = g_main_window.handle;
    if (window == nullptr) {
        // Without a window the frame is still composed, but its area is dropped. The first refresh
        // with a window shows everything anyway, because update_zoom finds no tables then.
        g_blit_rect = {0, 0, -1, -1};
        return;
    }
    if (update_zoom(window)) display_show_all();
    if (g_display.borders) {
        fill_borders(window);
        g_display.borders = false;
    }
    PixelRect r = g_blit_rect;
    // Emptied before presenting, so that the next refresh starts collecting afresh.
    g_blit_rect = {0, 0, -1, -1};
    const Playfield& p = g_playfield;
    // The rectangle is shared and may reach outside the frame, while present uses it directly as
    // an index.
    if (r.x1 < 0) r.x1 = 0;
    if (r.y1 < 0) r.y1 = 0;
    if (r.x2 > p.width - 1) r.x2 = p.width - 1;
    if (r.y2 > p.height - 1) r.y2 = p.height - 1;
    if (r.x2 >= r.x1 && r.y2 >= r.y1) present(window, r);
}

void display_show_all() {
    g_display.borders = true;
    extend(g_blit_rect, 0, 0, g_playfield.width - 1, g_playfield.height - 1);
}

// Gives false for other windows and for messages it does not handle, leaving result untouched.
bool display_window_message(const WindowMessage& m, intptr_t* result) {
    if (m.window == nullptr || m.window != g_main_window.handle) return false;
    switch (m.message) {
    case MSG_PAINT:
        platform::end_paint_request(m.window);
        // A paint message that arrives while this one is being served is acknowledged but starts
        // no second refresh.
        if (!g_display.painting) {
            g_display.painting = true;
            display_show_all();
            refresh_display();
            g_display.painting = false;
        }
        *result = 0;
        return true;
    case MSG_QUERYNEWPALETTE:
        // Repainting is needed only if realizing the palette changed some entries.
        if (platform::realize_palette(m.window, g_runtime.system_palette) > 0)
            platform::invalidate_window(m.window);
        *result = 1;
        return true;
    case MSG_PALETTECHANGED:
        // wparam names the window that changed the palette. Reacting to our own change would set
        // off another one, and so on.
        if (reinterpret_cast<WindowHandle>(m.wparam) != m.window &&
            platform::realize_palette(m.window, g_runtime.system_palette) > 0)
            platform::invalidate_window(m.window);
        *result = 0;
        return true;
    }
    return false;
}

void display_free() {
    free_tables();
    memory_free(g_display.scratch);
    // Resetting the state also drops the freed pointers, so a later refresh builds its tables and
    // scratch buffer anew.
    g_display = DisplayState();
    g_blit_rect = {0, 0, -1, -1};
    g_sprite_window = SpriteWindow();
}

} // namespace kuvix
