// Per-corner vertex copies and normal generation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/scene.h"

namespace kuvix {

namespace {

// Sizes are in elements of T, not vertices, so callers multiply by the components per vertex. An
// array the object doesn't have stays null. The old block is freed, so a pointer taken into it
// before the call is stale afterwards.
template <class T> void grow(T*& array, int64_t used, int64_t capacity) {
    if (!array) return;
    T* bigger = geometry_alloc<T>(capacity);
    std::memcpy(bigger, array, static_cast<size_t>(memory_array_size(used, sizeof(T))));
    geometry_free(array);
    array = bigger;
}

constexpr int32_t GENERATED_VERTEX_LIMIT = 65536;
constexpr double PI = 3.14159265358979323846;

// Cross product of a to b with a to c, so the winding decides the side: (0,0,0), (1,0,0), (0,1,0)
// gives (0,0,1). A triangle without area, or with NaN or overflowing lengths, gets straight up
// instead of a division by zero.
Vector3 face_normal(const Vector3& a, const Vector3& b, const Vector3& c) {
    float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    Vector3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    float length = vector_length(n);
    if (!(length > 0) || !std::isfinite(length)) return Vector3{0, 1, 0};
    return Vector3{n.x / length, n.y / length, n.z / length};
}

bool same_vector(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Must agree with same_vector: vertices at exactly equal positions have to end up next to each
// other, because the smoothing pass finds its groups as runs in the sorted order.
bool position_less(const Vector3& a, const Vector3& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// Works in two passes: first each corner gets its face's flat normal, splitting vertices whose
// faces disagree, then normals at equal positions are blended where they lie within the angle.
void generate_for(int32_t index, double angle) {
    make_geometry_unique(index);
    SceneObject& o = object_at(index);
    if (o.vertex_count <= 0 || !o.positions || !o.indices) return;
    if (!o.normals) o.normals = geometry_alloc<Vector3>(o.vertex_count);
    std::vector<uint8_t> assigned(static_cast<size_t>(o.vertex_count), 0);
    VertexSplitter split(o);
    for (int64_t t = 0; t < o.triangle_count; ++t) {
        int32_t* corner = o.indices + 3 * t;
        Vector3 n = face_normal(o.positions[corner[0]], o.positions[corner[1]], o.positions[corner[2]]);
        for (int k = 0; k < 3; ++k) {
            int32_t v = corner[k];
            // The first face to reach an original vertex takes it over without a copy; later faces
            // must match a normal or split.
            if (static_cast<size_t>(v) < assigned.size() && !assigned[static_cast<size_t>(v)]) {
                assigned[static_cast<size_t>(v)] = 1;
                o.normals[v] = n;
                continue;
            }
            int32_t copy = split.find(
                v, [&](int32_t c) { return same_vector(o.normals[c], n) && split.same_colour(c, v); });
            // At the limit no more copies are made, and the corner keeps its old vertex with the
            // normal of another face.
            if (copy < 0 && o.vertex_count < GENERATED_VERTEX_LIMIT) {
                copy = split.add_copy(v);
                o.normals[copy] = n;
            }
            if (copy >= 0) corner[k] = copy;
        }
    }
    // The cosine is the same either way; what changes is that a full turn or more becomes zero or
    // negative and leaves the normals flat at the test below.
    if (angle > PI) angle = 2 * PI - angle;
    o.split_pending = 1;
    mark_dirty(index);
    if (!(angle > 0)) return;
    double limit = std::cos(angle);
    std::vector<int32_t> order(static_cast<size_t>(o.vertex_count));
    for (int32_t i = 0; i < o.vertex_count; ++i) order[static_cast<size_t>(i)] = i;
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return position_less(o.positions[a], o.positions[b]); });
    // Results go to a separate array so that each sum reads only flat normals, whatever the order
    // of the vertices.
    std::vector<Vector3> smoothed(o.normals, o.normals + o.vertex_count);
    for (size_t start = 0; start < order.size();) {
        size_t end = start + 1;
        while (end < order.size() && same_vector(o.positions[order[start]], o.positions[order[end]])) ++end;
        for (size_t i = start; i < end && end - start > 1; ++i) {
            const Vector3& own = o.normals[order[i]];
            double s[3] = {own.x, own.y, own.z};
            for (size_t j = start; j < end; ++j) {
                const Vector3& other = o.normals[order[j]];
                // With 60 degrees the limit is 0.5, so cube faces (dot product 0) stay hard; with
                // 100 degrees it is about -0.17, and a cube corner blends to about (0.577, 0.577,
                // 0.577).
                if (j == i ||
                    double(own.x) * other.x + double(own.y) * other.y + double(own.z) * other.z < limit)
                    continue;
                s[0] += other.x, s[1] += other.y, s[2] += other.z;
            }
            double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            // Normals that cancel out leave no direction, so the flat one is kept.
            if (length > 0)
                smoothed[static_cast<size_t>(order[i])] =
                    Vector3{static_cast<float>(s[0] / length), static_cast<float>(s[1] / length),
                            static_cast<float>(s[2] / length)};
        }
        start = end;
    }
    std::copy(smoothed.begin(), smoothed.end(), o.normals);
}

} // namespace

// Capacity starts at the exact vertex count, so the first copy always reallocates. Each original
// vertex is its own origin with an empty chain, ended by -1.
VertexSplitter::VertexSplitter(SceneObject& object)
    : o(object), capacity(object.vertex_count), next_copy(static_cast<size_t>(object.vertex_count), -1),
      origin(static_cast<size_t>(object.vertex_count)) {
    for (int32_t i = 0; i < object.vertex_count; ++i) origin[static_cast<size_t>(i)] = i;
}

int32_t VertexSplitter::add_copy(int32_t v) {
    int32_t n = o.vertex_count;
    if (n == capacity) {
        int64_t bigger = std::max<int64_t>(16, int64_t(capacity) * 2);
        // Keeps 16 times the new capacity within 31 bits.
        if (bigger > INT32_MAX / 16) out_of_memory();
        grow(o.positions, n, bigger);
        grow(o.normals, n, bigger);
        grow(o.vertex_argb, n, bigger);
        grow(o.vertex_rgba, 4 * int64_t(n), 4 * bigger);
        grow(o.unlit_argb, n, bigger);
        grow(o.unlit_rgba, 4 * int64_t(n), 4 * bigger);
        for (float*& t : o.texcoords) grow(t, 2 * int64_t(n), 2 * bigger);
        capacity = static_cast<int32_t>(bigger);
    }
    if (o.positions) o.positions[n] = o.positions[v];
    if (o.normals) o.normals[n] = o.normals[v];
    if (o.vertex_argb) o.vertex_argb[n] = o.vertex_argb[v];
    if (o.vertex_rgba) std::copy_n(o.vertex_rgba + 4 * int64_t(v), 4, o.vertex_rgba + 4 * int64_t(n));
    if (o.unlit_argb) o.unlit_argb[n] = o.unlit_argb[v];
    if (o.unlit_rgba) std::copy_n(o.unlit_rgba + 4 * int64_t(v), 4, o.unlit_rgba + 4 * int64_t(n));
    for (float* t : o.texcoords)
        if (t) std::copy_n(t + 2 * int64_t(v), 2, t + 2 * int64_t(n));
    // Copies of copies are chained to the original vertex, newest first. With 8 vertices,
    // splitting vertex 3 twice makes 8 and 9, and the chain runs 3, 9, 8, -1.
    int32_t first = origin[static_cast<size_t>(v)];
    next_copy.push_back(next_copy[static_cast<size_t>(first)]);
    next_copy[static_cast<size_t>(first)] = n;
    origin.push_back(first);
    o.vertex_count = n + 1;
    return n;
}

void generate_object_normals(int32_t index, double angle) {
    int32_t kind = object_valid(index) ? object_at(index).kind : -1;
    if (kind == OBJ_MESH || kind == OBJ_BILLBOARD || kind == OBJ_PART) generate_for(index, angle);
}

// Walks the subtree with its own stack instead of recursion. Siblings of the starting object are
// not touched, and objects of other kinds are passed over but their children still visited.
void generate_normals(int32_t index, double angle) {
    if (!object_valid(index)) return;
    std::vector<int32_t> stack{index};
    while (!stack.empty()) {
        int32_t n = stack.back();
        stack.pop_back();
        generate_object_normals(n, angle);
        for (int32_t c = object_at(n).first_child; c >= 0; c = object_at(c).next_sibling) stack.push_back(c);
    }
}

} // namespace kuvix
