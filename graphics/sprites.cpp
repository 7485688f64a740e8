/*
 * Moves, turns, shows and animates the sprites of sprite_pool and queues the moved ones for
 * drawing. The setters change a sprite and enter it in the visible, moving or idle list;
 * sprite_tick then walks the moving and idle lists and advances position and phase. The flags
 * moving, in_idle_list and queued mirror membership in a list or the queue and must change
 * together with it. A change to a visible picture marks its rectangle before and after, as the two
 * may differ.
 */
#include "graphics/sprites.h"

#include <cmath>
#include <cstring>

#include "exec/exec.h"
#include "exec/variables.h"
#include "executor/message_loop.h"
#include "foundation/integers.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/map_cells.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/sprite_files.h"

namespace kuvix {

// Kept sorted by level, highest first, and then by y, lowest first. An entry copies both keys, so
// a sprite that moves must be queued again.
DrawQueue g_draw_queue;
// The lists hold pool indices, which can outlive their sprites; sprite_tick drops such entries
// from the moving and idle lists.
SpriteLists g_sprite_lists;

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Drawn positions stay well inside 32 bits, so that a rectangle's far corner cannot overflow.
constexpr double PIXEL_LIMIT = 1 << 30;

// Returned by reference from sprite_picture, so it has to live as long as the program.
const PictureHandle g_no_picture;

int32_t to_pixels(double cells) {
    // A cell is 32 pixels: 1.5 becomes 48. The negated comparison below also catches NaN, which
    // goes to the lower limit.
    double v = 32 * cells;
    if (!(v > -PIXEL_LIMIT)) return -int32_t(PIXEL_LIMIT);
    if (v > PIXEL_LIMIT) return int32_t(PIXEL_LIMIT);
    return to_int32(v);
}

// An angle's direction index among n: round(angle / (2 pi / n)) reduced into 0 .. n - 1.
int32_t direction_of(double angle, int32_t n) {
    if (n < 1) return 0;
    // With 4 directions, -pi/2 gives -1, and the remainder keeps that sign, so n is added to reach
    // 3. A full turn gives 4, which reduces to 0.
    int64_t d = to_count(angle / (TWO_PI / n)) % n;
    return static_cast<int32_t>(d < 0 ? d + n : d);
}

// Keeps the order of the others; a sprite that is not in the list changes nothing.
void remove_from(IntArray& list, int32_t sprite) {
    for (int32_t k = list.count - 1; k >= 0; --k) {
        if (list.items[k] != sprite) continue;
        std::memmove(list.items + k, list.items + k + 1, size_t(list.count - k - 1) * sizeof(int32_t));
        --list.count;
        return;
    }
}

void remove_at(IntArray& list, int32_t k) {
    std::memmove(list.items + k, list.items + k + 1, size_t(list.count - k - 1) * sizeof(int32_t));
    --list.count;
}

// Uses the sprite's present position and picture, so it must run before a change to cover the old
// area and again after it for the new one.
void mark_sprite_dirty(const SpriteValue& s) {
    PixelRect r = sprite_rect(s);
    mark_dirty_rect(r.x1, r.y1, r.x2, r.y2);
}

// The requested phase when it is one of the definition's phases (then cleared), else fallback.
int32_t take_requested(SpriteValue& s, int32_t fallback) {
    int32_t r = s.requested_phase;
    if (r < 0) return fallback;
    // Cleared before the range check, so a request the definition cannot meet is dropped and not
    // tried again.
    s.requested_phase = -1;
    return r < s.definition->phases ? r : fallback;
}

// The standing phase after the current one: a moving phase counts from the standing phases' start.
int32_t next_standing_phase(const SpriteValue& s) {
    // With 4 standing phases, moving phase 6 counts as 2 and is followed by 3.
    int32_t standing = s.definition->standing, phase = s.phase;
    if (standing < 1) return 0;
    if (phase >= standing) phase -= standing;
    return (phase + 1) % standing;
}

// The phase after the current one while moving: past the last it starts over at the first moving phase
// (at 0 without moving phases).
int32_t next_moving_phase(const SpriteValue& s) {
    const SpriteDefinition& d = *s.definition;
    // With 12 phases of which 4 are standing, 11 is followed by 4.
    int32_t phase = s.phase + 1;
    if (phase >= d.phases) phase = d.standing < d.phases ? d.standing : 0;
    return phase;
}

void start_idling(int32_t sprite, SpriteValue& s) {
    // One standing phase has nothing to animate, and the flag keeps a sprite from being listed
    // twice.
    if (s.definition->standing < 2 || s.in_idle_list) return;
    s.in_idle_list = 1;
    g_sprite_lists.idle.push(sprite);
    if (s.tick_counter <= 0) s.tick_counter = delay_ticks(*s.definition);
}

// Clearing idling makes the next start wait a full delay before its first change of phase.
void stop_idling(int32_t sprite, SpriteValue& s) {
    if (s.in_idle_list) remove_from(g_sprite_lists.idle, sprite);
    s.in_idle_list = 0;
    s.idling = 0;
}

void stop_moving(int32_t sprite, SpriteValue& s) {
    if (!s.moving) return;
    s.moving = 0;
    // A value below zero ends sprite_wait_stopped and makes the sprite read as not moving.
    s.steps_left = -1;
    remove_from(g_sprite_lists.moving, sprite);
}

// Ends a move where it was going: the sprite stands on its target.
void arrive(SpriteValue& s) {
    s.current_x = s.target_x, s.current_y = s.target_y;
    s.x_px = to_pixels(s.target_x), s.y_px = to_pixels(s.target_y);
}

// The move of a visible sprite that ends at once: it stands at its target and starts idling.
void settle(int32_t sprite, SpriteValue& s) {
    mark_sprite_dirty(s);
    arrive(s);
    if (s.moving) {
        stop_moving(sprite, s);
        // start_idling does nothing for a single standing phase, so without this the sprite would
        // stay in a walking phase.
        if (s.definition->standing == 1) s.phase = 0;
    }
    queue_sprite(sprite);
    start_idling(sprite, s);
}

// A step count from a distance: whole steps within 32 bits; a negative or undefined product is none.
int32_t step_count(double steps_per_cell, double distance) {
    double n = steps_per_cell * distance;
    // Written negated so that NaN gives 0 too. 8 steps per cell over 2.5 cells make 20.
    if (!(n >= 0.5)) return 0;
    if (n >= 2147483647.0) return INT32_MAX;
    return to_int32(n);
}

// A sprite variable takes a stored value's definition and keeps its own state.
void store_definition(int32_t sprite, SpriteValue& value) {
    sprite_set_definition(sprite, value.definition);
}

SpritePlace place_of(int32_t sprite) {
    SpritePlace place;
    if (const SpriteValue* s = sprite_at(sprite)) {
        place.x = s->current_x, place.y = s->current_y;
        place.direction = s->direction, place.directions = s->definition->directions;
    }
    return place;
}

} // namespace

