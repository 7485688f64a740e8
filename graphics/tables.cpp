#include "graphics/tables.h"

#include "foundation/language_state.h"
#include "graphics/fonts.h"
#include "graphics/icon_objects.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"

namespace kuvix {

namespace {

const ElementTable* const GRAPHICS_TABLES[] = {&COLOR_ELEMENTS, &PICTURE_ELEMENTS, &ICON_MAP_ELEMENTS,
                                               &CURSOR_ELEMENTS};

void graphics_start() {
    install_graphics_records();
    install_icon_objects();
    set_font_charset(language_state.character_set);
}

// The regions give up their icons (and so their cursors) before the records are gone.
void graphics_shutdown() {
    cursor_regions_clear();
    playfield_free();
    fonts_shutdown();
}

} // namespace

const Subsystem GRAPHICS_SUBSYSTEM = {
    .name = "graphics",
    .elements = GRAPHICS_TABLES,
    .start = graphics_start,
    .window_message = cursor_window_message,
    .shutdown = graphics_shutdown,
};

} // namespace kuvix
