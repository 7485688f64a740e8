#include "engine3d/frame_shadows.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

namespace kuvix {

namespace {

constexpr int32_t WALK_LIMIT = 100;

// What the shadows need of one geometry, shared by the objects of a clone ring.
struct EdgeData {
    uint64_t geometry = 0;        // the hash of the positions and indices it was built from
    std::vector<Vector3> unique;  // distinct positions
    std::vector<int32_t> corners; // per triangle its three unique vertices
    std::vector<Vector3> face_normals;
    // Edge 3t + k runs from edge_from to edge_to: a -> c, c -> b, b -> a of triangle t.
    std::vector<int32_t> edge_from, edge_to, twin;
    // Edges leaving each unique vertex: out_edges[out_start[v] .. out_start[v + 1]).
    std::vector<int32_t> out_start, out_edges;
};

std::map<const Vector3*, std::unique_ptr<EdgeData>> g_edges; // by the positions array
std::unordered_map<int32_t, ShadowFans> g_fans;              // by object
uint32_t g_generation = 0;

// A hash of the geometry's bytes: freed arrays may come back at the same address with other contents.
uint64_t geometry_hash(const SceneObject& o) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    mix(o.positions, sizeof(Vector3) * size_t(o.vertex_count));
    mix(o.indices, sizeof(int32_t) * 3 * size_t(o.triangle_count));
    return h;
}

bool same(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

Vector3 sub(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z};
}

void build_edges(EdgeData& d, const SceneObject& o, uint64_t geometry) {
    d.geometry = geometry;
    // Unique vertices by exact equality: sort the indices by position.
    std::vector<int32_t> order(size_t(o.vertex_count));
    for (int32_t i = 0; i < o.vertex_count; ++i) order[size_t(i)] = i;
    auto less = [&o](int32_t a, int32_t b) {
        const Vector3 &p = o.positions[a], &q = o.positions[b];
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        return p.z < q.z;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<int32_t> unique_of(size_t(o.vertex_count));
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || !same(o.positions[order[i]], o.positions[order[i - 1]]))
            d.unique.push_back(o.positions[order[i]]);
        unique_of[size_t(order[i])] = int32_t(d.unique.size()) - 1;
    }
    int64_t triangles = o.triangle_count;
    d.corners.resize(size_t(3 * triangles));
    d.face_normals.resize(size_t(triangles));
    d.edge_from.resize(size_t(3 * triangles));
    d.edge_to.resize(size_t(3 * triangles));
    for (int64_t t = 0; t < triangles; ++t) {
        int32_t a = unique_of[size_t(o.indices[3 * t])], b = unique_of[size_t(o.indices[3 * t + 1])];
        int32_t c = unique_of[size_t(o.indices[3 * t + 2])];
        d.corners[size_t(3 * t)] = a, d.corners[size_t(3 * t + 1)] = b, d.corners[size_t(3 * t + 2)] = c;
        Vector3 u = sub(d.unique[size_t(b)], d.unique[size_t(a)]),
                v = sub(d.unique[size_t(c)], d.unique[size_t(b)]);
        Vector3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        float l = vector_length(n);
        d.face_normals[size_t(t)] = l > 0 ? Vector3{n.x / l, n.y / l, n.z / l} : Vector3{};
        const int32_t from[3] = {a, c, b}, to[3] = {c, b, a};
        for (int k = 0; k < 3; ++k)
            d.edge_from[size_t(3 * t + k)] = from[k], d.edge_to[size_t(3 * t + k)] = to[k];
    }
    // Twins: the first edge (lowest index) with the same two vertices the other way round.
    std::unordered_map<uint64_t, int32_t> first;
    first.reserve(d.edge_from.size());
    auto key = [](int32_t f, int32_t t) { return uint64_t(uint32_t(f)) << 32 | uint32_t(t); };
    for (size_t e = 0; e < d.edge_from.size(); ++e)
        first.emplace(key(d.edge_from[e], d.edge_to[e]), int32_t(e));
    d.twin.assign(d.edge_from.size(), -1);
    for (size_t e = 0; e < d.edge_from.size(); ++e) {
        auto it = first.find(key(d.edge_to[e], d.edge_from[e]));
        if (it != first.end()) d.twin[e] = it->second;
    }
    d.out_start.assign(d.unique.size() + 1, 0);
    for (int32_t f : d.edge_from) ++d.out_start[size_t(f) + 1];
    for (size_t v = 0; v < d.unique.size(); ++v) d.out_start[v + 1] += d.out_start[v];
    d.out_edges.resize(d.edge_from.size());
    std::vector<int32_t> fill(d.out_start.begin(), d.out_start.end() - 1);
    for (size_t e = 0; e < d.edge_from.size(); ++e)
        d.out_edges[size_t(fill[size_t(d.edge_from[e])]++)] = int32_t(e);
}

const EdgeData* edges_of(const SceneObject& o, uint64_t geometry) {
    auto it = g_edges.find(o.positions);
    if (it != g_edges.end() && it->second->geometry == geometry) return it->second.get();
    auto d = std::make_unique<EdgeData>();
    build_edges(*d, o, geometry);
    const EdgeData* result = d.get();
    g_edges[o.positions] = std::move(d);
    return result;
}