SpriteValue* sprite_at(int32_t sprite) {
    // As unsigned, a negative index becomes a huge one, so one comparison covers both ends.
    if (static_cast<uint32_t>(sprite) >= static_cast<uint32_t>(sprite_pool.count())) return nullptr;
    return &sprite_pool[sprite];
}

int32_t delay_ticks(const SpriteDefinition& d) {
    // Converts milliseconds to ticks of 55 ms, rounding up from a remainder of 33: 32 gives 0, 33
    // gives 1 and 100 gives 2. The sum is made in 64 bits so that a large delay cannot overflow.
    int64_t ticks = (int64_t(d.delay) + 22) / 55;
    return ticks < 0 ? 0 : static_cast<int32_t>(ticks);
}

const PictureHandle& sprite_picture(const SpriteValue& s) {
    const SpriteDefinition& d = *s.definition;
    if (d.pictures == nullptr || s.phase < 0 || s.phase >= d.phases || s.direction < 0 ||
        s.direction >= d.directions)
        return g_no_picture;
    // Phases run fastest: with 6 phases, phase 1 of direction 2 is picture 13.
    return d.pictures[s.phase + int64_t(d.phases) * s.direction];
}

PixelRect sprite_rect(const SpriteValue& s) {
    const PictureRecord& p = *sprite_picture(s);
    // The far corner is inclusive, hence the - 1.
    return {s.x_px, s.y_px, s.x_px + p.width - 1, s.y_px + p.height - 1};
}

