/*
 * Holds the window title and status text and changes the language, code page, font and display
 * mode at run time. The title and status setters store the text and mark it changed;
 * apply_window_texts later carries it to the windows and shows or hides the status bar. Changing
 * the language or the code page ends by passing language_state's character set to the fonts.
 * Display modes go out as text lines and come in through parse_display_mode.
 */
#include "devices/system/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devices/system/console.h"
#include "devices/system/dialogs.h"
#include "devices/system/system_services.h"
#include "executor/main_window.h"
#include "executor/runtime_state.h"
#include "executor/subsystem.h"
#include "foundation/integers.h"
#include "foundation/language_state.h"
#include "foundation/pools.h"
#include "graphics/fonts.h"
#include "image/language.h"
#include "image/loader.h"
#include "platform/system.h"
#include "platform/text_system.h"

namespace kuvix {

WindowTexts g_window_texts;

namespace {

TextString g_font_list;
bool g_fonts_listed = false;

void set_window_caption(WindowHandle window, const TextString& text) {
    if (window == nullptr) return;
    std::vector<char16_t> wide(size_t(text.wide_length()) + 1, 0);
    // The buffer has one unit more than to_wide may fill, which leaves the place for the
    // terminator.
    wide[size_t(text.to_wide(wide.data(), static_cast<int32_t>(wide.size()) - 1))] = 0;
    platform::set_window_text(window, wide.data());
}

void place_status_bar(bool visible) {
    MainWindowState& w = g_main_window;
    if (visible == w.status_visible) return;
    w.status_visible = visible;
    platform::show_window(w.status_bar, visible ? ShowMode::SHOW : ShowMode::HIDE);
    // The window grows by the bar, so that the playfield keeps its size.
    if (!g_full_screen.active && !platform::window_maximized(w.handle))
        platform::place_window(w.handle, main_window_rect(visible), ZOrder::KEEP);
    // Read after the window was placed, so that the bar gets the new client size.
    WindowRect client = platform::client_rect(w.handle);
    // MSG_SIZE carries the width in the low 16 bits and the height above them: 640 by 480 gives
    // 0x01E00280.
    platform::send_message(
        w.status_bar, MSG_SIZE, 0,
        static_cast<intptr_t>((client.right - client.left) | (client.bottom - client.top) << 16));
    subsystems_display(DisplayEvent::LAYOUT);
    subsystems_display(DisplayEvent::MARK_ALL_DIRTY);
}

// A number at position i: optional sign, digits and a fraction; 0 and missing when none.
double read_number(const TextString& t, int32_t& i, bool& found) {
    // Without a number i returns to before the sign. Spaces are not skipped. In "1.2.3" the scan
    // passes the whole run, while atof reads 1.2.
    int32_t start = i;
    if (t.at(i) == '-' || t.at(i) == '+') ++i;
    int32_t digits = i;
    while ((t.at(i) >= '0' && t.at(i) <= '9') || t.at(i) == '.') ++i;
    found = i > digits;
    if (!found) {
        i = start;
        return 0;
    }
    return std::atof(t.middle(start, i - start).chars());
}

int32_t mode_size(double value, double icon_below) {
    double v = std::fabs(value);
    // Small sizes count blocks of 32 pixels: with icon_below at 160, 20 becomes 640 while 160
    // stays 160.
    if (v < icon_below) v *= 32;
    if (v > 10000) v = 10000;
    return static_cast<int32_t>(std::lround(v));
}

} // namespace

TextString window_title() {
    return g_window_texts.title;
}

void set_window_title(const TextString& title) {
    g_window_texts.title = title;
    g_window_texts.title_changed = true;
    // The console gets the title at once, the window only in apply_window_texts.
    if (console_is_on()) platform::console_set_title(title.chars(), language_state.code_page);
}

void settings_start() {
    g_window_texts.title = text_from_chars(program_title());
}

TextString status_text() {
    return g_window_texts.status;
}

void set_status_text(const TextString& text) {
    g_window_texts.status = text;
    g_window_texts.status_changed = true;
    g_main_window.status_has_text = !text.empty();
}

void apply_window_texts() {
    WindowTexts& t = g_window_texts;
    if (t.title_changed) {
        t.title_changed = false;
        set_window_caption(g_main_window.handle, t.title);
    }
    // Full screen hides the bar whatever the status text, so entering or leaving it can also get
    // past the next test.
    bool visible = !t.status.empty() && !g_full_screen.active;
    if (!t.status_changed && visible == g_main_window.status_visible) return;
    // Leaving before the flag is cleared keeps the status text pending until there is a bar.
    if (g_main_window.status_bar == nullptr) return;
    if (t.status_changed) set_window_caption(g_main_window.status_bar, first_line(t.status));
    t.status_changed = false;
    place_status_bar(visible);
}

bool app_active() {
    return g_runtime.application_active;
}

void set_app_active(bool active) {
    if (active == g_runtime.application_active) return;
    if (active) {
        if (g_main_window.minimized) platform::show_window(g_main_window.handle, ShowMode::RESTORE);
        platform::set_foreground_window(g_main_window.handle);
    } else {
        platform::set_foreground_window(g_runtime.previous_foreground);
    }
    g_runtime.application_active = active;
}

double language_number() {
    return g_language.language_id;
}

void set_language(double number) {
    int32_t id = to_int32(number);
    // A negative number skips the lookup. Without a row the low byte of the user's default
    // language is tried: 0x0407 looks up 7.
    int row = id >= 0 ? language_row_for(static_cast<uint32_t>(id)) : -1;
    if (row < 0) row = language_row_for(platform::user_default_language() & 0xFF);
    select_language(row); // none of the table's: English
    // The program's texts again, in the new language: every pool text still carrying its text number
    // outside the copies the global lists made.
    int32_t count = program_text_count();
    // All texts are read first, in order, so that the index in texts is the text number the pool
    // entries carry.
    std::vector<TextString> texts;
    texts.reserve(size_t(count > 0 ? count : 0));
    text_reading_start();
    for (int32_t i = 0; i < count; ++i) texts.push_back(read_text());
    for (int32_t i = 0; i < text_pool.count(); ++i) {
        if (i >= g_tree.texts_before_lists && i < g_tree.texts_after_lists) continue;
        int32_t n = text_pool[i].text_number();
        if (n >= 0 && n < count) text_pool.set(i, texts[size_t(n)]);
    }
    set_font_charset(language_state.character_set);
}

void set_code_page(double code_page) {
    int32_t v = to_int32(code_page);
    uint32_t page = v > 0 ? static_cast<uint32_t>(v) : 0;
    language_state.code_page = page;
    language_state.character_set = charset_for_code_page(page);
    set_font_charset(language_state.character_set);
}

TextString font_list() {
    // A flag rather than a test for an empty list, so that the system is asked once even if it
    // names no font.
    if (!g_fonts_listed) {
        g_fonts_listed = true;
        // Each name once: a name already listed starts the list or follows a line break.
        platform::font_families(
            [](const char* name, void*) {
                TextString line = text_from_chars(name);
                line.append("\r\n");
                // The line break is part of the search, so "Arial" is not found in "Arial Black";
                // the leading break in the second search keeps it from matching the end of a
                // longer name.
                if (g_font_list.find(line) == 0) return;
                TextString with_break = text_from_chars("\r\n");
                with_break.append(line);
                if (g_font_list.find(with_break) >= 0) return;
                g_font_list.append(line);
            },
            nullptr);
    }
    return g_font_list;
}

void set_text_font(const TextString& name) {
    TextString n = name;
    n.trim_left();
    n.trim_right();
    // A blank name leaves the font as it is.
    if (!n.empty()) set_text_font_name(n);
}

TextString display_modes_text(const DisplayModeList& list, const DisplayMode& current) {
    TextString text;
    for (int32_t i = 0; i < list.count; ++i) {
        const DisplayMode& m = list.modes[i];
        // Three numbers of up to 11 characters, the two separators, the mark, CR, LF and the
        // terminator need at most 39 bytes.
        char line[48];
        std::snprintf(line, sizeof line, "%d*%d/%d%s\r\n", m.width, m.height, m.bits,
                      m == current ? "<" : "");
        text.append(line);
    }
    return text;
}

// "640x480/16" gives 640, 480 and 16; "20*15" gives 640 by 480 through mode_size. A part left out
// stays 0: "/32" sets only the depth.
DisplayMode parse_display_mode(const TextString& source) {
    TextString t = source;
    t.to_lower();
    int32_t i = 0;
    bool found = false;
    DisplayMode mode{0, 0, 0};
    mode.width = mode_size(read_number(t, i, found), 160);
    int32_t times = t.find('*') >= 0 ? t.find('*') : t.find('x');
    if (times >= 0) {
        int32_t j = times + 1;
        double h = read_number(t, j, found);
        mode.height = found && h > 0 ? mode_size(h, 100) : 0;
    }
    int32_t slash = t.find('/') >= 0 ? t.find('/') : t.find('\\');
    if (slash >= 0) {
        int32_t j = slash + 1;
        double b = read_number(t, j, found);
        if (found && b > 0) {
            double bits = std::round(b / 8) * 8;
            // Depths go to the nearest multiple of 8, and a result above 24 becomes 32: 15 / 8 =
            // 1.875 rounds to 2 and gives 16, while 30 and 40 both give 32.
            mode.bits = bits > 24 && bits != 32 ? 32 : static_cast<int32_t>(bits);
        }
    }
    return mode;
}

TextString videomodes() {
    const ScreenMetrics& s = g_runtime.screen;
    DisplayMode current = g_full_screen.active ? g_full_screen.mode
                                               : DisplayMode{s.screen_width, s.screen_height, s.color_depth};
    return display_modes_text(display_modes(), current);
}

void set_videomodes(const TextString& text) {
    DisplayMode mode = parse_display_mode(text);
    // Compared with the last request, not with the mode in use, so that repeating a request does
    // nothing even when the two differ.
    if (g_full_screen.active && mode == g_full_screen.requested) return;
    g_full_screen.requested = mode;
    full_screen_enter();
}

void settings_shutdown() {
    g_window_texts = WindowTexts();
    g_font_list = TextString();
    // Lets the next font_list ask the system again.
    g_fonts_listed = false;
}

} // namespace kuvix
