// Host builds only: what tests set and see of the host's stand-in fonts.
#pragma once
#include <cstdint>

#include "platform/fonts.h"

namespace kuvix {

// Fonts made and not yet deleted (stock fonts not counted).
int32_t host_fonts_alive();
// The next count creations fail (each try, the plain retry included, is one creation).
void host_fail_font_creations(int32_t count);
// What a font made by create_font was asked for (its face copied); nullptr for any other pointer.
const platform::FontRequest* host_font_request(const void* font);

} // namespace kuvix
