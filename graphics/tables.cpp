#include "graphics/tables.h"

#include "graphics/pictures.h"
#include "graphics/playfield.h"

namespace kuvix {

namespace {

const ElementTable* const GRAPHICS_TABLES[] = {&COLOR_ELEMENTS, &PICTURE_ELEMENTS, &ICON_MAP_ELEMENTS};

void graphics_start() {
    install_graphics_records();
}

void graphics_shutdown() {
    playfield_free();
}

} // namespace

const Subsystem GRAPHICS_SUBSYSTEM = {
    .name = "graphics",
    .elements = GRAPHICS_TABLES,
    .start = graphics_start,
    .shutdown = graphics_shutdown,
};

} // namespace kuvix
