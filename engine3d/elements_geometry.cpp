// The elements that build geometry: the flat primitives and the cube, the picture objects, terrain
// heights, inverted and normalised meshes, generated normals and morph stages.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "compiler/compile.h"
#include "engine3d/elements.h"
#include "foundation/integers.h"

namespace kuvix {

namespace {

// Builds flat meshes, cubes and picture objects, and reshapes the current object. A primitive is
// collected in a Primitive, turned into a scene object by make, given a material if it shows a
// picture, and made current, so later elements act on it through g_scene.current. Code here that
// rewrites vertices first makes the object's geometry its own and releases what the renderer holds
// for it. Terrain heights are read from g_builder.terrain, not from the current object. Morph
// stages are owned copies that morph_add collects and morph_to_level blends into the live
// vertices.
constexpr int32_t ADDRESS_WRAP = 1, ADDRESS_CLAMP = 3;
constexpr double LEVEL_CAMERA = 16777216;

// Collects vertices in parallel arrays: vertex i has positions[i], normals[i] and texcoords[2i]
// and [2i + 1], so code that adds a vertex must extend all three.
struct Primitive {
    std::vector<Vector3> positions, normals;
    std::vector<float> texcoords;
    std::vector<int32_t> indices;
    // A quad of four vertices (top left, top right, bottom left, bottom right) as two triangles.
    void quad(const Vector3 (&p)[4], Vector3 normal, float u0, float v0, float u1, float v1) {
        // Indices count from the vertices already present: a second quad starts at base 4 and adds
        // the triangles 4, 5, 6 and 6, 5, 7.
        int32_t base = static_cast<int32_t>(positions.size());
        // One u, v pair per corner in the order of p, so v0 belongs to the first two corners and
        // v1 to the last two.
        const float uv[8] = {u0, v0, u1, v0, u0, v1, u1, v1};
        for (int k = 0; k < 4; ++k) {
            positions.push_back(p[k]);
            normals.push_back(normal);
            texcoords.insert(texcoords.end(), {uv[2 * k], uv[2 * k + 1]});
        }
        indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
    // Creates the object from the collected arrays and returns its index, with address used for
    // both u and v on stage 0. mirror_z comes last, when positions and normals are both in place.
    int32_t make(int32_t address) const {
        int32_t index = create_mesh(static_cast<int32_t>(positions.size()), positions.data(),
                                    static_cast<int32_t>(indices.size() / 3), indices.data());
        // An object that did not become a mesh is handed back as it is, without normals,
        // coordinates or address modes.
        if (object_at(index).kind != OBJ_MESH) return index;
        set_normals(index, normals.data());
        set_texcoords(index, texcoords.data(), 0);
        set_address_modes(index, address, address, 0);
        mirror_z(index);
        return index;
    }
};

// A unit square around the origin in the plane z = 0, its corners in the order that quad expects.
constexpr Vector3 WALL[4] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};

} // namespace

int32_t build_wall() {
    Primitive p;
    p.quad(WALL, {0, 0, -1}, 0, 0, 1, 1);
    return p.make(ADDRESS_WRAP);
}

int32_t build_triangle() {
    Primitive p;
    p.positions = {{-0.5f, -0.5f, 0}, {0, 0.5f, 0}, {0.5f, -0.5f, 0}};
    p.normals.assign(3, Vector3{0, 0, -1});
    p.texcoords = {0, 1, 0.5f, 0, 1, 1};
    p.indices = {0, 1, 2};
    return p.make(ADDRESS_CLAMP);
}

// Builds the cube from separate quads, so corners are not shared and each face keeps its own
// normal and atlas cell. With both caps that gives 24 vertices and 12 triangles; leaving one out
// gives 20 and 10.
int32_t build_cube(bool upper, bool lower) {
    struct Face {
        Vector3 p[4];
        Vector3 normal;
        float u0, u1, v0, v1; // the atlas cell: left, right, bottom, top
    };
    const float h = 0.5f, t = 1.0f / 3, s = 2.0f / 3;
    // The order matters: the loop below skips face 0 for a missing upper cap and face 5 for a
    // missing lower one.
    const Face FACES[6] = {
        {{{-h, h, h}, {h, h, h}, {-h, h, -h}, {h, h, -h}}, {0, 1, 0}, s, 1, 0.5f, 1},
        {{{-h, h, -h}, {h, h, -h}, {-h, -h, -h}, {h, -h, -h}}, {0, 0, -1}, 0, t, 0.5f, 1},
        {{{h, h, h}, {-h, h, h}, {h, -h, h}, {-h, -h, h}}, {0, 0, 1}, 0, t, 0, 0.5f},
        {{{-h, h, h}, {-h, h, -h}, {-h, -h, h}, {-h, -h, -h}}, {-1, 0, 0}, t, s, 0, 0.5f},
        {{{h, h, -h}, {h, h, h}, {h, -h, -h}, {h, -h, h}}, {1, 0, 0}, t, s, 0.5f, 1},
        {{{-h, -h, -h}, {h, -h, -h}, {-h, -h, h}, {h, -h, h}}, {0, -1, 0}, s, 1, 0, 0.5f},
    };
    Primitive p;
    for (int f = 0; f < 6; ++f) {
        if ((f == 0 && !upper) || (f == 5 && !lower)) continue;
        const Face& face = FACES[f];
        // v1 is passed before v0 because quad gives its first v to the first two corners, while a
        // face stores the bottom of its cell first. The face with normal (0, 0, -1) thus gets v =
        // 1 on its upper corners and 0.5 on its lower ones.
        p.quad(face.p, face.normal, face.u0, face.v1, face.u1, face.v0);
    }
    return p.make(ADDRESS_WRAP);
}

namespace {

// The picture objects: the picture as the stage-0 texture, own colour, alpha test at one half.
void picture_material(int32_t index, const PictureHandle& picture) {
    SceneObject& o = object_at(index);
    if (!picture.is_empty()) o.textures[0] = register_texture(picture);
    // The object is looked up again, so the writes below do not rest on a reference taken before
    // register_texture.
    SceneObject& m = object_at(index);
    m.color_mode = 2;
    m.alpha_ref = 0.5;
    // The same threshold as a byte: 0.5 * 255 = 127.5, rounded up to 128. Both fields have to
    // change together.
    m.alpha_ref_byte = 128;
    m.alpha_test = 1;
    update_stage_chain(index);
}

// Two upright squares crossing at right angles, each present twice with its corners mirrored and
// its normal reversed, so the picture has a front for either side of both planes.
int32_t build_cross() {
    Primitive p;
    const Vector3 TURNED[4] = {{0, 0.5f, -0.5f}, {0, 0.5f, 0.5f}, {0, -0.5f, -0.5f}, {0, -0.5f, 0.5f}};
    const Vector3 BACK[4] = {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}};
    const Vector3 TURNED_BACK[4] = {{0, 0.5f, 0.5f}, {0, 0.5f, -0.5f}, {0, -0.5f, 0.5f}, {0, -0.5f, -0.5f}};
    p.quad(WALL, {0, 0, -1}, 0, 0, 1, 1);
    p.quad(TURNED, {1, 0, 0}, 0, 0, 1, 1);
    p.quad(BACK, {0, 0, 1}, 0, 0, 1, 1);
    p.quad(TURNED_BACK, {-1, 0, 0}, 0, 0, 1, 1);
    return p.make(ADDRESS_CLAMP);
}

int32_t build_flat_picture(ObjectKind kind) {
    Primitive p;
    p.quad(WALL, {0, 0, -1}, 0, 0, 1, 1);
    int32_t index = p.make(ADDRESS_CLAMP);
    // The kind changes only after make, which attaches normals and coordinates to an OBJ_MESH
    // object alone.
    object_at(index).kind = kind;
    return index;
}

double exec_wall(const ExecItem*) {
    return made_current(build_wall());
}
double exec_triangle(const ExecItem*) {
    return made_current(build_triangle());
}
double exec_cube(const ExecItem*) {
    return made_current(build_cube(g_builder.upper, g_builder.lower));
}
double exec_cross(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    int32_t index = build_cross();
    picture_material(index, picture);
    return made_current(index);
}
double exec_billboard(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    int32_t index = build_flat_picture(OBJ_BILLBOARD);
    picture_material(index, picture);
    return made_current(index);
}
// Makes a picture that is linked to object 1, the camera, and drawn without lighting, smooth
// shading, stage-0 filtering or depth writes.
double exec_overlay(const ExecItem* self) {
    Operands op(self);
    PictureHandle picture;
    op.picture(&picture);
    int32_t index = build_flat_picture(OBJ_OVERLAY);
    picture_material(index, picture);
    link_object(1, index);
    SceneObject& o = object_at(index);
    o.zgroup = 14;
    o.zfunc = 8;
    o.zwrite = 0;
    o.lighting = o.smooth_shading = 0;
    o.mag_filter[0] = o.min_filter[0] = o.mip_filter[0] = 0;
    // A view without a size counts as one pixel, which keeps the divisions below away from zero.
    double w = g_view.rect.width > 0 ? g_view.rect.width : 1,
           h = g_view.rect.height > 0 ? g_view.rect.height : 1;
    // The unit square is scaled to the picture's share of the view: 320 pixels in a view 640 wide
    // give 0.5 at smooth 1, and 0.25 at smooth 2.
    set_scale(index, picture->width / w / g_builder.smooth, picture->height / h / g_builder.smooth, 1);
    return made_current(index);
}

// ---- Terrain height ----

constexpr SlotSpec LEVEL_SLOTS[] = {{EL_d3d_level_x, ValueType::NUMBER, LEVEL_CAMERA},
                                    {EL_d3d_level_y, ValueType::NUMBER, LEVEL_CAMERA}};

// The defaults in LEVEL_SLOTS serve as a marker: an operand equal to LEVEL_CAMERA is replaced by
// the camera's own x or z. Each coordinate is tested by itself, so one can be given and the other
// omitted. The second slot, named y, is used as z.
double exec_level(const ExecItem* self) {
    Operands op(self);
    double x = op.number(), z = op.number();
    const SceneObject& camera = object_at(1);
    if (x == LEVEL_CAMERA) x = camera.trans_x;
    if (z == LEVEL_CAMERA) z = camera.trans_z;
    return terrain_level(x, z);
}

// ---- Changing geometry ----

bool has_geometry(const SceneObject& o) {
    return o.positions && o.normals && o.indices && o.vertex_count > 0;
}

// Turns the current object inside out: normals are negated and the winding of the triangles is
// reversed, so both still agree on the outer side.
void exec_invert(const ExecItem*) {
    SceneObject* c = current_object();
    if (!c || !has_geometry(*c)) return;
    int32_t index = g_scene.current;
    make_geometry_unique(index);
    g_renderer.dev_release_object(&object_at(index));
    SceneObject& o = object_at(index);
    for (int32_t i = 0; i < o.vertex_count; ++i)
        o.normals[i] = Vector3{-o.normals[i].x, -o.normals[i].y, -o.normals[i].z};
    // Swapping two corners reverses the winding: 0, 1, 2 becomes 0, 2, 1.
    for (int32_t t = 0; t < o.triangle_count; ++t) std::swap(o.indices[3 * t + 1], o.indices[3 * t + 2]);
}

// Centres the current object on the origin and scales it evenly until its largest extent is 1. A
// box of 4 x 2 x 1 starting at the origin has e = 4 and centre (2, 1, 0.5), and afterwards spans 1
// x 0.5 x 0.25.
void exec_norm(const ExecItem*) {
    SceneObject* c = current_object();
    if (!c || !c->positions || c->vertex_count <= 0) return;
    int32_t index = g_scene.current;
    float lo[3], hi[3];
    const Vector3* p = c->positions;
    lo[0] = hi[0] = p[0].x, lo[1] = hi[1] = p[0].y, lo[2] = hi[2] = p[0].z;
    for (int32_t i = 1; i < c->vertex_count; ++i) {
        const float v[3] = {p[i].x, p[i].y, p[i].z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    double e = 0, centre[3];
    for (int k = 0; k < 3; ++k)
        e = std::max(e, double(hi[k]) - lo[k]), centre[k] = (double(hi[k]) + lo[k]) / 2;
    // A single point has extent 0 and a mesh may hold infinite values; dividing by 1 then leaves
    // the scale alone.
    if (!(e > 0) || !std::isfinite(e)) e = 1;
    // An object already within 0.0001 of the wanted size and centre is left untouched, which
    // spares the private copy and the device release.
    bool same = std::fabs(1 / e - 1) < 0.0001;
    for (double v : centre) same = same && std::fabs(v) < 0.0001;
    if (same) return;
    make_geometry_unique(index);
    g_renderer.dev_release_object(&object_at(index));
    SceneObject& o = object_at(index);
    for (int32_t i = 0; i < o.vertex_count; ++i) {
        Vector3& v = o.positions[i];
        v = Vector3{float((v.x - centre[0]) / e), float((v.y - centre[1]) / e), float((v.z - centre[2]) / e)};
    }
    // Values derived from the old positions are reset or computed again, so this has to follow the
    // loop.
    o.shadow_vector = Vector3{};
    o.split_pending = 1;
    compute_radius(index);
}

void exec_normals(const ExecItem* self) {
    Operands op(self);
    double angle = op.number();
    if (!current_object()) return;
    if (!std::isfinite(angle)) angle = 0.5;
    angle = normalize_angle(angle);
    if (angle > 3.14159265358979323846) angle = 2 * 3.14159265358979323846 - angle;
    generate_normals(g_scene.current, angle);
}
// Compiles the element with an optional angle. If there is no child, or it does not compile as a
// number, the constant 0.5 takes its place, so exec_normals finds an operand either way.
bool compile_normals(int32_t node) {
    int32_t item = exec_append(item_fn<exec_normals>);
    const Forest& p = g_tree.program;
    if (!(p.contains(node) && p.has_children(node) && compile_value(ValueType::NUMBER, node + 1)))
        exec_append_number(0.5);
    exec_close(item);
    return true;
}

// A negative number is passed on as it is: morph_add takes it as the request to drop the stages.
void exec_morph_model(const ExecItem* self) {
    Operands op(self);
    int32_t source = to_int32(op.number());
    if (current_object()) morph_add(g_scene.current, source);
}
double exec_morph_level(const ExecItem*) {
    SceneObject* o = current_object();
    return o ? o->morph_level : 0;
}
void exec_set_morph_level(const ExecItem* self) {
    Operands op(self);
    double t = op.number();
    if (current_object()) morph_to_level(g_scene.current, t);
}

constexpr ValueType N = ValueType::NUMBER, P = ValueType::PICTURE;

// An id listed twice, such as EL_d3d_morph_level, has one row that reads the value and one that
// sets it from an operand.
const ElementRow GEOMETRY_ROWS[] = {
    nullary<exec_wall>(EL_d3d_wall),
    nullary<exec_triangle>(EL_d3d_triangle),
    nullary<exec_cube>(EL_d3d_cube),
    operand<exec_cross>(EL_d3d_cross, P),
    operand<exec_billboard>(EL_d3d_2dobject, P),
    operand<exec_overlay>(EL_d3d_picture, P),
    slots<exec_level>(EL_d3d_level, LEVEL_SLOTS),
    nullary<exec_invert>(EL_d3d_invert),
    nullary<exec_norm>(EL_d3d_norm),
    custom(EL_d3d_normals, ValueType::COMMAND, compile_normals),
    operand<exec_morph_model>(EL_d3d_morph_model, N),
    nullary<exec_morph_level>(EL_d3d_morph_level),
    operand<exec_set_morph_level>(EL_d3d_morph_level, N),
};

} // namespace

double terrain_level(double x, double z) {
    int32_t t = g_builder.terrain;
    if (!object_valid(t) || !object_at(t).is_terrain || !object_at(t).terrain_heights) return 0;
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    const SceneObject& o = object_at(t);
    int32_t w = o.terrain_w, h = o.terrain_h;
    // A zero scale would divide by zero below, so a flattened terrain or an empty grid answers
    // with its base height.
    if (w <= 0 || h <= 0 || o.scale_x == 0 || o.scale_z == 0) return o.trans_y;
    // The terrain spans 0 to 1 in u and v around its centre, and floor wraps positions beyond the
    // edge. With centre 0, scale 8 and w = 4, x = 6 gives u = 1.25, wrapped to 0.25, which is cell
    // 1.
    double u = (x - o.trans_x) / o.scale_x + 0.5, v = (z - o.trans_z) / o.scale_z + 0.5;
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    u -= std::floor(u), v -= std::floor(v);
    double cu = u * w, cv = v * h;
    // u just below 1 can round up to w: the cell stays inside the grid.
    int32_t i = std::min(static_cast<int32_t>(cu), w - 1), j = std::min(static_cast<int32_t>(cv), h - 1);
    double fu = std::clamp(cu - i, 0.0, 1.0), fv = std::clamp(cv - j, 0.0, 1.0);
    // The heights sit on grid corners, w + 1 per row. The 64-bit product keeps the offset from
    // overflowing on large grids.
    auto at = [&](int32_t a, int32_t b) { return double(o.terrain_heights[int64_t(b) * (w + 1) + a]); };
    double h00 = at(i, j), h10 = at(i + 1, j), h01 = at(i, j + 1), h11 = at(i + 1, j + 1);
    // Each cell is two triangles split along the diagonal from h00 to h11. With h00 = 0, h10 = 1,
    // h11 = 4, fu = 0.75 and fv = 0.25, the first formula gives 0.75 + 0.25 * 3 = 1.5. On the
    // diagonal both give the same height, so there is no step.
    double height =
        fv <= fu ? h00 + fu * (h10 - h00) + fv * (h11 - h10) : h00 + fv * (h01 - h00) + fu * (h11 - h01);
    return o.trans_y + o.scale_y * height;
}

void morph_add(int32_t index, int32_t source) {
    SceneObject& o = object_at(index);
    // Objects 0 and 1 are refused as sources. A negative source frees the stages, while other
    // invalid numbers change nothing.
    if (!object_valid(source) || source <= 1) {
        if (source < 0 && o.morph) {
            for (int32_t i = 0; i < o.morph_count; ++i) {
                geometry_free(o.morph[i].positions);
                geometry_free(o.morph[i].normals);
                for (float* t : o.morph[i].texcoords) geometry_free(t);
            }
            geometry_free(o.morph);
            o.morph = nullptr, o.morph_count = 0;
        }
        return;
    }
    if (!o.positions || o.vertex_count <= 0) return;
    auto copy_stage = [](const SceneObject& from, int32_t count) {
        MorphStage s{};
        s.vertex_count = count;
        s.positions = geometry_copy(from.positions, count);
        s.normals = geometry_copy(from.normals, count);
        for (int k = 0; k < TEXTURE_STAGES; ++k)
            s.texcoords[k] = geometry_copy(from.texcoords[k], 2 * int64_t(count));
        return s;
    };
    // The first call needs two slots, because the object's own geometry becomes stage 0 ahead of
    // the new one.
    MorphStage* stages = geometry_alloc<MorphStage>(o.morph_count + (o.morph_count == 0 ? 2 : 1));
    int32_t count = o.morph_count;
    // The copy moves the stages' buffer pointers to the new array, so only the old array is freed
    // and not the buffers it pointed to.
    if (count > 0) std::memcpy(stages, o.morph, sizeof(MorphStage) * size_t(count));
    geometry_free(o.morph);
    if (count == 0) stages[count++] = copy_stage(o, o.vertex_count);
    // The new stage starts as the last one, then takes the source's vertices as far as both reach.
    const MorphStage& last = stages[count - 1];
    MorphStage s{};
    s.vertex_count = last.vertex_count;
    s.positions = geometry_copy(last.positions, last.vertex_count);
    s.normals = geometry_copy(last.normals, last.vertex_count);
    for (int k = 0; k < TEXTURE_STAGES; ++k)
        s.texcoords[k] = geometry_copy(last.texcoords[k], 2 * int64_t(last.vertex_count));
    const SceneObject& from = object_at(source);
    // With 100 vertices in the last stage and 60 in the source, vertices 0 to 59 come from the
    // source and 60 to 99 stay as they were. A larger source is cut off at 100.
    int32_t n = std::min(s.vertex_count, from.vertex_count);
    if (s.positions && from.positions) std::copy_n(from.positions, n, s.positions);
    if (s.normals && from.normals) std::copy_n(from.normals, n, s.normals);
    for (int k = 0; k < TEXTURE_STAGES; ++k)
        if (s.texcoords[k] && from.texcoords[k])
            std::copy_n(from.texcoords[k], 2 * int64_t(n), s.texcoords[k]);
    stages[count++] = s;
    SceneObject& m = object_at(index);
    m.morph = stages;
    m.morph_count = count;
}

// Levels run in a circle through the stages. With three stages, 2.5 lies halfway between stage 2
// and stage 0, and -0.5 means the same. Positions and normals are blended, texture coordinates are
// not.
void morph_to_level(int32_t index, double t) {
    SceneObject& o = object_at(index);
    if (o.morph_count <= 0 || !o.morph) return;
    if (!std::isfinite(t) || std::fabs(t) > 1e5) t = 0;
    double count = o.morph_count;
    t = std::fmod(t, count);
    if (t < 0) t += count;
    // A tiny negative level plus count can round to count itself, which would index past the last
    // stage.
    if (t >= count) t = 0;
    if (t == o.morph_level) return;
    o.morph_level = t;
    g_renderer.dev_release_object(&o);
    make_geometry_unique(index);
    g_renderer.dev_release_shadow(&object_at(index));
    SceneObject& m = object_at(index);
    int32_t a = static_cast<int32_t>(std::floor(t));
    double f = t - a;
    const MorphStage& s0 = m.morph[a];
    // The remainder leads from the last stage back to stage 0.
    const MorphStage& s1 = m.morph[(a + 1) % m.morph_count];
    // Every stage keeps its own vertex count: the blend covers the vertices all three have.
    int32_t n = std::min({m.vertex_count, s0.vertex_count, f > 0 ? s1.vertex_count : s0.vertex_count});
    auto blend = [f](const Vector3& p, const Vector3& q) {
        return Vector3{float(p.x + f * (q.x - p.x)), float(p.y + f * (q.y - p.y)),
                       float(p.z + f * (q.z - p.z))};
    };
    for (int32_t i = 0; i < n; ++i) {
        if (m.positions && s0.positions)
            m.positions[i] =
                f > 0 && s1.positions ? blend(s0.positions[i], s1.positions[i]) : s0.positions[i];
        if (m.normals && s0.normals)
            m.normals[i] = f > 0 && s1.normals ? blend(s0.normals[i], s1.normals[i]) : s0.normals[i];
    }
    m.shadow_vector = Vector3{};
    compute_radius(index);
}

const ElementTable GEOMETRY_ELEMENTS = element_table(GEOMETRY_ROWS);

} // namespace kuvix
