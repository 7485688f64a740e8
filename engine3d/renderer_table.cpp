/*
 * Builds the table of do-nothing operations and holds the live one the engine calls through.
 * Because the slots start out filled, callers need no null test before a call. A reset overwrites
 * the whole table, so a renderer's own shutdown has to be called before it; afterwards that slot
 * does nothing.
 */
#include "engine3d/renderer_table.h"

namespace kuvix {

void (*g_realize_program_palette)(void* window) = nullptr;

namespace {

void none() {}
void none_object(SceneObject*) {}
void none_stage(int32_t) {}
void none_light(int32_t, LightRecord*) {}
void none_material(MaterialEntry*) {}
void none_texture(TextureEntry*) {}
void none_texture_stage(TextureEntry*, int32_t) {}
void none_switch(bool) {}
void none_op(int32_t, int32_t, int32_t, int32_t) {}
void none_three(int32_t, int32_t, int32_t) {}
void none_bias(float, int32_t) {}
void none_func(int32_t, int32_t, uint32_t) {}
void none_mask(uint32_t) {}
int64_t no_memory() {
    return 0;
}
// The hook is read at each call, so it may be set or changed after the table was built.
void realize_default(void* window) {
    if (g_realize_program_palette) g_realize_program_palette(window);
}

} // namespace

RendererTable renderer_defaults() {
    // Filled by position: the entries must follow the member order of RendererTable. The compiler
    // rejects a wrong signature but not two swapped slots of the same type, and a slot left off
    // the end would be null.
    return RendererTable{
        none,
        none,
        none,
        none,
        none,
        none,
        none,
        none,
        none,
        none_object,
        none_object,
        none_object,
        none,
        none,
        none,
        none_stage,
        none_stage,
        none_stage,
        none_light,
        none_material,
        none_texture,
        none_texture_stage,
        none_texture_stage,
        none_stage,
        none_material,
        none_light,
        none,
        no_memory,
        none,
        none_switch,
        none,
        none_object,
        none_object,
        realize_default,
        none_op,
        none_op,
        none_three,
        none_bias,
        none_object,
        none_stage,
        none_switch,
        none_switch,
        none_three,
        none_func,
        none_mask,
        none_object,
        none,
    };
}

RendererTable g_renderer = renderer_defaults();

void renderer_reset() {
    g_renderer = renderer_defaults();
}

} // namespace kuvix
