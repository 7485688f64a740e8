// The geometry builders, terrain heights, morph stages and LOD chains behind the 3D elements.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine3d/elements.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {
namespace {

class ElementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        renderer_reset();
        frame_scene_start();
        g_builder = BuilderSettings{};
    }
    void TearDown() override { frame_shutdown(); }
};

TEST_F(ElementsTest, CubeFacesInTheirOrderAndCapsLeftOut) {
    int32_t cube = build_cube(false, true);
    const SceneObject& o = object_at(cube);
    ASSERT_EQ(o.vertex_count, 20);
    EXPECT_EQ(o.triangle_count, 10);
    // The first face is now the front (-z): (-0.5, 0.5, -0.5) first, its atlas cell (0 .. 1/3, 0.5 .. 1).
    EXPECT_FLOAT_EQ(o.positions[0].z, -0.5f);
    EXPECT_FLOAT_EQ(o.normals[0].z, -1);
    EXPECT_FLOAT_EQ(o.texcoords[0][0], 0);
    EXPECT_FLOAT_EQ(o.texcoords[0][1], 1);
    EXPECT_EQ((std::vector<int32_t>(o.indices, o.indices + 6)), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    int32_t full = build_cube(true, true);
    EXPECT_EQ(object_at(full).vertex_count, 24);
    EXPECT_FLOAT_EQ(object_at(full).positions[0].y, 0.5f); // the top face leads
}

TEST_F(ElementsTest, TerrainLevelInterpolatesWrapsAndStaysInsideTheGrid) {
    int32_t t = create_object();
    SceneObject& o = object_at(t);
    o.is_terrain = 1;
    o.terrain_w = o.terrain_h = 2;
    o.terrain_heights = geometry_alloc<float>(9);
    for (int i = 0; i < 9; ++i) o.terrain_heights[i] = 1;
    o.terrain_heights[4] = 3; // the centre corner
    o.scale_x = o.scale_z = 1, o.scale_y = 2, o.trans_y = 0.5;
    g_builder.terrain = t;
    struct Case {
        double x, z, level;
    };
    const Case CASES[] = {
        {-0.5, -0.5, 2.5},         // a corner of height 1
        {0, 0, 6.5},               // the centre, height 3
        {10.5, 0.5, 2.5},          // wrapped around
        {0.4999999999, -0.5, 2.5}, // u just below 1: the last cell, not one past it
        {std::nan(""), 0, 0},      // non-finite: 0
        {INFINITY, 0, 0},
    };
    for (const Case& c : CASES) EXPECT_NEAR(terrain_level(c.x, c.z), c.level, 1e-6) << c.x << " " << c.z;
    g_builder.terrain = -1;
    EXPECT_EQ(terrain_level(0, 0), 0);
}

// Every triangle turns as the wall's does: (b - a) x (c - a) along the corners' normals.
void expect_outward(int32_t index) {
    const SceneObject& o = object_at(index);
    int32_t checked = 0;
    for (int32_t t = 0; t < o.triangle_count; ++t) {
        const int32_t* k = o.indices + 3 * t;
        Vector3 a = o.positions[k[0]], b = o.positions[k[1]], c = o.positions[k[2]];
        float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        Vector3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        if (vector_length(n) < 1e-6f) continue;
        Vector3 m{};
        for (int j = 0; j < 3; ++j)
            m.x += o.normals[k[j]].x, m.y += o.normals[k[j]].y, m.z += o.normals[k[j]].z;
        ASSERT_GT(n.x * m.x + n.y * m.y + n.z * m.z, 0) << "triangle " << t;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(ElementsTest, SurfacesOfRevolutionHaveTheirRingsHardEdgesAndOutwardFaces) {
    int32_t sphere = build_surface(SURFACE_SPHERE, 4, 0);
    // Five profile points turned in eight steps, each ring with its closing vertex.
    EXPECT_EQ(object_at(sphere).vertex_count, 5 * 9);
    EXPECT_EQ(object_at(sphere).triangle_count, 8 + 8 + 2 * 16);
    EXPECT_NEAR(object_at(sphere).radius, 0.5, 1e-6);
    // The closing vertex repeats the first position with u = 1.
    EXPECT_FLOAT_EQ(object_at(sphere).positions[9 + 8].x, object_at(sphere).positions[9].x);
    EXPECT_FLOAT_EQ(object_at(sphere).texcoords[0][2 * (9 + 8)], 1);
    // The cylinder's two edges each get two rings: top cap, side, bottom cap with their own normals.
    int32_t cylinder = build_surface(SURFACE_CYLINDER, 4, 0);
    const SceneObject& c = object_at(cylinder);
    ASSERT_EQ(c.vertex_count, 6 * 9);
    EXPECT_FLOAT_EQ(c.normals[9].y, 1);      // ring 1: the top cap's edge
    EXPECT_FLOAT_EQ(c.normals[18].z, 1);     // ring 2: the side at angle 0
    EXPECT_FLOAT_EQ(c.normals[4 * 9].y, -1); // ring 4: the bottom cap's edge
    for (int32_t o :
         {sphere, cylinder, build_surface(SURFACE_CONE, 6, 0), build_surface(SURFACE_TORUS, 5, 0.3),
          build_surface(SURFACE_HEMISPHERE, 4, 0), build_surface(SURFACE_CIRCLE, 8, 0)}) {
        SCOPED_TRACE(o);
        expect_outward(o);
    }
    // A tube too thin for a torus gives an empty object.
    EXPECT_EQ(object_at(build_surface(SURFACE_TORUS, 4, 0.0001)).kind, OBJ_GROUP);
}

TEST_F(ElementsTest, RotaryProfilesReadOnePointALine) {
    // Separators space, ';' and tab; a missing radius is 0; empty and unreadable lines are skipped.
    TextString text = text_from_chars("0.5 0\r\n\r\n0.25;0.5\n0\t0.5\nnot a point\n-0.5\n");
    int32_t o = build_rotary(text, 4);
    // Four points: the profile bends by 1.1 at (0.25, 0.5), a hard edge of two rings, and by 0.79 at
    // (0, 0.5), one ring.
    EXPECT_EQ(object_at(o).vertex_count, 5 * 9);
    expect_outward(o);
    // One point is no surface.
    EXPECT_EQ(object_at(build_rotary(text_from_chars("1 1"), 4)).kind, OBJ_GROUP);
    // At most 10 000 points are read.
    std::string many;
    for (int i = 0; i < 10100; ++i) many += std::to_string(-i * 0.001) + " 0.5\n";
    EXPECT_EQ(object_at(build_rotary(text_from_chars(many.c_str()), 2)).vertex_count, 10000 * 5);
}

TEST_F(ElementsTest, TerrainsTileAndAnswerTheirLevel) {
    int32_t t = build_height_terrain(2, 2, std::vector<float>(4, 1.0f));
    const SceneObject& o = object_at(t);
    EXPECT_EQ(o.vertex_count, 16);
    EXPECT_EQ(o.triangle_count, 8);
    EXPECT_EQ(g_builder.terrain, t);
    for (int32_t i = 0; i < o.vertex_count; ++i) EXPECT_GT(o.normals[i].y, 0.99f);
    set_scale(t, 1, 2, 1);
    set_translation(t, 0, 0.5, 0);
    EXPECT_NEAR(terrain_level(0.2, 0.1), 2.5, 1e-6);
    EXPECT_NEAR(terrain_level(10.3, 0.1), 2.5, 1e-6);
    expect_outward(t);
}

TEST_F(ElementsTest, MorphStagesKeepTheirCountsAndBlendOnlyWhatAllHave) {
    int32_t wall = build_wall();
    int32_t big = build_wall();
    for (int i = 0; i < 4; ++i) object_at(big).positions[i].x *= 2;
    morph_add(wall, big);
    ASSERT_EQ(object_at(wall).morph_count, 2);
    morph_to_level(wall, 2.5); // wraps to 0.5: halfway between the stages
    EXPECT_FLOAT_EQ(object_at(wall).positions[1].x, 0.75f);
    // A triangle morphed towards a four-vertex wall: its stages keep three vertices.
    int32_t tri = build_triangle();
    morph_add(tri, big);
    SceneObject& t = object_at(tri);
    EXPECT_EQ(t.morph[0].vertex_count, 3);
    EXPECT_EQ(t.morph[1].vertex_count, 3);
    EXPECT_FLOAT_EQ(t.morph[1].positions[2].x, -1.0f);
    morph_to_level(tri, 1);
    EXPECT_FLOAT_EQ(object_at(tri).positions[0].x, -1.0f);
    // A negative index without a source drops every stage.
    morph_add(tri, -1);
    EXPECT_EQ(object_at(tri).morph_count, 0);
}

TEST_F(ElementsTest, TextureMappingWritesCoordinatesOrSamplesColours) {
    build_palette(g_palette);
    // Planar: u = x - ou, v = ov - y with the default offsets -0.5.
    int32_t wall = build_wall();
    Mapping planar{0, 0, 0, 0, 0, 0, 0, 0, -0.5, -0.5, 1, 1};
    textmap(wall, planar);
    const SceneObject& w = object_at(wall);
    EXPECT_FLOAT_EQ(w.texcoords[0][0], 0); // (-0.5, 0.5)
    EXPECT_FLOAT_EQ(w.texcoords[0][1], -1);
    EXPECT_FLOAT_EQ(w.texcoords[0][6], 1); // (0.5, -0.5)
    EXPECT_FLOAT_EQ(w.texcoords[0][7], 0);
    EXPECT_EQ(w.vertex_count, 4); // every corner agrees with its vertex
    // Spherical on a sphere: the corners across the seam get vertices of their own.
    int32_t sphere = build_surface(SURFACE_SPHERE, 8, 0);
    int32_t before = object_at(sphere).vertex_count;
    textmap(sphere, Mapping{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    EXPECT_GT(object_at(sphere).vertex_count, before);
    // Sampling: a picture red on the left, blue on the right gives each corner its side's colour, and
    // the texture is let go.
    PictureHandle picture = picture_create(2, 1);
    const uint8_t RED = 2, BLUE = 100; // two colours of the palette
    picture->pixels[0] = RED, picture->pixels[1] = BLUE;
    int32_t sampled = build_wall();
    object_at(sampled).textures[0] = register_texture(picture);
    textmap(sampled, Mapping{1, 0, 0, 0, 0, 0, 0, 0, -0.5, 0.5, 0.98, 0.98});
    const SceneObject& s = object_at(sampled);
    EXPECT_EQ(s.vertex_argb[0], color_to_argb(uint32_t(color_index_to_value(RED))));
    EXPECT_EQ(s.vertex_argb[1], color_to_argb(uint32_t(color_index_to_value(BLUE))));
    EXPECT_EQ(s.textures[0], -1);
    EXPECT_EQ(s.color_mode, 0);
}

TEST_F(ElementsTest, MapTerrainsTakeTheirHeightsAndAnAtlasOfTheIcons) {
    build_palette(g_palette);
    MapHandle map = map_create(3, 1);
    IconHandle a = icon_create(), b = icon_create();
    std::fill(a->pixels, a->pixels + 1024, uint8_t(5));
    std::fill(b->pixels, b->pixels + 1024, uint8_t(100));
    map->cells[0] = MapCell{a, 500};
    map->cells[1] = MapCell{b, 1000 | (7 << 10)}; // number 2 is not a height
    map->cells[2] = MapCell{a, 0};
    int32_t t = build_map_terrain(*map.get());
    const SceneObject& o = object_at(t);
    ASSERT_TRUE(o.is_terrain);
    EXPECT_FLOAT_EQ(o.terrain_heights[0], 0.5f);
    EXPECT_FLOAT_EQ(o.terrain_heights[1], 1.0f);
    EXPECT_FLOAT_EQ(o.terrain_heights[3], 0.5f); // the last column repeats the first
    ASSERT_GE(o.textures[0], 0);
    const PictureRecord& atlas = *g_scene.textures.items[o.textures[0]].picture.get();
    ASSERT_EQ(atlas.width, 128); // two icons: four 64 x 64 cells
    // Icon a fills the middle of the first cell; its left border is the icon to its left (wrapped: a),
    // its right border the icon to its right (b).
    auto texel = [&](int32_t x, int32_t y_from_top) { return atlas.pixels[(127 - y_from_top) * 128 + x]; };
    EXPECT_EQ(texel(32, 32), 5);
    EXPECT_EQ(texel(2, 32), 5);
    EXPECT_EQ(texel(60, 32), 100);
    EXPECT_EQ(texel(64 + 32, 32), 100); // icon b's cell
    // The cells' texture coordinates point into the middle of their icon's atlas cell.
    EXPECT_FLOAT_EQ(o.texcoords[0][0], 16.0f / 128);
    EXPECT_FLOAT_EQ(o.texcoords[0][8], 64.0f / 128 + 16.0f / 128);
}

TEST_F(ElementsTest, LodObjectRefusesItsOwnChain) {
    int32_t a = build_wall(), b = build_wall(), c = build_wall();
    ASSERT_TRUE(set_lod_object(a, b));
    ASSERT_TRUE(set_lod_object(b, c));
    EXPECT_FALSE(set_lod_object(c, a));
    EXPECT_FALSE(set_lod_object(a, a));
    EXPECT_FALSE(set_lod_object(b, a));
    EXPECT_EQ(object_at(a).lod_next, b);
    EXPECT_EQ(object_at(c).lod_next, -1);
    // Replacing the chain deletes the old coarser levels.
    int32_t d = build_wall();
    ASSERT_TRUE(set_lod_object(a, d));
    EXPECT_FALSE(object_valid(b));
    EXPECT_FALSE(object_valid(c));
    EXPECT_EQ(object_at(d).lod_prev, a);
}

} // namespace
} // namespace kuvix
