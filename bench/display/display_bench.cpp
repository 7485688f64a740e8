// Times the display's composition and the sprite tick and prints each beside its peer, with the ratio
// (our time / peer time: the targets are upper bounds):
//   compose  recomposing every cell of a 1024 x 768 playfield (back buffer, icons of every kind, 100
//            sprites with transparency) against memcpy of the same bytes (target: within 20x);
//   tick     one tick of 1 000 moving sprites against the budget of 0.5 ms (target: below it).
//   kuvix_display_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_timing.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/display.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"
#include "graphics/playfield.h"
#include "graphics/sprite_files.h"
#include "graphics/sprites.h"

using namespace kuvix;

namespace {

void report(const char* what, double ours, const char* peer, double theirs, const char* target) {
    std::printf("%-8s %9.4f ms   %-22s %9.4f ms   ratio %6.2f   %s\n", what, ours * 1e3, peer, theirs * 1e3,
                ours / theirs, target);
}

SpriteDefinitionHandle solid_sprite(uint8_t index, int32_t level) {
    SpriteDefinitionHandle d = sprite_definition_create(1, 1);
    d->level = level;
    PictureHandle p = picture_create(32, 32);
    for (int k = 0; k < 1024; ++k) p->pixels[k] = (k % 7 == 0) ? 0 : index; // kind 1: transparency
    d->pictures[0] = p;
    return d;
}

// A 32 x 24 cell playfield whose icons are plain, transparent-mixed and clear in turn, with count
// visible sprites spread over it.
void build_scene(int32_t sprites) {
    std::vector<IconHandle> icons(3);
    for (int k = 0; k < 3; ++k) {
        icons[size_t(k)] = icon_create();
        for (int i = 0; i < ICON_PIXEL_COUNT; ++i)
            icons[size_t(k)]->pixels[i] = k == 0 ? 120 : k == 1 ? ((i & 1) ? 0 : 130) : 0;
    }
    MapHandle map = map_create(32, 24);
    MapCell* cells = map_make_unique(map);
    for (int c = 0; c < 32 * 24; ++c) cells[c].icon = icons[size_t(c % 3)];
    map_pool.push(map);
    playfield_resize();
    for (int32_t i = 0; i < sprites; ++i) {
        SpriteValue v;
        v.definition = solid_sprite(uint8_t(2 + i % 200), i % 3 - 1);
        int32_t s = sprite_pool.push(v);
        sprite_set_visible(s, true);
        sprite_set_position(s, (i * 7) % 31, (i * 5) % 23);
        while (sprite_pool[s].moving) sprite_tick();
    }
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (!memory_init()) return 1;
    build_palette(g_palette);
    static std::vector<uint8_t> table(RGB_INDEX_TABLE_SIZE);
    compute_rgb_index_table(g_palette.header, table.data());
    g_palette.rgb_index = table.data();
    install_graphics_records();
    install_sprites();

    build_scene(100);
    const size_t bytes = size_t(g_playfield.width) * size_t(g_playfield.height);
    double compose = best_of(rounds, [] {
        mark_all_dirty();
        compose_playfield();
    });
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    double copy = best_of(rounds, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        __asm__ volatile("" : : "r"(to.data()) : "memory");
    });
    report("compose", compose, "memcpy", copy, "(target: ratio within 20)");

    // 1 000 sprites walking far enough never to arrive while timed.
    for (int32_t i = 0; i < 1000; ++i) {
        SpriteValue v;
        v.definition = solid_sprite(100, 0);
        v.definition->delay = 0;
        v.definition->steps = 1000;
        int32_t s = sprite_pool.push(v);
        sprite_set_visible(s, true);
        sprite_set_position(s, 20, 15);
    }
    double tick = best_of(rounds, [] {
        sprite_tick();
        draw_queue_clear();
    });
    report("tick", tick, "the 0.5 ms budget", 0.5e-3, "(target: ratio below 1)");
    return 0;
}
