// The renderer choice, start, stop, caps and stage binding over recording renderers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/renderers/device_constants.h"
#include "engine3d/renderers/view.h"
#include "engine3d/scene.h"
#include "executor/subsystem.h"
#include "foundation/memory.h"
#include "foundation/pools.h"
#include "graphics/pictures.h"
#include "graphics/playfield_view.h"
#include "platform/system.h"

namespace kuvix {
namespace {

// Checks how a renderer is chosen, started, bound to textures and stopped, using start functions
// that install a table of logging calls in place of a device. start_view walks the pairs from
// choice_order; a start function notes its pair in g_tries, and the accepted one fills g_renderer
// and g_caps. The calls that follow land in g_log, whose order the tests compare. All of this is
// global state, so SetUp resets it and TearDown stops the view while the scene still exists. The
// table tests at the end need none of it.
std::vector<std::string> g_log;
std::vector<std::pair<int32_t, int32_t>> g_tries;
int32_t g_accept_type = 0, g_accept_variant = 0; // the one (type, variant) whose start succeeds
// SetUp shares this static record into map_pool. Its 20 x 15 cells, at 32 pixels each, make the
// 640 x 480 playfield that the rectangle tests count on.
MapRecord g_map0{RECORD_PERMANENT};

void log(const std::string& s) {
    g_log.push_back(s);
}

// Starts from the defaults, so a slot that is not replaced here can still be called and adds
// nothing to the log.
RendererTable recording_table() {
    RendererTable t = renderer_defaults();
    t.dev_present = [] { log("present"); };
    t.dev_shutdown = [] { log("shutdown"); };
    t.dev_begin_scene = [] { log("begin"); };
    t.dev_clear = [] { log("clear"); };
    t.dev_end_scene = [] { log("end"); };
    t.dev_resize = [] { log("resize"); };
    t.dev_move = [] { log("move"); };
    t.dev_release_material = [](MaterialEntry*) { log("material"); };
    t.dev_release_object = [](SceneObject* o) { log("object " + std::to_string(o->self)); };
    t.dev_release_light = [](int32_t i, LightRecord*) { log("light " + std::to_string(i)); };
    t.dev_release_texture = [](TextureEntry*) { log("texture"); };
    t.dev_select_texture = [](TextureEntry*, int32_t s) { log("select " + std::to_string(s)); };
    t.dev_enable_stage = [](TextureEntry*, int32_t s) { log("enable " + std::to_string(s)); };
    t.dev_disable_stage = [](int32_t s) { log("disable " + std::to_string(s)); };
    // Large enough that start_view leaves low_texture_memory off.
    t.dev_texture_memory = []() -> int64_t { return 8000000; };
    return t;
}

// A candidate's start function receives the variant alone, so the type is a template argument and
// each type gets a function of its own.
template <int32_t Type> bool start_recording(int32_t variant) {
    g_tries.push_back({Type, variant});
    if (Type != g_accept_type || variant != g_accept_variant) {
        // Failing with a slot already filled is deliberate: start_view has to put the defaults
        // back, or a later dev_shutdown would reach a renderer that never ran.
        g_renderer.dev_shutdown = [] { log("half-started shutdown"); }; // left behind by a failed start
        return false;
    }
    g_renderer = recording_table();
    // Above the 61440 that start_view allows, so the clamp shows in the caps afterwards.
    g_caps.max_vertices = 65536;
    g_caps.max_stages = 1;
    g_caps.has_stencil = true, g_caps.stencil_bits = 8, g_caps.stencil_mask = 255;
    return true;
}

// The order of this list does not decide the order of the attempts; choice_order does, and the
// list says which types exist.
const RendererCandidate ALL_TYPES[] = {
    {1, start_recording<1>}, {2, start_recording<2>}, {4, start_recording<4>}, {5, start_recording<5>},
    {6, start_recording<6>}, {7, start_recording<7>}, {8, start_recording<8>}};

// Gives each test a map, a playfield at scale 1, default view state and a fresh scene, with no
// renderer running.
class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        install_graphics_records();
        map_pool.clear();
        g_map0.width = 20, g_map0.height = 15;
        map_pool.push(MapHandle::share(&g_map0));
        g_playfield_view = {1.0, 0, 0, 640, 480};
        renderer_reset();
        g_view = ViewState{};
        g_caps = RendererCaps{};
        g_render_state = RenderState{};
        set_renderer_candidates(ALL_TYPES);
        scene_start();
        // Cleared last, so that calls made during set-up do not count in a test.
        g_log.clear(), g_tries.clear();
        // Type 0 matches no candidate, so every start fails until the test names a pair.
        g_accept_type = g_accept_variant = 0;
    }
    void TearDown() override {
        // The view goes first, because stopping it releases device data of objects, lights and
        // textures that are still in the scene.
        stop_view();
        scene_shutdown();
        set_renderer_candidates({});
        map_pool.clear();
    }
};

