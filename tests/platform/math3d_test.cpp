/*
 * Checks the matrix, quaternion, ray and colour functions against hand-worked values, the standard
 * library and each other. ExpectMatrixNear compares arrays element by element, and ExpectRotation
 * tests that a 3x3 matrix is a right-handed rotation where no expected matrix is given. The tests
 * share no state and may run in any order. Orientation matrices are stored by rows with the right,
 * up and forward axes in their columns, whereas 4x4 matrices act on row vectors, so the rotation
 * part of one is the transpose of the other.
 */
#include "platform/math3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gamma.h"

namespace bm {
namespace {

// Absolute tolerance for values of about unit size, roughly 84 float steps at 1.0. Checks that
// need more room or exact equality pass their own eps.
constexpr float kEps = 1e-5f;

// With an eps of 0 the values must be equal, which the aliasing tests rely on. Both arrays must
// hold at least n floats. A mismatch is reported by element number and the loop goes on.
void ExpectMatrixNear(const float* actual, const float* expected, int n, float eps, const char* what) {
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(actual[i], expected[i], eps) << what << " element " << i;
}

// Columns unit length, mutually perpendicular, right × up = forward.
void ExpectRotation(const float m[9], const char* what) {
    // ASSERT in a void helper leaves this helper but not the calling test, which carries on after
    // a NaN or an infinity.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(std::isfinite(m[i])) << what;
    // Column a consists of elements a, 3 + a and 6 + a. The dot products must be 1 for a column
    // with itself and 0 for two different ones.
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            const float dot = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << what << " columns " << a << "," << b;
        }
    }
    // The determinant tells a rotation (+1) from a reflection (-1). The column check can't:
    // diag(1, 1, -1) has perfect columns but is a mirror.
    const float det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                      m[2] * (m[3] * m[7] - m[4] * m[6]);
    EXPECT_NEAR(det, 1.0f, 1e-5f) << what;
}

