// kuvix-xinfo: prints what a .X mesh file builds in the scene: the objects with their kinds, counts,
// transforms and colours, the materials and the textures the file names.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "devices/files/file_channels.h"
#include "engine3d/xfile.h"

using namespace kuvix;

namespace {

// Indexed directly by an object's kind, so the order must follow the kind values and a new kind
// needs an entry here.
const char* const KIND_NAMES[] = {"group", "camera", "mesh", "billboard", "overlay", "light", "part"};

// Filled by name_only_texture while the mesh loads and read by print_object; the key is the
// address of the placeholder record.
std::map<PictureRecord*, std::string> g_texture_names;

// Textures are not read: each name becomes a placeholder picture that remembers the name.
PictureHandle name_only_texture(const TextString& path) {
    // The placeholders come from plain new, so the release hook has to be a matching delete.
    RecordKind<PictureRecord>::free = [](PictureRecord* p) { delete p; };
    PictureHandle picture = PictureHandle::adopt(new PictureRecord{1});
    g_texture_names[picture.get()] = std::string(path.chars(), size_t(path.length()));
    return picture;
}

// Prints one object and then its subtree by recursion. Each level indents by two spaces through an
// empty string padded to width 2 * depth, so depth 2 gives four spaces.
void print_object(int32_t index, int32_t depth) {
    const SceneObject& o = object_at(index);
    std::printf("%*sobject %d: %s", 2 * depth, "", index, KIND_NAMES[o.kind]);
    if (o.vertex_count > 0) std::printf(", %d vertices, %d triangles", o.vertex_count, o.triangle_count);
    std::printf("\n%*s  translation %g %g %g, rotation %g %g %g, scale %g %g %g\n", 2 * depth, "", o.trans_x,
                o.trans_y, o.trans_z, o.rot_x, o.rot_y, o.rot_z, o.scale_x, o.scale_y, o.scale_z);
    if (o.kind == OBJ_MESH) {
        std::printf(
            "%*s  colour mode %d, diffuse %08X, specular %08X, emissive %08X, power %g, material %d\n",
            2 * depth, "", o.color_mode, o.diffuse, o.specular, o.emissive, o.power, o.material);
        if (o.vertex_argb) {
            // Counts equal colours, and the map lists them by value rather than by vertex.
            // Vertices FFFF0000, FF0000FF, FFFF0000 print as FF0000FF x1 FFFF0000 x2.
            std::map<uint32_t, int> colours;
            for (int32_t v = 0; v < o.vertex_count; ++v) ++colours[o.vertex_argb[v]];
            std::printf("%*s  vertex colours:", 2 * depth, "");
            for (const auto& [argb, count] : colours) std::printf(" %08X x%d", argb, count);
            std::printf("\n");
        }
        // Only the first texture slot is shown; an index outside the scene's texture list prints
        // nothing.
        int32_t t = o.textures[0];
        if (t >= 0 && t < g_scene.textures.count)
            std::printf("%*s  texture \"%s\"\n", 2 * depth, "",
                        g_texture_names[g_scene.textures.items[t].picture.get()].c_str());
    }
    // A negative index ends the sibling chain. The children are collected first because the links
    // run one way and the output goes backwards: a chain 5, 3, 1 prints as 1, 3, 5.
    std::vector<int32_t> children;
    for (int32_t c = o.first_child; c >= 0; c = object_at(c).next_sibling) children.push_back(c);
    for (auto c = children.rbegin(); c != children.rend(); ++c) print_object(*c, depth + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kuvix-xinfo file.x [texture-directory]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kuvix-xinfo: cannot open %s\n", argv[1]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    memory_init();
    scene_start();
    // Must be set before load_x_mesh runs, so that texture names met during loading reach the
    // placeholder function and no picture file is needed.
    g_x_texture_reader = name_only_texture;
    int32_t root = load_x_mesh(bytes.data(), static_cast<int64_t>(bytes.size()),
                               text_from_chars(argc == 3 ? argv[2] : ""));
    // A file error is reported but does not end the run: the objects and materials are still
    // printed and the exit status stays 0.
    if (g_files.error) std::printf("file error\n");
    print_object(root, 0);
    std::printf("materials:\n");
    for (int32_t m = 0; m < g_scene.materials.count; ++m) {
        const Material& x = g_scene.materials.items[m].material;
        std::printf("  %d: diffuse %g %g %g %g, specular %g %g %g, emissive %g %g %g, power %g\n", m,
                    x.diffuse[0], x.diffuse[1], x.diffuse[2], x.diffuse[3], x.specular[0], x.specular[1],
                    x.specular[2], x.emissive[0], x.emissive[1], x.emissive[2], x.power);
    }
    return 0;
}