// The inverse of a world matrix made of rotation, scale and translation.
Vector3 to_object_space(const Matrix4& w, const Vector3& p) {
    // Solve p = q x M for q with the upper 3 x 3 part and the translation row.
    float a[3][3] = {{w.m[0], w.m[1], w.m[2]}, {w.m[4], w.m[5], w.m[6]}, {w.m[8], w.m[9], w.m[10]}};
    double det = double(a[0][0]) * (double(a[1][1]) * a[2][2] - double(a[1][2]) * a[2][1]) -
                 double(a[0][1]) * (double(a[1][0]) * a[2][2] - double(a[1][2]) * a[2][0]) +
                 double(a[0][2]) * (double(a[1][0]) * a[2][1] - double(a[1][1]) * a[2][0]);
    if (!(std::fabs(det) > 1e-30)) return Vector3{};
    double r[3] = {double(p.x) - w.m[12], double(p.y) - w.m[13], double(p.z) - w.m[14]};
    // q = r x A^-1: by Cramer's rule on the transposed system.
    double q[3];
    for (int k = 0; k < 3; ++k) {
        double m[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = (i == k) ? r[j] : a[i][j];
        q[k] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
               det;
    }
    return Vector3{float(q[0]), float(q[1]), float(q[2])};
}

// Where the shadow vector reaches from the object's position, in the object's own space.
Vector3 object_apex(const SceneObject& o) {
    const Matrix4& w = o.world_matrix;
    Vector3 world_apex{w.m[12] + o.shadow_vector.x, w.m[13] + o.shadow_vector.y, w.m[14] + o.shadow_vector.z};
    return to_object_space(w, world_apex);
}

void build_fans(ShadowFans& fans, const SceneObject& o, const EdgeData& d, const Vector3& apex) {
    fans.vertices.clear();
    fans.counts.clear();
    Vector3 light = o.culling == 2 ? apex : Vector3{-apex.x, -apex.y, -apex.z};
    float l = vector_length(light);
    light = l > 0 ? Vector3{light.x / l, light.y / l, light.z / l} : Vector3{0, -1, 0};
    size_t edges = d.edge_from.size();
    std::vector<uint8_t> flags(edges, 0), used(edges, 0);
    for (size_t t = 0; t < d.face_normals.size(); ++t) {
        const Vector3& n = d.face_normals[t];
        if (n.x * light.x + n.y * light.y + n.z * light.z < 0) continue;
        for (size_t k = 0; k < 3; ++k) {
            size_t e = 3 * t + k;
            flags[e] |= 1;
            if (d.twin[e] >= 0) flags[size_t(d.twin[e])] |= 2;
        }
    }
    for (size_t s = edges; s-- > 0;) {
        if (flags[s] != 1 || used[s]) continue;
        size_t start = fans.vertices.size();
        fans.vertices.push_back(apex);
        fans.vertices.push_back(d.unique[size_t(d.edge_from[s])]);
        int32_t edge = int32_t(s);
        for (int32_t step = 0; step < WALK_LIMIT && edge >= 0; ++step) {
            used[size_t(edge)] = 1;
            int32_t end = d.edge_to[size_t(edge)];
            fans.vertices.push_back(d.unique[size_t(end)]);
            int32_t next = -1;
            for (int32_t i = d.out_start[size_t(end)]; i < d.out_start[size_t(end) + 1]; ++i) {
                int32_t c = d.out_edges[size_t(i)];
                if (flags[size_t(c)] == 1 && (!used[size_t(c)] || c == int32_t(s))) {
                    next = c;
                    break;
                }
            }
            if (next == int32_t(s)) break; // the loop is closed
            edge = next;
        }
        fans.counts.push_back(int32_t(fans.vertices.size() - start));
    }
}

} // namespace

const ShadowFans* shadow_volume(int32_t index) {
    if (!object_valid(index)) return nullptr;
    const SceneObject& o = object_at(index);
    if (!o.positions || !o.indices || o.triangle_count <= 0) return nullptr;
    ShadowFans& fans = g_fans[index];
    // The fans follow the apex in object space: it moves with the shadow vector and with every turn or
    // scale of the object (a directional light keeps the vector).
    const Vector3 apex = object_apex(o);
    const bool inverted = o.culling == 2;
    uint64_t geometry = geometry_hash(o);
    if (fans.valid && same(fans.apex, apex) && fans.inverted == inverted && fans.geometry == geometry &&
        !fans.counts.empty())
        return &fans;
    build_fans(fans, o, *edges_of(o, geometry), apex);
    fans.apex = apex;
    fans.inverted = inverted;
    fans.geometry = geometry;
    fans.generation = ++g_generation;
    fans.valid = true;
    return &fans;
}

const ShadowFans* shadow_fans(int32_t index) {
    auto it = g_fans.find(index);
    return it == g_fans.end() || !it->second.valid ? nullptr : &it->second;
}

void shadow_forget(int32_t index) {
    g_fans.erase(index);
    if (object_valid(index)) g_edges.erase(object_at(index).positions);
}

void shadow_reset() {
    g_fans.clear();
    g_edges.clear();
}

} // namespace kuvix
