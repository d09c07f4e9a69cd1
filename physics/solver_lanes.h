#pragma once
// Four-lane float vectors for the solver's inner loops: x, y and z in the
// first three lanes. The fourth lane of a vector is 0 (ToLanes) or a product
// of such a 0; no operation here moves it into the other lanes, so whatever it
// holds never shows in a result.
// Every operation does the arithmetic of its Vec3 counterpart lane by lane in
// the same order: Dot adds the x and y products first, then the z product;
// MulColumns(M, v) is (column 0·v.x + column 1·v.y) + column 2·v.z, which is
// Mul(M, v) row by row. Results are therefore bit-identical to the Vec3 code.
// GCC and clang vector extensions; SSE on x86-64.

#include "platform/vec3.h"

namespace bm {

using Lanes = float __attribute__((vector_size(16)));

inline Lanes ToLanes(const Vec3& v) {
    return Lanes{v.x, v.y, v.z, 0.0f};
}

inline Vec3 ToVec3(Lanes v) {
    return {v[0], v[1], v[2]};
}

// s in every lane (one shuffle); multiply it with a vector, not add it.
inline Lanes Splat(float s) {
    return Lanes{s, s, s, s};
}

inline float Dot(Lanes a, Lanes b) {
    const Lanes p = a * b;
    return (p[0] + p[1]) + p[2];
}

inline Lanes Cross(Lanes a, Lanes b) {
    const Lanes ayzx = __builtin_shufflevector(a, a, 1, 2, 0, 3);
    const Lanes bzxy = __builtin_shufflevector(b, b, 2, 0, 1, 3);
    const Lanes azxy = __builtin_shufflevector(a, a, 2, 0, 1, 3);
    const Lanes byzx = __builtin_shufflevector(b, b, 1, 2, 0, 3);
    return ayzx * bzxy - azxy * byzx;
}

// A 3×3 matrix as its three columns.
struct LaneMatrix {
    Lanes column[3];
};

inline LaneMatrix ToLaneMatrix(const Mat3& m) {
    return {{Lanes{m.m[0], m.m[3], m.m[6], 0.0f}, Lanes{m.m[1], m.m[4], m.m[7], 0.0f},
             Lanes{m.m[2], m.m[5], m.m[8], 0.0f}}};
}

// M·v, as Mul(M, v).
inline Lanes MulColumns(const LaneMatrix& m, Lanes v) {
    const Lanes x = __builtin_shufflevector(v, v, 0, 0, 0, 3);
    const Lanes y = __builtin_shufflevector(v, v, 1, 1, 1, 3);
    const Lanes z = __builtin_shufflevector(v, v, 2, 2, 2, 3);
    return (m.column[0] * x + m.column[1] * y) + m.column[2] * z;
}

}  // namespace bm
