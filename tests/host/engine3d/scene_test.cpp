// The object table, hierarchy, clones, side tables, transforms, dirty list and octant split.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/host/engine3d/scene_fixture.h"

namespace kuvix {
namespace {

// Drives the scene through its public calls and reads the results back from the object, light,
// texture and material tables in g_scene. Setters store a value and put the object on the dirty
// list; process_dirty_list then works out matrices, radii and the split of large meshes, so a test
// calls it before reading any of these. Objects are known by index: 0 is the root and 1 the
// camera, and both last as long as the scene. The fixture starts a scene with an empty dirty list
// for each test and records the renderer's release calls in g_calls.
constexpr double PI = 3.14159265358979323846;

// A mesh whose vertices lie on a sphere of the radius around the centre, in rings.
int32_t sphere_mesh(int32_t vertex_count, float radius, Vector3 centre = {}) {
    std::vector<Vector3> p(static_cast<size_t>(vertex_count));
    for (int32_t i = 0; i < vertex_count; ++i) {
        // Equal steps of t give equal steps of height, and the half step keeps vertices off the
        // poles. The constant turn of theta winds them around the sphere, so a large mesh reaches
        // into all octants.
        double t = (i + 0.5) / vertex_count, phi = std::acos(1 - 2 * t), theta = i * 2.399963;
        p[size_t(i)] = Vector3{static_cast<float>(centre.x + radius * std::sin(phi) * std::cos(theta)),
                               static_cast<float>(centre.y + radius * std::sin(phi) * std::sin(theta)),
                               static_cast<float>(centre.z + radius * std::cos(phi))};
    }
    std::vector<int32_t> idx;
    // Each run of three neighbouring vertices makes a triangle, so n vertices give n - 2
    // triangles.
    for (int32_t i = 0; i + 2 < vertex_count; ++i) idx.insert(idx.end(), {i, i + 1, i + 2});
    return create_mesh(vertex_count, p.data(), static_cast<int32_t>(idx.size() / 3), idx.data());
}

TEST_F(SceneTest, StartHasRootAndCameraAndTheFreeChainReusesRecords) {
    EXPECT_TRUE(object_valid(0));
    EXPECT_TRUE(object_valid(1));
    EXPECT_EQ(object_at(1).kind, OBJ_CAMERA);
    EXPECT_EQ(object_at(1).parent, 0);
    EXPECT_EQ(object_at(0).parent, -1);
    int32_t a = create_object(), b = create_object();
    // A new child goes to the front of its parent's list, so the latest comes first and the camera
    // last.
    EXPECT_EQ(children_of(0), (std::vector<int32_t>{b, a, 1}));
    delete_object(a);
    EXPECT_FALSE(object_valid(a));
    // The record freed just before is handed out again, so an index kept past a delete can come to
    // mean another object.
    EXPECT_EQ(create_object(), a);
    // Growing past the first 64 records keeps every earlier record.
    object_at(b).trans_x = 7;
    std::vector<int32_t> made;
    for (int i = 0; i < 100; ++i) made.push_back(create_object());
    EXPECT_EQ(object_at(b).trans_x, 7);
    // Root, camera, a, b and 100 more make 104 records, so the table doubles once from 64.
    EXPECT_EQ(g_scene.capacity, 128);
    for (int32_t m : made) EXPECT_EQ(object_at(m).parent, 0);
}

TEST_F(SceneTest, UnchangedTransformComponentsMarkNothingDirty) {
    int32_t a = create_object();
    set_scale(a, 2, 3, 4);
    set_rotation(a, 0.5, 0, 1);
    set_translation(a, 1, 2, 3);
    set_rotation_order(a, 3);
    // Empties the list after the first round, so anything found on it later comes from the
    // repeated values.
    process_dirty_list();
    ASSERT_TRUE(dirty_objects().empty());
    set_scale(a, 2, 3, 4);
    set_rotation(a, 0.5, 0, 1);
    set_translation(a, 1, 2, 3);
    set_rotation_order(a, 3);
    EXPECT_TRUE(dirty_objects().empty());
    EXPECT_EQ(object_at(a).max_scale, 4);
    set_scale(a, 2, -5, 4);
    EXPECT_EQ(dirty_objects(), std::vector<int32_t>{a});
    // The largest scale is taken by magnitude, as a mirrored axis enlarges too: 2, -5, 4 gives 5.
    EXPECT_EQ(object_at(a).max_scale, 5);
}

TEST_F(SceneTest, ViewMatrixIsTheInverseOfTheCameraChainInEveryRotationOrder) {
    for (int32_t order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        int32_t rig = create_object();
        // Puts the camera under a moved, turned and unevenly scaled parent, so inverting the
        // camera's own matrix alone would not pass.
        link_object(rig, 1);
        set_translation(rig, 3, -2, 5);
        set_rotation(rig, 0.3, -1.1, 0.7);
        set_scale(rig, 2, 0.5, 1.5);
        // Gives the parent a rotation order other than the camera's, so mixing up the two shows.
        set_rotation_order(rig, (order + 2) % 6);
        set_rotation(1, 1.2, 0.4, -2.5);
        set_translation(1, -4, 1, 9);
        set_rotation_order(1, order);
        process_dirty_list();
        Matrix4 product = matrix_multiply(g_scene.view_matrix, object_at(1).world_matrix);
        // The diagonal of a 4 x 4 matrix sits at 0, 5, 10 and 15, the multiples of five.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1 : 0, 1e-5) << i;
        EXPECT_TRUE(g_scene.view_changed);
        // Deleting the parent hands the camera back to the root. With its rotation and translation
        // cleared, the next order starts from the same state.
        delete_object(rig);
        set_rotation(1, 0, 0, 0);
        set_translation(1, 0, 0, 0);
    }
}

TEST_F(SceneTest, RotationOrderOneOnTheCameraGivesViewTimesWorldIdentity) {
    set_rotation_order(1, 1);
    set_rotation(1, 0.7, -0.4, 2.1);
    set_translation(1, 10, -3, 4);
    process_dirty_list();
    Matrix4 product = matrix_multiply(g_scene.view_matrix, object_at(1).world_matrix);
    // Without a parent or a scale less rounding piles up, so the tolerance is ten times tighter
    // than above.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1 : 0, 1e-6) << i;
}

TEST_F(SceneTest, LocalMatrixFollowsTheRowRulesInOrder) {
    // A point on the X axis turned about Z by 90 degrees, then about X by 90: (1,0,0) -> (0,1,0) -> (0,0,1).
    int32_t a = create_object();
    set_rotation_order(a, 5); // Z, Y, X
    set_rotation(a, PI / 2, 0, PI / 2);
    set_translation(a, 0, 0, 10);
    process_dirty_list();
    const float* m = object_at(a).local_matrix.m;
    // Points are row vectors, so the first row is where the X axis ends up, here on Z, and the
    // translation sits in elements 12 to 14.
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[1], 0, 1e-6);
    EXPECT_NEAR(m[2], 1, 1e-6);
    EXPECT_EQ(m[14], 10);
    int32_t child = create_object();
    link_object(a, child);
    set_translation(child, 1, 0, 0);
    process_dirty_list();
    const float* w = object_at(child).world_matrix.m;
    EXPECT_NEAR(w[12], 0, 1e-6);
    EXPECT_NEAR(w[13], 0, 1e-6);
    // The child's offset (1, 0, 0) is turned by the parent into (0, 0, 1) and then moved by 10,
    // which gives 11.
    EXPECT_NEAR(w[14], 11, 1e-6);
}

TEST_F(SceneTest, LinkRefusals) {
    int32_t a = create_object(), b = create_object(), c = create_object();
    // Builds the chain a, b, c that the refusals below try to close into a loop.
    ASSERT_TRUE(link_object(a, b));
    ASSERT_TRUE(link_object(b, c));
    struct Case {
        const char* what;
        int32_t parent, child;
    } refused[] = {
        {"under its own child", b, a},
        {"under its grandchild", c, a},
        {"the root", a, 0},
        {"itself", a, a},
        {"already its child", a, b},
        {"invalid child", a, 999},
        {"invalid parent", -1, a},
        {"freed object", a, 70},
    };
    for (const Case& k : refused) {
        EXPECT_FALSE(link_object(k.parent, k.child)) << k.what;
    }
    // A refused link changes nothing: a is still under the root and b is still its one child.
    EXPECT_EQ(object_at(a).parent, 0);
    EXPECT_EQ(children_of(a), std::vector<int32_t>{b});
    // Moving up to a more distant ancestor is allowed. It takes c out of b's list and puts it at
    // the front of a's.
    EXPECT_TRUE(link_object(a, c));
    EXPECT_EQ(children_of(a), (std::vector<int32_t>{c, b}));
    EXPECT_TRUE(children_of(b).empty());
}

TEST_F(SceneTest, LinkingMovesTheWholeLodChain) {
    int32_t fine = create_object(), coarse = create_object(), group = create_object();
    object_at(fine).lod_next = coarse;
    object_at(coarse).lod_prev = fine;
    // Linking one level takes the others along, whichever level is named; otherwise the levels of
    // one object could stand under different parents.
    EXPECT_TRUE(link_object(group, coarse));
    EXPECT_EQ(object_at(fine).parent, group);
    EXPECT_EQ(object_at(coarse).parent, group);
    // The translation set on one level is copied to the other for the same reason, so that
    // switching levels does not move the object.
    set_translation(coarse, 5, 6, 7);
    EXPECT_EQ(object_at(fine).trans_y, 6);
}

TEST_F(SceneTest, DeletingAGroupRelinksTheCameraAndFreesTheRest) {
    int32_t group = create_object(), mesh = sphere_mesh(10, 1), grandchild = create_object();
    // The camera sits inside the group with a child of its own, so the delete has to pass around
    // that branch while freeing the mesh beside it.
    link_object(group, 1);
    link_object(group, mesh);
    link_object(1, grandchild);
    process_dirty_list();
    delete_object(group);
    EXPECT_FALSE(object_valid(group));
    EXPECT_FALSE(object_valid(mesh));
    EXPECT_TRUE(object_valid(1));
    EXPECT_EQ(object_at(1).parent, 0);
    EXPECT_EQ(object_at(grandchild).parent, 1);
    // Children are released before their parent, and the camera does not appear because it was
    // moved, not freed.
    EXPECT_EQ(g_calls.released_objects, (std::vector<int32_t>{mesh, group}));
    // A freed object left on the dirty list would be processed as whatever takes its record next.
    for (int32_t n : dirty_objects()) EXPECT_TRUE(object_valid(n));
    // Deleting the root or the camera is ignored.
    delete_object(0);
    delete_object(1);
    EXPECT_TRUE(object_valid(0) && object_valid(1));
}

TEST_F(SceneTest, DeletingDropsTheCoarserLevelsAndDetachesFromTheFinerOne) {
    int32_t a = create_object(), b = create_object(), c = create_object();
    object_at(a).lod_next = b, object_at(b).lod_prev = a;
    object_at(b).lod_next = c, object_at(c).lod_prev = b;
    // Removing the middle level takes c with it, since c can be reached through b alone, and a
    // becomes the last level of its chain.
    delete_object(b);
    EXPECT_TRUE(object_valid(a));
    EXPECT_FALSE(object_valid(b));
    EXPECT_FALSE(object_valid(c));
    EXPECT_EQ(object_at(a).lod_next, -1);
}

// At this depth a walk that called itself for each level would run out of stack, so updating,
// generating normals and deleting all have to work without such recursion.
TEST_F(SceneTest, AChainOfAMillionLinksUpdatesAndDeletes) {
    int32_t top = create_object(), last = top;
    for (int i = 1; i < 1000000; ++i) {
        int32_t n = create_object();
        link_object(last, n);
        last = n;
    }
    set_translation(top, 1, 0, 0);
    process_dirty_list();
    // The movement of the top object has come through every link to the last one.
    EXPECT_EQ(object_at(last).world_matrix.m[12], 1);
    generate_normals(top, 0.5);
    delete_object(top);
    EXPECT_FALSE(object_valid(last));
    EXPECT_EQ(children_of(0), std::vector<int32_t>{1});
}

TEST_F(SceneTest, ALongChainClones) {
    int32_t top = create_object(), last = top;
    for (int i = 1; i < 400000; ++i) {
        int32_t n = create_object();
        link_object(last, n);
        last = n;
    }
    int32_t copy = clone_subtree(top);
    int32_t depth = 0;
    // Follows first children down the copy; one lost level would shorten the count.
    for (int32_t n = copy; n >= 0; n = object_at(n).first_child) ++depth;
    EXPECT_EQ(depth, 400000);
}

TEST_F(SceneTest, ClonesShareGeometryUntilOneChangesIt) {
    int32_t source = sphere_mesh(20, 2);
    // Two floats for each of the 20 vertices.
    std::vector<float> planar(40, 0.25f);
    set_texcoords(source, planar.data(), 0);
    int32_t clone = clone_object(source);
    EXPECT_EQ(object_at(clone).positions, object_at(source).positions);
    EXPECT_EQ(object_at(clone).texcoords[0], object_at(source).texcoords[0]);
    // Objects that share geometry form a ring through clone_next; one that shares with nobody
    // points to itself, as both do after the split below.
    EXPECT_EQ(object_at(source).clone_next, clone);
    std::vector<float> remapped(40, 0.75f);
    set_texcoords(clone, remapped.data(), 0);
    // Writing coordinates first gives the clone its own copy of all its geometry, so even the
    // positions, which did not change, now differ in address.
    EXPECT_NE(object_at(clone).positions, object_at(source).positions);
    EXPECT_EQ(object_at(source).texcoords[0][7], 0.25f);
    EXPECT_EQ(object_at(clone).texcoords[0][7], 0.75f);
    EXPECT_EQ(object_at(source).clone_next, source);
    EXPECT_EQ(object_at(clone).clone_next, clone);
    // Deleting one of a ring leaves the shared arrays to the other.
    int32_t third = clone_object(source);
    delete_object(source);
    // The clone had its own copy by then, so its values serve as a reference for what the third
    // object must still hold.
    EXPECT_EQ(object_at(third).positions[3].x, object_at(clone).positions[3].x);
    EXPECT_EQ(g_calls.released_shadows, std::vector<int32_t>{source});
}

TEST_F(SceneTest, SubtreeCloneCopiesDescendantsAndTheLodChain) {
    int32_t top = create_object(), left = create_object(), right = create_object(), coarse = create_object();
    // New children go in front, so linking right before left makes left the first child. The copy
    // has to keep that order although linking would reverse it.
    link_object(top, right);
    link_object(top, left);
    object_at(left).trans_x = 1;
    object_at(right).trans_x = 2;
    object_at(top).lod_next = coarse, object_at(coarse).lod_prev = top;
    object_at(coarse).lod_min_dist2 = 100, object_at(coarse).lod_max_dist2 = 400;
    int32_t copy = clone_subtree(top);
    std::vector<int32_t> kids = children_of(copy);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(object_at(kids[0]).trans_x, 1);
    EXPECT_EQ(object_at(kids[1]).trans_x, 2);
    int32_t copy_coarse = object_at(copy).lod_next;
    ASSERT_TRUE(object_valid(copy_coarse));
    EXPECT_NE(copy_coarse, coarse);
    // The copied levels point at each other and the source's at its own; a mixed link would let
    // one delete reach into the other object.
    EXPECT_EQ(object_at(copy_coarse).lod_prev, copy);
    EXPECT_EQ(object_at(copy_coarse).lod_min_dist2, 100);
    EXPECT_EQ(object_at(coarse).lod_prev, top);
    EXPECT_EQ(children_of(top).size(), 2u);
    // The root and the camera clone to plain objects.
    int32_t plain = clone_subtree(1);
    EXPECT_EQ(object_at(plain).kind, OBJ_GROUP);
}

TEST_F(SceneTest, CloningALightGivesTheCloneItsOwnRecord) {
    int32_t lamp = create_object();
    object_at(lamp).kind = OBJ_LIGHT;
    object_at(lamp).light_index = add_light();
    // The record names its owner as the object names the record. Both directions are set here by
    // hand, and the clone must get both of its own.
    g_scene.lights.items[object_at(lamp).light_index].owner = lamp;
    g_scene.lights.items[object_at(lamp).light_index].color = 0x123456;
    int32_t copy = clone_object(lamp);
    int32_t light = object_at(copy).light_index;
    EXPECT_NE(light, object_at(lamp).light_index);
    EXPECT_EQ(g_scene.lights.items[light].owner, copy);
    EXPECT_EQ(g_scene.lights.items[light].color, 0x123456u);
    delete_object(copy);
    // Deleting the copy frees the copy's record alone. With a shared record the first lamp would
    // now be left without its light.
    EXPECT_FALSE(g_scene.lights.items[light].used);
    EXPECT_TRUE(g_scene.lights.items[object_at(lamp).light_index].used);
    EXPECT_EQ(add_light(), light); // the freed record is taken again
}

// Picture records made here, freed with delete.
PictureHandle test_picture() {
    // This hook belongs to the record type, not to a test, so the tests that call this function
    // save it first and put it back after the scene is shut down.
    RecordKind<PictureRecord>::free = [](PictureRecord* p) { delete p; };
    // The record starts with a count of 1, which the handle takes over, so the last handle to go
    // frees it.
    return PictureHandle::adopt(new PictureRecord{1});
}

TEST_F(SceneTest, TexturesAreCountedPerHolder) {
    auto saved = RecordKind<PictureRecord>::free;
    {
        PictureHandle picture = test_picture();
        int32_t t = register_texture(picture);
        // One count stands for the picture the entry holds, the other for this registration.
        EXPECT_EQ(g_scene.textures.items[t].refs, 2);
        EXPECT_EQ(picture->texture_slot, t);
        EXPECT_EQ(register_texture(picture), t);
        int32_t a = create_object();
        // Storing the index counts nothing by itself; the second registration above supplies this
        // object's count. That makes 3, and the clone adds its own for 4. The two deletes and the
        // release bring it down to 1.
        object_at(a).textures[0] = t;
        int32_t b = clone_object(a);
        EXPECT_EQ(g_scene.textures.items[t].refs, 4);
        delete_object(a);
        delete_object(b);
        release_texture(t);
        // The program still holds the picture: the entry keeps it.
        EXPECT_EQ(g_scene.textures.items[t].refs, 1);
        EXPECT_EQ(g_scene.textures.items[t].picture, picture);
        EXPECT_EQ(g_calls.released_textures, 0);
        // A different picture takes a new entry.
        PictureHandle other = test_picture();
        EXPECT_NE(register_texture(other), t);
    }
    // The scene's handle to the picture must go while the test's free function is installed, since
    // that function matches the new that made the record. The local handles have already ended
    // with the block.
    scene_shutdown();
    RecordKind<PictureRecord>::free = saved;
}

TEST_F(SceneTest, ReleasingTheLastObjectHolderOfAnUnreferencedPictureFreesTheEntry) {
    auto saved = RecordKind<PictureRecord>::free;
    int32_t t;
    {
        PictureHandle picture = test_picture();
        t = register_texture(picture);
    }
    // The program's handle ended with the block above, so after this release nobody but the entry
    // holds the picture. The entry then gives it up, and the renderer drops its texture once.
    release_texture(t);
    EXPECT_EQ(g_scene.textures.items[t].refs, 0);
    EXPECT_TRUE(g_scene.textures.items[t].picture.is_empty());
    EXPECT_EQ(g_calls.released_textures, 1);
    {
        PictureHandle again = test_picture();
        // An emptied entry is taken again before the table grows.
        EXPECT_EQ(register_texture(again), t);
    }
    scene_shutdown();
    RecordKind<PictureRecord>::free = saved;
}

TEST_F(SceneTest, MaterialsAreDeduplicated) {
    Material red{{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 5};
    Material white{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0};
    // A new scene already has white as material 0, so adding it finds that entry.
    EXPECT_EQ(add_material(white), 0);
    int32_t r = add_material(red);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(add_material(red), r);
    // The power counts in the comparison, so a change there alone makes a new entry.
    red.power = 6;
    EXPECT_EQ(add_material(red), 2);
}

TEST_F(SceneTest, LightSettingsRebuildTheDeviceLayout) {
    int32_t l = add_light();
    LightRecord& r = g_scene.lights.items[l];
    EXPECT_EQ(r.type, 1);
    EXPECT_FLOAT_EQ(r.theta, PI / 4);
    r.color = 0x0000FF; // red
    r.intensity = 0.5;
    r.linear_atten = 0.25;
    r.inner_angle = 0.3;
    r.outer_angle = 0.1;
    // Cleared so that the mark checked at the end must come from apply_light_settings.
    r.changed = 0;
    apply_light_settings(l);
    // Full red at half intensity: 255 / 255 * 0.5.
    EXPECT_FLOAT_EQ(r.diffuse[0], 0.5f);
    EXPECT_FLOAT_EQ(r.diffuse[1], 0);
    EXPECT_FLOAT_EQ(r.specular[3], 0.5f);
    EXPECT_FLOAT_EQ(r.attenuation1, 0.25f);
    // The outer angle of 0.1 is smaller than the inner one of 0.3, so it is raised to match; the
    // outer cone must not lie inside the inner one.
    EXPECT_FLOAT_EQ(r.phi, 0.3f);
    EXPECT_TRUE(r.changed);
}

// The ones digit is the source factor and the tens digit the destination: 54 gives source 4 and
// destination 5. Values outside two digits, such as 100 and -3, fall back to source 1 and
// destination 0 with blending off.
TEST_F(SceneTest, BlendDigits) {
    struct Case {
        int32_t value, src, dst;
        bool on, transparent;
    } cases[] = {
        {1, 1, 0, false, false}, {54, 4, 5, true, true},    {6, 6, 0, true, true},
        {5, 5, 0, true, false},  {100, 1, 0, false, false}, {-3, 1, 0, false, false},
    };
    int32_t a = create_object();
    for (const Case& c : cases) {
        set_blend(a, c.value);
        const SceneObject& o = object_at(a);
        EXPECT_EQ(o.src_blend, c.src) << c.value;
        EXPECT_EQ(o.dst_blend, c.dst) << c.value;
        EXPECT_EQ(o.blend_on, c.on) << c.value;
        EXPECT_EQ(o.transparent, c.transparent) << c.value;
    }
}

TEST_F(SceneTest, StageChainEndsAtTheFirstDisabledStage) {
    int32_t a = create_object();
    SceneObject& o = object_at(a);
    o.color_op[1] = 7; // add, texture and current
    // Alpha is off while colour is on. update_stage_chain switches it to operation 4, so the two
    // halves of a running stage are on together.
    o.alpha_op[1] = 1;
    // Ends the chain, so the settings given to stages 3 and 4 below must have no effect.
    o.color_op[2] = 1;
    o.color_op[3] = 4;          // beyond the end: forced off
    o.color_op[4] = 3;          // select argument 2 of a texture-first stage
    o.color_arg1[4] = 2 | 0x20; // the low four bits name the texture
    update_stage_chain(a);
    EXPECT_EQ(o.alpha_op[1], 4);
    EXPECT_EQ(o.color_op[3], 1);
    EXPECT_EQ(o.color_op[4], 1);
    EXPECT_EQ(o.alpha_op[2], 1);
    EXPECT_EQ(std::vector<uint8_t>(o.stage_uses_texture, o.stage_uses_texture + 5),
              (std::vector<uint8_t>{1, 1, 0, 0, 0}));
    o.color_op[0] = 3; // select argument 2 (current): stage 0 no longer reads its texture
    o.color_arg2[0] = 1;
    // Alpha is turned away from the texture as well: operation 2 selects argument 1, which is now
    // the current colour.
    o.alpha_op[0] = 2;
    o.alpha_arg1[0] = 1;
    update_stage_chain(a);
    EXPECT_EQ(o.stage_uses_texture[0], 0);
}

TEST_F(SceneTest, RadiiPropagateUpToTheChildOfTheRoot) {
    int32_t top = create_object(), middle = create_object(), leaf = sphere_mesh(10, 2);
    link_object(top, middle);
    link_object(middle, leaf);
    set_translation(middle, 0, 10, 0);
    set_translation(leaf, 3, 4, 0);
    set_scale(leaf, 2, 1, 1);
    process_dirty_list();
    // The leaf's own scale is left out of its radius and applied one level up, where the parent
    // adds it in.
    EXPECT_NEAR(object_at(leaf).radius_all, 2, 1e-5);
    // The leaf lies at distance 5 from (3, 4) and counts with its largest scale, 5 + 2 * 2 = 9.
    // The top adds the middle's distance of 10, which makes 19.
    EXPECT_NEAR(object_at(middle).radius_all, 5 + 2 * 2, 1e-5);
    EXPECT_NEAR(object_at(top).radius_all, 10 + 9, 1e-5);
    // Moving the leaf away from the middle shrinks the radii again.
    set_translation(leaf, 0, 0, 0);
    process_dirty_list();
    // The radii are worked out anew and not just enlarged: 0 + 2 * 2 = 4 for the middle, and 14
    // for the top.
    EXPECT_NEAR(object_at(top).radius_all, 10 + 4, 1e-5);
}

TEST_F(SceneTest, LargeMeshesSplitIntoOctantPartsCentredOnTheirTriangles) {
    // One vertex more than the threshold of 1024, the smallest mesh that must split.
    int32_t mesh = sphere_mesh(1025, 5, Vector3{0.5f, -0.25f, 0.1f});
    process_dirty_list();
    std::vector<int32_t> parts = children_of(mesh);
    ASSERT_GE(parts.size(), 2u);
    ASSERT_LE(parts.size(), 8u);
    EXPECT_TRUE(object_at(mesh).is_split);
    int64_t triangles = 0;
    for (int32_t p : parts) {
        const SceneObject& o = object_at(p);
        EXPECT_EQ(o.kind, OBJ_PART);
        EXPECT_EQ(o.color_mode, 1);
        triangles += o.triangle_count;
        double sum[3] = {};
        // Walks the corners by index, so a shared vertex counts once per triangle, which is how
        // the centre of a part is weighted. Their mean is 0 because that centre has moved into the
        // part's translation.
        for (int32_t t = 0; t < 3 * o.triangle_count; ++t) {
            const Vector3& v = o.positions[o.indices[t]];
            sum[0] += v.x, sum[1] += v.y, sum[2] += v.z;
        }
        for (double s : sum) EXPECT_NEAR(s / (3 * o.triangle_count), 0, 1e-4);
        // The mesh itself is not moved, so the part's translation is also its place in the world.
        EXPECT_EQ(o.world_matrix.m[12], static_cast<float>(o.trans_x));
        // Vertices come back to the mesh's when the part's translation is added.
        const Vector3& v0 = o.positions[o.indices[0]];
        bool found = false;
        // Splitting gives vertices new numbers, so the original has to be searched for by
        // position.
        for (int32_t i = 0; i < 1025 && !found; ++i) {
            const Vector3& m = object_at(mesh).positions[i];
            found = std::fabs(m.x - (v0.x + o.trans_x)) < 1e-5 &&
                    std::fabs(m.y - (v0.y + o.trans_y)) < 1e-5 && std::fabs(m.z - (v0.z + o.trans_z)) < 1e-5;
        }
        EXPECT_TRUE(found);
    }
    // Each triangle goes to one part whole, so none may be lost or appear twice.
    EXPECT_EQ(triangles, object_at(mesh).triangle_count);
    // Changing the mesh deletes and rebuilds the parts.
    std::vector<float> coords(2 * 1025, 0.5f);
    set_texcoords(mesh, coords.data(), 0);
    process_dirty_list();
    std::vector<int32_t> rebuilt = children_of(mesh);
    EXPECT_EQ(rebuilt.size(), parts.size());
    for (int32_t p : rebuilt) {
        EXPECT_EQ(object_at(p).kind, OBJ_PART);
        ASSERT_NE(object_at(p).texcoords[0], nullptr);
        EXPECT_EQ(object_at(p).texcoords[0][1], 0.5f);
    }
}

TEST_F(SceneTest, PartsSplitAgainKeepOnlyTheirParts) {
    // Eight parts of 20000 vertices average 2500, still above the threshold of 1024, so some must
    // split again.
    int32_t mesh = sphere_mesh(20000, 50);
    process_dirty_list();
    int64_t leaf_triangles = 0;
    // Walks the tree of parts with a list of its own; the split ones lead on to their children,
    // and the others are the leaves that get drawn.
    std::vector<int32_t> stack = children_of(mesh);
    int32_t nested = 0;
    while (!stack.empty()) {
        int32_t p = stack.back();
        stack.pop_back();
        const SceneObject& o = object_at(p);
        ASSERT_EQ(o.kind, OBJ_PART);
        if (o.is_split) {
            ++nested;
            // A part that has split drops its arrays, since its own parts carry the geometry.
            // Counting its triangles too would count them twice.
            EXPECT_EQ(o.positions, nullptr);
            EXPECT_EQ(o.vertex_count, 0);
        } else {
            EXPECT_LE(o.vertex_count, g_scene.split_threshold);
            leaf_triangles += o.triangle_count;
        }
        for (int32_t c : children_of(p)) stack.push_back(c);
    }
    EXPECT_GT(nested, 0);
    EXPECT_EQ(leaf_triangles, object_at(mesh).triangle_count);
    // The mesh differs from a part here: its arrays are the source when a change makes the parts
    // be rebuilt.
    EXPECT_NE(object_at(mesh).positions, nullptr) << "the mesh keeps its arrays";
}

TEST_F(SceneTest, AMeshInOneOctantIsNotSplitForever) {
    // All points coincide, so no split can bring the vertex count under the threshold, and a split
    // that did not notice this would never end.
    std::vector<Vector3> p(2000, Vector3{1, 1, 1});
    std::vector<int32_t> idx;
    for (int32_t i = 0; i + 2 < 2000; ++i) idx.insert(idx.end(), {i, i + 1, i + 2});
    int32_t mesh = create_mesh(2000, p.data(), static_cast<int32_t>(idx.size() / 3), idx.data());
    process_dirty_list();
    // The first split centres the single octant's part on (1,1,1): all its triangles sum to 0, one octant
    // again.
    int32_t parts = 0;
    for (int32_t c : children_of(mesh)) parts += object_at(c).kind == OBJ_PART;
    EXPECT_LE(parts, 1);
    // An empty list shows that the part was not queued for yet another split.
    EXPECT_TRUE(dirty_objects().empty());
}

TEST_F(SceneTest, SmallMeshesStayGroupsAndIndicesStayInside) {
    Vector3 two[2] = {};
    // Two vertices cannot span a triangle, so the object stays a plain group without geometry.
    int32_t idx[3] = {0, 1, 1};
    EXPECT_EQ(object_at(create_mesh(2, two, 1, idx)).kind, OBJ_GROUP);
    Vector3 three[3] = {{0, 0, 0}, {3, 4, 0}, {0, 1, 0}};
    // Valid indices here are 0 to 2; 7 and -1 are replaced by 0, which keeps later reads inside
    // the arrays.
    int32_t bad[3] = {0, 7, -1};
    int32_t m = create_mesh(3, three, 1, bad);
    EXPECT_EQ(object_at(m).kind, OBJ_MESH);
    EXPECT_EQ(object_at(m).indices[1], 0);
    EXPECT_EQ(object_at(m).indices[2], 0);
    // The radius reaches from the origin to the farthest vertex, (3, 4, 0), at distance 5.
    EXPECT_DOUBLE_EQ(object_at(m).radius, 5);
}

TEST_F(SceneTest, NormalsAreNormalisedAndZeroFacesUp) {
    Vector3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    int32_t idx[3] = {0, 1, 2};
    int32_t m = create_mesh(3, p, 1, idx);
    // (3, 0, 4) has length 5 and gives 0.6 for x. A zero vector has no direction to scale and
    // becomes (0, 0, 1).
    Vector3 n[3] = {{3, 0, 4}, {0, 0, 0}, {0, -2, 0}};
    set_normals(m, n);
    EXPECT_FLOAT_EQ(object_at(m).normals[0].x, 0.6f);
    EXPECT_FLOAT_EQ(object_at(m).normals[1].z, 1);
    EXPECT_FLOAT_EQ(object_at(m).normals[2].y, -1);
}

TEST_F(SceneTest, GeneratedNormalsSplitHardEdgesAndSmoothWithinTheAngle) {
    // Two triangles sharing the edge (0,1): folded by 90 degrees.
    Vector3 p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t idx[6] = {0, 1, 2, 0, 3, 1};
    int32_t flat = create_mesh(4, p, 2, idx);
    // The fold is PI / 2, about 1.57, so a limit of 0.5 treats the edge as hard, and vertices 0
    // and 1 are doubled: 4 + 2 = 6.
    generate_normals(flat, 0.5);
    const SceneObject& o = object_at(flat);
    EXPECT_EQ(o.vertex_count, 6); // the shared corners got copies
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(o.normals[o.indices[k]].z, 1);
    for (int k = 3; k < 6; ++k) EXPECT_FLOAT_EQ(o.normals[o.indices[k]].y, 1);
    int32_t smooth = create_mesh(4, p, 2, idx);
    generate_normals(smooth, 2.0); // wider than the fold: shared positions average
    const SceneObject& s = object_at(smooth);
    // The face normals are (0, 0, 1) and (0, 1, 0). Their sum has length sqrt(2), so both parts
    // come to sqrt(0.5).
    const Vector3& n = s.normals[s.indices[0]];
    EXPECT_NEAR(n.z, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(n.y, std::sqrt(0.5), 1e-6);
}

TEST_F(SceneTest, BillboardsTurnTowardsTheCamera) {
    int32_t b = create_object();
    object_at(b).kind = OBJ_BILLBOARD;
    set_translation(b, 10, 0, 10);
    process_dirty_list();
    // Marks the object again, so the second pass finds the world position from the first one
    // already in place.
    mark_dirty(b);
    process_dirty_list();
    // With the camera at the origin, the offset (10, 10) gives PI / 2 - PI / 4, an eighth of a
    // turn.
    EXPECT_NEAR(object_at(b).billboard_yaw, PI / 2 - std::atan2(10, 10), 1e-12);
    EXPECT_TRUE(object_at(b).has_rot_y);
}

TEST_F(SceneTest, ColourForms) {
    // The input has red in the low byte and blue in the third, so those two swap. Its top byte
    // counts transparency, so 0 becomes alpha 255 and 0xFF becomes 0.
    EXPECT_EQ(color_to_argb(0x00332211), 0xFF112233u);
    EXPECT_EQ(color_to_argb(0xFF000000), 0x00000000u);
    float rgba[4];
    color_to_rgba(0x80FF0000, rgba);
    EXPECT_FLOAT_EQ(rgba[2], 1);
    EXPECT_FLOAT_EQ(rgba[0], 0);
    // The top byte 0x80 is 128, and 255 - 128 leaves 127.
    EXPECT_FLOAT_EQ(rgba[3], 127.0f / 255.0f);
}

TEST_F(SceneTest, MirroredCoordinatesNegateZ) {
    Vector3 p[3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}};
    int32_t idx[3] = {0, 1, 2};
    int32_t m = create_mesh(3, p, 1, idx);
    mirror_z(m);
    // Without mirrored coordinates the call leaves the mesh as it was.
    EXPECT_EQ(object_at(m).positions[1].z, 2);
    g_scene.mirrored_coordinates = true;
    mirror_z(m);
    EXPECT_EQ(object_at(m).positions[1].z, -2);
}

TEST_F(SceneTest, DroppingDeviceDataKeepsTheScene) {
    int32_t mesh = sphere_mesh(30, 1), group = create_object();
    link_object(group, mesh);
    int32_t light = add_light();
    // Cleared so that the mark found at the end must come from the drop; the next device has to be
    // given the light again.
    g_scene.lights.items[light].changed = 0;
    process_dirty_list();
    scene_drop_device_data();
    std::vector<int32_t> released = g_calls.released_objects;
    // The order of release is not part of this test, so the list is sorted before the comparison.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<int32_t>{0, 1, mesh, group}));
    EXPECT_TRUE(object_valid(mesh));
    EXPECT_EQ(object_at(mesh).parent, group);
    EXPECT_EQ(object_at(mesh).vertex_count, 30);
    EXPECT_TRUE(g_scene.lights.items[light].changed);
}

TEST_F(SceneTest, InvalidIndicesAreIgnored) {
    // A negative index, an unused record, the first index past the table and a very large one.
    for (int32_t bad : {-1, 2, 64, 1 << 30}) {
        set_scale(bad, 2, 2, 2);
        set_blend(bad, 5);
        make_geometry_unique(bad);
        delete_object(bad);
        mark_dirty(bad);
        compute_radius(bad);
        // The null pointer does no harm because the index is refused before the coordinates are
        // read.
        set_texcoords(bad, nullptr, 0);
    }
    EXPECT_TRUE(dirty_objects().empty());
    // None of these calls may enlarge the table to make room for an index.
    EXPECT_EQ(g_scene.capacity, 64);
}

} // namespace
} // namespace kuvix
