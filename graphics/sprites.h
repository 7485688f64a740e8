// Sprites: their movement from cell to cell in steps, their phase animation, and the lists the tick and
// the display walk (visible, moving, idling, and the draw queue ordered by level then y).
//
// Sprites are addressed by their index in the sprite pool; the lists hold indices, and an index that no
// longer names a sprite that belongs in the list (a local sprite gone with its call) is skipped and
// dropped. Positions are in cells, drawn positions in pixels (32 a cell), y upward.
#pragma once
#include <cstdint>

#include "foundation/handles.h"
#include "foundation/item_pool.h"
#include "foundation/sprite_value.h"
#include "graphics/picture_transforms.h"

namespace kuvix {

// The pool's sprite i, or nullptr when there is none.
SpriteValue* sprite_at(int32_t sprite);

// Ticks per phase step of a definition: (delay + 22) / 55, a delay below 33 ms giving 0.
int32_t delay_ticks(const SpriteDefinition& d);

// The picture a sprite shows now (its phase in its direction), the empty picture where there is none.
const PictureHandle& sprite_picture(const SpriteValue& s);
// The sprite's pixel rectangle: its drawn position and its current picture's size (inclusive).
PixelRect sprite_rect(const SpriteValue& s);

void sprite_set_position(int32_t sprite, double x, double y);
void sprite_set_direction(int32_t sprite, double angle);
void sprite_set_visible(int32_t sprite, bool on);
void sprite_set_definition(int32_t sprite, const SpriteDefinitionHandle& definition);
void sprite_set_status(int32_t sprite, double status);
// A phase to show at the sprite's next change (-1: none).
void sprite_request_phase(int32_t sprite, int32_t phase);
// The phase that will be shown next.
int32_t sprite_next_phase(const SpriteValue& s);
// Adds dx (dy) to the target and current position of every sprite.
void sprites_shift(double dx, double dy);

// One timer tick: the moving sprites take their steps, the idle ones animate.
void sprite_tick();

// Waits, ticking the program, until the sprite has no steps left or the program is told to stop.
void sprite_wait_stopped(int32_t sprite);

// The draw queue: sprites to draw in this refresh, front first; the display draws it from the back.
struct QueuedSprite {
    int32_t sprite;
    int32_t level;
    double y;
};
struct DrawQueue {
    QueuedSprite* items = nullptr;
    int32_t count = 0, capacity = 0;
};
extern DrawQueue g_draw_queue;

// Puts the sprite in the queue (once) behind the sprites of higher level and those of equal level not
// higher than it, and flags the cells it covers. A sprite already queued moves to its place by its
// current y.
void queue_sprite(int32_t sprite);
// Empties the queue, clearing every queued flag.
void draw_queue_clear();

// The visible sprites in the order they became visible, the moving ones, the idle-animated ones.
struct SpriteLists {
    IntArray visible, moving, idle;
};
extern SpriteLists g_sprite_lists;

// Forgets every list (at shutdown, and between tests).
void sprites_reset();
// Installs the free function of run-time sprite definitions and the cell elements' hooks.
void install_sprites();

} // namespace kuvix
