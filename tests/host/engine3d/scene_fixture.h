// A started scene over a recording renderer: each test begins with the root and the camera only, and
// the renderer slots the scene calls count their calls.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/renderer_table.h"
#include "engine3d/scene.h"
#include "foundation/memory.h"

namespace kuvix {

struct RendererCalls {
    std::vector<int32_t> released_objects; // dev_release_object, by object index
    std::vector<int32_t> released_shadows;
    int32_t released_textures = 0;
};
inline RendererCalls g_calls;

class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_init());
        renderer_reset();
        g_renderer.dev_release_object = [](SceneObject* o) { g_calls.released_objects.push_back(o->self); };
        g_renderer.dev_release_shadow = [](SceneObject* o) { g_calls.released_shadows.push_back(o->self); };
        g_renderer.dev_release_texture = [](TextureEntry*) { ++g_calls.released_textures; };
        g_calls = RendererCalls{};
        scene_start();
        process_dirty_list();
    }
    void TearDown() override {
        scene_shutdown();
        renderer_reset();
    }
};

// The objects of the dirty list, head first.
inline std::vector<int32_t> dirty_objects() {
    std::vector<int32_t> list;
    for (int32_t n = g_scene.dirty_head; n >= 0; n = object_at(n).dirty_next) list.push_back(n);
    return list;
}

inline std::vector<int32_t> children_of(int32_t parent) {
    std::vector<int32_t> list;
    for (int32_t c = object_at(parent).first_child; c >= 0; c = object_at(c).next_sibling) list.push_back(c);
    return list;
}

} // namespace kuvix
