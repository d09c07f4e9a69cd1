#pragma once
// A three-float vector and a 3×3 float matrix as value types, for code that
// does a lot of vector arithmetic (the physics). Layout and conventions match
// platform/math3d.h: Mat3 is nine floats row by row, so its m can be passed to
// the functions there (InvertMatrix3, MultiplyMatrix3, TransposeMatrix3, …).
//
// Mul(M, v) is the column-vector product M·v (row k of M dotted with v);
// MulTransposed(M, v) is Mᵀ·v = v.x·row 0 + v.y·row 1 + v.z·row 2, the row-
// vector product v·M of math3d.h. All arithmetic is single precision and
// written out term by term in a fixed order, so results are reproducible.

#include <cmath>

namespace bm {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(const Vec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, const Vec3& a) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vec3& operator+=(Vec3& a, const Vec3& b) {
    a = a + b;
    return a;
}
inline Vec3& operator-=(Vec3& a, const Vec3& b) {
    a = a - b;
    return a;
}
inline bool operator==(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared(const Vec3& a) {
    return Dot(a, a);
}
inline float Length(const Vec3& a) {
    return std::sqrt(Dot(a, a));
}
// a times the reciprocal of its length; a vector without a positive length
// (zero, or not a number) comes back as it is.
inline Vec3 Normalised(const Vec3& a) {
    const float length = Length(a);
    return length > 0.0f ? a * (1.0f / length) : a;
}
// Componentwise product.
inline Vec3 Scale(const Vec3& a, const Vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// A float[3] as a vector, and back.
inline Vec3 LoadVec3(const float v[3]) {
    return {v[0], v[1], v[2]};
}
inline void StoreVec3(const Vec3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// The distance between two points and its square: the differences taken
// point a minus point b, their squares summed x, y, z in that order (the same
// terms as LengthSquared(a - b), so callers that wrote it out get the same
// bits).
inline float DistanceSquared(const Vec3& a, const Vec3& b) {
    return LengthSquared(a - b);
}
inline float DistanceSquared(const float a[3], const float b[3]) {
    return LengthSquared(LoadVec3(a) - LoadVec3(b));
}
inline float Distance(const float a[3], const float b[3]) {
    return std::sqrt(DistanceSquared(a, b));
}
// The same on the ground plane: x and z only (y is up).
inline float GroundDistanceSquared(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0];
    const float dz = a[2] - b[2];
    return dx * dx + dz * dz;
}
inline float GroundDistance(const float a[3], const float b[3]) {
    return std::sqrt(GroundDistanceSquared(a, b));
}

// Column c of nine floats stored row by row (math3d.h's matrices).
inline Vec3 MatrixColumn(const float m[9], int c) {
    return {m[c], m[3 + c], m[6 + c]};
}

struct Mat3 {
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

inline Mat3 ZeroMat3() {
    Mat3 r;
    for (float& v : r.m)
        v = 0.0f;
    return r;
}
inline Vec3 Row(const Mat3& a, int k) {
    return {a.m[k * 3], a.m[k * 3 + 1], a.m[k * 3 + 2]};
}
inline void SetRow(Mat3& a, int k, const Vec3& v) {
    a.m[k * 3] = v.x;
    a.m[k * 3 + 1] = v.y;
    a.m[k * 3 + 2] = v.z;
}
inline Vec3 Mul(const Mat3& a, const Vec3& v) {
    return {Dot(Row(a, 0), v), Dot(Row(a, 1), v), Dot(Row(a, 2), v)};
}
inline Vec3 MulTransposed(const Mat3& a, const Vec3& v) {
    return Row(a, 0) * v.x + Row(a, 1) * v.y + Row(a, 2) * v.z;
}
inline Mat3 Transposed(const Mat3& a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[j * 3 + i] = a.m[i * 3 + j];
    }
    return r;
}
// The standard product a·b.
inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i * 3 + j] = a.m[i * 3] * b.m[j] + a.m[i * 3 + 1] * b.m[3 + j] + a.m[i * 3 + 2] * b.m[6 + j];
    }
    return r;
}
inline Mat3 operator+(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 9; ++i)
        r.m[i] = a.m[i] + b.m[i];
    return r;
}

}  // namespace bm