std::vector<std::pair<int32_t, int32_t>> pairs(const Attempt* a, int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < n; ++i) out.push_back({a[i].type, a[i].variant});
    return out;
}

TEST(ChoiceOrder, EachForcedTypeAndVariantGivesItsSequence) {
    using P = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        int32_t forced, variant;
        P first;
        int32_t count;
    };
    // With nothing forced there are 7 types times 6 variants, 42 attempts. The eighth is {8, 2}:
    // the types run through one variant before the next begins. Forcing the type leaves its 6
    // variants, forcing the variant leaves 7 types, and forcing both leaves one attempt.
    const Case cases[] = {
        {0, 0, {{8, 1}, {7, 1}, {6, 1}, {2, 1}, {1, 1}, {5, 1}, {4, 1}, {8, 2}}, 42},
        {0, 5, {{8, 5}, {7, 5}, {6, 5}, {2, 5}, {1, 5}, {5, 5}, {4, 5}}, 7},
        {1, 0, {{1, 1}, {1, 2}, {1, 5}, {1, 4}, {1, 6}, {1, 3}}, 6},
        {8, 2, {{8, 2}}, 1},
    };
    for (const Case& c : cases) {
        Attempt a[42];
        int32_t n = choice_order(c.forced, c.variant, a);
        EXPECT_EQ(n, c.count) << c.forced << " " << c.variant;
        P got = pairs(a, n);
        // The table gives the beginning of a sequence, so the result is cut to that length before
        // the comparison.
        got.resize(c.first.size());
        EXPECT_EQ(got, c.first) << c.forced << " " << c.variant;
    }
    Attempt a[42];
    int32_t n = choice_order(0, 0, a);
    EXPECT_EQ(a[n - 1].type, 4);
    EXPECT_EQ(a[n - 1].variant, 3) << "variant 3 is tried last";
}

TEST_F(ViewTest, TheFirstStartThatSucceedsWinsAndMissingTypesAreSkipped) {
    const RendererCandidate gl_only[] = {{1, start_recording<1>}, {2, start_recording<2>}};
    set_renderer_candidates(gl_only);
    g_accept_type = 1, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    // Type 2 comes before type 1 although the list has them the other way round. Types 8, 7 and 6
    // have no candidate and leave no trace.
    EXPECT_EQ(g_tries, (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 1}}));
    EXPECT_EQ(g_view.active_type, 1);
    EXPECT_EQ(g_view.active_variant, 1);
    EXPECT_TRUE(g_view.view_active);
    EXPECT_EQ(g_log, (std::vector<std::string>{"begin", "clear", "end"})) << "an empty first frame";
}

