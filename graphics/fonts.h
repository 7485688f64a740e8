// Font selection: the font a text is drawn with, chosen from its family switches, height, width factor
// and angle, through a cache of 64 shared fonts (slots 0..3 the stock fonts). Text output and the
// window controls use it.
#pragma once
#include <cstdint>

#include "foundation/text.h"

namespace kuvix {

struct FontChoice {
    bool fixed = false, serif = false, bold = false, italic = false, underline = false, strikeout = false;
    int32_t height = 0;        // pixels; 0 gives 16
    double width_factor = 1.0; // its absolute value scales the character width
    double angle = 0.0;        // radians
};

// The font for a choice, with one more user; never null (the system font at worst).
void* font_acquire(const FontChoice& choice);
// One user fewer; a font outside the cache is deleted at its last release.
void font_release(void* font);
// The program's text font, used when fixed and serif are both chosen ("Impact" at start).
void set_text_font_name(const TextString& name);
TextString text_font_name();
// The character set fonts are created with: the current language's, or the default set.
// A set equal to the system's own is taken as the default set.
void set_font_charset(uint32_t charset);
// Deletes every font made here; the cache starts empty again.
void fonts_shutdown();

} // namespace kuvix
