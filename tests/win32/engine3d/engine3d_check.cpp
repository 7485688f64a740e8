/*
 * Tests the 3D engine with results that can be worked out beforehand: the view matrix must undo
 * object 1's world matrix, a local matrix must survive being taken apart and rebuilt, and mesh
 * files must load with known counts and colours. Each group runs between its own scene_start and
 * scene_shutdown, so objects do not carry over. Failed checks add to one counter, which main
 * returns as the exit code.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "devices/files/file_channels.h"
#include "engine3d/xfile.h"

using namespace kuvix;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what);
    }
}

std::string g_texture;

// Records the path the loader asks for and returns a default handle, so the path can be compared
// without reading a picture.
PictureHandle remember_texture(const TextString& path) {
    g_texture.assign(path.chars(), size_t(path.length()));
    return PictureHandle();
}

bool near_identity(const Matrix4& m, float tolerance) {
    // The identity's ones lie at indices 0, 5, 10 and 15 of the 16 floats, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m.m[i] - (i % 5 == 0 ? 1.0f : 0.0f)) > tolerance) return false;
    return true;
}

void check_view() {
    for (int32_t order = 0; order < 6; ++order) {
        scene_start();
        int32_t rig = create_object();
        link_object(rig, 1);
        set_translation(rig, 3, -2, 5);
        set_rotation(rig, 0.3, -1.1, 0.7);
        set_scale(rig, 2, 0.5, 1.5);
        set_rotation_order(1, order);
        set_rotation(1, 1.2, 0.4, -2.5);
        set_translation(1, -4, 1, 9);
        process_dirty_list();
        // A product near the identity means view_matrix is the inverse of object 1's world matrix,
        // here under each of the six rotation orders.
        check(near_identity(matrix_multiply(g_scene.view_matrix, object_at(1).world_matrix), 1e-5f),
              "view x world");
        scene_shutdown();
    }
}

void check_decomposition() {
    // Each row holds three angles, then three scale factors. Rows two and three use a quarter
    // turn, where Euler angles can become ambiguous, and the last has a negative scale.
    const double cases[][6] = {{0.3, -0.7, 1.9, 1, 1, 1},
                               {0.8, 1.5707963267948966, 0, 1, 2, 1},
                               {-1.3, -1.5707963267948966, 0, 1.5, 1, 2},
                               {0.4, 0.2, -0.1, 1, 1, -2}};
    scene_start();
    for (const double* c : cases) {
        int32_t a = create_object(), b = create_object();
        set_scale(a, c[3], c[4], c[5]);
        set_rotation(a, c[0], c[1], c[2]);
        Matrix4 m = build_local_matrix(object_at(a));
        decompose_matrix(b, m.m);
        Matrix4 again = build_local_matrix(object_at(b));
        bool same = true;
        // Compares the rebuilt matrix rather than angles and scales, because different sets of
        // these can give the same matrix.
        for (int i = 0; i < 16; ++i) same = same && std::fabs(again.m[i] - m.m[i]) < 2e-5f;
        check(same, "decomposition round trip");
    }
    scene_shutdown();
}

void check_fixtures(const std::string& dir) {
    scene_start();
    g_x_texture_reader = remember_texture;
    int32_t r = load_x_file(text_from_chars((dir + "\\animated_cube.x").c_str()));
    check(!g_files.error, "animated_cube.x read");
    int32_t root_frame = object_at(r).first_child;
    // The cube is looked for two levels below the loaded root. The object_valid tests turn a
    // missing level into a failed check instead of a lookup with a bad index.
    int32_t cube = object_valid(root_frame) ? object_at(root_frame).first_child : -1;
    check(object_valid(cube) && object_at(cube).vertex_count == 24 && object_at(cube).triangle_count == 12,
          "cube: 24 vertices, 12 triangles");
    check(object_valid(cube) && object_at(cube).diffuse == 0x003366CCu, "cube colour");
    check(g_texture == dir + "\\skin.bmp", "texture beside the file");
    int32_t k = load_x_file(text_from_chars((dir + "\\key_values.x").c_str()));
    check(object_at(k).triangle_count == 2 && object_at(k).diffuse == 0x7FFF0000u, "key_values.x mesh");
    std::vector<Vector3> p(1025);
    for (size_t i = 0; i < p.size(); ++i) {
        double t = double(i) * 0.37;
        p[i] = Vector3{float(std::cos(t) * 3), float(std::sin(t * 1.3) * 3), float(std::sin(t) * 3)};
    }
    std::vector<int32_t> idx;
    // i runs from 0 to 1022, giving 1023 triangles and 3069 indices; neighbouring triangles share
    // two vertices.
    for (int32_t i = 0; i + 2 < 1025; ++i) idx.insert(idx.end(), {i, i + 1, i + 2});
    int32_t mesh = create_mesh(1025, p.data(), int32_t(idx.size() / 3), idx.data());
    process_dirty_list();
    int parts = 0;
    for (int32_t c = object_at(mesh).first_child; c >= 0; c = object_at(c).next_sibling)
        parts += object_at(c).kind == OBJ_PART;
    check(parts >= 2 && parts <= 8, "split into 2..8 parts");
    files_close_all();
    scene_shutdown();
}

} // namespace

int main(int argc, char** argv) {
    memory_init();
    // A wrong argument count adds one failure, but the checks that need no files still run.
    check(argc == 2, "usage: kuvix_engine3d_check FIXTURE-DIRECTORY");
    check_view();
    check_decomposition();
    if (argc == 2) check_fixtures(argv[1]);
    std::printf("%d failures\n", failures);
    return failures;
}
