// SpriteValue: the 104-byte value of a sprite variable. It holds one reference to a shared sprite
// definition and the sprite's own state: where it stands and goes, what it shows, and which of the
// sprite module's lists it is in. Doubles sit at offset 8 so that they are aligned on i686.
#pragma once

#include <cstdint>

#include "foundation/handles.h"

namespace kuvix {

struct SpriteValue {
    SpriteDefinitionHandle definition;
    uint8_t visible = 0;                 // drawn on the playfield
    uint8_t moving = 0;                  // in the moving list
    uint8_t queued = 0;                  // in the current draw queue
    uint8_t idling = 0;                  // its idle animation has started counting
    double target_x = 0, target_y = 0;   // where it goes, in cells
    double current_x = 0, current_y = 0; // where it is, in cells
    double step_x = 0, step_y = 0;       // movement per step
    double angle = 0;                    // 2 pi x direction / directions
    double status = -1;                  // status indicator value
    int32_t x_px = 0, y_px = 0;          // drawn lower-left corner: round(32 x current position)
    int32_t tick_counter = 0;            // ticks left until the next step
    int32_t steps_left = 0;              // steps of the current move still to do; -1 none
    int32_t phase = 0;
    int32_t direction = 0;        // 0 .. directions - 1
    int32_t requested_phase = -1; // shown at the next change; -1 none
    uint8_t status_shown = 0;     // status indicator visible
    uint8_t in_idle_list = 0;     // listed for idle animation
    uint8_t reserved[2] = {};
};
static_assert(sizeof(void*) != 4 || sizeof(SpriteValue) == 104);

} // namespace kuvix
