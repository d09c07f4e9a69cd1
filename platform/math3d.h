#pragma once
// Vector and matrix math on plain float arrays.
//
// Conventions:
// - A 3×3 matrix is 9 floats and a 4×4 matrix 16 floats, stored row by row
//   (m[r * 3 + c], m[r * 4 + c]).
// - Points and directions are row vectors multiplied from the left: p' = p · M.
//   A 4×4 transform keeps its translation in the last row (m[12], m[13], m[14])
//   and (0, 0, 0, 1) as its last column.
// - A product out = b · a applies b first and a second.
// - The world's up axis is +Y; angles are radians. An orientation's axes
//   (right, up, forward) are the columns of its 3×3 rotation unless a function
//   says it fills rows.
// - A quaternion is four floats (x, y, z, w).
//
// Every function accepts an output that is also one of its inputs. Nothing
// allocates. All arithmetic is single precision.

#include <cstdint>

namespace bm {

// Largest integral value ≤ x, without the C runtime: (x + s) − s with s = 2^23
// carrying the sign of x, minus 1 when that rounded up. Values of magnitude
// 2^23 or more (and NaN) are returned unchanged.
float FloorFloat(float x);

// a · b of two 3-vectors.
inline float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = b · a (4×4).
void MultiplyMatrix4(const float a[16], const float b[16], float out[16]);
// out = (b · a) transposed, the form the shader constants take.
void MultiplyMatrix4Transposed(const float a[16], const float b[16], float out[16]);
void TransposeMatrix4(const float in[16], float out[16]);

// out = b · a (3×3); returns a.
const float* MultiplyMatrix3(const float a[9], float out[9], const float b[9]);
// out = b · (upper 3×3 of a) transposed: brings b into a's rotation frame.
void MultiplyMatrix3ByTransposed4(const float a[16], float out[9], const float b[9]);
void TransposeMatrix3(const float in[9], float out[9]);
void TransposeMatrix3ByRows(const float in[9], float out[9]);

// Inverse by cofactors. When |det| ≤ 1e-32 the output is a copy of the input
// (the physics relies on exactly this fallback).
void InvertMatrix3(float out[9], const float in[9]);

// Re-orthonormalises the columns c0, c1, c2 in place: c2 = normalise(c0 × c1),
// then c1 = normalise(c2 × c0), then c0 = normalise(c1 × c2). Degenerate input
// (zero or parallel columns) still yields an orthonormal matrix.
float* OrthonormalizeMatrix3(float m[9]);

// The rotation part of a 4×4 transform: each column of the upper 3×3 is
// renormalised when its squared length is above 0.00001 and outside
// 0.999 … 1.001, else copied; translation and last column become 0, m15 = 1.
void ExtractRotationMatrix4(float out[16], const float in[16]);
// As ExtractRotationMatrix4, with the second row of the result negated.
void ExtractMirroredRotationMatrix4(float out[16], const float in[16]);

// 3×3 rotation from three angles; with sa = sin a, ca = cos a and so on:
// [cc·cb − sc·sb·sa, sb·sa·cc + sc·cb, sb·ca;
//  −sc·ca, cc·ca, −sa;
//  −sb·cc − sc·sa·cb, sa·cc·cb − sc·sb, cb·ca].
void MatrixFromEuler(float a, float b, float c, float out[9]);
// 4×4 with the transpose of MatrixFromEuler's result in its upper 3×3.
void Matrix4FromEuler(float a, float b, float c, float out[16]);
// Rows [c, 0, s; 0, 1, 0; −s, 0, c].
void MatrixRotationY(float angle, float out[9]);

void QuaternionToMatrix3(float out[9], const float q[4]);
// Trace method. It reads the matrix in the opposite orientation to
// QuaternionToMatrix3: a unit quaternion converted to a matrix and back comes
// out as its conjugate (−x, −y, −z, w), up to the sign of the whole quaternion.
float* MatrixToQuaternion(float q[4], const float m[9]);
// The unit quaternion of the shortest rotation from the current orientation
// to the target (both normalised first): conjugate(current) ⊗ target,
// normalised, with the sign that makes w non-negative; the identity when one
// is the negative of the other (their sum's squared length at most 1e-32).
// Returns out.
float* SlerpQuaternion(const float current[4], const float target[4], float out[4]);
// Spherical interpolation from q0 (t = 0) to q1 (t = 1) without a turn to
// the shorter arc: d = q0 · q1 held in −1 … 1, θ = acos d, s = √(1 − d²);
// q0·sin((1 − t)θ)/s + q1·sin(tθ)/s when s > 1e-32, else q0. So q and −q
// interpolate the long way round. Returns out.
float* QuatSlerp(const float q0[4], const float q1[4], float t, float out[4]);
// The Hamilton product a ⊗ b. Returns out.
float* QuatMultiply(const float a[4], const float b[4], float out[4]);
// Logarithm of a unit quaternion (v, w) as a vector: v·acos(w)/√(1 − w²), or v
// unchanged when √(1 − w²) ≤ 1.1920929e-07 (w is held in −1 … 1 first).
void QuatLog(const float q[4], float out[3]);
// Exponential of a vector u: (u·sin|u|/|u|, cos|u|), or (u, cos|u|) when
// sin|u| ≤ 1.1920929e-07. Returns out.
float* QuatExp(const float u[3], float out[4]);
// q / |q|; the identity when |q| is 0 or not finite. Returns out.
float* QuatNormalize(const float q[4], float out[4]);
// The rotation about +Y by −angle: (0, sin(|a|/2)·a/|a|, 0, cos(|a|/2)) with
// a = −angle, the identity when a² ≤ 1e-32. Turned into a matrix it equals
// MatrixRotationY(angle).
void QuaternionRotationY(float angle, float q[4]);

// Orthonormal basis looking along forward, filled into ROWS: right =
// normalise(up × f), up' = normalise(f × right), f. A zero forward looks along
// +Z; an up parallel to forward is replaced by another axis.
float* BasisFromForwardUp(const float forward[3], const float up[3], float out[9]);
// Orientation with the columns right, up, forward looking along (x, y, z)
// normalised, or along (0, 0, 1) when its length is 0.0001 or less: forward =
// d, right = normalise((0, 1, 0) × d), up = normalise(forward × right). A
// vertical direction takes +Z in place of the up vector (looking down, +X is
// right and +Z is up).
float* MatrixFromDirection(float out[9], float x, float y, float z);
// As MatrixFromDirection with the given up vector in place of (0, 1, 0).
float* MatrixFromDirectionUp(float out[9], const float direction[3], const float up[3]);

// Right-handed orthonormal rows from two directions: x = a / |a|,
// z = normalise(x × b), y = normalise(z × x); out holds the rows x, y, z (x
// runs along a, y lies in the plane of a and b on b's side). A zero a, or a b
// parallel to a, leaves the rows that cannot be normalised at zero.
void BuildOrthonormalBasis(const float a[3], const float b[3], float out[9]);

// Yaw rotation that turns a body (position, 3×3 rotation) toward the target
// (tx, tz) as seen from the point 100 units behind the body along its forward
// axis: out = [Z, 0, X; 0, 1, 0; −X, 0, Z] with (X, Z) the unit direction.
// False, and out untouched, when the target is closer than 0.01 to that point.
[[nodiscard]] bool FaceTargetYawMatrix(float out[9], const float position[3], const float rotation[9],
                                       float tx, float tz);
// The same with a pitch angle φ: out = [Z·c, Z·s, X; −s, c, 0; −X·c, −X·s, Z].
[[nodiscard]] bool FaceTargetYawPitchMatrix(const float position[3], const float rotation[9], float tx,
                                            float tz, float pitch, float out[9]);

// Ray against the front face of triangle p0, p1, p2 (the face whose normal is
// (p0 − p2) × (p1 − p2) points against the direction). On a hit at
// origin + t · direction with t ≥ 0 (no upper limit) writes t and the hit point.
bool RayHitsTriangle(const float p0[3], const float p1[3], const float p2[3], const float origin[3],
                     const float direction[3], float* distance, float point[3]);

}  // namespace bm
