// System cursors and icons made by the run-time: monochrome cursors from two bit planes, icons loaded
// from an icon file, and the cursor shown over a window.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix {

// A 32 x 32 monochrome cursor (AND and XOR planes, top row first, 4 bytes a row); nullptr on failure.
namespace platform {

void* create_cursor(const uint8_t and_plane[128], const uint8_t xor_plane[128], int32_t hot_x, int32_t hot_y);
void destroy_cursor(void* cursor);
void set_cursor(void* cursor);

// The first 32 x 32 icon of an icon file; nullptr on failure.
void* load_icon_file(const char* path);
void destroy_icon(void* icon);

// A new, empty file in the folder for temporary files (its name into out, at most capacity bytes).
bool temp_file(char* out, int32_t capacity);

// The mouse position in the window's client coordinates.
bool cursor_client_position(WindowHandle window, int32_t& x, int32_t& y);
} // namespace platform

// The hit-test code of the client area in a set-cursor message's low word.
constexpr uint32_t HIT_CLIENT = 1;

} // namespace kuvix
