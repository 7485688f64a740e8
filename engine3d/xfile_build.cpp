// Scene objects from parsed .X items: frames become objects with their transforms, a frame's first
// mesh its geometry, with texture coordinates, vertex and face colours, materials, textures and normals.
#include <algorithm>
#include <cmath>

#include "devices/files/file_channels.h"
#include "engine3d/xfile.h"
#include "graphics/picture_reading.h"

namespace kuvix {

namespace {

// Turns the flat item list of a parsed .X input into scene objects. load_x_file reads the bytes
// and load_x_mesh parses them and runs a Builder, which fills the root object or hangs further
// objects below it. Each mesh first gets plain per-vertex data; then face colours and face normals
// are assigned corner by corner through one shared VertexSplitter, which duplicates vertices where
// faces disagree. Frame matrices are broken into translation, scale and angles, because the scene
// stores components and rebuilds its matrices from them.
constexpr double PI = 3.14159265358979323846;
constexpr size_t NONE = SIZE_MAX;
constexpr double GENERATED_NORMAL_ANGLE = 0.5;

// Renames the shared read channel, so anything else read through it must be complete before a
// texture is loaded.
PictureHandle read_texture_through_channel(const TextString& path) {
    files_set_read_name(path);
    return picture_read_from_channel();
}

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 and so 128, and 1.7 gives 255.
uint32_t unit_byte(float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
// 0xTTBBGGRR, T = 255 - alpha.
uint32_t color_value_of(const float c[4]) {
    // Opaque red (1, 0, 0, 1) becomes 0x000000FF here, as the top byte is transparency, but
    // 0xFFFF0000 in argb_of.
    return unit_byte(c[0]) | unit_byte(c[1]) << 8 | unit_byte(c[2]) << 16 | (255 - unit_byte(c[3])) << 24;
}
uint32_t argb_of(const float c[4]) {
    return unit_byte(c[3]) << 24 | unit_byte(c[0]) << 16 | unit_byte(c[1]) << 8 | unit_byte(c[2]);
}

// A zero scale gives 0 instead of an infinity or NaN, so the angle functions below get usable
// input.
double ratio(double a, double b) {
    return b != 0 ? a / b : 0;
}

struct Builder {
    // A reference, so the parsed items must outlive the builder.
    const std::vector<XItem>& items;
    // For each item the index just past its subtree: i + 1 enters an item's children, and ends[j]
    // steps from one sibling to the next.
    std::vector<size_t> ends;
    std::string directory;

    // The first child of item i of the type, or NONE.
    size_t child(size_t i, int32_t type) const {
        // Jumping by ends skips whole subtrees, so an item nested deeper, such as the mesh of a
        // child frame, is not found here.
        for (size_t j = i + 1; j < ends[i]; j = ends[j])
            if (items[j].type == type) return j;
        return NONE;
    }

    // Sets texture stage 0. A blank name or an empty picture leaves the object's present texture
    // alone.
    void load_texture(int32_t object, const XItem& file) {
        size_t a = 0, b = file.text.size();
        while (a < b && static_cast<unsigned char>(file.text[a]) <= 32) ++a;
        while (b > a && static_cast<unsigned char>(file.text[b - 1]) <= 32) --b;
        if (a == b) return;
        std::string name = file.text.substr(a, b - a);
        // With directory "models", "wall.bmp" becomes "models\wall.bmp", while "tex\wall.bmp" is
        // used as it stands. Only a backslash counts as a path here.
        if (name.find('\\') == std::string::npos && !directory.empty()) name = directory + "\\" + name;
        PictureHandle picture =
            g_x_texture_reader(text_from_chars(name.c_str(), static_cast<ptrdiff_t>(name.size())));
        if (picture.is_empty()) return;
        SceneObject& o = object_at(object);
        if (o.textures[0] >= 0) release_texture(o.textures[0]);
        object_at(object).textures[0] = register_texture(picture);
    }

    // Gives the object the first material as a whole and then, if the list has face indices,
    // colours each face's corners with its material's diffuse colour. Other materials contribute
    // nothing but that colour. With face colours, color_mode goes from 2 back to 0.
    void apply_material_list(int32_t object, size_t list, const XItem& mesh, VertexSplitter& split) {
        const XItem& l = items[list];
        std::vector<size_t> materials;
        for (size_t j = list + 1; j < ends[list]; j = ends[j])
            if (items[j].type == X_MATERIAL) materials.push_back(j);
        SceneObject& o = object_at(object);
        if (!materials.empty()) {
            const Material& m = items[materials[0]].material;
            o.material = add_material(m);
            o.diffuse = color_value_of(m.diffuse);
            o.emissive = color_value_of(m.emissive);
            o.specular = color_value_of(m.specular);
            o.power = m.power;
            o.color_mode = 2;
            size_t texture = child(materials[0], X_TEXTURE_FILENAME);
            if (texture != NONE) load_texture(object, items[texture]);
        }
        size_t faces = std::min(l.ints.size(), mesh.face_triangles.size());
        if (l.count <= 0 || faces == 0) return;
        static const float WHITE[4] = {1, 1, 1, 1};
        // One entry for each material the list announces; those announced but not present stay
        // white.
        std::vector<const float*> colours(static_cast<size_t>(l.count), WHITE);
        for (size_t i = 0; i < materials.size() && i < colours.size(); ++i)
            colours[i] = items[materials[i]].material.diffuse;
        SceneObject& s = object_at(object);
        s.color_mode = 0;
        if (!s.vertex_argb) {
            // Sized by the splitter's capacity rather than vertex_count, because add_copy puts
            // copies behind the present vertices and expects room in every array.
            s.vertex_argb = geometry_alloc<uint32_t>(split.capacity);
            s.vertex_rgba = geometry_alloc<float>(4 * int64_t(split.capacity));
            for (int32_t v = 0; v < s.vertex_count; ++v) {
                s.vertex_argb[v] = argb_of(colours[0]);
                std::copy_n(colours[0], 4, s.vertex_rgba + 4 * int64_t(v));
            }
        }
        // Marks vertices already claimed by a face. The first face to reach a vertex recolours it
        // in place, even over a colour from the file's vertex colours.
        std::vector<uint8_t> coloured(static_cast<size_t>(s.vertex_count), 0);
        // Counts triangles across all faces, since the index array holds each face's triangles one
        // after another in face order.
        int64_t triangle = 0;
        for (size_t f = 0; f < faces; ++f) {
            // The unsigned cast turns a negative index into a huge one, so a single test sends
            // both kinds of bad index to material 0.
            uint32_t m = static_cast<uint32_t>(l.ints[f]);
            if (m >= static_cast<uint32_t>(l.count)) m = 0;
            const float* c = colours[m];
            uint32_t packed = argb_of(c);
            for (int32_t t = 0; t < mesh.face_triangles[f]; ++t, ++triangle)
                for (int k = 0; k < 3; ++k) {
                    int32_t& corner = s.indices[3 * triangle + k];
                    if (!coloured[static_cast<size_t>(corner)]) {
                        coloured[static_cast<size_t>(corner)] = 1;
                    } else if (s.vertex_argb[corner] != packed) {
                        // If a red face claims vertex 5 and a blue one follows, the blue corner
                        // gets a copy; a second blue face finds that copy and adds none.
                        int32_t copy =
                            split.find(corner, [&](int32_t v) { return s.vertex_argb[v] == packed; });
                        if (copy < 0) {
                            copy = split.add_copy(corner);
                            // Keeps the marks as long as the vertex list, since later corners may
                            // name the copy.
                            coloured.push_back(1);
                        }
                        corner = copy;
                    }
                    s.vertex_argb[corner] = packed;
                    std::copy_n(c, 4, s.vertex_rgba + 4 * int64_t(corner));
                }
        }
    }

    // Mesh face f's triangles take the corners of normal face f's fan, face by face.
    void apply_normals(int32_t object, const XItem& normals, const XItem& mesh, VertexSplitter& split) {
        SceneObject& o = object_at(object);
        // Includes the copies made for face colours, as vertex_count has grown with them.
        std::vector<uint8_t> assigned(static_cast<size_t>(o.vertex_count), 0);
        size_t faces = std::min(normals.face_sizes.size(), mesh.face_triangles.size());
        int64_t triangle = 0;
        size_t first = 0;
        for (size_t f = 0; f < faces; ++f) {
            int32_t size = normals.face_sizes[f];
            const int32_t* fan = normals.ints.data() + first;
            first += static_cast<size_t>(size);
            // A normal face of n corners forms n - 2 triangles. Where the two lists disagree, only
            // the smaller number is paired and the other mesh triangles keep their normals.
            int32_t paired = std::min(mesh.face_triangles[f], std::max(size - 2, 0));
            for (int32_t t = 0; t < paired; ++t) {
                // The fan around the first corner: a quad 0, 1, 2, 3 gives 0, 1, 2 and 0, 2, 3,
                // which must match the way the mesh face was triangulated.
                const int32_t names[3] = {fan[0], fan[t + 1], fan[t + 2]};
                for (int k = 0; k < 3; ++k) {
                    const float* n = normals.floats.data() + 3 * size_t(names[k]);
                    Vector3 wanted{n[0], n[1], n[2]};
                    int32_t& corner = o.indices[3 * (triangle + t) + k];
                    int32_t current = corner;
                    // A vertex can serve this corner if it has the corner's colour and either no
                    // normal yet or exactly the wanted one. The colour test matters because copies
                    // made for other face colours hang on the same chain.
                    auto fits = [&](int32_t v) {
                        bool free =
                            static_cast<size_t>(v) < assigned.size() && !assigned[static_cast<size_t>(v)];
                        const Vector3& have = o.normals[v];
                        return split.same_colour(v, current) &&
                               (free || (have.x == wanted.x && have.y == wanted.y && have.z == wanted.z));
                    };
                    int32_t v = split.find(current, fits);
                    if (v < 0) {
                        v = split.add_copy(current);
                        assigned.push_back(0);
                    }
                    o.normals[v] = wanted;
                    assigned[static_cast<size_t>(v)] = 1;
                    corner = v;
                }
            }
            // Advances by the full face, not by the paired triangles, so a short normal face does
            // not shift the faces after it.
            triangle += mesh.face_triangles[f];
        }
    }

    // Fills the object from one mesh item; without a whole vertex or triangle the object stays as
    // it was. The arrays must be in place before the splitter is made, and the radius comes last.
    void build_mesh(int32_t object, size_t at) {
        const XItem& mesh = items[at];
        int64_t vc = static_cast<int64_t>(mesh.floats.size() / 3),
                tc = static_cast<int64_t>(mesh.indices.size() / 3);
        if (vc == 0 || tc == 0) return;
        SceneObject& o = object_at(object);
        o.kind = OBJ_MESH;
        o.vertex_count = static_cast<int32_t>(vc);
        o.positions = geometry_alloc<Vector3>(vc);
        o.normals = geometry_alloc<Vector3>(vc);
        o.texcoords[0] = geometry_alloc<float>(2 * vc);
        for (int64_t i = 0; i < vc; ++i) {
            const float* p = mesh.floats.data() + 3 * i;
            // The position serves as a starting normal, pointing away from the origin, until a
            // later step replaces it.
            o.positions[i] = o.normals[i] = Vector3{p[0], p[1], p[2]};
            // Default coordinates project the mesh along Z: (-0.5, 0.5) maps to (0, 0) and (0.5,
            // -0.5) to (1, 1), so a unit square around the origin shows the whole texture.
            o.texcoords[0][2 * i] = p[0] + 0.5f;
            o.texcoords[0][2 * i + 1] = 0.5f - p[1];
        }
        o.triangle_count = static_cast<int32_t>(tc);
        o.indices = geometry_copy(mesh.indices.data(), 3 * tc);
        o.split_pending = 1;

        size_t coords = child(at, X_MESH_TEXTURE_COORDS);
        if (coords != NONE) {
            const std::vector<float>& pairs = items[coords].floats;
            // Coordinates that are all zero would shrink the texture to one point, so the
            // projected ones stay; the test also holds for an empty list.
            bool all_zero = std::all_of(pairs.begin(), pairs.end(), [](float f) { return f == 0; });
            if (!all_zero)
                std::copy_n(pairs.begin(), std::min<int64_t>(int64_t(pairs.size()), 2 * vc), o.texcoords[0]);
        }
        size_t colours = child(at, X_MESH_VERTEX_COLORS);
        if (colours != NONE && !items[colours].ints.empty()) {
            const XItem& c = items[colours];
            o.vertex_argb = geometry_alloc<uint32_t>(vc);
            o.vertex_rgba = geometry_alloc<float>(4 * vc);
            // Vertices the list does not name stay opaque white. If one is named twice, the later
            // entry wins.
            std::fill_n(o.vertex_argb, vc, 0xFFFFFFFFu);
            std::fill_n(o.vertex_rgba, 4 * vc, 1.0f);
            for (size_t e = 0; e < c.ints.size(); ++e) {
                uint32_t v = static_cast<uint32_t>(c.ints[e]);
                if (v >= static_cast<uint32_t>(vc)) continue;
                const float* rgba = c.floats.data() + 4 * e;
                std::copy_n(rgba, 4, o.vertex_rgba + 4 * int64_t(v));
                o.vertex_argb[v] = argb_of(rgba);
            }
        }
        // Keeps a reference to the object's record, so no object may be created until the colours
        // and normals are done.
        VertexSplitter split(o);
        size_t list = child(at, X_MESH_MATERIAL_LIST);
        // Colours go before normals, because apply_normals compares vertex colours when it chooses
        // a copy.
        if (list != NONE) apply_material_list(object, list, mesh, split);
        size_t normals = child(at, X_MESH_NORMALS);
        if (normals != NONE && items[normals].count > 0)
            apply_normals(object, items[normals], mesh, split);
        else
            generate_object_normals(object, GENERATED_NORMAL_ANGLE);
        compute_radius(object);
    }

    // Works through nested frames with an explicit stack. Objects are held by index, since each
    // creation may move the table. Only the first mesh of a frame is built.
    void build_frame(int32_t object, size_t frame) {
        struct Pending {
            int32_t object;
            size_t frame;
        };
        std::vector<Pending> stack{{object, frame}};
        while (!stack.empty()) {
            Pending p = stack.back();
            stack.pop_back();
            size_t matrix = child(p.frame, X_FRAME_TRANSFORM_MATRIX);
            if (matrix != NONE) decompose_matrix(p.object, items[matrix].values);
            size_t mesh = child(p.frame, X_MESH);
            if (mesh != NONE) build_mesh(p.object, mesh);
            for (size_t j = p.frame + 1; j < ends[p.frame]; j = ends[j])
                if (items[j].type == X_FRAME) {
                    int32_t c = create_object();
                    link_object(p.object, c);
                    stack.push_back({c, j});
                }
        }
    }

    // Top-level meshes count only when there is no top-level frame. The first entry normally fills
    // the root itself; a first frame with a matrix gets a child object instead, so the root keeps
    // its own transform.
    void build(int32_t root) {
        std::vector<size_t> frames, meshes;
        for (size_t i = 0; i < items.size(); i = ends[i]) {
            if (items[i].type == X_FRAME) frames.push_back(i);
            if (items[i].type == X_MESH) meshes.push_back(i);
        }
        bool use_frames = !frames.empty();
        const std::vector<size_t>& tops = use_frames ? frames : meshes;
        for (size_t k = 0; k < tops.size(); ++k) {
            int32_t object = root;
            if (k > 0 || (use_frames && child(tops[k], X_FRAME_TRANSFORM_MATRIX) != NONE)) {
                object = create_object();
                link_object(root, object);
            }
            if (use_frames)
                build_frame(object, tops[k]);
            else
                build_mesh(object, tops[k]);
        }
    }
};

} // namespace

PictureHandle (*g_x_texture_reader)(const TextString& path) = read_texture_through_channel;

// Rows of the matrix are the scaled axes, so their lengths are the scales. The angles follow from
// the product X, then Y, then Z, whose first row is (cos y cos z, cos y sin z, -sin y).
void decompose_matrix(int32_t index, const float m[16]) {
    if (!object_valid(index)) return;
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[4 * i + j];
    double sx = std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1] + r[0][2] * r[0][2]);
    double sy = std::sqrt(r[1][0] * r[1][0] + r[1][1] * r[1][1] + r[1][2] * r[1][2]);
    double sz = std::sqrt(r[2][0] * r[2][0] + r[2][1] * r[2][1] + r[2][2] * r[2][2]);
    double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                 r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                 r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // With the flip, a matrix that mirrors X only, diag(-1, 1, 1), comes out as scale (1, 1, -1)
    // with X and Z angles of pi, which multiply back to the same matrix.
    if (det < 0) sz = -sz; // a mirrored matrix: the Z axis flips
    double rx, ry, rz;
    // The usual case: cos y is not zero and cancels inside both atan2 calls. The clamp keeps
    // rounding from pushing the asin argument past 1.
    if (std::fabs(m[0]) > 1e-6 || std::fabs(m[1]) > 1e-6) {
        rx = std::atan2(ratio(m[6], sy), ratio(m[10], sz));
        rz = std::atan2(m[1], m[0]);
        ry = std::asin(std::clamp(ratio(-m[2], sx), -1.0, 1.0));
    } else if (m[2] >= 0) { // X onto -Z: Y turned by 3 pi / 2
        // With cos y zero, the X and Z turns act about the same axis and cannot be told apart, so
        // Z is set to 0 and X takes the whole turn, read from the third row.
        rz = 0;
        ry = 3 * PI / 2;
        rx = std::atan2(ratio(-m[9], sz), ratio(-m[8], sz));
    } else { // X onto +Z
        rz = 0;
        ry = PI / 2;
        rx = std::atan2(ratio(-m[9], sz), ratio(m[8], sz));
    }
    // The angles are valid for order 0 only, whatever order the object had.
    set_rotation_order(index, 0);
    set_translation(index, m[12], m[13], m[14]);
    set_scale(index, sx, sy, sz);
    set_rotation(index, rx, ry, rz);
    // The setters skip unchanged values, so an identity transform on a new object would not queue
    // it by itself.
    mark_dirty(index);
}