TEST_F(ViewTest, WhenEveryStartFailsTheViewStaysOffAfterAtMost42Attempts) {
    EXPECT_FALSE(start_view());
    EXPECT_EQ(g_tries.size(), 42u);
    EXPECT_EQ(g_view.active_type, 0);
    EXPECT_EQ(g_view.active_variant, 0);
    EXPECT_FALSE(g_view.view_active);
    // Calls the slot that the failed starts had filled; a log entry here would mean that one of
    // them survived.
    g_renderer.dev_shutdown();
    EXPECT_TRUE(g_log.empty()) << "a failed start leaves the defaults in the table";
}

TEST_F(ViewTest, AForcedTypeWithAVariantItDoesNotKnowFails) {
    g_accept_type = 1, g_accept_variant = 1;
    g_view.forced_type = 1, g_view.requested_variant = 2;
    EXPECT_FALSE(start_view());
    // With type and variant both forced there is no fallback, so one refusal ends the search.
    EXPECT_EQ(g_tries, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_EQ(g_view.active_type, 0);
}

TEST_F(ViewTest, StartNormalisesTheCapsItWasGiven) {
    g_accept_type = 8, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    EXPECT_EQ(g_caps.max_vertices, 61440) << "16-bit indices stay safe";
    // The vertex limit is far above the default threshold of 1024, so the threshold keeps that
    // value.
    EXPECT_EQ(g_scene.split_threshold, 1024);
    EXPECT_TRUE(g_view.stencil_dirty);
    EXPECT_TRUE(g_view.shadows_usable);
    EXPECT_FALSE(g_view.low_texture_memory);
    EXPECT_TRUE(g_view.fast_frames);
    EXPECT_TRUE(g_view.software_device) << "no hardware rasterisation reported";
}

TEST_F(ViewTest, TheExecuteBufferTypeNeverUsesShadowsThoughItCouldBlendAndHasAStencil) {
    g_accept_type = 4, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    // These caps alone would allow shadows, as the test above shows for type 8, so the refusal
    // must come from type 4 itself.
    ASSERT_TRUE(g_caps.has_stencil && g_caps.can_blend);
    EXPECT_FALSE(g_view.shadows_usable);
}

TEST(Caps, NormalisationClampsAndRounds) {
    struct Case {
        const char* what;
        RendererCaps in;
        RendererCaps out;
    };
    // Builds caps from the defaults plus one change, so a field that a case does not mention is
    // expected to keep its default.
    auto caps = [](auto change) {
        RendererCaps c;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"mip maps force powers of two, sides round down", caps([](RendererCaps& c) {
             // Sides go down to a power of two, since going up would pass the device's limit: 3000
             // gives 2048 and 1000 gives 512.
             c.pow2_textures = false, c.max_texture_width = 3000, c.max_texture_height = 1000;
         }),
         caps([](RendererCaps& c) { c.max_texture_width = 2048, c.max_texture_height = 512; })},
        {"out of range sides become 32768", caps([](RendererCaps& c) {
             c.max_texture_width = 0, c.max_texture_height = 70000, c.max_texture_repeat = -1;
         }),
         caps([](RendererCaps&) {})},
        {"few vertices lower the split threshold", caps([](RendererCaps& c) { c.max_vertices = 10; }),
         caps([](RendererCaps& c) { c.max_vertices = 128, c.split_threshold = 128; })},
        {"stages and textures", caps([](RendererCaps& c) { c.max_stages = 12, c.max_textures = 0; }),
         caps([](RendererCaps& c) { c.max_stages = 8, c.max_textures = 1; })},
        {"square textures take the smaller side", caps([](RendererCaps& c) {
             c.square_textures = true, c.max_texture_width = 1024, c.max_texture_height = 4096;
         }),
         caps([](RendererCaps& c) {
             c.square_textures = true, c.max_texture_width = c.max_texture_height = 1024;
         })},
        {"no mip maps keep any side", caps([](RendererCaps& c) {
             c.can_mipmap = false, c.pow2_textures = false, c.max_texture_width = 3000;
         }),
         caps([](RendererCaps& c) {
             c.can_mipmap = false, c.pow2_textures = false, c.max_texture_width = 3000;
         })},
    };
    for (const Case& c : cases) {
        RendererCaps got = c.in;
        normalize_caps(got);
        // Eight fields are compared in every case, which also catches a rule that changes a field
        // it should leave alone.
        EXPECT_EQ(got.pow2_textures, c.out.pow2_textures) << c.what;
        EXPECT_EQ(got.max_texture_width, c.out.max_texture_width) << c.what;
        EXPECT_EQ(got.max_texture_height, c.out.max_texture_height) << c.what;
        EXPECT_EQ(got.max_texture_repeat, c.out.max_texture_repeat) << c.what;
        EXPECT_EQ(got.max_vertices, c.out.max_vertices) << c.what;
        EXPECT_EQ(got.split_threshold, c.out.split_threshold) << c.what;
        EXPECT_EQ(got.max_stages, c.out.max_stages) << c.what;
        EXPECT_EQ(got.max_textures, c.out.max_textures) << c.what;
    }
}

