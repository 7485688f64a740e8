// A playfield of map 0 with sprites in the pool, for the sprite machine and the display: definitions
// built from solid pictures, and the lists, queue, buffers and pools emptied after each test.
#pragma once
#include <cstring>

#include "foundation/pools.h"
#include "graphics/display.h"
#include "graphics/playfield.h"
#include "graphics/sprite_files.h"
#include "graphics/sprites.h"
#include "graphics_fixture.h"

namespace kuvix {

class Sprites : public Graphics {
  protected:
    void SetUp() override {
        install_sprites();
        map_pool.push(map_create(4, 3));
        playfield_resize();
    }
    void TearDown() override {
        sprites_reset();
        display_free();
        playfield_free();
        sprite_pool.pop(sprite_pool.count());
        map_pool.pop(map_pool.count());
        icon_pool.pop(icon_pool.count());
    }

    struct Shape {
        int32_t phases = 1, directions = 1, standing = 1, delay = 55, level = 1000;
        double steps = 8;
        int32_t width = 32, height = 32;
        uint8_t color = 100; // picture k is filled with color + k
    };
    static SpriteDefinitionHandle definition(const Shape& s) {
        SpriteDefinitionHandle d = sprite_definition_create(s.phases, s.directions);
        d->standing = s.standing, d->delay = s.delay, d->level = s.level, d->steps = s.steps;
        for (int32_t k = 0; k < s.phases * s.directions; ++k) {
            PictureHandle p = picture_create(s.width, s.height);
            std::memset(p->pixels, s.color + k, size_t(s.width) * size_t(s.height));
            d->pictures[k] = p;
        }
        return d;
    }
    // A new sprite of that shape in the pool, visible or not; gives its index.
    static int32_t add_sprite(const Shape& s, bool visible = true) {
        SpriteValue v;
        v.definition = definition(s);
        int32_t i = sprite_pool.push(v);
        if (visible) sprite_set_visible(i, true);
        return i;
    }
    static SpriteValue& sprite(int32_t i) { return sprite_pool[i]; }
    // Ticks until the sprite stops moving (at most limit); gives how many it took.
    static int32_t ticks_until_stopped(int32_t i, int32_t limit = 1000) {
        int32_t n = 0;
        while (sprite(i).moving && n < limit) sprite_tick(), ++n;
        return n;
    }
};

} // namespace kuvix
