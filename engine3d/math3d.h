// The 3D value types: Vector3 (three floats) and Matrix4 (sixteen floats in row order, used with row
// vectors: p x M, the translation in elements 12, 13, 14), and the few operations the scene needs.
#pragma once
#include <cmath>
#include <cstdint>

namespace kuvix {

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

inline Matrix4 matrix_identity() {
    return Matrix4{};
}

// a x b, in floats.
inline Matrix4 matrix_multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

// Right-multiplying by a rotation about one axis: every row's two affected columns turn by (s, c).
// axis 0 X (columns y, z), 1 Y (z, x), 2 Z (x, y).
inline void matrix_rotate(Matrix4& a, int axis, double s, double c) {
    static const int FIRST[3] = {1, 0, 0}, SECOND[3] = {2, 2, 1};
    int p = FIRST[axis], q = SECOND[axis];
    float fs = static_cast<float>(s), fc = static_cast<float>(c);
    for (int row = 0; row < 4; ++row) {
        float* r = a.m + row * 4;
        float u = r[p], v = r[q];
        if (axis == 1) { // x' = c x + s z, z' = c z - s x
            r[p] = fc * u + fs * v;
            r[q] = fc * v - fs * u;
        } else { // X: y' = c y - s z, z' = c z + s y;  Z: x' = c x - s y, y' = c y + s x
            r[p] = fc * u - fs * v;
            r[q] = fc * v + fs * u;
        }
    }
}

inline float vector_length(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace kuvix