// Sets a new target. A hidden sprite jumps there and a visible one walks, with sprite_tick
// carrying out the steps prepared here. Calling it again during a move redirects the sprite from
// where it is.
void sprite_set_position(int32_t sprite, double x, double y) {
    SpriteValue* sp = sprite_at(sprite);
    if (sp == nullptr) return;
    SpriteValue& s = *sp;
    s.target_x = x, s.target_y = y;
    int32_t px = to_pixels(x), py = to_pixels(y);
    if (!s.visible) {
        arrive(s);
        return;
    }
    // The target falls on the pixel already shown, so there is nothing to walk, and a running move
    // ends here.
    if (px == s.x_px && py == s.y_px) {
        settle(sprite, s);
        return;
    }
    stop_idling(sprite, s);
    const SpriteDefinition& d = *s.definition;
    double dx = x - s.current_x, dy = y - s.current_y;
    s.direction = direction_of(std::atan2(dy, dx), d.directions);
    s.angle = TWO_PI * s.direction / d.directions;
    if (!s.moving) {
        s.moving = 1;
        // A count of 1 lets the very next tick take the first step. A sprite already moving keeps
        // its count and its single list entry, so a redirected walk goes on in rhythm.
        s.tick_counter = 1;
        g_sprite_lists.moving.push(sprite);
    }
    // One before the first moving phase, because the tick advances the phase before showing it.
    if (s.phase < d.standing && d.standing < d.phases) s.phase = d.standing - 1;
    int32_t steps = step_count(d.steps, std::hypot(dx, dy));
    if (steps == 0) {
        // Zero steps per cell means jumping to the target. A positive rate that merely rounds to
        // zero over a short way still takes one step.
        if (d.steps == 0) {
            settle(sprite, s);
            return;
        }
        steps = 1;
    }
    s.steps_left = steps;
    // From x 1 to 3 at 4 steps per cell there are 8 steps of 0.25.
    s.step_x = dx / steps, s.step_y = dy / steps;
}

void sprite_set_direction(int32_t sprite, double angle) {
    SpriteValue* s = sprite_at(sprite);
    if (s == nullptr) return;
    int32_t n = s->definition->directions;
    int32_t direction = direction_of(angle, n);
    // The angle is snapped even if the direction stays the same: with 4 directions, 1.7 becomes
    // pi/2.
    s->angle = TWO_PI * direction / n;
    if (direction == s->direction) return;
    if (s->visible) mark_sprite_dirty(*s);
    s->direction = direction;
    if (s->visible) mark_sprite_dirty(*s);
}

void sprite_set_visible(int32_t sprite, bool on) {
    SpriteValue* sp = sprite_at(sprite);
    if (sp == nullptr || bool(sp->visible) == on) return;
    SpriteValue& s = *sp;
    if (on) {
        s.visible = 1;
        g_sprite_lists.visible.push(sprite);
        start_idling(sprite, s);
        mark_sprite_dirty(s);
        return;
    }
    // Marked first, because the lines below may change position and phase and the old area would
    // be lost.
    mark_sprite_dirty(s);
    remove_from(g_sprite_lists.visible, sprite);
    stop_idling(sprite, s);
    if (s.moving) {
        // A sprite hidden in mid-move ends on its target, not where it was seen last.
        arrive(s);
        stop_moving(sprite, s);
    }
    int32_t standing = s.definition->standing;
    if (standing >= 1) s.phase %= standing;
    s.visible = 0;
}

