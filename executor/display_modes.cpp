/*
 * Switches the main window and the display between windowed and full-screen mode. The system's
 * modes are gathered once into a sorted list; a request then becomes a concrete size, the cheapest
 * fitting mode is chosen, and modes are tried in turn until the display accepts one. g_full_screen
 * carries the request, the list and the mode in use from one call to the next, while
 * g_runtime.screen follows the mode, so that layout code always computes with the current size.
 */
#include "executor/display_modes.h"

#include <algorithm>

#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"

namespace kuvix {

FullScreenState g_full_screen;

namespace {

bool usable(const DisplayMode& m) {
    return m.width >= 160 && m.width <= 10000 && m.height >= 100 && m.height <= 10000 &&
           (m.bits == 8 || m.bits == 16 || m.bits == 24 || m.bits == 32);
}

bool before(const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    return a.bits < b.bits;
}

// Extra cost of a depth when any depth will do: more bits are better.
int32_t depth_penalty(int32_t bits) {
    switch (bits) {
    case 8: return 3;
    case 16: return 2;
    case 24: return 1;
    // In a list built by display_modes_collect this can only be 32 bits.
    default: return 0;
    }
}

// The cost is the number of surplus pixels in width plus height. For 640 x 480 with bits 0, an 800
// x 600 x 32 mode costs 160 + 120 + 0 = 280 and a 640 x 480 x 16 mode costs 0 + 2, so the smaller
// one wins despite its depth.
int32_t choose_of_depth(const DisplayModeList& list, const DisplayMode& r) {
    int32_t best = -1;
    int64_t best_cost = 0;
    // Runs from the largest mode down; since only a strictly lower cost replaces the best, a tie
    // goes to the later entry, the wider one.
    for (int32_t i = list.count - 1; i >= 0; --i) {
        const DisplayMode& m = list.modes[i];
        if (m.width < r.width || m.height < r.height) continue;
        if (r.bits != 0 && m.bits != r.bits) continue;
        int64_t cost = int64_t{m.width} + m.height - r.width - r.height;
        if (r.bits == 0) cost += depth_penalty(m.bits);
        if (best < 0 || cost < best_cost) {
            best = i;
            best_cost = cost;
        }
    }
    return best;
}

} // namespace

void display_modes_collect(DisplayModeList& list, const DisplayMode* modes, int32_t count) {
    list.count = 0;
    for (int32_t i = 0; i < count && list.count < DISPLAY_MODE_LIMIT; ++i) {
        const DisplayMode& m = modes[i];
        if (!usable(m)) continue;
        if (std::find(list.modes, list.modes + list.count, m) != list.modes + list.count) continue;
        list.modes[list.count++] = m;
    }
    // Other functions depend on this order: display_mode_request takes the last entry as the
    // largest, and display_mode_try_order expects modes of equal size side by side.
    std::sort(list.modes, list.modes + list.count, before);
}

DisplayMode display_mode_request(const DisplayMode& requested, int32_t map_width, int32_t map_height,
                                 const DisplayModeList& list) {
    DisplayMode r = requested;
    // Both values serve as divisors below, so zero must not get through.
    if (map_width < 1) map_width = 1;
    if (map_height < 1) map_height = 1;
    if (r.width == 0 && r.height == 0) {
        r.width = map_width * 32;
        r.height = map_height * 32;
    } else if (r.width == 0) {
        // For a height of 600 and a map of 20 x 15 cells this gives 600 * 20 / 15 = 800. The
        // product is formed in 64 bits, as it could overflow 32.
        r.width = static_cast<int32_t>(int64_t{r.height} * map_width / map_height);
    } else if (r.height == 0) {
        r.height = static_cast<int32_t>(int64_t{r.width} * map_height / map_width);
    }
    // After this the last listed mode is at least as large as the request, so a non-empty list
    // offers something even for a huge map.
    if (list.count > 0) {
        const DisplayMode& largest = list.modes[list.count - 1];
        r.width = std::min(r.width, largest.width);
        r.height = std::min(r.height, largest.height);
    }
    return r;
}

int32_t display_mode_choose(const DisplayModeList& list, const DisplayMode& request) {
    int32_t chosen = choose_of_depth(list, request);
    // A depth that no large enough mode has is given up rather than the size.
    if (chosen < 0 && request.bits != 0) chosen = choose_of_depth(list, {request.width, request.height, 0});
    return chosen;
}

// With 640 x 480 x 16, 640 x 480 x 32, 800 x 600 x 16 and 800 x 600 x 32 listed and index 2
// chosen, the order is 2, 3, 1, 0. Each index appears at most once, so order needs room for
// list.count entries.
int32_t display_mode_try_order(const DisplayModeList& list, int32_t chosen, int32_t* order) {
    if (chosen < 0 || chosen >= list.count) return 0;
    int32_t n = 0;
    order[n++] = chosen;
    const DisplayMode& c = list.modes[chosen];
    for (int32_t i = chosen + 1; i < list.count; ++i) {
        if (list.modes[i].width != c.width || list.modes[i].height != c.height) break;
        order[n++] = i;
    }
    for (int32_t i = chosen - 1; i >= 0; --i) order[n++] = i;
    return n;
}

const DisplayModeList& display_modes() {
    if (!g_full_screen.listed) {
        // Enumeration may repeat modes at other refresh rates: gather more than the list keeps.
        static DisplayMode raw[1024];
        int32_t n = 0;
        while (n < 1024 && platform::display_mode(static_cast<uint32_t>(n), raw[n])) ++n;
        display_modes_collect(g_full_screen.modes, raw, n);
        g_full_screen.listed = true;
    }
    return g_full_screen.modes;
}

namespace {

void take_screen_metrics(const ScreenMetrics& m) {
    g_runtime.screen = m;
    g_runtime.half_fullscreen_width = m.fullscreen_width / 2;
    g_runtime.half_fullscreen_height = m.fullscreen_height / 2;
}

// Windowed mode again, whether or not the switch had succeeded.
void restore_windowed() {
    WindowHandle w = g_main_window.handle;
    subsystems_display(DisplayEvent::RELEASE_VIEW);
    platform::show_cursor(false);
    platform::restore_display_mode();
    platform::set_window_styles(w, MAIN_WINDOW_STYLE | STYLE_VISIBLE, MAIN_WINDOW_EX_STYLE);
    g_full_screen.active = false;
    // The metrics are read only once the old display mode is back, and before main_window_rect,
    // which centres the window using them.
    take_screen_metrics(platform::screen_metrics());
    bool with_status = g_main_window.status_has_text && g_full_screen.was_maximized;
    platform::place_window(w, main_window_rect(with_status), ZOrder::NOT_TOPMOST);
    if (g_full_screen.was_maximized) platform::show_window(w, ShowMode::MAXIMIZE);
    platform::show_cursor(true);
    subsystems_display(DisplayEvent::LAYOUT);
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
    subsystems_display(DisplayEvent::RESTART_VIEW);
}

} // namespace

bool full_screen_enter() {
    WindowHandle w = g_main_window.handle;
    if (w == nullptr) return false;
    subsystems_display(DisplayEvent::RELEASE_VIEW);
    // Leaving first makes was_maximized below record the windowed state, not that of the
    // full-screen window.
    if (g_full_screen.active) full_screen_leave();
    const DisplayModeList& list = display_modes();
    int32_t map_width, map_height;
    playfield_map_cells(map_width, map_height);
    int32_t chosen =
        display_mode_choose(list, display_mode_request(g_full_screen.requested, map_width, map_height, list));

    platform::show_cursor(false);
    platform::show_window(w, ShowMode::SHOW);
    if (g_main_window.status_bar != nullptr) platform::show_window(g_main_window.status_bar, ShowMode::HIDE);
    // Must be read before the window is restyled and resized; restore_windowed maximizes again
    // according to it.
    g_full_screen.was_maximized = platform::window_maximized(w);
    platform::set_window_styles(w, STYLE_POPUP | STYLE_VISIBLE, EXSTYLE_CONTROLPARENT);
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);

