// The system objects made from icons: the window icon (through an ICO file) and the monochrome mouse
// cursor, each cached in the icon's record; and the program's cursor regions over the playfield.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "platform/window.h"

namespace kuvix {

// The icon's system icon, made on first use; nullptr when the system cannot load it.
void* icon_to_system_icon(IconRecord* icon);
// The icon's cursor, made on first use.
void* icon_to_cursor(IconRecord* icon);
// Installs the destroy functions the icon records call.
void install_icon_objects();

// A playfield rectangle (pixels, y up, x2 and y2 exclusive) that shows an icon's cursor.
struct CursorRegion {
    int64_t x1, y1, x2, y2;
    IconHandle icon;
};

// mouse_cursor: an empty rectangle does nothing; otherwise the regions wholly inside it are dropped and
// it is appended. Gives false for an empty rectangle.
bool cursor_regions_add(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const IconHandle& icon);
// The newest region containing the point, or nullptr.
const CursorRegion* cursor_region_at(int64_t x, int64_t y);
int32_t cursor_region_count();
void cursor_regions_clear();

// The main window's set-cursor message: over the client area, the cursor of the region under the
// mouse (the empty icon's region and no region leave the window's own cursor).
bool cursor_window_message(const WindowMessage& message, intptr_t* result);

} // namespace kuvix
