// The element tables of the 2D graphics and its subsystem row.
#pragma once
#include "compiler/elements.h"
#include "executor/subsystem.h"

namespace kuvix {

extern const ElementTable COLOR_ELEMENTS;    // colour constants, colour values and shades
extern const ElementTable PICTURE_ELEMENTS;  // picture functions, back buffer transfers, picture files
extern const ElementTable ICON_MAP_ELEMENTS; // icons, maps, cell values and switches, icon files
extern const ElementTable CURSOR_ELEMENTS;   // the mouse cursor made from an icon over a rectangle
extern const ElementTable DRAWING_ELEMENTS;  // drawing commands, text output, desktop capture, printing

extern const Subsystem GRAPHICS_SUBSYSTEM;

} // namespace kuvix