// Row vector times matrix, with the translation in elements 12 to 14; the fourth column is
// ignored. out must not be p, because each pass reads all of p after earlier elements of out have
// been written.
void Transform4(const float p[3], const float m[16], float out[3]) {
    for (int j = 0; j < 3; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
}

// The large inputs sit around 2^23 = 8388608, from where on a float has no fraction. 8388607.5 is
// the last one that has, so it must drop to 8388607 and its negative to -8388608, while 1e8 comes
// back unchanged. -0.5 tells a floor from truncation, and -3.0 from subtracting one for each
// negative input.
TEST(Math3d, FloorFloat) {
    struct Case {
        float in, out;
    } cases[] = {
        {-1.5f, -2.0f},
        {2.0f, 2.0f},
        {3.5f, 3.0f},
        {1e8f, 1e8f},
        {-2.5f, -3.0f},
        {-0.5f, -1.0f},
        {0.999f, 0.0f},
        {8388607.5f, 8388607.0f},
        {-8388607.5f, -8388608.0f},
        {-1e8f, -1e8f},
        {8388608.0f, 8388608.0f},
        {-3.0f, -3.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloorFloat(c.in), c.out) << c.in;
    // NaN is not equal to itself, so the table's EXPECT_EQ could not express this case.
    EXPECT_TRUE(std::isnan(FloorFloat(std::nanf(""))));
    // About 57000 values from -74000 to 74000 must agree exactly with std::floor; ASSERT stops at
    // the first that does not.
    for (int i = -200000; i <= 200000; i += 7) {
        const float x = static_cast<float>(i) * 0.37f;
        ASSERT_EQ(FloorFloat(x), std::floor(x)) << x;
    }
}

// MultiplyMatrix4(a, b, out) gives b · a. Points are row vectors, so p · (b · a) sends p through b
// first and a second.
TEST(Math3d, ProductsApplyTheSecondOperandFirst) {
    float rotation[16], translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    Matrix4FromEuler(0.3f, -0.7f, 1.1f, rotation);
    // Turning the point and then moving it by (5, 6, 7) in two steps is the reference. In the
    // opposite order the translation would be rotated too and the point would end elsewhere.
    const float p[3] = {1.0f, 2.0f, 3.0f};
    float stepwise[3], rotated[3];
    Transform4(p, rotation, rotated);
    Transform4(rotated, translation, stepwise);

    float product[16], combined[3];
    MultiplyMatrix4(translation, rotation, product);  // rotation first, then translation
    Transform4(p, product, combined);
    ExpectMatrixNear(combined, stepwise, 3, kEps, "b · a");

    // The eps of 0 demands the very floats that a plain product followed by a transpose gives.
    float transposed[16], expected[16];
    MultiplyMatrix4Transposed(translation, rotation, transposed);
    TransposeMatrix4(product, expected);
    ExpectMatrixNear(transposed, expected, 16, 0.0f, "transposed product");

    // Outputs may alias inputs.
    float aliased[16];
    std::memcpy(aliased, translation, sizeof aliased);
    // The output overwrites the first operand. Storing an element before all inputs that depend on
    // it were read would make the result differ from product.
    MultiplyMatrix4(aliased, rotation, aliased);
    ExpectMatrixNear(aliased, product, 16, 0.0f, "aliased 4x4");

    float a[9], b[9], out[9];
    MatrixFromEuler(0.2f, 0.4f, -0.9f, a);
    MatrixRotationY(0.8f, b);
    // The output is the middle argument here, and the function returns its first operand rather
    // than the output.
    EXPECT_EQ(MultiplyMatrix3(a, out, b), a);
    // Row 0 of b · a is b's row 0 times a.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(out[j], b[0] * a[j] + b[1] * a[3 + j] + b[2] * a[6 + j], kEps);
    float copy[9];
    std::memcpy(copy, b, sizeof copy);
    // Now the output overwrites the second operand, the other way in which the arrays can overlap.
    MultiplyMatrix3(a, copy, copy);
    ExpectMatrixNear(copy, out, 9, 0.0f, "aliased 3x3");

    // b · Aᵀ · A = b for a rotation A.
    float back[9], frame[9];
    // This computes frame = b · Aᵀ from the upper 3x3 part of the 4x4 matrix. Multiplying by A
    // afterwards cancels Aᵀ because a rotation's transpose is its inverse; upper holds A without
    // every fourth element.
    MultiplyMatrix3ByTransposed4(rotation, frame, b);
    float upper[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            upper[i * 3 + j] = rotation[i * 4 + j];
    MultiplyMatrix3(upper, back, frame);
    ExpectMatrixNear(back, b, 9, kEps, "into a's frame and back");

    float t1[9], t2[9];
    TransposeMatrix3(a, t1);
    TransposeMatrix3ByRows(a, t2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(t1[i * 3 + j], a[j * 3 + i]);
    ExpectMatrixNear(t2, t1, 9, 0.0f, "transpose by rows");
    // Transposing onto itself must swap pairs: if element 1 were overwritten by element 3 first,
    // its old value could no longer reach element 3.
    TransposeMatrix3(t1, t1);
    ExpectMatrixNear(t1, a, 9, 0.0f, "in-place transpose");
}

TEST(Math3d, EulerMatrices) {
    float m[9], m4[16];
    MatrixFromEuler(0.0f, 0.0f, 0.5f, m);
    // A turn by the third angle alone has a simple closed form. The mixed angles below are only
    // checked for being a rotation.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float expected[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    ExpectMatrixNear(m, expected, 9, kEps, "rotation by c");
    MatrixFromEuler(0.3f, -1.2f, 2.2f, m);
    ExpectRotation(m, "euler");
    Matrix4FromEuler(0.3f, -1.2f, 2.2f, m4);
    // The 4x4 form must hold exactly the transposed 3x3 matrix, bordered by zeros and a 1 in the
    // corner.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m4[i * 4 + j], m[j * 3 + i]);
        EXPECT_EQ(m4[i * 4 + 3], 0.0f);
        EXPECT_EQ(m4[12 + i], 0.0f);
    }
    EXPECT_EQ(m4[15], 1.0f);
}

TEST(Math3d, InvertMatrix3) {
    // The determinant is 2 · (3 · 4 - 1 · 0) - 1 · (0 · 4 - 1 · 1) = 25, far from the singular
    // limit.
    const float m[9] = {2, 1, 0, 0, 3, 1, 1, 0, 4};
    float inv[9], product[9];
    InvertMatrix3(inv, m);
    MultiplyMatrix3(m, product, inv);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectMatrixNear(product, identity, 9, kEps, "m⁻¹ · m");

    // det = 1e-33: the input comes back unchanged.
    const float nearSingular[9] = {1e-11f, 0, 0, 0, 1e-11f, 0, 0, 0, 1e-11f};
    // inv still holds the previous inverse, so this also shows that the input is written to the
    // output instead of the output being left alone. With the next case it places the limit
    // between 1e-33 and 1e-31.
    InvertMatrix3(inv, nearSingular);
    ExpectMatrixNear(inv, nearSingular, 9, 0.0f, "near singular");
    // det = 1e-31 is still inverted.
    const float small[9] = {1e-10f, 0, 0, 0, 1e-10f, 0, 0, 0, 1e-11f};
    InvertMatrix3(inv, small);
    // A diagonal matrix inverts to its reciprocals. Floats near 1e10 are 1024 apart, so a
    // tolerance of 1e4 is about ten steps.
    EXPECT_NEAR(inv[0], 1e10f, 1e4f);
    EXPECT_NEAR(inv[8], 1e11f, 1e5f);

    float inPlace[9];
    std::memcpy(inPlace, m, sizeof inPlace);
    InvertMatrix3(inPlace, inPlace);
    InvertMatrix3(inv, m);
    ExpectMatrixNear(inPlace, inv, 9, 0.0f, "in place");
}

TEST(Math3d, ExtractRotationRenormalisesOnlyOutsideTheTolerance) {
    const float kept = std::sqrt(1.0005f);      // squared length 1.0005: copied
    const float stretched = std::sqrt(1.002f);  // squared length 1.002: renormalised
    // Lengths are taken along columns: column 0 holds only kept, column 1 only stretched and
    // column 2 only 0.002. Row 0 has a squared length of about 2.0, so measuring rows would alter
    // kept, which must come back exactly.
    const float in[16] = {kept, stretched, 0, 7, 0, 0, 0.002f, 8, 0, 0, 0, 9, 10, 11, 12, 13};
    float out[16];
    ExtractRotationMatrix4(out, in);
    EXPECT_EQ(out[0], kept);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    EXPECT_EQ(out[6], 0.002f) << "squared length 4e-6 is below the threshold: copied";
    // The values 7 to 13 in the last column and row must be replaced by those of the identity.
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(out[15], 1.0f);

    float mirrored[16];
    ExtractMirroredRotationMatrix4(mirrored, in);
    // The mirrored form negates the second row, elements 4 to 6, so element 6 becomes -0.002; the
    // rest is the same.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mirrored[i], (i >= 4 && i <= 6) ? -out[i] : out[i]) << i;
}

TEST(Math3d, QuaternionRotationY) {
    for (float angle : {0.0f, 1e-17f, -1e-17f}) {
        // The fill of 9 shows that all four components are written. The sine of half of 1e-17 is
        // not zero in float, so an exact 0 in q[1] means that such a small angle counts as no
        // turn.
        float q[4] = {9, 9, 9, 9};
        QuaternionRotationY(angle, q);
        EXPECT_EQ(q[0], 0.0f);
        EXPECT_EQ(q[1], 0.0f);
        EXPECT_EQ(q[2], 0.0f);
        EXPECT_EQ(q[3], 1.0f) << angle;
    }
    // Its matrix is MatrixRotationY of the same angle.
    for (float angle : {0.3f, -1.2f, 2.5f, 3.1f}) {
        float q[4], fromQ[9], direct[9];
        QuaternionRotationY(angle, q);
        QuaternionToMatrix3(fromQ, q);
        MatrixRotationY(angle, direct);
        ExpectMatrixNear(fromQ, direct, 9, kEps, "quaternion vs matrix");
    }
}

// For a unit quaternion the matrix trace is 4w² - 1. The half turns in the table have w = 0 and a
// trace of -1, so the conversion must start from x, y or z there and can't divide by w.
TEST(Math3d, MatrixToQuaternionGivesTheConjugate) {
    const float cases[][4] = {
        {0.1f, 0.2f, 0.3f, 0.9f},
        {0.5f, -0.5f, 0.5f, 0.5f},
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {0.6f, 0.0f, 0.8f, 0.0f},
        {0, 0.8f, 0.6f, 0},
        {0.0f, 0.6f, 0.0f, -0.8f},
        {0.7f, 0.1f, -0.1f, 0.01f},
    };
    for (const auto& input : cases) {
        float q[4] = {input[0], input[1], input[2], input[3]};
        // Some inputs are not of unit length: {0.1, 0.2, 0.3, 0.9} has a squared length of 0.95.
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& v : q)
            v /= len;
        float m[9], back[4];
        QuaternionToMatrix3(m, q);
        ExpectRotation(m, "quaternion matrix");
        EXPECT_EQ(MatrixToQuaternion(back, m), back);
        const float conj[4] = {-q[0], -q[1], -q[2], q[3]};
        // q and -q are the same rotation, so the result is measured against the conjugate and its
        // negative and the nearer one counts.
        float same = 0.0f, flipped = 0.0f;
        for (int i = 0; i < 4; ++i) {
            same = std::max(same, std::fabs(back[i] - conj[i]));
            flipped = std::max(flipped, std::fabs(back[i] + conj[i]));
        }
        EXPECT_LT(std::min(same, flipped), 1e-4f) << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
        if (q[3] > 0.1f) {
            EXPECT_LT(same, 1e-4f) << "the trace branch keeps w's sign";
        }
    }
}

// No fraction is passed: the result is conj(current) · target, scaled to unit length and with w
// made non-negative. In the second case conj(0, 0, 0, 2) · (0, 0, 0, -3) = (0, 0, 0, -6), which
// becomes (0, 0, 0, 1).
TEST(Math3d, SlerpQuaternionGivesTheShortestRotationBetweenTwo) {
    struct Case {
        float current[4];
        float target[4];
        float expected[4];
    };
    const float h = 0.70710677f;
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, h, 0, h}, {0, h, 0, h}},    // a quarter turn about y
        {{0, 0, 0, 2}, {0, 0, 0, -3}, {0, 0, 0, 1}},   // the same orientation, any length and sign
        {{0, h, 0, h}, {0, 0, 0, 1}, {0, -h, 0, h}},   // back again
        {{0, h, 0, h}, {0, -h, 0, -h}, {0, 0, 0, 1}},  // the negative: the identity
        {{0, 0, 0, 1}, {0, -h, 0, -h}, {0, h, 0, h}},  // w made non-negative
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},   // half turns: conj(x)·y = -z
    };
    for (const Case& c : cases) {
        float out[4];
        EXPECT_EQ(SlerpQuaternion(c.current, c.target, out), out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
    }
}