TEST_F(ViewTest, StopReleasesEverythingInOrderAndKeepsTheScene) {
    g_accept_type = 7, g_accept_variant = 1;
    int32_t light_object = create_object();
    int32_t light = add_light();
    object_at(light_object).light_index = light;
    // Cleared by hand so that the mark set by stop_view is visible; the next device has to receive
    // the light again.
    g_scene.lights.items[light].changed = 0;
    int32_t texture = register_texture(picture_create(2, 2));
    ASSERT_TRUE(start_view());
    g_log.clear();
    stop_view();
    std::vector<std::string> expected = {"present", "material"};
    // Root, camera and the light's object are released in index order. Reading in_use after the
    // stop works because the objects outlive the view.
    for (int32_t i = 0; i < g_scene.capacity; ++i)
        if (g_scene.in_use[i]) expected.push_back("object " + std::to_string(i));
    expected.push_back("light " + std::to_string(light));
    // Eight stages are disabled although this renderer reported one, so the loop does not follow
    // max_stages.
    for (int32_t s = 0; s < 8; ++s) expected.push_back("disable " + std::to_string(s));
    expected.push_back("texture");
    // The device closes last, after the calls that still need it: objects, lights, stages and
    // textures.
    expected.push_back("shutdown");
    EXPECT_EQ(g_log, expected);
    EXPECT_TRUE(g_scene.lights.items[light].changed);
    EXPECT_EQ(g_scene.textures.items[texture].prepared, 0);
    EXPECT_TRUE(object_valid(light_object)) << "the scene is kept";
    EXPECT_FALSE(g_view.view_active);
    EXPECT_EQ(g_view.active_type, 0);
    EXPECT_EQ(g_caps.stencil_bits, 0) << "caps back at their defaults";
    g_log.clear();
    g_renderer.dev_shutdown();
    EXPECT_TRUE(g_log.empty()) << "the table holds the defaults again";
    release_texture(texture);
}

TEST_F(ViewTest, AViewOfZeroWidthDoesNotStartAndStopsARunningOne) {
    g_accept_type = 2, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    g_view.request_width = 0;
    // With no width there is no rectangle, so the restart stops the view and its start fails. The
    // later width of 2000000 is clamped to the playfield and starts normally.
    restart_view();
    EXPECT_FALSE(g_view.view_active);
    EXPECT_FALSE(start_view());
    g_view.request_width = 2000000;
    EXPECT_TRUE(start_view());
}

