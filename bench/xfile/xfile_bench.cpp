// kuvix_xfile_bench: the .X reader on generated meshes of 100k vertices and 200k faces (text and binary),
// 50k faces with one material each, the dirty list with 5000 moving objects, and the split of a terrain
// of a million vertices (time and the memory its parts take beside it). With --write DIR it also writes
// the generated files there, for the peer that reads the same files (run_xfile_bench.py).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/xfile.h"

using namespace kuvix;

namespace {

using Clock = std::chrono::steady_clock;

// Generates grid meshes in memory as .X text and binary, times the reader on them, then times
// process_dirty_list on moving objects and on a large terrain. Grid supplies counts, faces and
// heights to both writers and to the terrain, so they share one numbering of vertices. Each
// measurement runs between its own scene_start and scene_shutdown. The texture reader hooked in
// here returns a default handle, so the timings contain no picture loading.
PictureHandle no_texture(const TextString&) {
    return PictureHandle();
}

// A grid of side x side vertices, two triangles per cell (faces of three indices).
struct Grid {
    // Vertices per edge, not cells: side 3 gives 9 vertices and 2 * 2 * 2 = 8 faces.
    int32_t side;
    int64_t vertices() const { return int64_t(side) * side; }
    int64_t faces() const { return 2 * int64_t(side - 1) * (side - 1); }
    template <class F> void each_face(F f) const {
        for (int32_t y = 0; y + 1 < side; ++y)
            for (int32_t x = 0; x + 1 < side; ++x) {
                // Vertices are numbered row by row, so c lies one row beyond a. With side 3, the
                // cell at x 1, y 1 has a 4, b 5, c 7, d 8 and gives (4, 5, 8) and (4, 8, 7): both
                // share the diagonal a-d and turn the same way.
                int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                f(a, b, d);
                f(a, d, c);
            }
    }
    // Smooth hills.
    float height(int64_t i) const {
        // The division is done on integers before the conversion, so z is a whole row number: with
        // side 318, vertex 320 is column 2 of row 1.
        double x = double(i % side), z = double(i / side);
        return static_cast<float>(3 * std::sin(x * 0.01) * std::cos(z * 0.013));
    }
};

// In each list a comma follows every entry but the last, which takes the closing semicolon; the
// comparisons with the counts choose between them.
std::string text_mesh(const Grid& g, bool one_material_per_face) {
    std::string s = "xof 0303txt 0032\nMesh grid {\n" + std::to_string(g.vertices()) + ";\n";
    char line[96];
    for (int64_t i = 0; i < g.vertices(); ++i) {
        std::snprintf(line, sizeof line, "%.6f;%.6f;%.6f;%c\n", double(i % g.side) * 0.01,
                      double(g.height(i)), double(i / g.side) * 0.01, i + 1 < g.vertices() ? ',' : ';');
        s += line;
    }
    s += std::to_string(g.faces()) + ";\n";
    int64_t n = 0;
    g.each_face([&](int32_t a, int32_t b, int32_t c) {
        // n is raised before the comparison, so the last face has n equal to faces() and gets the
        // semicolon.
        std::snprintf(line, sizeof line, "3;%d,%d,%d;%c\n", a, b, c, ++n < g.faces() ? ',' : ';');
        s += line;
    });
    if (one_material_per_face) {
        // The first number counts the materials, the second the face indices. They are equal
        // because face f names material f, so no two faces share a material entry.
        s += "MeshMaterialList {\n" + std::to_string(g.faces()) + ";\n" + std::to_string(g.faces()) + ";\n";
        for (int64_t f = 0; f < g.faces(); ++f) s += std::to_string(f) + (f + 1 < g.faces() ? ",\n" : ";;\n");
        for (int64_t f = 0; f < g.faces(); ++f) {
            // The two colour parts repeat after 97 and 89 faces, so the same pair returns only
            // after 97 * 89 = 8633 faces.
            std::snprintf(line, sizeof line, "Material {%.4f;%.4f;0.5;1.0;; 0.0; 0;0;0;; 0;0;0;; }\n",
                          double(f % 97) / 97, double(f % 89) / 89);
            s += line;
        }
        s += "}\n";
    }
    return s + "}\n";
}

// Low byte first whatever the host's order: 0x0102 is stored as 02 01.
void put16(std::string& b, uint16_t v) {
    b.push_back(char(v & 0xFF)), b.push_back(char(v >> 8));
}
void put32(std::string& b, uint32_t v) {
    put16(b, uint16_t(v & 0xFFFF)), put16(b, uint16_t(v >> 16));
}

// Every token starts with a 16-bit number; the name and the lists follow it with a 32-bit length,
// which must match exactly what is appended after it.
std::string binary_mesh(const Grid& g) {
    std::string b = "xof 0303bin 0032";
    put16(b, 1), put32(b, 4), b += "Mesh";
    put16(b, 10);
    put16(b, 6), put32(b, 1), put32(b, uint32_t(g.vertices()));
    put16(b, 7), put32(b, uint32_t(3 * g.vertices()));
    for (int64_t i = 0; i < g.vertices(); ++i) {
        float v[3] = {float(i % g.side) * 0.01f, g.height(i), float(i / g.side) * 0.01f};
        // Copies the floats as they lie in memory, 12 bytes for three, so the host must keep them
        // in the little-endian form that the file uses.
        b.append(reinterpret_cast<const char*>(v), 12);
    }
    // The face count and the faces form one integer list: 1 for the count, then 4 per face, the 3
    // and its three indices. For 200978 faces its length is 803913.
    put16(b, 6), put32(b, uint32_t(1 + 4 * g.faces())), put32(b, uint32_t(g.faces()));
    g.each_face([&](int32_t x, int32_t y, int32_t z) { put32(b, 3), put32(b, x), put32(b, y), put32(b, z); });
    put16(b, 11);
    return b;
}

// Keeps the shortest round, since interruptions by the system only lengthen one. f runs once per
// round, so its side effects repeat too.
template <class F> double best_seconds(int rounds, F f) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The time includes scene_start and scene_shutdown, as every round needs a fresh scene. The
// triangle count is read before the shutdown, while the object still exists.
double load_seconds(const std::string& file, int rounds, int32_t* triangles) {
    return best_seconds(rounds, [&] {
        scene_start();
        int32_t r =
            load_x_mesh(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()), TextString());
        *triangles = object_at(r).triangle_count;
        scene_shutdown();
    });
}

