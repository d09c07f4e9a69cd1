/*
 * Implements the matrix, quaternion, orientation and ray routines as plain functions with no
 * shared state. Results that depend on several inputs are built in locals and written at the end,
 * which is what lets an output overlap an input. The direction-based builders all go through
 * OrientationFromDirection, which fills columns, and the two target-facing functions share
 * YawTowardTarget. Degenerate vectors are caught through the result of Normalize, and each caller
 * picks its own replacement.
 */
#include "platform/math3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/vec3.h"

namespace bm {
namespace {

// Scales v to unit length. A vector of length 0 cannot be normalised: it is
// left as it is and the result is false.
bool Normalize(Vec3& v) {
    const float lengthSq = Dot(v, v);
    // The negated test also turns away NaN. Very short vectors count as zero too: a length of
    // 1e-23 squares to less than a float can hold.
    if (!(lengthSq > 0.0f)) return false;
    const float inv = 1.0f / std::sqrt(lengthSq);
    v = {v.x * inv, v.y * inv, v.z * inv};
    return true;
}

// The world axis least aligned with the unit vector d (ties prefer Z, then Y):
// a reference that is never parallel to d.
Vec3 LeastAlignedAxis(const Vec3& d) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // The smallest component of a unit vector is at most 0.577 in magnitude, so the cross product
    // of d with the chosen axis has a length of at least about 0.816 and can be normalised.
    if (az <= ay && az <= ax) return {0.0f, 0.0f, 1.0f};
    if (ay <= ax) return {0.0f, 1.0f, 0.0f};
    return {1.0f, 0.0f, 0.0f};
}

// normalise(up × d) for a unit d; when up is zero or parallel to d another
// axis stands in for up, so the result is always a unit vector perpendicular to d.
Vec3 RightAxis(const Vec3& up, const Vec3& d) {
    Vec3 right = Cross(up, d);
    if (!Normalize(right)) {
        right = Cross(LeastAlignedAxis(d), d);
        Normalize(right);
    }
    return right;
}

void SetColumn(float m[9], int c, const Vec3& v) {
    m[c] = v.x;
    m[3 + c] = v.y;
    m[6 + c] = v.z;
}

// Orientation with the columns right, up, forward looking along the unit
// direction d.
void OrientationFromDirection(float out[9], const Vec3& d, const Vec3& up) {
    const Vec3 right = RightAxis(up, d);
    // d and right are perpendicular unit vectors, so this is already of unit length apart from
    // rounding, which the next step removes.
    Vec3 trueUp = Cross(d, right);
    Normalize(trueUp);
    SetColumn(out, 0, right);
    SetColumn(out, 1, trueUp);
    SetColumn(out, 2, d);
}

// d normalised, or (0, 0, 1) when its length is 0.0001 or less.
Vec3 DirectionOrForward(const Vec3& d) {
    const float length = std::sqrt(Dot(d, d));
    if (!(length > 0.0001f)) return {0.0f, 0.0f, 1.0f};
    const float inv = 1.0f / length;
    return {d.x * inv, d.y * inv, d.z * inv};
}

void ExtractRotation(float out[16], const float in[16]) {
    float r[16];
    for (int c = 0; c < 3; ++c) {
        const float x = in[c], y = in[4 + c], z = in[8 + c];
        const float lengthSq = x * x + y * y + z * z;
        float scale = 1.0f;
        // Columns that are already close to unit length are copied unchanged, without rounding
        // from a rescale. A column near zero is copied as well, since dividing by its length would
        // blow it up; the result is then not a full rotation.
        if (lengthSq > 0.00001f && (lengthSq < 0.999f || lengthSq > 1.001f)) {
            scale = 1.0f / std::sqrt(lengthSq);
        }
        r[c] = x * scale;
        r[4 + c] = y * scale;
        r[8 + c] = z * scale;
    }
    r[3] = r[7] = r[11] = 0.0f;
    r[12] = r[13] = r[14] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out, r, sizeof r);
}

