// The surfaces of revolution (a profile of height and radius turned about the y axis) and terrains made
// from pictures and maps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "engine3d/elements.h"
#include "foundation/integers.h"
#include "graphics/icon_pixels.h"
#include "graphics/palette.h"
#include "graphics/pictures.h"

namespace kuvix {

namespace {

// Builds meshes and hands each one back by its object index. Every solid starts as a list of
// height and radius points, which revolve turns into rings, triangles, normals and texture
// coordinates; the sphere, cone, torus and disc builders differ mainly in the profile they feed
// it. Terrains take another path: a picture or a map gives one height per cell, corner_heights
// turns these into a corner grid, and build_terrain makes the mesh. The exec functions read
// operands and the settings in g_builder, then pass the new index to made_current. Input that
// gives no surface mostly ends in create_object() instead of an error.
constexpr double PI = 3.14159265358979323846;
constexpr int32_t ADDRESS_WRAP = 1, ADDRESS_CLAMP = 3;
// Counts accepted points, not lines of text, so skipped lines do not use it up.
constexpr int32_t ROTARY_POINT_LIMIT = 10000;

struct ProfilePoint {
    double h, r;
};
using Profile = std::vector<ProfilePoint>;

// Appends the points from a to b in the given number of steps (a itself only when the profile is empty).
void add_line(Profile& p, ProfilePoint a, ProfilePoint b, int32_t steps) {
    // At least one step, so that the division below is defined and b is reached.
    steps = std::max(steps, 1);
    // A profile that already has points is taken to end at a, so consecutive calls chain without
    // doubling the shared point.
    if (p.empty()) p.push_back(a);
    for (int32_t i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        p.push_back({a.h + t * (b.h - a.h), a.r + t * (b.r - a.r)});
    }
}

// One circle of vertices in the making. A sharp corner of the profile yields two rings at the same
// place with different normals, and joined is false on the second so that no quads are built
// between the pair.
struct Ring {
    double h, r;
    double nr, nh; // the profile normal
    double v;
    bool joined; // joined to the ring before it by quads
};

// The unit profile normal of a segment (outward for a profile that runs from top to bottom).
bool segment_normal(ProfilePoint a, ProfilePoint b, double& nr, double& nh) {
    double dr = b.r - a.r, dh = b.h - a.h, l = std::sqrt(dr * dr + dh * dh);
    // Written as a negated comparison so that a NaN length is refused as well as a zero one.
    if (!(l > 0)) return false;
    // The segment direction turned by a quarter: a side going straight down has dr = 0 and dh =
    // -1, which gives nr = 1, nh = 0, pointing away from the axis. A profile listed from bottom to
    // top gets inward normals.
    nr = -dh / l, nh = dr / l;
    return true;
}

// Works in three passes: clean the profile, choose one or two rings per point with their normals,
// then sweep each ring round the axis and join neighbours with triangles. With smooth set, normals
// are averaged at every point; otherwise sharp bends become hard edges. A profile with fewer than
// two distinct points, or one that lies wholly on the axis, gives the result of create_object().
int32_t revolve(const Profile& profile, int32_t splits, bool smooth) {
    // Points that repeat their predecessor add nothing.
    Profile p;
    for (ProfilePoint q : profile) {
        // The pole tests further down compare r with 0 exactly, so a leftover such as 3e-17 must
        // be removed here or the poles would get slivers of triangles.
        if (std::fabs(q.r) < 1e-12) q.r = 0; // on the axis (sines of the poles are not quite 0)
        if (p.empty() || q.h != p.back().h || q.r != p.back().r) p.push_back(q);
    }
    if (p.size() < 2) return create_object();
    // Running length along the profile, from which v is taken, so that the picture is spread by
    // distance and not by point count. A cylinder with both caps measures 0.5 + 1 + 0.5 = 2, so
    // its side covers v from 0.25 to 0.75.
    std::vector<double> length(p.size(), 0);
    for (size_t i = 1; i < p.size(); ++i)
        length[i] = length[i - 1] + std::hypot(p[i].h - p[i - 1].h, p[i].r - p[i - 1].r);
    double total = length.back() > 0 ? length.back() : 1;
    // The largest bend in radians that is still shaded smoothly. A hemisphere with 4 splits bends
    // by 0.785 at its inner point and stays smooth under 0.8, while the right angle of a
    // cylinder's rim, 1.571, exceeds all three limits. Changing these values turns curves into
    // facets or rounds off edges.
    double limit = splits == 2 ? 1.4 : splits == 3 ? 1.1 : 0.8;
    std::vector<Ring> rings;
    for (size_t i = 0; i < p.size(); ++i) {
        double in_r = 0, in_h = 0, out_r = 0, out_h = 0;
        bool has_in = i > 0 && segment_normal(p[i - 1], p[i], in_r, in_h);
        bool has_out = i + 1 < p.size() && segment_normal(p[i], p[i + 1], out_r, out_h);
        // The first point has no segment before it and the last none after it, so each end uses
        // its single neighbour's normal on both sides and gets a bend of 0.
        if (!has_in) in_r = out_r, in_h = out_h;
        if (!has_out) out_r = in_r, out_h = in_h;
        double v = length[i] / total;
        // The clamp matters because rounding can push the dot product of two unit vectors just
        // past 1, where acos returns NaN.
        double bend = std::acos(std::clamp(in_r * out_r + in_h * out_h, -1.0, 1.0));
        if (!smooth && bend > limit) {
            // The first copy closes the segment above with its normal, the second opens the
            // segment below with its own. Both have the same v, so the picture runs on across the
            // edge.
            rings.push_back({p[i].h, p[i].r, in_r, in_h, v, i > 0});
            rings.push_back({p[i].h, p[i].r, out_r, out_h, v, false});
        } else {
            double sr = in_r + out_r, sh = in_h + out_h, l = std::sqrt(sr * sr + sh * sh);
            // Opposite normals cancel to length 0; the division is then skipped and the normal
            // stays zero.
            if (l > 0) sr /= l, sh /= l;
            rings.push_back({p[i].h, p[i].r, sr, sh, v, i > 0});
        }
    }
    // One more column than there are faces around: the first and last columns share a position but
    // need u = 0 and u = 1. With 8 splits that makes 16 faces and 17 vertices per ring.
    const int32_t around = 2 * splits, per_ring = around + 1;
    int64_t vertex_count = int64_t(rings.size()) * per_ring;
    std::vector<Vector3> positions, normals;
    std::vector<float> uv;
    positions.reserve(size_t(vertex_count));
    for (const Ring& ring : rings)
        for (int32_t k = 0; k <= around; ++k) {
            double a = k * PI / splits, s = std::sin(a), c = std::cos(a);
            // Forces the last column onto the first exactly, since the computed sine of a full
            // turn is not quite 0 and would leave a hairline gap.
            if (k == around) s = 0, c = 1;
            positions.push_back({float(-ring.r * s), float(ring.h), float(ring.r * c)});
            normals.push_back({float(-ring.nr * s), float(ring.nh), float(ring.nr * c)});
            uv.insert(uv.end(), {float(double(k) / around), float(ring.v)});
        }
    std::vector<int32_t> indices;
    for (size_t j = 1; j < rings.size(); ++j) {
        // Skips the second ring of a hard edge, which lies on top of the ring before it.
        if (!rings[j].joined) continue;
        // A ring of radius 0 has all its vertices in one spot, so one triangle of each quad would
        // have no area. It is left out below, and two neighbouring points on the axis give no
        // triangles at all.
        bool top_point = rings[j - 1].r == 0, bottom_point = rings[j].r == 0;
        if (top_point && bottom_point) continue;
        int32_t a = int32_t(j - 1) * per_ring, b = int32_t(j) * per_ring;
        for (int32_t k = 0; k < around; ++k) {
            if (!top_point) indices.insert(indices.end(), {a + k, a + k + 1, b + k});
            if (!bottom_point) indices.insert(indices.end(), {b + k, a + k + 1, b + k + 1});
        }
    }
    if (indices.empty()) return create_object();
    int32_t index =
        create_mesh(int32_t(vertex_count), positions.data(), int32_t(indices.size() / 3), indices.data());
    set_normals(index, normals.data());
    set_texcoords(index, uv.data(), 0);
    set_address_modes(index, ADDRESS_WRAP, ADDRESS_CLAMP, 0);
    // Comes last, once positions, normals and texture coordinates are in place.
    mirror_z(index);
    return index;
}

// The points run from the north pole to the south pole in equal angles: 4 splits give latitudes
// 90, 45, 0, -45 and -90 degrees, each ring with 8 faces.
int32_t build_sphere(int32_t splits) {
    Profile p;
    for (int32_t i = 0; i <= splits; ++i) {
        double t = PI / 2 - PI * i / splits;
        p.push_back({0.5 * std::sin(t), 0.5 * std::cos(t)});
    }
    return revolve(p, splits, true);
}

int32_t build_hemisphere(int32_t splits, bool lower) {
    Profile p;
    // Half the sphere's steps, rounded up, because only a quarter circle is walked: 5 splits give
    // 3 steps.
    int32_t steps = std::max((splits + 1) / 2, 1);
    for (int32_t i = 0; i <= steps; ++i) {
        double t = PI / 2 - PI / 2 * i / steps;
        p.push_back({0.5 * std::sin(t), 0.5 * std::cos(t)});
    }
    // Closes the rim at height 0 with a flat disc in one step. As revolve is called without
    // smoothing, the rim becomes a hard edge.
    if (lower) p.push_back({0, 0});
    return revolve(p, splits, false);
}

// A side from the top ring of radius top to the bottom ring of radius 0.5, with optional caps.
int32_t build_tapered(int32_t splits, double top, bool upper, bool lower) {
    Profile p;
    // Extra rings refine the flat parts as the detail grows: 40 splits give 3 steps on each cap
    // and 6 on the side.
    int32_t cap_steps = splits / 20 + 1, side_steps = splits / 8 + 1;
    // With a top radius of 0 there is nothing to cap. Otherwise the cap ends at the point where
    // the side starts, and add_line does not store that point twice.
    if (upper && top > 0) add_line(p, {0.5, 0}, {0.5, top}, cap_steps);
    add_line(p, {0.5, top}, {-0.5, 0.5}, side_steps);
    if (lower) add_line(p, {-0.5, 0.5}, {-0.5, 0}, cap_steps);
    return revolve(p, splits, false);
}

// d is the diameter of the tube, whose centre line has a radius of 0.5. The profile is a full
// circle, from the inner side over the top, the outside and the bottom back to the inner side.
int32_t build_torus(int32_t splits, double d) {
    if (!(d >= 0.0002) || !std::isfinite(d)) return create_object();
    double r = d / 2;
    // Thin tubes get more splits, because the number is shared by the tube and the way round the
    // ring. With 20 splits, d = 0.2 adds 20 and d = 1 adds 4. The addition stops at twice the
    // splits and the sum at 600, which bounds the mesh for tiny d.
    int32_t more = static_cast<int32_t>(std::min<double>(2.0 * splits, std::nearbyint(splits / r * 0.1)));
    int32_t s = std::min(splits + std::max(more, 0), 600);
    Profile p;
    for (int32_t i = 0; i <= 2 * s; ++i) {
        double t = PI * i / s;
        p.push_back({r * std::sin(t), 0.5 - r * std::cos(t)});
    }
    return revolve(p, s, true);
}

int32_t build_circle(int32_t splits) {
    Profile p;
    add_line(p, {0, 0}, {0, 0.5}, splits / 16 + 1);
    // The disc faces up; (x, z) -> (x, y) turns it about the x axis, so that it faces -z.
    int32_t index = revolve(p, splits, false);
    // revolve may hand back an object that is not a mesh, and then there are no vertex arrays to
    // rewrite below.
    if (!object_valid(index) || object_at(index).kind != OBJ_MESH) return index;
    SceneObject& o = object_at(index);
    bool mirrored = g_scene.mirrored_coordinates;
    std::vector<float> uv(2 * size_t(o.vertex_count));
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        Vector3& v = o.positions[i];
        // Takes back the sign change that applies with mirrored coordinates, so that y gets the
        // same value in both modes.
        float z = mirrored ? -v.z : v.z;
        v = Vector3{v.x, z, 0};
        o.normals[i] = Vector3{0, 0, -1};
        // Lays the picture flat over the disc in place of the wrapped coordinates from revolve.
        // The topmost point (0, 0.5) gets (0.5, 0), the middle of the picture's upper edge.
        uv[2 * size_t(i)] = v.x + 0.5f, uv[2 * size_t(i) + 1] = 0.5f - v.y;
    }
    set_texcoords(index, uv.data(), 0);
    // The coordinates reach exactly 0 and 1 at the rim, where wrapping would let the opposite edge
    // of the picture bleed in.
    set_address_modes(index, ADDRESS_CLAMP, ADDRESS_CLAMP, 0);
    // The positions have changed since the mesh was made, so the radius is worked out again.
    compute_radius(index);
    return index;
}

// One point per line: height and radius separated by spaces, ';' or tabs; a missing radius is 0.
Profile parse_rotary(const TextString& text) {
    Profile p;
    const char* s = text.chars();
    int32_t n = text.length(), at = 0;
    while (at < n && int32_t(p.size()) < ROTARY_POINT_LIMIT) {
        int32_t end = at;
        while (end < n && s[end] != '\n' && s[end] != '\r') ++end;
        std::string line(s + at, s + end);
        // Steps over one line-end character. A CR LF pair therefore leaves an empty line in
        // between, which the number check drops.
        at = end + 1;
        for (char& c : line)
            if (c == ';' || c == '\t') c = ' ';
        char* rest = nullptr;
        double h = std::strtod(line.c_str(), &rest);
        if (rest == line.c_str()) continue; // empty or not a number
        // When nothing readable follows the height, strtod returns 0, which puts the point on the
        // axis.
        double r = std::strtod(rest, nullptr);
        if (std::isfinite(h) && std::isfinite(r)) p.push_back({h, r});
    }
    return p;
}

double exec_sphere(const ExecItem*) {
    return made_current(build_sphere(g_builder.splits));
}
double exec_hemisphere(const ExecItem*) {
    return made_current(build_hemisphere(g_builder.splits, g_builder.lower));
}
double exec_cylinder(const ExecItem*) {
    return made_current(build_tapered(g_builder.splits, 0.5, g_builder.upper, g_builder.lower));
}
double exec_cone(const ExecItem*) {
    return made_current(build_tapered(g_builder.splits, 0, false, g_builder.lower));
}
double exec_cone2(const ExecItem* self) {
    Operands op(self);
    double d = op.number();
    // A top diameter that is tiny, negative or not finite makes a pointed cone, and the upper cap
    // setting is ignored. NaN fails the comparison and lands here too.
    if (!(d >= 0.002) || !std::isfinite(d))
        return made_current(build_tapered(g_builder.splits, 0, false, g_builder.lower));
    // The operand is a diameter and build_tapered wants a radius, hence the half; the limit of 1e6
    // keeps the size bounded.
    return made_current(
        build_tapered(g_builder.splits, std::min(d, 1e6) / 2, g_builder.upper, g_builder.lower));
}
double exec_torus(const ExecItem* self) {
    Operands op(self);
    return made_current(build_torus(g_builder.splits, op.number()));
}
double exec_circle(const ExecItem*) {
    return made_current(build_circle(g_builder.splits));
}
double exec_rotary(const ExecItem* self) {
    Operands op(self);
    TextString text;
    op.text(&text);
    return made_current(build_rotary(text, g_builder.splits));
}

// ---- Terrains ----

// A grid of w x h cells over -0.5 .. 0.5 in x and z with the (w + 1) x (h + 1) corner heights, each cell
// with four own vertices; the object keeps the heights and becomes the current terrain.
int32_t build_terrain(int32_t w, int32_t h, std::vector<float> heights) {
    int64_t cells = int64_t(w) * h;
    std::vector<Vector3> positions;
    std::vector<float> uv;
    std::vector<int32_t> indices;
    positions.reserve(size_t(4 * cells));
    uv.reserve(size_t(8 * cells));
    indices.reserve(size_t(6 * cells));
    auto corner = [&](int32_t i, int32_t j) {
        return Vector3{float(double(i) / w - 0.5), heights[size_t(int64_t(j) * (w + 1) + i)],
                       float(double(j) / h - 0.5)};
    };
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            int32_t base = int32_t(positions.size());
            // Far row first, as the wall's top row: (i, j+1), (i+1, j+1), (i, j), (i+1, j).
            positions.insert(positions.end(),
                             {corner(i, j + 1), corner(i + 1, j + 1), corner(i, j), corner(i + 1, j)});
            float u0 = float(double(i) / w), u1 = float(double(i + 1) / w);
            // v runs against z, so the far row of the grid shows the top of the picture. With h =
            // 2 the nearer row of cells covers v from 0.5 to 1.
            float v0 = float(1 - double(j + 1) / h), v1 = float(1 - double(j) / h);
            uv.insert(uv.end(), {u0, v0, u1, v0, u0, v1, u1, v1});
            indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
        }
    int32_t index =
        create_mesh(int32_t(positions.size()), positions.data(), int32_t(indices.size() / 3), indices.data());
    // Without a mesh nothing more is set, and g_builder.terrain keeps pointing at the earlier
    // terrain.
    if (object_at(index).kind != OBJ_MESH) return index;
    set_texcoords(index, uv.data(), 0);
    set_address_modes(index, ADDRESS_WRAP, ADDRESS_WRAP, 0);
    generate_object_normals(index, 0.5);
    SceneObject& o = object_at(index);
    o.is_terrain = 1;
    o.terrain_w = w, o.terrain_h = h;
    o.terrain_heights = geometry_alloc<float>(int64_t(w + 1) * (h + 1));
    std::copy(heights.begin(), heights.end(), o.terrain_heights);
    mirror_z(index);
    g_builder.terrain = index;
    return index;
}

