// Where the playfield shows in the main window: the display's zoom and the playfield's rectangle in
// client pixels. The display keeps it up to date; the mouse, the window controls and the 3D view read it.
#pragma once
#include <cstdint>

namespace kuvix {

struct PlayfieldView {
    double zoom = 1.0;             // a multiple of 1/32
    int32_t left = 0, top = 0;     // client pixels of the playfield's top-left corner
    int32_t width = 0, height = 0; // client pixels the zoomed playfield covers
};

extern PlayfieldView g_playfield_view;

} // namespace kuvix