TEST_F(ViewTest, TheRectangleIsClampedToThePlayfieldWithYFromTheTop) {
    struct Case {
        double x, y, w, h;
        ViewRect rect;
        bool partial;
    };
    // Requests count 32-pixel cells from the bottom left. In the second case the top edge lies at
    // cell 2 + 3 = 5, so y is 480 - 160 = 320. In the third, x begins at 576 and the 10 cells are
    // cut to the 64 pixels left.
    const Case cases[] = {
        {-100, -100, 2000000, 2000000, {0, 0, 640, 480}, false},
        {1, 2, 4, 3, {32, 480 - 5 * 32, 128, 96}, true},
        {18, 0, 10, 15, {576, 0, 64, 480}, true},
    };
    for (const Case& c : cases) {
        g_view.request_x = c.x, g_view.request_y = c.y, g_view.request_width = c.w,
        g_view.request_height = c.h;
        ViewRect r;
        bool partial = false;
        EXPECT_TRUE(compute_view_rect(r, partial));
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
        EXPECT_EQ(partial, c.partial);
    }
    // At scale 2 with the playfield at (10, 20), the same request gives x = 10 + 2 * 32 = 74, y =
    // 20 + 2 * 320 = 660 and a width of 2 * 128 = 256.
    g_playfield_view = {2.0, 10, 20, 1280, 960};
    g_view.request_x = 1, g_view.request_y = 2, g_view.request_width = 4, g_view.request_height = 3;
    ViewRect r;
    bool partial;
    ASSERT_TRUE(compute_view_rect(r, partial));
    EXPECT_EQ(r.x, 10 + 64);
    EXPECT_EQ(r.y, 20 + 2 * (480 - 5 * 32));
    EXPECT_EQ(r.width, 256);
}

TEST_F(ViewTest, WindowEventsReachTheRunningRenderer) {
    g_accept_type = 2, g_accept_variant = 1;
    view_window_moved();
    EXPECT_TRUE(g_log.empty()) << "no view, no calls";
    ASSERT_TRUE(start_view());
    g_log.clear();
    view_window_moved();
    view_window_resized();
    EXPECT_EQ(g_log, (std::vector<std::string>{"move", "resize"}));
    EXPECT_TRUE(g_view.state_refresh_due);
    g_log.clear();
    view_display_event(DisplayEvent::RESIZED);
    // A display resize makes both calls, resize before move, while the two window events above
    // make one each.
    EXPECT_EQ(g_log, (std::vector<std::string>{"resize", "move"}));
    g_log.clear();
    view_display_event(DisplayEvent::RESTART_VIEW);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.front(), "present") << "a display change stops the view first";
    EXPECT_EQ(g_log.back(), "end") << "and starts it again with an empty frame";
    EXPECT_TRUE(g_view.view_active);
}

TEST_F(ViewTest, BindingCallsTheRendererOnlyWhenTheStageChanges) {
    g_accept_type = 2, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    int32_t a = register_texture(picture_create(2, 2));
    int32_t b = register_texture(picture_create(2, 2));
    g_log.clear();
    // The first bind selects the texture and its repeat does nothing. After a disable, binding the
    // same entry merely enables the stage, because the device still has it selected. Entry b
    // differs, so it needs a full select.
    bind_stage(0, a);
    bind_stage(0, a);
    bind_stage(0, -1);
    bind_stage(0, -1);
    bind_stage(0, a);
    bind_stage(0, b);
    EXPECT_EQ(g_log, (std::vector<std::string>{"texture", "select 0", "disable 0", "enable 0", "texture",
                                               "select 0"}))
        << "an unprepared entry drops its device texture first";
    stop_view();
    release_texture(a);
    release_texture(b);
}

// Acts like a driver that switches the x87 unit to single precision: 0x007F clears the precision
// bits and keeps the exceptions masked. On other processors it does nothing.
void lower_precision() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned short cw = 0x007F;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
#endif
}