// The corner heights of w x h cells from per-cell values, the last row and column repeating the first.
std::vector<float> corner_heights(int32_t w, int32_t h, const std::vector<float>& cell) {
    std::vector<float> out(size_t(int64_t(w + 1) * (h + 1)));
    for (int32_t j = 0; j <= h; ++j)
        for (int32_t i = 0; i <= w; ++i)
            out[size_t(int64_t(j) * (w + 1) + i)] = cell[size_t(int64_t(j % h) * w + i % w)];
    return out;
}

// Heights of the picture's pixels: (red + green + blue) / 765, smoothed by reducing the picture (with a
// wrapped border of four texels) to 1/smooth of its size and enlarging it back.
std::vector<float> picture_heights(const PictureRecord& p, double smooth) {
    int32_t w = p.width, h = p.height;
    std::vector<float> value(size_t(int64_t(w) * h));
    for (int64_t i = 0; i < int64_t(w) * h; ++i) {
        uint8_t index = p.pixels[i];
        const PaletteEntry& e = g_palette.header.colors[index];
        // Palette entries 0 and 1 count as height 0 whatever their colour; for the rest, 765 is
        // three times 255, so white reaches 1.
        value[size_t(i)] = index <= 1 ? 0.0f : float((e.red + e.green + e.blue) / 765.0);
    }
    if (smooth <= 1) return value;
    constexpr int32_t B = 4;
    int32_t pw = w + 2 * B, ph = h + 2 * B;
    auto at = [&](int32_t x, int32_t y) {
        // The second remainder brings negative positions into range, also for pictures narrower
        // than the border: x = -4 with w = 3 gives 2.
        return value[size_t(int64_t(((y % h) + h) % h) * w + ((x % w) + w) % w)];
    };
    // Never below 2, because the enlargement reads a sample and its right and lower neighbour. A
    // width of 56 becomes 64 with the border, and smooth = 4 reduces that to 16.
    int32_t sw = std::max(2, int32_t(pw / smooth)), sh = std::max(2, int32_t(ph / smooth));
    std::vector<double> small(size_t(int64_t(sw) * sh));
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x) {
            // Each small sample averages a block of at least one texel; the products are taken in
            // 64 bits so that large pictures do not overflow.
            int32_t x0 = int32_t(int64_t(x) * pw / sw),
                    x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * pw / sw));
            int32_t y0 = int32_t(int64_t(y) * ph / sh),
                    y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * ph / sh));
            double sum = 0;
            for (int32_t yy = y0; yy < y1; ++yy)
                for (int32_t xx = x0; xx < x1; ++xx) sum += at(xx - B, yy - B);
            small[size_t(int64_t(y) * sw + x)] = sum / (double(x1 - x0) * (y1 - y0));
        }
    std::vector<float> out(value.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Maps the middle of a pixel to a position among the middles of the small samples. In
            // the example of 64 reduced to 16, x = 0 gives 4.5 / 4 - 0.5 = 0.625, so it blends
            // samples 0 and 1 with weight 0.625 on the second.
            double fx = (x + B + 0.5) * sw / pw - 0.5, fy = (y + B + 0.5) * sh / ph - 0.5;
            // The limit of sw - 2 and sh - 2 keeps the reads at ix + 1 and iy + 1 inside the
            // array.
            int32_t ix = std::clamp(int32_t(std::floor(fx)), 0, sw - 2),
                    iy = std::clamp(int32_t(std::floor(fy)), 0, sh - 2);
            double tx = std::clamp(fx - ix, 0.0, 1.0), ty = std::clamp(fy - iy, 0.0, 1.0);
            auto s = [&](int32_t a, int32_t b) { return small[size_t(int64_t(b) * sw + a)]; };
            double top = s(ix, iy) + tx * (s(ix + 1, iy) - s(ix, iy));
            double bottom = s(ix, iy + 1) + tx * (s(ix + 1, iy + 1) - s(ix, iy + 1));
            out[size_t(int64_t(y) * w + x)] = float(top + ty * (bottom - top));
        }
    return out;
}

