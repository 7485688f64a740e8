// Host builds only: what tests do to the stand-in controls as the user would, and what they see of them.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// The stand-in's row-selected notice (the lparam of its notify message).
struct NoticeForHost {
    WindowHandle control;
    int32_t id;
    int32_t row;
};

// Forgets every control (call with host_reset_windows).
void host_reset_controls();
void host_set_modifiers(bool shift, bool control);
bool host_is_control(WindowHandle window);
// Where the cursor is, in the client pixels of whichever window asks.
void host_set_cursor(int32_t x, int32_t y);

// The user clicks a button or label, selects an item or a table row, types a whole text into an edit,
// scrolls (scroll-bar action code and thumb position; a track bar moves to thumb), or focuses a control.
void host_user_click(WindowHandle window);
void host_user_select(WindowHandle window, int32_t index);
void host_user_type(WindowHandle window, const char* text);
void host_user_scroll(WindowHandle window, int32_t action, int32_t thumb);
void host_user_focus(WindowHandle window);

// The window text of a stand-in control, in UTF-16 units (each byte one unit) for the text system.
int host_control_text_length(WindowHandle window);
int host_control_text_wide(WindowHandle window, char16_t* target, int capacity);
void host_set_control_text_wide(WindowHandle window, const char16_t* text);

// A button control's type (its style's low four bits), -1 for other windows; the font set on a control.
int32_t host_button_type(WindowHandle window);
void* host_control_font(WindowHandle window);

} // namespace kuvix
