// The geometry builders, terrain heights, morph stages and LOD chains behind the 3D elements.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine3d/elements.h"
#include "foundation/memory.h"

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
        {-0.5, -0.5, 2.5},      // a corner of height 1
        {0, 0, 6.5},            // the centre, height 3
        {10.5, 0.5, 2.5},       // wrapped around
        {0.4999999999, -0.5, 2.5}, // u just below 1: the last cell, not one past it
        {std::nan(""), 0, 0},   // non-finite: 0
        {INFINITY, 0, 0},
    };
    for (const Case& c : CASES) EXPECT_NEAR(terrain_level(c.x, c.z), c.level, 1e-6) << c.x << " " << c.z;
    g_builder.terrain = -1;
    EXPECT_EQ(terrain_level(0, 0), 0);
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