// The rotation about +Y with the given cosine and sine: rows [c, 0, s;
// 0, 1, 0; −s, 0, c].
void SetYawMatrix(float out[9], float c, float s) {
    out[0] = c;
    out[1] = 0.0f;
    out[2] = s;
    out[3] = 0.0f;
    out[4] = 1.0f;
    out[5] = 0.0f;
    out[6] = -s;
    out[7] = 0.0f;
    out[8] = c;
}

// (tx, tz) relative to the point 100 units behind the body, as a unit vector
// (X, Z); false when that point is closer than 0.01 to the target.
bool YawTowardTarget(const float position[3], const float rotation[9], float tx, float tz, float* x,
                     float* z) {
    // Elements 2 and 8 are the X and Z of the forward column; subtracting a point at position −
    // 100 · forward turns the sign into a plus. A body at the origin facing +Z with its target at
    // (100, 0) gets (100, 100), a yaw of 45 degrees rather than 90.
    const float dx = tx - position[0] + 100.0f * rotation[2];
    const float dz = tz - position[2] + 100.0f * rotation[8];
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length < 0.01f) return false;
    *x = dx / length;
    *z = dz / length;
    return true;
}

}  // namespace

float FloorFloat(float x) {
    constexpr float kTwo23 = 8388608.0f;
    // From 2^23 upwards floats have no fraction bits left, so there is nothing to round; NaN fails
    // the comparison and leaves here too.
    if (!(std::fabs(x) < kTwo23)) return x;
    const float s = std::copysign(kTwo23, x);
    // Adding s pushes the fraction out of the mantissa, so the sum is rounded to a whole number.
    // For x = -2.5 this gives -2, which is above x, and the next line lowers it to -3. The two
    // operations must stay in this order: folding them into x would undo the rounding.
    float r = (x + s) - s;
    if (r - x > 0.0f) r -= 1.0f;
    return r;
}

void MultiplyMatrix4(const float a[16], const float b[16], float out[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i) {
        const float* row = b + i * 4;
        for (int j = 0; j < 4; ++j) {
            // Row i of the result is row i of b carried through a. The last row of b, its
            // translation, is therefore turned by a and then has a's translation added.
            r[i * 4 + j] = row[0] * a[j] + row[1] * a[4 + j] + row[2] * a[8 + j] + row[3] * a[12 + j];
        }
    }
    std::memcpy(out, r, sizeof r);
}

void MultiplyMatrix4Transposed(const float a[16], const float b[16], float out[16]) {
    float product[16];
    MultiplyMatrix4(a, b, product);
    TransposeMatrix4(product, out);
}

void TransposeMatrix4(const float in[16], float out[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r[j * 4 + i] = in[i * 4 + j];
    }
    std::memcpy(out, r, sizeof r);
}

// The output sits between the two factors here, unlike in MultiplyMatrix4, and the return value is
// the factor a, not the product.
const float* MultiplyMatrix3(const float a[9], float out[9], const float b[9]) {
    float r[9];
    for (int i = 0; i < 3; ++i) {
        const float* row = b + i * 3;
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = row[0] * a[j] + row[1] * a[3 + j] + row[2] * a[6 + j];
    }
    std::memcpy(out, r, sizeof r);
    return a;
}

void MultiplyMatrix3ByTransposed4(const float a[16], float out[9], const float b[9]) {
    // (a's upper 3×3 transposed)[k][j] = a[j][k].
    float r[9];
    for (int i = 0; i < 3; ++i) {
        const float* row = b + i * 3;
        for (int j = 0; j < 3; ++j) {
            // The stride of 4 skips the last column of a, and its translation row is never
            // reached. Using the transpose as the inverse rotation holds only while the upper 3×3
            // of a is orthonormal.
            const float* aRow = a + j * 4;
            r[i * 3 + j] = row[0] * aRow[0] + row[1] * aRow[1] + row[2] * aRow[2];
        }
    }
    std::memcpy(out, r, sizeof r);
}

void TransposeMatrix3(const float in[9], float out[9]) {
    float r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[j * 3 + i] = in[i * 3 + j];
    }
    std::memcpy(out, r, sizeof r);
}

void TransposeMatrix3ByRows(const float in[9], float out[9]) {
    TransposeMatrix3(in, out);
}