TEST_F(ViewTest, TheControlWordIsBackAfterEveryRendererCall) {
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no x87 here";
#endif
    g_accept_type = 8, g_accept_variant = 1;
    ASSERT_TRUE(start_view());
    // The table goes in through install_renderer, and the calls go through g_renderer. Calling own
    // directly would leave the control word changed.
    RendererTable own = recording_table();
    own.dev_clear = [] { lower_precision(); };
    // A slot with a result is checked separately, since the value must survive the restoring of
    // the control word. 0x037F is extended precision with the exceptions masked.
    own.dev_texture_memory = []() -> int64_t {
        lower_precision();
        return 1;
    };
    install_renderer(own);
    g_renderer.dev_clear();
    EXPECT_EQ(platform::fpu_control_word(), 0x037F);
    EXPECT_EQ(g_renderer.dev_texture_memory(), 1) << "results pass through";
    EXPECT_EQ(platform::fpu_control_word(), 0x037F);
}

TEST(DeviceConstants, BlendDigitsMapByName) {
    // Adding one to the digit is not enough: Direct3D numbers destination alpha before destination
    // colour, so 6 would become 7, DESTALPHA, instead of 9.
    EXPECT_EQ(d3d_blend(8), 7u) << "destination alpha is DESTALPHA";
    EXPECT_EQ(d3d_blend(6), 9u) << "destination colour is DESTCOLOR";
    EXPECT_EQ(d3d_blend(0), 1u);
    EXPECT_EQ(d3d_blend(9), 8u);
    EXPECT_EQ(d3d_blend(7), 10u);
    // OpenGL 1.1 has no source colour as a source factor, no destination colour as a destination one.
    struct Case {
        int32_t digit;
        bool source;
        uint32_t factor;
    };
    // Where a factor is not available on one side, the matching alpha factor stands in: digit 2 as
    // a source gives 0x302, source alpha, and digit 6 as a destination gives 0x304, destination
    // alpha.
    const Case cases[] = {{2, true, 0x302},  {3, true, 0x303}, {2, false, 0x300}, {6, false, 0x304},
                          {7, false, 0x305}, {6, true, 0x306}, {4, true, 0x302},  {0, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(gl_blend_factor(c.digit, c.source), c.factor) << c.digit << c.source;
}

TEST(DeviceConstants, StencilOpsAndComparisons) {
    // Indexed by operation, so entry 0 is unused. Operations 7 and 8 repeat the values of 4 and 5,
    // because OpenGL 1.1 has one increment and one decrement, and both clamp.
    const uint32_t expected[9] = {0x1E00, 0x1E00, 0, 0x1E01, 0x1E02, 0x1E03, 0x150A, 0x1E02, 0x1E03};
    for (int32_t op = 1; op <= 8; ++op) EXPECT_EQ(gl_stencil_op(op), expected[op]) << op;
    // Both libraries list the eight comparisons in the same order, from never to always, so a
    // fixed offset is enough: 1 gives 0x200 and 8 gives 0x207.
    EXPECT_EQ(gl_comparison(1), 0x200u);
    EXPECT_EQ(gl_comparison(8), 0x207u);
}

TEST(DeviceConstants, PixelFormatsFollowTheDesktopDepth) {
    PixelFormatTry t[28];
    // The desktop's own colour depth leads the list. Entries 0, 7 and 21 are checked because the
    // depth has changed by then.
    ASSERT_EQ(gl_pixel_format_order(16, t), 28);
    EXPECT_EQ(t[0].color_bits, 16);
    EXPECT_EQ(t[0].depth_bits, 16) << "a shallow format tries 16-bit depth first";
    EXPECT_EQ(t[7].color_bits, 32);
    EXPECT_EQ(t[7].depth_bits, 24);
    EXPECT_EQ(t[7].stencil_bits, 8);
    gl_pixel_format_order(32, t);
    EXPECT_EQ(t[0].color_bits, 32);
    EXPECT_EQ(t[21].color_bits, 8);
    // From an 8-bit desktop the list ends at 32 bits, so the deepest format is the last resort.
    gl_pixel_format_order(8, t);
    EXPECT_EQ(t[0].color_bits, 8);
    EXPECT_EQ(t[27].color_bits, 32);
}

} // namespace
} // namespace kuvix
