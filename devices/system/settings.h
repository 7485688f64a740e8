// The program's settings of its surroundings: the main window's title and status line, whether the
// program is the active application, the language and code page, the text font and the installed
// fonts, and the display modes for full-screen mode.
#pragma once
#include <cstdint>

#include "executor/display_modes.h"
#include "foundation/text.h"

namespace kuvix {

struct WindowTexts {
    TextString title;
    TextString status;
    bool title_changed = false;
    bool status_changed = false;
};

extern WindowTexts g_window_texts;

// The run's first step: the title is the program title.
void settings_start();
TextString status_text();
void set_status_text(const TextString& text);
// At each display refresh: the changed title and status line go to the main window. The status bar
// shows the first line of the status text while it is not empty and the window is not full screen.
void apply_window_texts();

bool app_active();
// True restores a minimised main window and brings it to the front, false brings the window that was
// in front at start-up back; the same value as the flag does nothing.
void set_app_active(bool active);

// The language number; setting an unknown one takes the system's default language. Switching
// re-reads the program's texts in the new language and gives fonts its character set.
double language_number();
void set_language(double number);
// Negative values give 0; the character set for fonts follows from the code page.
void set_code_page(double code_page);

// The installed font families, one per line (CR LF after each), each once; listed on first use.
TextString font_list();
// A trimmed, non-empty name becomes the text font.
void set_text_font(const TextString& name);

// One line per mode, "width*height/bits", with "<" after the current mode, CR LF after each.
TextString display_modes_text(const DisplayModeList& list, const DisplayMode& current);
// "width*height/bits" ('x' for '*', '\' for '/', any case): the width's absolute value, x 32 below
// 160 (icon units), at most 10000; the height x 32 below 100, at most 10000, 0 when missing; the bits
// rounded to a multiple of 8, above 24 other than 32 giving 32, 0 when missing.
DisplayMode parse_display_mode(const TextString& text);
TextString videomodes();
// Stores the mode and switches to it, unless full-screen mode is on with that very mode.
void set_videomodes(const TextString& text);

void settings_shutdown();

} // namespace kuvix
