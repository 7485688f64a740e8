#include "graphics/tables.h"

namespace kuvix {

namespace {
const ElementTable* const GRAPHICS_TABLES[] = {&COLOR_ELEMENTS};
}

const Subsystem GRAPHICS_SUBSYSTEM = {
    .name = "graphics",
    .elements = GRAPHICS_TABLES,
};

} // namespace kuvix
