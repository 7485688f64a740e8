#include "graphics/tables.h"

#include "foundation/language_state.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/icon_objects.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/sprites.h"

namespace kuvix {

namespace {

const ElementTable* const GRAPHICS_TABLES[] = {&COLOR_ELEMENTS,  &PICTURE_ELEMENTS, &ICON_MAP_ELEMENTS,
                                               &CURSOR_ELEMENTS, &DRAWING_ELEMENTS, &SPRITE_ELEMENTS};

// The run starts with sprite 0 on the playfield.
void graphics_start() {
    install_graphics_records();
    install_icon_objects();
    set_font_charset(language_state.character_set);
    install_sprites();
    playfield_resize();
    sprite_set_visible(0, true);
}

bool graphics_window_message(const WindowMessage& message, intptr_t* result) {
    return display_window_message(message, result) || cursor_window_message(message, result);
}

void graphics_display(DisplayEvent event) {
    if (event != DisplayEvent::MARK_ALL_DIRTY) return;
    mark_all_dirty();
    display_show_all();
}

// The regions give up their icons (and so their cursors) before the records are gone.
void graphics_shutdown() {
    cursor_regions_clear();
    sprites_reset();
    display_free();
    playfield_free();
    fonts_shutdown();
}

} // namespace

const Subsystem GRAPHICS_SUBSYSTEM = {
    .name = "graphics",
    .elements = GRAPHICS_TABLES,
    .start = graphics_start,
    .tick_phase = TickPhase::SPRITES,
    .tick = sprite_tick,
    .window_message = graphics_window_message,
    .display = graphics_display,
    .refresh = display_refresh,
    .shutdown = graphics_shutdown,
};

} // namespace kuvix