void InvertMatrix3(float out[9], const float in[9]) {
    const float* m = in;
    const float c0 = m[4] * m[8] - m[5] * m[7];
    // c1 is the plain minor without its cofactor sign, hence the minus both in det and in r[3].
    const float c1 = m[3] * m[8] - m[5] * m[6];
    const float c2 = m[3] * m[7] - m[4] * m[6];
    const float det = m[0] * c0 - m[1] * c1 + m[2] * c2;
    if (std::fabs(det) <= 1e-32f) {
        if (out != in) std::memcpy(out, in, 9 * sizeof(float));
        return;
    }
    // For a diagonal matrix 2, 4, 5 the minor c0 is 20 and det is 40, so r[0] = 20 / 40 = 0.5.
    const float inv = 1.0f / det;
    float r[9];
    r[0] = c0 * inv;
    r[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
    r[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    r[3] = -c1 * inv;
    r[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
    r[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
    r[6] = c2 * inv;
    r[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    r[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
    std::memcpy(out, r, sizeof r);
}

float* OrthonormalizeMatrix3(float m[9]) {
    const Vec3 c0 = MatrixColumn(m, 0);
    const Vec3 c1 = MatrixColumn(m, 1);
    // The third input column is ignored unless this product is zero, so a mirrored input comes out
    // right-handed: columns +X, +Y, -Z become +X, +Y, +Z.
    Vec3 c2 = Cross(c0, c1);
    if (!Normalize(c2)) {
        // c0 and c1 span no plane: keep the forward column, or +Z.
        c2 = MatrixColumn(m, 2);
        if (!Normalize(c2)) c2 = {0.0f, 0.0f, 1.0f};
    }
    Vec3 up = Cross(c2, c0);
    // Fails when c0 is zero or parallel to the fallback forward column; another axis then supplies
    // the up direction.
    if (!Normalize(up)) {
        up = Cross(c2, LeastAlignedAxis(c2));
        Normalize(up);
    }
    // In the regular case this gives back the direction of c0, so c0 and the plane it spans with
    // c1 are kept and c1 takes the correction.
    Vec3 right = Cross(up, c2);
    Normalize(right);
    SetColumn(m, 0, right);
    SetColumn(m, 1, up);
    SetColumn(m, 2, c2);
    return m;
}

void ExtractRotationMatrix4(float out[16], const float in[16]) {
    ExtractRotation(out, in);
}

void ExtractMirroredRotationMatrix4(float out[16], const float in[16]) {
    ExtractRotation(out, in);
    // Negating one row flips the sign of the determinant, so a right-handed rotation becomes
    // left-handed. The fourth element of the row is already 0.
    out[4] = -out[4];
    out[5] = -out[5];
    out[6] = -out[6];
}

// Equals Y(b) · X(a) · Z(c), so a row vector is turned by b first, then a, then c. The third
// column (sb·ca, −sa, cb·ca) does not depend on c; a positive a tips it towards −Y.
void MatrixFromEuler(float a, float b, float c, float out[9]) {
    const float sa = std::sin(a), ca = std::cos(a);
    const float sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    out[0] = cc * cb - sc * sb * sa;
    out[1] = sb * sa * cc + sc * cb;
    out[2] = sb * ca;
    out[3] = -sc * ca;
    out[4] = cc * ca;
    out[5] = -sa;
    out[6] = -sb * cc - sc * sa * cb;
    out[7] = sa * cc * cb - sc * sb;
    out[8] = cb * ca;
}

void Matrix4FromEuler(float a, float b, float c, float out[16]) {
    float m[9];
    MatrixFromEuler(a, b, c, m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = m[j * 3 + i];
        out[i * 4 + 3] = 0.0f;
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
}

void BuildOrthonormalBasis(const float a[3], const float b[3], float out[9]) {
    Vec3 x = LoadVec3(a);
    // Clearing matters because Normalize leaves a rejected vector as it was, which could hold NaN.
    // A zero x makes both later products zero, so all three rows end up zero. For a = (2, 0, 0)
    // and b = (1, 1, 0) the rows are +X, +Y and +Z.
    if (!Normalize(x)) x = {0.0f, 0.0f, 0.0f};
    Vec3 z = Cross(x, LoadVec3(b));
    if (!Normalize(z)) z = {0.0f, 0.0f, 0.0f};
    Vec3 y = Cross(z, x);
    if (!Normalize(y)) y = {0.0f, 0.0f, 0.0f};
    const Vec3 rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        out[r * 3 + 0] = rows[r].x;
        out[r * 3 + 1] = rows[r].y;
        out[r * 3 + 2] = rows[r].z;
    }
}

void MatrixRotationY(float angle, float out[9]) {
    SetYawMatrix(out, std::cos(angle), std::sin(angle));
}

void QuaternionToMatrix3(float out[9], const float q[4]) {
    // q must be of unit length, as nothing here normalises it. The signs suit row vectors: a
    // quarter turn q = (0, 0, 0.7071, 0.7071) gives out[1] = 1, so +X maps to +Y.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    out[0] = 1.0f - 2.0f * (y * y + z * z);
    out[1] = 2.0f * (w * z + x * y);
    out[2] = 2.0f * (x * z - w * y);
    out[3] = 2.0f * (x * y - w * z);
    out[4] = 1.0f - 2.0f * (x * x + z * z);
    out[5] = 2.0f * (w * x + y * z);
    out[6] = 2.0f * (x * z + w * y);
    out[7] = 2.0f * (y * z - w * x);
    out[8] = 1.0f - 2.0f * (x * x + y * y);
}

float* MatrixToQuaternion(float q[4], const float m[9]) {
    // For any input whose diagonal sum is at most 0.0001 − 1 the square root
    // argument of the chosen branch is above zero, so S never vanishes.
    const float t = m[0] + m[4] + m[8] + 1.0f;
    float x, y, z, w;
    if (t > 0.0001f) {
        // In each branch s is four times the component that is set to s / 4, and the others are
        // divided by it. The identity has t = 4 and s = 4, hence w = 1.
        const float s = 2.0f * std::sqrt(t);
        x = (m[7] - m[5]) / s;
        y = (m[2] - m[6]) / s;
        z = (m[3] - m[1]) / s;
        w = s / 4.0f;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        // A half turn about X, diagonal 1, -1, -1, has t = 0 and comes here: s = 4 and x = 1,
        // where dividing by a w of 0 would fail.
        const float s = 2.0f * std::sqrt(1.0f + m[0] - m[4] - m[8]);
        x = s / 4.0f;
        y = (m[3] + m[1]) / s;
        z = (m[6] + m[2]) / s;
        w = (m[7] - m[5]) / s;
    } else if (!(m[4] > m[8])) {
        const float s = 2.0f * std::sqrt(1.0f + m[8] - m[0] - m[4]);
        x = (m[6] + m[2]) / s;
        y = (m[7] + m[5]) / s;
        z = s / 4.0f;
        w = (m[3] - m[1]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m[4] - m[0] - m[8]);
        x = (m[3] + m[1]) / s;
        y = s / 4.0f;
        z = (m[7] + m[5]) / s;
        w = (m[2] - m[6]) / s;
    }
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
    return q;
}

float* SlerpQuaternion(const float current[4], const float target[4], float out[4]) {
    float a[4], b[4];
    auto normalised = [](const float in[4], float o[4]) {
        const float length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2] + in[3] * in[3]);
        const float s = length > 0.0f ? 1.0f / length : 0.0f;
        for (int i = 0; i < 4; ++i)
            o[i] = in[i] * s;
    };
    normalised(current, a);
    normalised(target, b);
    const float sx = a[0] + b[0], sy = a[1] + b[1], sz = a[2] + b[2], sw = a[3] + b[3];
    // Opposite quaternions stand for the same orientation, so the rotation between them is the
    // identity.
    if (sx * sx + sy * sy + sz * sz + sw * sw <= 1e-32f) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return out;
    }
    // conjugate(a) ⊗ b (Hamilton product).
    const float ax = -a[0], ay = -a[1], az = -a[2], aw = a[3];
    float d[4] = {
        aw * b[0] + ax * b[3] + ay * b[2] - az * b[1], aw * b[1] - ax * b[2] + ay * b[3] + az * b[0],
        aw * b[2] + ax * b[1] - ay * b[0] + az * b[3], aw * b[3] - ax * b[0] - ay * b[1] - az * b[2]};
    // Working in place is fine, as the length is computed before the first element is overwritten.
    normalised(d, d);
    // Both signs describe the same rotation, but a non-negative w keeps the turn within 180
    // degrees: w = -0.5 means 240 degrees, and flipped to 0.5 it means 120 the other way.
    const float sign = d[3] < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = d[i] * sign;
    return out;
}

float* QuatSlerp(const float q0[4], const float q1[4], float t, float out[4]) {
    float d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // Rounding can push the dot product of two unit quaternions slightly past 1, where acos would
    // return NaN.
    d = std::clamp(d, -1.0f, 1.0f);
    const float theta = std::acos(d);
    const float s = std::sqrt(1.0f - d * d);
    // s is the sine of theta and is 0 for equal or opposite inputs, where the weights below would
    // divide by zero. At d = 0 and t = 0.5 both weights are 0.7071.
    if (!(s > 1e-32f)) {
        std::copy_n(q0, 4, out);
        return out;
    }
    const float a = std::sin((1.0f - t) * theta) / s;
    const float b = std::sin(t * theta) / s;
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = q0[i] * a + q1[i] * b;
    std::copy_n(r, 4, out);
    return out;
}

float* QuatMultiply(const float a[4], const float b[4], float out[4]) {
    const float r[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                        a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                        a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    std::copy_n(r, 4, out);
    return out;
}

void QuatLog(const float q[4], float out[3]) {
    const float w = std::clamp(q[3], -1.0f, 1.0f);
    const float s = std::sqrt(1.0f - w * w);
    // acos(w) / s tends to 1 as w nears 1, so the fallback continues the curve. The result is as
    // long as half the rotation angle: a quarter turn about Z gives (0, 0, 0.7854).
    const float f = s > 1.1920929e-07f ? std::acos(w) / s : 1.0f;
    const float v[3] = {q[0] * f, q[1] * f, q[2] * f};
    std::copy_n(v, 3, out);
}

float* QuatExp(const float u[3], float out[4]) {
    const float a = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float w = std::cos(a);
    // The root equals sin a for a between 0 and π, the range of lengths QuatLog yields for a unit
    // quaternion. Taking (0, 0, 0.7854) gives back (0, 0, 0.7071, 0.7071).
    const float s = std::sqrt(std::max(0.0f, 1.0f - w * w));
    const float f = s > 1.1920929e-07f ? s / a : 1.0f;
    const float r[4] = {u[0] * f, u[1] * f, u[2] * f, w};
    std::copy_n(r, 4, out);
    return out;
}

float* QuatNormalize(const float q[4], float out[4]) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The length can overflow although the components are finite: 1e20 squares beyond the float
    // range, and dividing by infinity would give an all-zero quaternion.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return out;
    }
    const float r[4] = {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
    std::copy_n(r, 4, out);
    return out;
}

void QuaternionRotationY(float angle, float q[4]) {
    // The angle is negated because QuaternionToMatrix3 computes out[2] as −2·w·y here. For 90
    // degrees y is -0.7071 and w is 0.7071, so out[2] = 1, the sine in MatrixRotationY.
    const float a = -angle;
    q[0] = 0.0f;
    q[2] = 0.0f;
    // Leaving early for a zero angle avoids 0 / 0 in the sign factor a / |a| below.
    if (a * a <= 1e-32f) {
        q[1] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    const float half = std::fabs(a) / 2.0f;
    q[1] = std::sin(half) * a / std::fabs(a);
    q[3] = std::cos(half);
}

float* BasisFromForwardUp(const float forward[3], const float up[3], float out[9]) {
    Vec3 f = LoadVec3(forward);
    // Unlike DirectionOrForward there is no 0.0001 limit, so a forward vector of length 0.00005
    // still sets the direction.
    if (!Normalize(f)) f = {0.0f, 0.0f, 1.0f};
    OrientationFromDirection(out, f, LoadVec3(up));
    // Turns the columns right, up, forward into rows.
    TransposeMatrix3(out, out);
    return out;
}

float* MatrixFromDirection(float out[9], float x, float y, float z) {
    OrientationFromDirection(out, DirectionOrForward({x, y, z}), {0.0f, 1.0f, 0.0f});
    return out;
}

float* MatrixFromDirectionUp(float out[9], const float direction[3], const float up[3]) {
    OrientationFromDirection(out, DirectionOrForward(LoadVec3(direction)), LoadVec3(up));
    return out;
}

bool FaceTargetYawMatrix(float out[9], const float position[3], const float rotation[9], float tx, float tz) {
    float x, z;
    if (!YawTowardTarget(position, rotation, tx, tz, &x, &z)) return false;
    // The unit direction serves directly as cosine (z) and sine (x), which puts (x, 0, z) in the
    // forward column without any trigonometry.
    SetYawMatrix(out, z, x);
    return true;
}

bool FaceTargetYawPitchMatrix(const float position[3], const float rotation[9], float tx, float tz,
                              float pitch, float out[9]) {
    float x, z;
    if (!YawTowardTarget(position, rotation, tx, tz, &x, &z)) return false;
    const float c = std::cos(pitch), s = std::sin(pitch);
    // This is the yaw matrix times [c, s, 0; −s, c, 0; 0, 0, 1], so the third column stays (x, 0,
    // z) whatever the angle.
    out[0] = z * c;
    out[1] = z * s;
    out[2] = x;
    out[3] = -s;
    out[4] = c;
    out[5] = 0.0f;
    out[6] = -x * c;
    out[7] = -x * s;
    out[8] = z;
    return true;
}

bool RayHitsTriangle(const float p0[3], const float p1[3], const float p2[3], const float origin[3],
                     const float direction[3], float* distance, float point[3]) {
    const Vec3 a = LoadVec3(p0), b = LoadVec3(p1), c = LoadVec3(p2);
    const Vec3 o = LoadVec3(origin), dir = LoadVec3(direction);
    Vec3 n = Cross({a.x - c.x, a.y - c.y, a.z - c.z}, {b.x - c.x, b.y - c.y, b.z - c.z});
    // Back faces, rays along the plane and degenerate triangles (n = 0) miss.
    if (!(Dot(dir, n) < 0.0f)) return false;
    Normalize(n);

    // Signed plane distances of the origin and of the point 2048 direction
    // lengths ahead.
    const float planeOffset = Dot(n, c);
    const Vec3 far = {o.x + 2048.0f * dir.x, o.y + 2048.0f * dir.y, o.z + 2048.0f * dir.z};
    const float d0 = Dot(n, o) - planeOffset;
    const float d1 = Dot(n, far) - planeOffset;
    if (!(d1 - d0 < 0.0f)) return false;  // the direction is too short to leave the plane's distance
    // t counts direction lengths, so it is a distance only for a unit direction. With the origin
    // 10 above the plane and a unit ray straight down, d0 = 10 and d1 = -2038, giving t = 10.
    const float t = -d0 / (d1 - d0) * 2048.0f;
    // A negative t means that the plane lies behind the origin.
    if (!(t >= 0.0f)) return false;

    const Vec3 hit = {o.x + t * dir.x, o.y + t * dir.y, o.z + t * dir.z};
    const Vec3* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Vec3& from = *corners[i];
        const Vec3& to = *corners[(i + 1) % 3];
        const Vec3 edge = {to.x - from.x, to.y - from.y, to.z - from.z};
        const Vec3 toHit = {hit.x - from.x, hit.y - from.y, hit.z - from.z};
        // The edges run p0, p1, p2 in the winding that defines n, so a point inside lies on the
        // positive side of all three. A point exactly on an edge gives 0 and counts as a hit.
        if (Dot(Cross(edge, toHit), n) < 0.0f) return false;
    }
    *distance = t;
    // The outputs are written only after every test has passed, so a miss leaves them untouched.
    point[0] = hit.x;
    point[1] = hit.y;
    point[2] = hit.z;
    return true;
}

}  // namespace bm
