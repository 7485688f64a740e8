// fuzz_xfile: every input is read as a .X mesh file and built into a fresh scene, which is then brought
// up to date (split included). Items must nest within the depth limit with every face index inside its
// array, and every object built must index only its own vertices, at finite positions.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine3d/xfile.h"

namespace {

void check_at(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_xfile: invariant of line %d broken\n", line);
        std::abort();
    }
}
#define check(condition) check_at(condition, __LINE__)

kuvix::PictureHandle no_texture(const kuvix::TextString&) {
    return kuvix::PictureHandle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kuvix;
    static bool ready = memory_init();
    check(ready);
    XParse parse = parse_x(data, static_cast<int64_t>(size));
    for (const XItem& item : parse.items) {
        check(item.depth >= 0 && item.depth < X_DEPTH_LIMIT);
        if (item.type == X_MESH) {
            size_t vertices = item.floats.size() / 3;
            for (int32_t i : item.indices) check(i >= 0 && size_t(i) < vertices);
        }
        if (item.type == X_MESH_NORMALS)
            for (int32_t i : item.ints) check(i >= 0 && i < std::max(item.count, 1));
    }
    scene_start();
    g_scene.split_threshold = 64; // parts are made from small inputs too
    g_x_texture_reader = no_texture;
    load_x_mesh(data, static_cast<int64_t>(size), TextString());
    process_dirty_list();
    for (int32_t n = 0; n < g_scene.capacity; ++n) {
        if (!object_valid(n)) continue;
        const SceneObject& o = object_at(n);
        for (int64_t i = 0; i < 3 * int64_t(o.triangle_count); ++i)
            check(o.indices[i] >= 0 && o.indices[i] < o.vertex_count);
        for (int32_t v = 0; v < o.vertex_count; ++v)
            check(std::isfinite(o.positions[v].x) && std::isfinite(o.positions[v].y) &&
                  std::isfinite(o.positions[v].z));
        check(std::isfinite(o.radius_all));
    }
    scene_shutdown();
    return 0;
}
