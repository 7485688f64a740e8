// Texture mapping: planar, cylindrical, spherical and environment coordinates computed per triangle
// corner, written as texture coordinates of the current stage or sampled from its picture into vertex
// colours.
#include <algorithm>
#include <cmath>
#include <vector>

#include "compiler/compile.h"
#include "engine3d/elements.h"
#include "foundation/integers.h"
#include "graphics/palette.h"

namespace kuvix {

namespace {

// Gives an object's triangles new mapping data. exec_textmap gathers twelve operands into a
// Mapping and calls textmap, which walks the triangles, gets raw coordinates from
// corner_coordinates, and scales and shifts them. Method 0 stores the result as texture
// coordinates, while methods 1 and 2 look up picture colours through sample, store them per vertex
// and then drop the texture. As triangles that meet at a vertex may need different values there,
// vertices are copied on demand and the index list is rewritten in place.
constexpr double PI = 3.14159265358979323846;
constexpr int32_t GENERATED_VERTEX_LIMIT = 65536;
constexpr int32_t ADDRESS_WRAP = 1, ADDRESS_MIRROR = 2, ADDRESS_CLAMP = 3;

// A scale that is not finite or is smaller than 0.001 in size becomes 0, which makes that
// coordinate constant over the object. Negative scales pass and flip the picture: -0.5 stays,
// 0.0005 does not.
double scale_or_zero(double s) {
    return std::isfinite(s) && std::fabs(s) >= 0.001 ? s : 0;
}

// p rotated by z, then x, then y.
void rotate(double p[3], double rz, double rx, double ry) {
    double x = p[0], y = p[1], z = p[2];
    double c = std::cos(rz), s = std::sin(rz);
    double x1 = c * x - s * y, y1 = s * x + c * y;
    c = std::cos(rx), s = std::sin(rx);
    double y2 = c * y1 - s * z, z2 = s * y1 + c * z;
    c = std::cos(ry), s = std::sin(ry);
    p[0] = c * x1 + s * z2, p[1] = y2, p[2] = c * z2 - s * x1;
}

// The (s, t) of the three corners of one triangle.
void corner_coordinates(const SceneObject& o, const Mapping& m, const int32_t* corner, double st[3][2]) {
    bool on_axis[3] = {};
    for (int k = 0; k < 3; ++k) {
        int32_t v = corner[k];
        double p[3];
        if (m.type >= 3) {
            // The normal turned into world orientation.
            const Vector3& n = o.normals[v];
            // Only the rotation part of the matrix is used; the translation in elements 12 to 14
            // has no meaning for a direction.
            const float* w = o.world_matrix.m;
            p[0] = n.x * w[0] + n.y * w[4] + n.z * w[8];
            p[1] = n.x * w[1] + n.y * w[5] + n.z * w[9];
            p[2] = n.x * w[2] + n.y * w[6] + n.z * w[10];
        } else {
            p[0] = o.positions[v].x, p[1] = o.positions[v].y, p[2] = o.positions[v].z;
        }
        p[0] -= m.ox, p[1] -= m.oy, p[2] -= m.oz;
        rotate(p, m.rz, m.rx, m.ry);
        double x = p[0], y = p[1], z = p[2];
        if (m.type == 0) {
            st[k][0] = x, st[k][1] = y;
            continue;
        }
        // The longitude as a fraction of a turn: 0 towards -z, 0.25 towards +x, with the seam at
        // +z where the sign jumps.
        st[k][0] = std::clamp(std::atan2(x, -z) / (2 * PI), -0.499, 0.499);
        st[k][1] = m.type == 1 ? y : std::clamp(std::atan2(y, std::sqrt(x * x + z * z)) / PI, -0.499, 0.499);
        // So near the axis the longitude is arbitrary, so it is marked here and replaced below.
        on_axis[k] = std::fabs(x) + std::fabs(z) < 0.001;
    }
    if (m.type == 0) return;
    // Corners across the seam come together; a corner on the axis takes the others' mean.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            if (!on_axis[k] && !on_axis[j] && st[j][0] - st[k][0] > 0.5) st[k][0] += 1;
    int others = 0;
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        if (!on_axis[k]) sum += st[k][0], ++others;
    // Runs after the seam correction so that the mean is taken of values on the same side. If all
    // three corners lie on the axis, they keep their own values.
    for (int k = 0; k < 3; ++k)
        if (on_axis[k] && others > 0) st[k][0] = sum / others;
}

double wrap01(double v) {
    if (!std::isfinite(v)) return 0;
    v -= std::floor(v);
    // A tiny negative number such as -1e-20 rounds to exactly 1 after the subtraction, which would
    // be outside the picture.
    return v >= 1 ? 0 : v;
}

// The picture's colour at (u, v) in 0..1, v from the top, through the palette.
uint32_t sample(const PictureRecord& p, double u, double v) {
    int32_t x = std::min(int32_t(wrap01(u) * p.width), p.width - 1);
    int32_t y = std::min(int32_t(wrap01(v) * p.height), p.height - 1);
    uint8_t index = p.pixels[int64_t(p.height - 1 - y) * p.width + x]; // bottom row first
    // Indices 0 and 1 have fixed values and do not go through the palette.
    return index == 0 ? 0xFF000000u : index == 1 ? 0u : uint32_t(color_index_to_value(index));
}

// Keeps the packed and the float form of the colour in step; both arrays must already exist.
void set_vertex_colour(SceneObject& o, int32_t v, uint32_t colour) {
    o.vertex_argb[v] = color_to_argb(colour);
    color_to_rgba(colour, o.vertex_rgba + 4 * int64_t(v));
}

void exec_textmap(const ExecItem* self) {
    Operands op(self);
    double a[12];
    // The reading order is that of TEXTMAP_SLOTS, and all operands are read even when there is no
    // current object.
    for (double& v : a) v = op.number();
    if (!current_object()) return;
    Mapping m{};
    int32_t method = to_int32(a[0]), type = to_int32(a[1]);
    // Methods outside 0 to 2 and types outside 0 to 4 fall back to 0, so textmap needs no check
    // for unknown values.
    m.method = method < 0 || method > 2 ? 0 : method;
    m.type = type < 0 || type > 4 ? 0 : type;
    for (int k = 2; k < 12; ++k)
        if (!std::isfinite(a[k])) a[k] = 0;
    m.ox = a[2], m.oy = a[3], m.oz = a[4], m.rz = a[5], m.rx = a[6], m.ry = a[7], m.ou = a[8], m.ov = a[9];
    m.su = scale_or_zero(a[10]), m.sv = scale_or_zero(a[11]);
    textmap(g_scene.current, m);
}

constexpr ValueType N = ValueType::NUMBER;
// The default offsets of -0.5 suit coordinates from -0.5 to 0.5: u = s + 0.5 runs from 0 to 1, and
// v = -0.5 - t runs from -1 at the top to 0 at the bottom, which wraps to the whole picture.
constexpr SlotSpec TEXTMAP_SLOTS[] = {
    {EL_d3d_textmap_method, N, 0}, {EL_d3d_textmap_type, N, 0}, {EL_d3d_textmap_ox, N, 0},
    {EL_d3d_textmap_oy, N, 0},     {EL_d3d_textmap_oz, N, 0},   {EL_d3d_textmap_rz, N, 0},
    {EL_d3d_textmap_rx, N, 0},     {EL_d3d_textmap_ry, N, 0},   {EL_d3d_textmap_ou, N, -0.5},
    {EL_d3d_textmap_ov, N, -0.5},  {EL_d3d_textmap_su, N, 1},   {EL_d3d_textmap_sv, N, 1},
};

const ElementRow TEXTMAP_ROWS[] = {
    slots<exec_textmap>(EL_d3d_textmap, TEXTMAP_SLOTS),
};

} // namespace

// The mapping is passed by value because the environment types adjust it for the camera. Objects
// without positions, normals or triangles are left alone, and so are the colour methods when the
// stage has no usable picture.
void textmap(int32_t index, Mapping m) {
    SceneObject& c = object_at(index);
    if (c.kind == OBJ_OVERLAY || !c.positions || !c.normals || !c.indices || c.triangle_count <= 0) return;
    int32_t stage = g_builder.stage;
    int32_t texture = c.textures[stage];
    const PictureRecord* picture = nullptr;
    if (m.method > 0) {
        if (texture < 0 || texture >= g_scene.textures.count) return;
        picture = g_scene.textures.items[texture].picture.get();
        if (!picture->pixels || picture->width <= 0 || picture->height <= 0 || picture->kind == 4) return;
    }
    // The arrays are changed in place from here on, so the object needs its own copy first; o is
    // then fetched anew instead of reusing c.
    make_geometry_unique(index);
    g_renderer.dev_release_object(&object_at(index));
    SceneObject& o = object_at(index);
    if (m.type >= 3) {
        const SceneObject& camera = object_at(1);
        double dx = double(camera.world_matrix.m[12]) - o.world_matrix.m[12];
        double dz = double(camera.world_matrix.m[14]) - o.world_matrix.m[14];
        // The horizontal direction from the object to the camera, object 1, at the moment of the
        // call. It turns the mapping, by half the angle for type 3 and by one and a half for type
        // 4.
        double angle = std::atan2(dx, dz);
        if (m.type == 3) {
            m.ry += angle / 2, m.su *= -2;
        } else {
            m.ry += 1.5 * angle, m.su *= 2;
            m.ox -= 0.1 * dx, m.oz -= 0.1 * dz;
        }
        // Mirrored addressing would show v from -1 to 0 upside down. Adding 1 moves the default
        // range to 0 to 1, where the top of the picture stays on top.
        m.ov += 1;
        o.address_u[stage] = ADDRESS_WRAP, o.address_v[stage] = ADDRESS_MIRROR;
    }
    if (m.method == 0 && !o.texcoords[stage])
        o.texcoords[stage] = geometry_alloc<float>(2 * int64_t(o.vertex_count));
    if (m.method > 0 && !o.vertex_argb) {
        o.vertex_argb = geometry_alloc<uint32_t>(o.vertex_count);
        o.vertex_rgba = geometry_alloc<float>(4 * int64_t(o.vertex_count));
        // Starts every vertex with the object's diffuse colour, so that vertices no triangle uses
        // also hold a defined value.
        for (int32_t v = 0; v < o.vertex_count; ++v) set_vertex_colour(o, v, o.diffuse);
    } else if (m.method > 0 && !o.vertex_rgba) {
        o.vertex_rgba = geometry_alloc<float>(4 * int64_t(o.vertex_count));
        for (int32_t v = 0; v < o.vertex_count; ++v) color_to_rgba(0xFFFFFF, o.vertex_rgba + 4 * int64_t(v));
    }
    VertexSplitter split(o);
    // Marks the vertices that already carry a new value, as opposed to one from before this call.
    std::vector<uint8_t> assigned(size_t(o.vertex_count), 0);
    for (int32_t t = 0; t < o.triangle_count; ++t) {
        int32_t* corner = o.indices + 3 * t;
        double st[3][2];
        corner_coordinates(o, m, corner, st);
        double uv[3][2];
        for (int k = 0; k < 3; ++k) uv[k][0] = st[k][0] * m.su - m.ou, uv[k][1] = m.ov - st[k][1] * m.sv;
        uint32_t colours[3] = {};
        if (m.method == 1)
            for (int k = 0; k < 3; ++k) colours[k] = sample(*picture, uv[k][0], uv[k][1]);
        if (m.method == 2) {
            // One lookup at the mean of the three coordinates gives the whole triangle a single
            // colour.
            uint32_t mean =
                sample(*picture, (uv[0][0] + uv[1][0] + uv[2][0]) / 3, (uv[0][1] + uv[1][1] + uv[2][1]) / 3);
            colours[0] = colours[1] = colours[2] = mean;
        }
        for (int k = 0; k < 3; ++k) {
            int32_t v = corner[k];
            float fu = float(uv[k][0]), fv = float(uv[k][1]);
            uint32_t argb = color_to_argb(colours[k]);
            auto fits = [&](int32_t copy) {
                if (m.method == 0)
                    return o.texcoords[stage][2 * copy] == fu && o.texcoords[stage][2 * copy + 1] == fv;
                return o.vertex_argb[copy] == argb;
            };
            int32_t target = v;
            // The first triangle to reach a vertex writes to it directly; later ones need a copy
            // with the same value or a new one. On the seam a vertex can need u = 0.03 in one
            // triangle and 1.03 in the next, which takes two copies.
            if (assigned[size_t(v)]) {
                target = split.find(v, [&](int32_t copy) { return assigned[size_t(copy)] && fits(copy); });
                if (target < 0) {
                    if (o.vertex_count >= GENERATED_VERTEX_LIMIT) continue; // keeps the earlier value
                    target = split.add_copy(v);
                    // Keeps the marks as long as the vertex list; the new entry is set once its
                    // value is written.
                    assigned.push_back(0);
                }
            }
            if (m.method == 0)
                o.texcoords[stage][2 * target] = fu, o.texcoords[stage][2 * target + 1] = fv;
            else
                set_vertex_colour(o, target, colours[k]);
            assigned[size_t(target)] = 1;
            corner[k] = target;
        }
    }
    if (m.method == 0) {
        // Corners moved across the seam have u above 1 and the default v is negative, so clamping
        // would smear the picture's edge over them. Mirrored addressing is left as it is.
        if (o.address_u[stage] == ADDRESS_CLAMP) o.address_u[stage] = ADDRESS_WRAP;
        if (o.address_v[stage] == ADDRESS_CLAMP) o.address_v[stage] = ADDRESS_WRAP;
    } else {
        // Has to wait until the loop is done, because picture points into this texture's entry.
        // The colours now sit in the vertices, so the stage lets go of its picture.
        release_texture(texture);
        o.textures[stage] = -1;
        o.color_mode = 0;
        update_stage_chain(index);
    }
    o.filled_color = -1;
    o.split_pending = 1;
    mark_dirty(index);
}

const ElementTable TEXTMAP_ELEMENTS = element_table(TEXTMAP_ROWS);

} // namespace kuvix