void sprite_set_definition(int32_t sprite, const SpriteDefinitionHandle& definition) {
    SpriteValue* sp = sprite_at(sprite);
    if (sp == nullptr || sp->definition == definition) return;
    SpriteValue& s = *sp;
    const SpriteDefinition& old = *s.definition;
    const SpriteDefinition& now = *definition;
    if (s.visible) {
        if (old.standing > 1 && now.standing == 1) stop_idling(sprite, s);
        mark_sprite_dirty(s);
    }
    if (s.phase >= old.standing) {
        // Keeps the place within the walking phases: phase 6 with 4 standing phases becomes 4 when
        // the new definition has 2.
        s.phase += now.standing - old.standing;
        if (s.phase >= now.phases) s.phase = now.standing;
    } else if (s.phase >= now.standing) {
        s.phase = 0;
    }
    // May release the old definition, so old must not be used after this line.
    s.definition = definition;
    // Without moving phases, now.standing equals now.phases and the value chosen above would be
    // out of range.
    if (s.phase >= now.phases || s.phase < 0) s.phase = 0;
    // Derived from the angle, since the count may differ: pi/2 is direction 2 of 8 but 1 of 4.
    s.direction = direction_of(s.angle, now.directions);
    if (s.visible) {
        start_idling(sprite, s);
        mark_sprite_dirty(s);
    }
}

void sprite_set_status(int32_t sprite, double status) {
    SpriteValue* s = sprite_at(sprite);
    if (s == nullptr) return;
    s->status = status;
    s->status_shown = status > -1;
    if (s->visible) mark_sprite_dirty(*s);
}

void sprite_request_phase(int32_t sprite, int32_t phase) {
    SpriteValue* s = sprite_at(sprite);
    if (s == nullptr) return;
    // The upper bound is checked when the request is used, as the definition may change before
    // then.
    s->requested_phase = phase < 0 ? -1 : phase;
    if (s->visible) mark_sprite_dirty(*s);
}

// Follows the rules of sprite_tick without using up the request. With no steps left the next
// change is the arrival, hence a standing phase.
int32_t sprite_next_phase(const SpriteValue& s) {
    const SpriteDefinition& d = *s.definition;
    if (s.requested_phase >= 0 && s.requested_phase < d.phases) return s.requested_phase;
    if (!s.moving) return d.standing > 1 ? (s.phase + 1) % d.standing : s.phase;
    if (s.steps_left <= 0) return next_standing_phase(s);
    return next_moving_phase(s);
}

void sprites_shift(double dx, double dy) {
    for (int32_t i = 0; i < sprite_pool.count(); ++i) {
        SpriteValue& s = sprite_pool[i];
        // Target and current position shift alike, so a running move keeps its remaining steps and
        // their size.
        s.target_x += dx, s.current_x += dx;
        s.target_y += dy, s.current_y += dy;
    }
}

void sprite_tick() {
    IntArray& moving = g_sprite_lists.moving;
    // Runs downward so that removing an entry shifts just those already visited.
    for (int32_t k = moving.count - 1; k >= 0; --k) {
        int32_t sprite = moving.items[k];
        SpriteValue* sp = sprite_at(sprite);
        if (sp == nullptr || !sp->moving) {
            remove_at(moving, k);
            continue;
        }
        SpriteValue& s = *sp;
        if (--s.tick_counter > 0) continue;
        mark_sprite_dirty(s);
        // Each step lowers the count, so the arrival comes one delay after the last step. Taking
        // the target itself removes the rounding error of the added steps.
        if (--s.steps_left < 0) {
            arrive(s);
            s.phase = take_requested(s, next_standing_phase(s));
            s.moving = 0;
            remove_at(moving, k);
            // The idle loop below meets this sprite in the same tick, but with idling at 0 it just
            // loads the delay.
            start_idling(sprite, s);
        } else {
            s.current_x += s.step_x, s.current_y += s.step_y;
            s.x_px = to_pixels(s.current_x), s.y_px = to_pixels(s.current_y);
            s.tick_counter = delay_ticks(*s.definition);
            s.phase = take_requested(s, next_moving_phase(s));
        }
        queue_sprite(sprite);
    }

    IntArray& idle = g_sprite_lists.idle;
    for (int32_t k = idle.count - 1; k >= 0; --k) {
        SpriteValue* sp = sprite_at(idle.items[k]);
        if (sp == nullptr || !sp->in_idle_list) {
            remove_at(idle, k);
            continue;
        }
        SpriteValue& s = *sp;
        if (!s.idling) {
            s.idling = 1;
            s.tick_counter = delay_ticks(*s.definition);
            continue;
        }
        // At or below zero, not only at zero: a delay under 33 ms is 0 ticks and animates every tick.
        if (--s.tick_counter > 0) continue;
        mark_sprite_dirty(s);
        s.phase = take_requested(s, next_standing_phase(s));
        s.tick_counter = delay_ticks(*s.definition);
        mark_sprite_dirty(s);
    }
}