TEST(Math3d, OrientationBuilders) {
    float m[9];
    MatrixFromDirection(m, 0.0f, 0.0f, 0.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectMatrixNear(m, identity, 9, 0.0f, "zero direction");

    MatrixFromDirection(m, 1.0f, 2.0f, -3.0f);
    ExpectRotation(m, "generic direction");
    const float len = std::sqrt(14.0f);
    // The third column is the direction divided by its length, √(1 + 4 + 9).
    EXPECT_NEAR(m[2], 1.0f / len, kEps);
    EXPECT_NEAR(m[5], 2.0f / len, kEps);
    EXPECT_NEAR(m[8], -3.0f / len, kEps);
    EXPECT_EQ(m[3], 0.0f) << "the right axis stays horizontal";

    // Parallel to up: still an orientation looking along the direction.
    MatrixFromDirection(m, 0.0f, 5.0f, 0.0f);
    ExpectRotation(m, "straight up");
    EXPECT_NEAR(m[5], 1.0f, kEps);
    MatrixFromDirection(m, 0.0f, -3.0f, 0.0f);
    const float down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    ExpectMatrixNear(m, down, 9, kEps, "straight down: right +X, up +Z");

    const float dir[3] = {0.0f, 0.0f, 2.0f}, zUp[3] = {0.0f, 0.0f, 1.0f}, zeroUp[3] = {0, 0, 0};
    // A direction along up, or a zero up, leaves no cross product to define the right axis. The
    // result must still be a rotation, but which one is left open.
    MatrixFromDirectionUp(m, dir, zUp);
    ExpectRotation(m, "direction along up");
    MatrixFromDirectionUp(m, dir, zeroUp);
    ExpectRotation(m, "zero up");
    const float yUp[3] = {0, 1, 0}, dir2[3] = {1.0f, 2.0f, -3.0f};
    float viaUp[9];
    MatrixFromDirectionUp(viaUp, dir2, yUp);
    MatrixFromDirection(m, 1.0f, 2.0f, -3.0f);
    ExpectMatrixNear(viaUp, m, 9, 0.0f, "(0, 1, 0) as the up vector");

    // BasisFromForwardUp fills rows.
    float basis[9], columns[9];
    EXPECT_EQ(BasisFromForwardUp(dir2, yUp, basis), basis);
    // The transpose moves the axes from rows to columns, where ExpectRotation labels them and m
    // has them.
    TransposeMatrix3(basis, columns);
    ExpectRotation(columns, "basis");
    ExpectMatrixNear(columns, m, 9, kEps, "basis rows = orientation columns");
    const float zero[3] = {0, 0, 0};
    BasisFromForwardUp(zero, yUp, basis);
    TransposeMatrix3(basis, columns);
    ExpectRotation(columns, "zero forward");
    BasisFromForwardUp(yUp, yUp, basis);
    TransposeMatrix3(basis, columns);
    ExpectRotation(columns, "forward along up");

    // Orthonormalising a skewed rotation stays close; degenerate input still
    // gives a rotation.
    float skewed[9];
    MatrixFromEuler(0.4f, 0.1f, -0.6f, skewed);
    float reference[9];
    std::memcpy(reference, skewed, sizeof reference);
    skewed[1] += 0.01f;
    skewed[5] -= 0.02f;
    EXPECT_EQ(OrthonormalizeMatrix3(skewed), skewed);
    ExpectRotation(skewed, "skewed");
    ExpectMatrixNear(skewed, reference, 9, 0.05f, "close to the original");
    float flat[9] = {};
    ExpectRotation(OrthonormalizeMatrix3(flat), "zero matrix");
    // The columns are (1, 0, 0), (2, 0, 0) and (0, 0, 0), so only one direction can be recovered
    // from them.
    float parallel[9] = {1, 2, 0, 0, 0, 0, 0, 0, 0};
    ExpectRotation(OrthonormalizeMatrix3(parallel), "parallel columns");
}

TEST(Math3d, FaceTarget) {
    const float position[3] = {10.0f, 3.0f, 20.0f};
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // forward +Z
    float out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // The target exactly at the point 100 units behind the body.
    EXPECT_FALSE(FaceTargetYawMatrix(out, position, rotation, 10.0f, -80.0f));
    // 0.005 units from that point is still too close to give a direction. Note that this function
    // takes out last and the yaw-only one takes it first.
    EXPECT_FALSE(FaceTargetYawPitchMatrix(position, rotation, 10.005f, -80.0f, 0.3f, out));
    for (float v : out)
        EXPECT_EQ(v, 7.0f) << "out untouched";

    // Seen from (10, -80), the target (110, 20) lies at 45°.
    ASSERT_TRUE(FaceTargetYawMatrix(out, position, rotation, 110.0f, 20.0f));
    // The target lies (100, 100) from the point behind the body, hence 45°. Measured from the body
    // itself it would be (100, 0), a quarter turn.
    const float h = std::sqrt(0.5f);
    const float yaw[9] = {h, 0, h, 0, 1, 0, -h, 0, h};
    ExpectMatrixNear(out, yaw, 9, kEps, "yaw");
    ExpectRotation(out, "yaw");
    ASSERT_TRUE(FaceTargetYawPitchMatrix(position, rotation, 110.0f, 20.0f, 0.0f, out));
    ExpectMatrixNear(out, yaw, 9, kEps, "no pitch");
    ASSERT_TRUE(FaceTargetYawPitchMatrix(position, rotation, 110.0f, 20.0f, 0.4f, out));
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // This is the yaw matrix times a turn by the third Euler angle: the forward column (h, 0, h)
    // stays, and the right and up columns turn about it by 0.4.
    const float pitched[9] = {h * c, h * s, h, -s, c, 0, -h * c, -h * s, h};
    ExpectMatrixNear(out, pitched, 9, kEps, "pitch");
}

TEST(Math3d, RayHitsTriangle) {
    // Front face looks toward −Z: (p0 − p2) × (p1 − p2) = (0, 0, −1)·k.
    const float p0[3] = {0, 4, 5}, p1[3] = {4, 0, 5}, p2[3] = {0, 0, 5};
    struct Case {
        float origin[3], direction[3];
        bool hit;
        float t;
        const char* what;
    } cases[] = {
        {{1, 1, 0}, {0, 0, 1}, true, 5.0f, "front face"},
        {{1, 1, 0}, {0, 0, 0.5f}, true, 10.0f, "t counts direction lengths"},
        {{1, 1, 9}, {0, 0, -1}, false, 0, "back face"},
        {{3, 3, 0}, {0, 0, 1}, false, 0, "beside the hypotenuse"},
        {{2, 2, 0}, {0, 0, 1}, true, 5.0f, "on an edge"},
        {{1, 1, 8}, {0, 0, 1}, false, 0, "triangle behind the origin"},
        {{1, 1, 0}, {1, 0, 0}, false, 0, "parallel"},
        {{1, 1, -100000}, {0, 0, 1}, true, 100005.0f, "no upper limit"},
    };
    for (const Case& c : cases) {
        float t = -1.0f, point[3] = {};
        EXPECT_EQ(RayHitsTriangle(p0, p1, p2, c.origin, c.direction, &t, point), c.hit) << c.what;
        if (c.hit) {
            EXPECT_NEAR(t, c.t, c.t * 1e-5f) << c.what;
            // For the start 100000 units away, t is rounded to steps of 1/128, so the hit point
            // needs a tolerance as wide as 0.01.
            EXPECT_NEAR(point[2], 5.0f, 0.01f) << c.what;
        }
    }
    // All corners now lie on the line x = 0 and the ray crosses that line at y = 1, so it is the
    // missing area that must cause the rejection.
    const float degenerate[3] = {0, 8, 5};
    float t, point[3];
    const float origin[3] = {0, 1, 0}, dir[3] = {0, 0, 1};
    EXPECT_FALSE(RayHitsTriangle(p0, degenerate, p2, origin, dir, &t, point)) << "zero area";
}

// Row 0 is a at unit length, row 1 what is left of b without its part along a, and row 2 their
// cross product. (0.5, -2, 0) becomes (0, -1, 0), and x × -y = -z. Degenerate input gives zero
// rows here, not a substitute rotation.
TEST(Math3d, BuildOrthonormalBasis) {
    struct Case {
        float a[3], b[3];
        float expected[9];
        const char* what;
    } cases[] = {
        {{2, 0, 0}, {0, 3, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "axes keep their directions"},
        {{0, 0, 5},
         {1, 1, 0},
         {0, 0, 1, 0.70710677f, 0.70710677f, 0, -0.70710677f, 0.70710677f, 0},
         "y lies in the plane of a and b, on b's side"},
        {{1, 0, 0}, {0.5f, -2, 0}, {1, 0, 0, 0, -1, 0, 0, 0, -1}, "b's side may be the negative side"},
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, "a zero a gives zero rows"},
        {{1, 0, 0}, {3, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, "b parallel to a"},
    };
    for (const Case& c : cases) {
        float out[9];
        BuildOrthonormalBasis(c.a, c.b, out);
        ExpectMatrixNear(out, c.expected, 9, kEps, c.what);
    }
    // A skewed pair: the rows are orthonormal and right-handed.
    const float a[3] = {1, 0.2f, -0.1f}, b[3] = {0.3f, 1, 0.05f};
    float m[9], t[9];
    BuildOrthonormalBasis(a, b, m);
    TransposeMatrix3(m, t);
    ExpectRotation(t, "skewed pair");
}

TEST(Gamma, Conversions) {
    const float in[3] = {1.2f, 0.5f, -0.1f};
    // The first channel goes to the highest byte. 0.5^(1/2.2) · 255 is about 186, or 0xBA; values
    // outside 0 to 1 are clamped.
    EXPECT_EQ(LinearToColor(in), 0xFFBA00u);  // 255, 186, 0
    // NaN must become 0 and infinity 255, because neither may reach a float-to-integer conversion.
    const float odd[3] = {std::nanf(""), INFINITY, 1.0f};
    EXPECT_EQ(LinearToColor(odd), 0x00FFFFu);

    float linear[3];
    ColorToLinear(0xFF8000u, linear);
    EXPECT_EQ(linear[0], 1.0f);
    EXPECT_NEAR(linear[1], std::pow(128.0f / 255.0f, 2.2f), 1e-7f);
    EXPECT_EQ(linear[2], 0.0f);

    // The table is ready before main and matches the conversion.
    EXPECT_EQ(GammaTable[0], 0.0f);
    EXPECT_EQ(GammaTable[255], 1.0f);
    EXPECT_NEAR(GammaTable[128], linear[1], 1e-7f);
    // Bytes survive the round trip within one step.
    for (uint32_t b = 0; b < 256; ++b) {
        ColorToLinear(b, linear);
        const uint32_t back = LinearToColor(linear) & 0xFFu;
        // The difference is unsigned: back may be b or b - 1, but b + 1 would wrap to 2^32 - 1 and
        // fail.
        EXPECT_LE(b - back, 1u) << b;
    }
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

TEST(Math3dQuaternions, SlerpTakesTheLongWayBetweenOppositeSigns) {
    // A quarter turn about y and its negative: the plain interpolation does
    // not flip the sign, so halfway it passes through a half turn's worth of
    // the 4D sphere instead of standing still.
    const float s = std::sqrt(0.5f);
    const float q[4] = {0.0f, s, 0.0f, s};
    const float minusQ[4] = {0.0f, -s, 0.0f, -s};
    float mid[4];
    QuatSlerp(q, minusQ, 0.5f, mid);
    // d = -1 up to rounding: no NaN.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(mid[i]));
    // Slightly less than opposite: halfway lies far from both ends.
    const float r[4] = {0.05f, -s, 0.0f, -s};
    // The ends are about π - 0.05 apart on the 4D sphere, so halfway is π/2 - 0.025 from q and the
    // dot product about 0.025. Taking the short way would leave it close to ±1.
    float rn[4];
    QuatNormalize(r, rn);
    QuatSlerp(q, rn, 0.5f, mid);
    const float dot = mid[0] * q[0] + mid[1] * q[1] + mid[2] * q[2] + mid[3] * q[3];
    EXPECT_LT(std::fabs(dot), 0.1f) << "halfway along the long arc is a quarter circle from q";
}

TEST(Math3dQuaternions, SlerpEndsAndMiddle) {
    const float a[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A quaternion holds half its angle, so one radian gives sin(0.5) and the midpoint, half a
    // radian, sin(0.25).
    const float h = std::sin(0.5f);
    const float b[4] = {0.0f, h, 0.0f, std::cos(0.5f)};  // one radian about y
    float out[4];
    QuatSlerp(a, b, 0.0f, out);
    EXPECT_NEAR(out[3], 1.0f, kEps);
    QuatSlerp(a, b, 1.0f, out);
    EXPECT_NEAR(out[1], b[1], kEps);
    QuatSlerp(a, b, 0.5f, out);
    EXPECT_NEAR(out[1], std::sin(0.25f), kEps);
    EXPECT_NEAR(out[3], std::cos(0.25f), kEps);
}

TEST(Math3dQuaternions, HamiltonProductLogAndExp) {
    // i ⊗ j = k, j ⊗ i = -k.
    const float i[4] = {1, 0, 0, 0}, j[4] = {0, 1, 0, 0};
    float k[4];
    QuatMultiply(i, j, k);
    EXPECT_FLOAT_EQ(k[2], 1.0f);
    QuatMultiply(j, i, k);
    EXPECT_FLOAT_EQ(k[2], -1.0f);
    // exp(log(q)) = q for a unit quaternion; the identity logs to zero.
    const float q[4] = {0.2f, -0.4f, 0.1f, 0.0f};
    float n[4];
    QuatNormalize(q, n);
    // With w = 0 this would be a half turn; w = 0.5 makes it a general rotation, and normalising
    // in place restores unit length.
    n[3] = 0.5f;
    QuatNormalize(n, n);
    float v[3], back[4];
    QuatLog(n, v);
    QuatExp(v, back);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(back[c], n[c], kEps);
    const float identity[4] = {0, 0, 0, 1};
    QuatLog(identity, v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 0.0f);
    QuatExp(v, back);
    EXPECT_EQ(back[3], 1.0f);
    // A zero or non-finite quaternion normalises to the identity, not NaN.
    const float zero[4] = {};
    QuatNormalize(zero, back);
    EXPECT_EQ(back[3], 1.0f);
    // Dividing by the infinite length would give infinity / infinity, which is NaN.
    const float inf[4] = {INFINITY, 0, 0, 1};
    QuatNormalize(inf, back);
    EXPECT_EQ(back[3], 1.0f);
}

}  // namespace
}  // namespace bm
