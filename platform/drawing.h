// What the drawing commands need of the system's graphics: text rendered into a one-bit mask, the
// screen read back, and a picture printed on a printer the user picks.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace kuvix::platform {

// A white one-bit mask of width x height pixels to draw text on; nullptr on failure.
struct TextMask;
TextMask* text_mask_create(int32_t width, int32_t height, void* font);
// The width of a line of 8-bit characters of the code page in the mask's font.
int32_t text_mask_line_width(TextMask* mask, uint32_t code_page, const char* chars, int32_t count);
// Draws a line in black with its top-left corner at (left, top), rows counted from the top.
void text_mask_draw_line(TextMask* mask, int32_t left, int32_t top, uint32_t code_page, const char* chars,
                         int32_t count);
// The mask's rows, top first, stride bytes each, the most significant bit first; a set bit is black.
const uint8_t* text_mask_bits(TextMask* mask, int32_t& stride);
void text_mask_free(TextMask* mask);

// The screen position of a window's client origin.
bool client_origin(WindowHandle window, int32_t& x, int32_t& y);
// The width x height pixels of the screen from (left, top) as 0x00RRGGBB, top row first; what lies
// off the screen is black. False when the screen cannot be read.
bool capture_screen(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t* rgb);

// A print job: asks the user for a printer (false when cancelled or there is none), with the page
// size in device pixels.
struct PrintJob;
PrintJob* print_begin(const char16_t* document_name, int32_t& page_width, int32_t& page_height);
// Stretches 8-bit pixels (width x height, bottom row first, rows unpadded) coloured by colors (count
// entries of blue, green, red, reserved) onto the page's rectangle.
bool print_picture(PrintJob* job, const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* colors,
                   int32_t count, int32_t x, int32_t y, int32_t target_width, int32_t target_height);
// Ends the page and the document (or aborts it); true when it was printed.
bool print_end(PrintJob* job, bool ok);

} // namespace kuvix::platform