double exec_terrain(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    const PictureRecord& p = *picture.get();
    // The height functions read the pixels directly and take remainders by width and height, so
    // empty pictures have to be turned away first.
    if (picture.is_empty() || !p.pixels || p.width <= 0 || p.height <= 0 || p.kind == 4)
        return made_current(create_object());
    return made_current(build_terrain(
        p.width, p.height, corner_heights(p.width, p.height, picture_heights(p, g_builder.smooth))));
}

// Map terrains: one cell per map cell, its height the cell's number 1 x 0.001, textured by an atlas of
// the map's distinct icons. Each icon fills the middle of a 64 x 64 atlas cell whose 16-texel border
// repeats the icons around the first map cell that shows it, so that filtering at a cell's edge blends
// into the right neighbour.
constexpr int32_t ATLAS_CELL = 64, ATLAS_BORDER = 16;

} // namespace

// Collects heights and distinct icons in one pass, paints the atlas, builds the terrain and then
// swaps its texture coordinates for ones that point into the atlas.
int32_t build_map_terrain(const MapRecord& m) {
    int32_t w = m.width, h = m.height;
    // The upper limit of 4194304 cells keeps the four vertices per cell, about 16.8 million, well
    // inside a 32-bit count.
    if (!m.cells || w <= 0 || h <= 0 || int64_t(w) * h > 1 << 22) return create_object();
    std::vector<float> heights(size_t(int64_t(w) * h));
    std::vector<const IconRecord*> icons;
    std::vector<int32_t> first_cell, icon_of(heights.size());
    for (int64_t i = 0; i < int64_t(w) * h; ++i) {
        // Only the low ten bits count, so heights run from 0 to 1.023.
        heights[size_t(i)] = float((m.cells[i].value & 0x3FF) * 0.001);
        const IconRecord* icon = m.cells[i].icon.get();
        // Icons are told apart by address, not by content; two records with equal pixels take two
        // atlas cells.
        auto it = std::find(icons.begin(), icons.end(), icon);
        if (it == icons.end()) {
            icons.push_back(icon);
            first_cell.push_back(int32_t(i));
            it = icons.end() - 1;
        }
        icon_of[size_t(i)] = int32_t(it - icons.begin());
    }
    int32_t side = ATLAS_CELL;
    // Doubles the side until the square grid has room: 5 icons outgrow 64 (1 cell) and 128 (4
    // cells) and get 256 (16 cells).
    while (int64_t(side / ATLAS_CELL) * (side / ATLAS_CELL) < int64_t(icons.size()) && side < 32768)
        side *= 2;
    int32_t per_row = side / ATLAS_CELL;
    PictureHandle atlas = picture_create(side, side);
    std::vector<uint8_t> pixels(ICON_PIXELS);
    auto cell_pixels = [&](int32_t x, int32_t y) {
        // Neighbours beyond the map's edge come from the opposite side, as the corner heights do.
        x = ((x % w) + w) % w, y = ((y % h) + h) % h;
        if (!icon_pixels(*m.cells[int64_t(y) * w + x].icon.get(), pixels.data()))
            std::fill(pixels.begin(), pixels.end(), 0);
    };
    for (size_t k = 0; k < icons.size(); ++k) {
        int32_t cx = first_cell[k] % w, cy = first_cell[k] / w;
        // The atlas cell's top-left corner in texels, counted from the picture's top.
        int32_t ax = int32_t(k % size_t(per_row)) * ATLAS_CELL,
                ay = int32_t(k / size_t(per_row)) * ATLAS_CELL;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                cell_pixels(cx + dx, cy + dy);
                // Texels of this neighbour inside the 64 x 64 cell: x from 16 + 32 dx, rows from the top.
                for (int32_t ty = 0; ty < ATLAS_CELL; ++ty)
                    for (int32_t tx = 0; tx < ATLAS_CELL; ++tx) {
                        // For the right neighbour, dx = 1, the atlas columns 48 to 63 receive its
                        // columns 0 to 15; for the left one, columns 0 to 15 receive its columns
                        // 16 to 31. Whatever falls outside the icon is skipped below.
                        int32_t ix = tx - ATLAS_BORDER - ICON_SIZE * dx;
                        int32_t iy_top = ty - ATLAS_BORDER + ICON_SIZE * dy; // the map's y runs upward
                        if (ix < 0 || ix >= ICON_SIZE || iy_top < 0 || iy_top >= ICON_SIZE) continue;
                        // Both the icon and the atlas store their bottom row first, while iy_top
                        // and ay + ty count from the top, so each row number is flipped.
                        uint8_t v = pixels[size_t((ICON_SIZE - 1 - iy_top) * ICON_SIZE + ix)];
                        int32_t row = side - 1 - (ay + ty);
                        atlas->pixels[int64_t(row) * side + ax + tx] = v;
                    }
            }
    }
    int32_t index = build_terrain(w, h, corner_heights(w, h, heights));
    SceneObject& o = object_at(index);
    if (o.kind != OBJ_MESH) return index;
    std::vector<float> uv(size_t(2 * int64_t(o.vertex_count)));
    // The coordinates cover only the icon in the middle of the atlas cell and leave the border to
    // filtering. With a side of 128 and two cells per row, icon 3 starts at 0.5 + 0.125 = 0.625
    // and ends at 0.875 in both directions.
    const float inset = float(ATLAS_BORDER) / float(side), span = float(ICON_SIZE) / float(side);
    for (int64_t c = 0; c < int64_t(w) * h; ++c) {
        int32_t k = icon_of[size_t(c)];
        float u0 = float(k % per_row * ATLAS_CELL) / float(side) + inset;
        float v0 = float(k / per_row * ATLAS_CELL) / float(side) + inset;
        // The order follows the vertices of build_terrain, far row first, so the top of the icon
        // lies on the far side.
        const float corners[8] = {u0, v0, u0 + span, v0, u0, v0 + span, u0 + span, v0 + span};
        std::copy_n(corners, 8, uv.data() + 8 * c);
    }
    set_texcoords(index, uv.data(), 0);
    object_at(index).textures[0] = register_texture(atlas);
    update_stage_chain(index);
    return index;
}

