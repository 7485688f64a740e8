// The sprite machine: moves in steps timed by the definition's delay, the phases shown while moving, at
// rest and when asked for, definitions replaced under a sprite, and the draw queue's order.
#include <cmath>
#include <vector>

#include "sprite_fixture.h"

namespace kuvix {
namespace {

TEST_F(Sprites, AFreshSpriteHasNoRequestedPhaseAndNoStatus) {
    SpriteValue v;
    EXPECT_EQ(v.requested_phase, -1);
    EXPECT_EQ(v.status, -1);
    EXPECT_FALSE(v.status_shown);
    EXPECT_TRUE(v.definition.is_empty());
}

TEST_F(Sprites, AMoveTakesItsStepsSpacedByTheDelayThenAnArrivalTick) {
    struct Case {
        double steps;
        int32_t delay;
        double distance;
        int32_t ticks; // until it stops
    } cases[] = {
        {8, 55, 1, 9},    // 8 steps a tick apart, then the arrival
        {8, 110, 1, 17},  // two ticks a step
        {8, 10, 1, 9},    // a delay under 33 ms is 0 ticks: a step every tick
        {4, 55, 2.5, 11}, // round(4 x 2.5) = 10 steps
        {8, 55, 0.05, 2}, // round(0.4) = 0 steps: one step all the same
    };
    for (const Case& c : cases) {
        int32_t i = add_sprite({.delay = c.delay, .steps = c.steps});
        sprite_set_position(i, c.distance, 0);
        EXPECT_TRUE(sprite(i).moving);
        EXPECT_EQ(ticks_until_stopped(i), c.ticks) << c.steps << " steps per cell, " << c.delay << " ms";
        EXPECT_EQ(sprite(i).current_x, c.distance);
        EXPECT_EQ(sprite(i).x_px, std::lround(32 * c.distance));
        EXPECT_EQ(sprite(i).steps_left, -1);
        EXPECT_EQ(g_sprite_lists.moving.count, 0);
    }
}

TEST_F(Sprites, StepsMoveTheDrawnPositionAndFlagTheCellsCrossed) {
    int32_t i = add_sprite({.steps = 4});
    mark_all_dirty();
    std::memset(g_playfield.dirty, 0, size_t(g_playfield.columns) * size_t(g_playfield.rows));
    sprite_set_position(i, 1, 0);
    sprite_tick();
    EXPECT_EQ(sprite(i).x_px, 8);
    EXPECT_DOUBLE_EQ(sprite(i).current_x, 0.25);
    EXPECT_TRUE(sprite(i).queued);
    // Its old place (cell 0) and its new one (cells 0 and 1) are flagged; row 1 is not.
    EXPECT_TRUE(g_playfield.dirty[0]);
    EXPECT_TRUE(g_playfield.dirty[1]);
    EXPECT_FALSE(g_playfield.dirty[2]);
    EXPECT_FALSE(g_playfield.dirty[4]);
}

TEST_F(Sprites, WaitingForTheSpriteEndsWhenItsLastStepIsTaken) {
    int32_t i = add_sprite({.steps = 2});
    sprite_set_position(i, 1, 0);
    sprite_tick();
    EXPECT_EQ(sprite(i).steps_left, 1);
    sprite_tick();
    EXPECT_EQ(sprite(i).steps_left, 0);
    EXPECT_TRUE(sprite(i).moving) << "the arrival is the next tick";
    sprite_wait_stopped(i); // no steps left: returns without ticking
    EXPECT_TRUE(sprite(i).moving);
    // A new target before the arrival continues the walk without a pause.
    sprite_set_position(i, 2, 0);
    EXPECT_EQ(sprite(i).steps_left, 2);
    EXPECT_EQ(sprite(i).tick_counter, 1);
    sprite_tick();
    EXPECT_DOUBLE_EQ(sprite(i).current_x, 1.5);
}

TEST_F(Sprites, AMoveWithinThePixelItStandsOnEndsTheMoveAtOnce) {
    int32_t i = add_sprite({.phases = 3, .standing = 1});
    sprite_set_position(i, 1, 0);
    sprite_tick(), sprite_tick();
    ASSERT_TRUE(sprite(i).moving);
    double x = sprite(i).current_x;
    sprite_set_position(i, x + 1.0 / 128, 0); // the same pixel
    EXPECT_FALSE(sprite(i).moving);
    EXPECT_EQ(sprite(i).steps_left, -1);
    EXPECT_EQ(sprite(i).phase, 0) << "one standing phase: back to phase 0";
    EXPECT_EQ(sprite(i).current_x, x + 1.0 / 128);
    EXPECT_EQ(g_sprite_lists.moving.count, 0);
    sprite_tick();
    EXPECT_FALSE(sprite(i).moving) << "no new move starts";
}

TEST_F(Sprites, NoStepsPerCellJumpsAndInvisibleSpritesArriveAtOnce) {
    int32_t jumper = add_sprite({.steps = 0});
    sprite_set_position(jumper, 3, 2);
    EXPECT_FALSE(sprite(jumper).moving);
    EXPECT_EQ(sprite(jumper).x_px, 96);
    EXPECT_EQ(sprite(jumper).y_px, 64);
    int32_t hidden = add_sprite({}, false);
    sprite_set_position(hidden, 2, 1);
    EXPECT_FALSE(sprite(hidden).moving);
    EXPECT_EQ(sprite(hidden).current_x, 2);
    EXPECT_EQ(sprite(hidden).x_px, 64);
}

TEST_F(Sprites, StepCountsStayWithin32BitsAndNeverPointAway) {
    int32_t far = add_sprite({.steps = 1000000});
    sprite_set_position(far, 1e9, 0);
    EXPECT_EQ(sprite(far).steps_left, INT32_MAX);
    EXPECT_GT(sprite(far).step_x, 0);
    sprite_tick();
    EXPECT_GT(sprite(far).current_x, 0);
    EXPECT_EQ(sprite(far).steps_left, INT32_MAX - 1);

    // A negative step count (from a definition's steps per cell) is one step towards the target.
    int32_t odd = add_sprite({.steps = -8});
    sprite_set_position(odd, 2, 0);
    EXPECT_EQ(sprite(odd).steps_left, 1);
    EXPECT_EQ(ticks_until_stopped(odd), 2);
    EXPECT_EQ(sprite(odd).current_x, 2);
    int32_t nan = add_sprite({.steps = NAN});
    sprite_set_position(nan, 1, 0);
    EXPECT_EQ(ticks_until_stopped(nan), 2);
}

TEST_F(Sprites, TheDirectionFollowsTheMoveInTheDefinitionsDirections) {
    struct Case {
        int32_t directions;
        double x, y;
        int32_t direction;
    } cases[] = {
        {4, 1, 0, 0}, {4, 0, 1, 1}, {4, -1, 0, 2}, {4, 0, -1, 3}, {8, 1, 1, 1}, {8, 1, -1, 7}, {1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        int32_t i = add_sprite({.directions = c.directions});
        sprite_set_position(i, c.x, c.y);
        EXPECT_EQ(sprite(i).direction, c.direction) << c.directions << ": " << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(sprite(i).angle, 2 * M_PI * c.direction / c.directions);
    }
    int32_t i = add_sprite({.directions = 4});
    sprite_set_direction(i, -M_PI / 2);
    EXPECT_EQ(sprite(i).direction, 3);
    sprite_set_direction(i, 7 * M_PI);
    EXPECT_EQ(sprite(i).direction, 2);
}

TEST_F(Sprites, PhasesCycleThroughTheMovingPhasesAndComeBackToStanding) {
    // Two standing phases (0, 1) and three moving ones (2, 3, 4).
    int32_t i = add_sprite({.phases = 5, .standing = 2, .steps = 4});
    sprite_set_position(i, 1, 0);
    EXPECT_EQ(sprite(i).phase, 1) << "the next step shows the first moving phase";
    std::vector<int32_t> seen;
    while (sprite(i).moving) {
        // The value a program reads is the phase the next change shows.
        int32_t next = sprite_next_phase(sprite(i));
        sprite_tick();
        seen.push_back(sprite(i).phase);
        EXPECT_EQ(sprite(i).phase, next);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 2, 1}));
    EXPECT_TRUE(sprite(i).in_idle_list) << "two standing phases: it animates at rest";
}

TEST_F(Sprites, ARequestedPhaseIsShownAtTheNextChange) {
    int32_t i = add_sprite({.phases = 4, .standing = 2, .steps = 2});
    sprite_request_phase(i, 3);
    EXPECT_EQ(sprite_next_phase(sprite(i)), 3);
    sprite_set_position(i, 1, 0);
    sprite_tick();
    EXPECT_EQ(sprite(i).phase, 3);
    EXPECT_EQ(sprite(i).requested_phase, -1);
    sprite_request_phase(i, 9); // not a phase of the definition: ignored when due
    EXPECT_EQ(sprite_next_phase(sprite(i)), 2);
    sprite_tick();
    EXPECT_EQ(sprite(i).phase, 2);
}

TEST_F(Sprites, IdleAnimationRunsEvenWithADelayUnderOneTick) {
    struct Case {
        int32_t delay;
        std::vector<int32_t> phases; // after each tick
    } cases[] = {
        {10, {0, 1, 2, 0, 1}},     // 0 ticks a phase: it changes every tick once started
        {55, {0, 1, 2, 0, 1}},     // one tick
        {110, {0, 0, 1, 1, 2, 2}}, // two ticks
    };
    for (const Case& c : cases) {
        int32_t i = add_sprite({.phases = 3, .standing = 3, .delay = c.delay});
        std::vector<int32_t> seen;
        for (size_t k = 0; k < c.phases.size(); ++k) sprite_tick(), seen.push_back(sprite(i).phase);
        EXPECT_EQ(seen, c.phases) << c.delay << " ms";
        sprite_set_visible(i, false);
    }
}

TEST_F(Sprites, HidingCompletesTheMoveAndStopsTheAnimation) {
    int32_t i = add_sprite({.phases = 4, .standing = 2, .steps = 8});
    sprite_set_position(i, 2, 1);
    sprite_tick(), sprite_tick();
    sprite_set_visible(i, false);
    EXPECT_FALSE(sprite(i).moving);
    EXPECT_EQ(sprite(i).current_x, 2);
    EXPECT_EQ(sprite(i).y_px, 32);
    EXPECT_LT(sprite(i).phase, 2);
    EXPECT_EQ(g_sprite_lists.visible.count, 0);
    EXPECT_EQ(g_sprite_lists.idle.count, 0);
    int32_t before = sprite(i).phase;
    sprite_tick(), sprite_tick();
    EXPECT_EQ(sprite(i).phase, before);
}

TEST_F(Sprites, ANewDefinitionMapsThePhaseAndKeepsTheAngle) {
    struct Case {
        Shape old_shape, new_shape;
        int32_t phase, expected;
    } cases[] = {
        {{.phases = 6, .standing = 2}, {.phases = 5, .standing = 3}, 3, 4}, // moving: shifted by the standing
        {{.phases = 6, .standing = 2}, {.phases = 4, .standing = 3}, 5, 3}, // past the end: first moving
        {{.phases = 6, .standing = 3}, {.phases = 6, .standing = 1}, 2, 0}, // standing beyond: 0
        {{.phases = 6, .standing = 3}, {.phases = 6, .standing = 3}, 1, 1}, // standing kept
        {{.phases = 6, .standing = 2}, {.phases = 2, .standing = 2}, 4, 0}, // beyond the new count
    };
    for (const Case& c : cases) {
        int32_t i = add_sprite(c.old_shape, false);
        sprite(i).phase = c.phase;
        sprite_set_definition(i, definition(c.new_shape));
        EXPECT_EQ(sprite(i).phase, c.expected) << c.phase;
    }
    int32_t i = add_sprite({.directions = 8});
    sprite_set_direction(i, M_PI / 2);
    ASSERT_EQ(sprite(i).direction, 2);
    sprite_set_definition(i, definition({.phases = 3, .directions = 4, .standing = 3}));
    EXPECT_EQ(sprite(i).direction, 1);
    EXPECT_TRUE(sprite(i).in_idle_list);
    sprite_set_definition(i, definition({}));
    EXPECT_FALSE(sprite(i).in_idle_list);
}

TEST_F(Sprites, TheQueueDrawsLowerLevelsFirstAndLowerSpritesLast) {
    struct Place {
        int32_t level;
        double y;
    } places[] = {{5, 1}, {5, 0}, {-1, 2}, {5, 2}, {0, 0}, {5, 1}};
    std::vector<int32_t> ids;
    for (const Place& p : places) {
        int32_t i = add_sprite({.level = p.level, .steps = 0});
        sprite_set_position(i, 0, p.y);
        ids.push_back(i);
    }
    draw_queue_clear();
    for (int32_t i : ids) queue_sprite(i);
    queue_sprite(ids[0]);       // once only
    std::vector<int32_t> drawn; // from the back
    for (int32_t k = g_draw_queue.count - 1; k >= 0; --k) drawn.push_back(g_draw_queue.items[k].sprite);
    // Level -1, then 0, then level 5 from the top down; of the two at y 1 the later one first.
    EXPECT_EQ(drawn, (std::vector<int32_t>{ids[2], ids[4], ids[3], ids[5], ids[0], ids[1]}));
    // Moved again before the refresh, a queued sprite is placed by where it is now.
    sprite_set_position(ids[1], 0, 3);
    EXPECT_EQ(g_draw_queue.count, 6);
    EXPECT_EQ(g_draw_queue.items[g_draw_queue.count - 3].sprite, ids[1]) << "now the highest of level 5";
    draw_queue_clear();
    EXPECT_FALSE(sprite(ids[0]).queued);
}

TEST_F(Sprites, ShiftingMovesEveryPositionAndTarget) {
    int32_t a = add_sprite({.steps = 0}), b = add_sprite({}, false);
    sprite_set_position(a, 1, 1);
    sprites_shift(0.5, -1);
    EXPECT_EQ(sprite(a).current_x, 1.5);
    EXPECT_EQ(sprite(a).target_y, 0);
    EXPECT_EQ(sprite(b).current_y, -1);
}

TEST_F(Sprites, ListsForgetSpritesThatAreGone) {
    int32_t keep = add_sprite({});
    int32_t gone = add_sprite({.steps = 4});
    sprite_set_position(gone, 1, 0);
    sprite_pool.pop(1); // a local sprite gone with its call
    sprite_tick();
    EXPECT_EQ(g_sprite_lists.moving.count, 0);
    compose_playfield();
    EXPECT_EQ(g_sprite_lists.visible.count, 1);
    EXPECT_EQ(g_sprite_lists.visible.items[0], keep);
}

} // namespace
} // namespace kuvix