// Always returns a new object, even for unusable input, so the caller gets a valid index and
// learns of the failure from the error flag.
int32_t load_x_mesh(const uint8_t* bytes, int64_t length, const TextString& directory) {
    int32_t root = create_object();
    g_scene.current = root;
    if (!bytes || length <= 10) {
        g_files.error = true;
        return root;
    }
    XParse parse = parse_x(bytes, length);
    Builder builder{parse.items, x_subtree_ends(parse.items),
                    std::string(directory.chars(), size_t(directory.length()))};
    while (!builder.directory.empty() && builder.directory.back() == '\\') builder.directory.pop_back();
    builder.build(root);
    // Building can create more objects, so the root is made current once more at the end.
    g_scene.current = root;
    return root;
}

int32_t load_x_file(const TextString& path) {
    files_set_read_name(path);
    std::vector<uint8_t> bytes;
    if (files_open_read()) {
        int64_t size = file_read_size();
        // The upper bound of 2^30 bytes keeps the size within the int32_t that the block read
        // takes.
        if (size > 10 && size < (int64_t(1) << 30)) {
            bytes.resize(static_cast<size_t>(size));
            // A failed read is treated like a missing file: the empty buffer makes load_x_mesh set
            // the error flag and return an empty object.
            if (!file_read_block(bytes.data(), static_cast<int32_t>(size))) bytes.clear();
        }
    }
    std::string name(path.chars(), size_t(path.length()));
    size_t slash = name.find_last_of("\\/");
    // Either slash ends the directory: "models\car.x" gives "models", while a bare "car.x" gives
    // an empty directory and texture names stay unprefixed.
    std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash);
    // All bytes are in memory by now, so loading textures may rename the read channel freely.
    return load_x_mesh(bytes.data(), static_cast<int64_t>(bytes.size()),
                       text_from_chars(directory.c_str(), static_cast<ptrdiff_t>(directory.size())));
}

} // namespace kuvix