    int32_t order[DISPLAY_MODE_LIMIT];
    int32_t tries = display_mode_try_order(list, chosen, order);
    for (int32_t k = 0; k < tries; ++k) {
        const DisplayMode& m = list.modes[order[k]];
        if (!platform::change_display_mode(m)) continue;
        // The metrics must be in place before LAYOUT is sent, and the whole screen counts as
        // usable area here.
        take_screen_metrics({m.width, m.height, m.width, m.height, m.bits});
        platform::place_window(w, {0, 0, m.width, m.height}, ZOrder::TOPMOST);
        platform::show_cursor(true);
        g_full_screen.mode = m;
        g_full_screen.active = true;
        subsystems_display(DisplayEvent::LAYOUT);
        subsystems_display(DisplayEvent::RESTART_VIEW);
        return true;
    }
    // Reached when no mode was chosen or each one tried was refused; the window already has its
    // popup style, which has to be undone.
    restore_windowed();
    return false;
}

void full_screen_leave() {
    if (!g_full_screen.active || g_main_window.handle == nullptr) return;
    restore_windowed();
}

void full_screen_activate(bool active) {
    // Without this test a windowed program would be maximized or minimized at each change of
    // activation.
    if (!g_full_screen.active) return;
    WindowHandle w = g_main_window.handle;
    if (active) {
        platform::show_window(w, ShowMode::MAXIMIZE);
        platform::change_display_mode(g_full_screen.mode);
        subsystems_display(DisplayEvent::RESTART_VIEW);
    } else {
        // g_full_screen.active and mode stay set while the program is in the background, which is
        // how the next activation knows what to switch back to.
        platform::restore_display_mode();
        platform::show_window(w, ShowMode::MINIMIZE);
    }
}

} // namespace kuvix
