// The renderer table: the 47 operations through which the engine reaches the active renderer, in slot
// order. Every slot starts as a do-nothing default (the memory query gives 0); a renderer fills the slots
// it supports. The engine calls a renderer only through g_renderer.
#pragma once
#include <cstdint>

namespace kuvix {

struct SceneObject;
struct TextureEntry;
struct LightRecord;
struct MaterialEntry;

struct RendererTable {
    void (*dev_shutdown)();
    void (*dev_resize)();
    void (*dev_move)();
    void (*dev_present)();
    void (*dev_clear)();
    void (*dev_set_projection)();
    void (*dev_set_view)();
    void (*dev_begin_scene)();
    void (*dev_end_scene)();
    void (*dev_draw_object)(SceneObject* object);
    void (*dev_release_object)(SceneObject* object);
    void (*dev_release_shadow)(SceneObject* object);
    void (*dev_fill_mode)();
    void (*dev_lighting)();
    void (*dev_shade_mode)();
    void (*dev_cull_mode)(int32_t culling);
    void (*dev_mag_filter)(int32_t stage);
    void (*dev_min_mip_filter)(int32_t stage);
    void (*dev_set_light)(int32_t index, LightRecord* light);
    void (*dev_set_material)(MaterialEntry* material);
    void (*dev_release_texture)(TextureEntry* texture);
    void (*dev_select_texture)(TextureEntry* texture, int32_t stage);
    void (*dev_enable_stage)(TextureEntry* texture, int32_t stage);
    void (*dev_disable_stage)(int32_t stage);
    void (*dev_release_material)(MaterialEntry* material);
    void (*dev_release_light)(int32_t index, LightRecord* light);
    void (*dev_ambient)();
    int64_t (*dev_texture_memory)();
    void (*dev_fog_params)();
    void (*dev_fog_enable)(bool on);
    void (*dev_default_states)();
    void (*dev_blend)(SceneObject* object);
    void (*dev_alpha_test)(SceneObject* object);
    void (*dev_realize_palette)(void* window);
    void (*dev_color_op)(int32_t operation, int32_t arg1, int32_t arg2, int32_t stage);
    void (*dev_alpha_op)(int32_t operation, int32_t arg1, int32_t arg2, int32_t stage);
    void (*dev_address_mode)(int32_t u, int32_t v, int32_t stage);
    void (*dev_mip_bias)(float bias, int32_t stage);
    void (*dev_texture_factor)(SceneObject* object);
    void (*dev_depth_func)(int32_t function);
    void (*dev_depth_write)(bool on);
    void (*dev_stencil_enable)(bool on);
    void (*dev_stencil_op)(int32_t fail, int32_t depth_fail, int32_t pass);
    void (*dev_stencil_func)(int32_t comparison, int32_t reference, uint32_t mask);
    void (*dev_stencil_write_mask)(uint32_t mask);
    void (*dev_draw_shadow_volume)(SceneObject* object);
    void (*dev_draw_shadow_overlay)();
};

constexpr int32_t RENDERER_SLOT_COUNT = 47;
static_assert(sizeof(RendererTable) == RENDERER_SLOT_COUNT * sizeof(void*));

// The table of the active renderer (the defaults while no view runs).
extern RendererTable g_renderer;
// A table with every slot at its default. The palette slot's default realises the program's palette in
// the given window through the hook below, which the 2D display sets (null: nothing is done).
RendererTable renderer_defaults();
extern void (*g_realize_program_palette)(void* window);
// Puts the defaults back into g_renderer.
void renderer_reset();

} // namespace kuvix