int64_t geometry_bytes(const SceneObject& o) {
    // Reckoned from the counts, not asked of the allocator: 24 bytes a vertex for two arrays of
    // three floats and 12 a triangle for its indices. A million vertices with 1996002 triangles,
    // one texcoord set and no colours come to 55952024 bytes.
    int64_t v = o.vertex_count, bytes = v * 12 * 2 + 12 * int64_t(o.triangle_count);
    if (o.vertex_argb) bytes += v * 4 + v * 16;
    for (float* t : o.texcoords)
        if (t) bytes += v * 8;
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    memory_init();
    g_x_texture_reader = no_texture;
    const char* write_dir = argc == 3 && std::strcmp(argv[1], "--write") == 0 ? argv[2] : nullptr;
    Grid big{318}; // 101 124 vertices, 200 978 faces
    std::string text = text_mesh(big, false), binary = binary_mesh(big);
    Grid materials{160}; // 50 562 faces
    std::string coloured = text_mesh(materials, true);
    if (write_dir) {
        std::ofstream(std::string(write_dir) + "/grid_text.x", std::ios::binary) << text;
        std::ofstream(std::string(write_dir) + "/grid_binary.x", std::ios::binary) << binary;
        std::ofstream(std::string(write_dir) + "/grid_materials.x", std::ios::binary) << coloured;
    }
    int32_t triangles = 0;
    double t_text = load_seconds(text, 3, &triangles);
    std::printf("text   %lld vertices %d triangles: %.3f s (target 0.5 s)\n", (long long)big.vertices(),
                triangles, t_text);
    double t_binary = load_seconds(binary, 3, &triangles);
    std::printf("binary %lld vertices %d triangles: %.3f s (target 0.2 s)\n", (long long)big.vertices(),
                triangles, t_binary);
    double t_materials = load_seconds(coloured, 1, &triangles);
    std::printf("one material per face, %d triangles: %.3f s (target 1 s)\n", triangles, t_materials);

    scene_start();
    std::vector<int32_t> moving;
    for (int i = 0; i < 5000; ++i) {
        int32_t o = create_object();
        // Makes groups of ten: object 27 is linked with moving[20], the first of its group, which
        // is already in the vector.
        if (i % 10) link_object(moving[size_t(i - i % 10)], o);
        moving.push_back(o);
    }
    // Handles what creating and linking left on the list, so that the timed rounds measure the
    // moves alone.
    process_dirty_list();
    int step = 0;
    double t_dirty = best_seconds(20, [&] {
        // A new step each round gives every object a position that differs from its last one.
        ++step;
        for (int32_t o : moving) set_translation(o, step, o * 0.5, -step);
        process_dirty_list();
    });
    std::printf("process_dirty_list, 5000 moving objects: %.3f ms (target 2 ms)\n", t_dirty * 1000);
    scene_shutdown();

    scene_start();
    Grid terrain{1000};
    std::vector<Vector3> p(size_t(terrain.vertices()));
    for (int64_t i = 0; i < terrain.vertices(); ++i)
        p[size_t(i)] = Vector3{float(i % 1000) - 500, terrain.height(i), float(i / 1000) - 500};
    std::vector<int32_t> idx;
    idx.reserve(size_t(3 * terrain.faces()));
    terrain.each_face([&](int32_t a, int32_t b, int32_t c) { idx.insert(idx.end(), {a, b, c}); });
    int32_t mesh = create_mesh(int32_t(terrain.vertices()), p.data(), int32_t(idx.size() / 3), idx.data());
    std::vector<float> uv(size_t(2 * terrain.vertices()), 0.5f);
    set_texcoords(mesh, uv.data(), 0);
    auto start = Clock::now();
    // The split happens in this call; building the mesh and its texcoords stays outside the time.
    process_dirty_list();
    double t_split = std::chrono::duration<double>(Clock::now() - start).count();
    int64_t parts = 0, part_bytes = 0;
    // Walks every slot up to capacity, so object_valid must come first in the condition, before
    // object_at reads the slot.
    for (int32_t n = 0; n < g_scene.capacity; ++n)
        if (object_valid(n) && object_at(n).kind == OBJ_PART && object_at(n).vertex_count > 0) {
            ++parts;
            part_bytes += geometry_bytes(object_at(n));
        }
    double mesh_bytes = double(geometry_bytes(object_at(mesh)));
    std::printf("split of %lld vertices: %.3f s (target 2 s), %lld parts, mesh and parts %.2f x the mesh "
                "(target 2)\n",
                (long long)terrain.vertices(), t_split, (long long)parts,
                (mesh_bytes + double(part_bytes)) / mesh_bytes);
    scene_shutdown();
    return 0;
}