namespace {

double exec_map_terrain(const ExecItem* self) {
    Operands op(self);
    MapHandle map;
    op.map(&map);
    return made_current(build_map_terrain(*map.get()));
}

constexpr ValueType N = ValueType::NUMBER, P = ValueType::PICTURE, T = ValueType::TEXT, M = ValueType::MAP;

// The type in an operand row has to agree with what its function reads: exec_rotary takes a text,
// so its row says T.
const ElementRow SURFACE_ROWS[] = {
    nullary<exec_sphere>(EL_d3d_sphere),      nullary<exec_hemisphere>(EL_d3d_hemisphere),
    nullary<exec_cylinder>(EL_d3d_cylinder),  nullary<exec_cone>(EL_d3d_cone),
    operand<exec_cone2>(EL_d3d_cone2, N),     operand<exec_torus>(EL_d3d_torus, N),
    nullary<exec_circle>(EL_d3d_circle),      operand<exec_rotary>(EL_d3d_rotary, T),
    operand<exec_terrain>(EL_d3d_terrain, P), operand<exec_map_terrain>(EL_d3d_map_terrain, M),
};

} // namespace

// Here the caps are fixed and do not follow g_builder, unlike in the exec functions. size is used
// by the torus alone, as its tube diameter, and any kind not listed gives the disc.
int32_t build_surface(SurfaceKind kind, int32_t splits, double size) {
    switch (kind) {
    case SURFACE_SPHERE: return build_sphere(splits);
    case SURFACE_HEMISPHERE: return build_hemisphere(splits, true);
    case SURFACE_CYLINDER: return build_tapered(splits, 0.5, true, true);
    case SURFACE_CONE: return build_tapered(splits, 0, false, true);
    case SURFACE_TORUS: return build_torus(splits, size);
    default: return build_circle(splits);
    }
}

// Sharp bends in the given profile become hard edges, and a text without two different points
// gives the result of create_object().
int32_t build_rotary(const TextString& profile, int32_t splits) {
    return revolve(parse_rotary(profile), splits, false);
}

// cell_heights needs w * h values, row by row, and both counts must be at least 1.
int32_t build_height_terrain(int32_t w, int32_t h, const std::vector<float>& cell_heights) {
    return build_terrain(w, h, corner_heights(w, h, cell_heights));
}

const ElementTable SURFACE_ELEMENTS = element_table(SURFACE_ROWS);

} // namespace kuvix