void sprite_wait_stopped(int32_t sprite) {
    while (run_flags == 0) {
        // Looked up anew each round, so no pointer into the pool is held across wait_ticks. The
        // wait ends at 0 steps left, before the arrival tick, so a following move continues
        // without a pause. It also ends when run_flags is set, perhaps with the sprite still
        // moving.
        const SpriteValue* s = sprite_at(sprite);
        if (s == nullptr || s->steps_left <= 0) return;
        wait_ticks(1);
    }
}

void queue_sprite(int32_t sprite) {
    SpriteValue* s = sprite_at(sprite);
    if (s == nullptr) return;
    mark_sprite_dirty(*s);
    DrawQueue& q = g_draw_queue;
    if (s->queued) {
        // Queued before it moved again: it takes its place by where it is now.
        int32_t k = 0;
        while (k < q.count && q.items[k].sprite != sprite) ++k;
        // With the same keys the entry already stands in the right place.
        if (k < q.count && q.items[k].y == s->current_y && q.items[k].level == s->definition->level) return;
        if (k < q.count) {
            std::memmove(q.items + k, q.items + k + 1, size_t(q.count - k - 1) * sizeof(QueuedSprite));
            --q.count;
        }
    }
    s->queued = 1;
    if (q.count == q.capacity) {
        q.capacity = q.capacity < 64 ? 64 : q.capacity * 2;
        q.items = static_cast<QueuedSprite*>(
            memory_resize(q.items, static_cast<ptrdiff_t>(q.capacity) * ptrdiff_t(sizeof(QueuedSprite))));
    }
    QueuedSprite entry{sprite, s->definition->level, s->current_y};
    int32_t at = q.count;
    while (at > 0) {
        const QueuedSprite& before = q.items[at - 1];
        // Entries with equal keys stay ahead of the new one. A sprite of level 1 and y 1 goes
        // behind level 2 with y 5 but ahead of level 1 with y 3.
        if (before.level > entry.level || (before.level == entry.level && before.y <= entry.y)) break;
        q.items[at] = before;
        --at;
    }
    q.items[at] = entry;
    ++q.count;
}

// Keeps the buffer for reuse, and skips entries whose sprites have left the pool.
void draw_queue_clear() {
    DrawQueue& q = g_draw_queue;
    for (int32_t k = 0; k < q.count; ++k)
        if (SpriteValue* s = sprite_at(q.items[k].sprite)) s->queued = 0;
    q.count = 0;
}

void sprites_reset() {
    g_sprite_lists.visible.clear();
    g_sprite_lists.moving.clear();
    g_sprite_lists.idle.clear();
    memory_free(g_draw_queue.items);
    // Resets the pointer and capacity along with the count, so the next queue_sprite allocates
    // afresh.
    g_draw_queue = DrawQueue();
}

// Sets the function pointers through which other code reaches the sprites, so it must run before
// that code uses them.
void install_sprites() {
    RecordKind<SpriteDefinition>::free = sprite_definition_free;
    g_store_sprite = store_definition;
    g_sprite_place = place_of;
    g_sprite_wait_stopped = sprite_wait_stopped;
}

} // namespace kuvix
