/*
 * Checks the curve and frame helpers against values that can be worked out by hand: cubic Hermite
 * points and tangents, the reversal of a segment, the blend of two frames and the Catmull-Rom
 * point. The Hermite tests share one curve. Results are compared exactly where the arithmetic must
 * not round, as at the curve's ends, and within a tolerance elsewhere.
 */
#include "roads/hermite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace bm {
namespace {

// The order is start point, end point, start tangent, end tangent. The components all differ, so a
// mixed-up axis or end shows.
HermiteSegment Curve() {
    return {{1.0f, 2.0f, 3.0f}, {40.0f, -5.0f, 17.5f}, {10.0f, 4.0f, -3.0f}, {-7.0f, 0.5f, 22.0f}};
}

TEST(Hermite, EndPointsAndEndTangentsAreExact) {
    const HermiteSegment s = Curve();
    float p[3], t[3];
    HermitePoint(s, 0.0f, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    HermitePoint(s, 1.0f, p);
    EXPECT_EQ(p[0], 40.0f);
    EXPECT_EQ(p[1], -5.0f);
    EXPECT_EQ(p[2], 17.5f);
    // Compares pointers, not numbers: the function returns the array it was given.
    EXPECT_EQ(HermiteTangent(s, 0.0f, t), t);
    EXPECT_EQ(t[0], 10.0f);
    EXPECT_EQ(t[2], -3.0f);
    HermiteTangent(s, 1.0f, t);
    EXPECT_EQ(t[0], -7.0f);
    EXPECT_EQ(t[1], 0.5f);
    EXPECT_EQ(t[2], 22.0f);
}

TEST(Hermite, MatchesTheCubicBasisAndItsDerivative) {
    const HermiteSegment s = Curve();
    for (const float t : {0.1f, 0.37f, 0.5f, 0.83f}) {
        // At t = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125, so x is 0.5 + 1.25 + 20 + 0.875 =
        // 22.625.
        const float h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
        const float h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
        float p[3], d[3];
        HermitePoint(s, t, p);
        HermiteTangent(s, t, d);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], h00 * s.p0[i] + h10 * s.t0[i] + h01 * s.p1[i] + h11 * s.t1[i], 1e-4f);
            // Central difference of the point.
            float a[3], b[3];
            HermitePoint(s, t - 1e-3f, a);
            HermitePoint(s, t + 1e-3f, b);
            // The tolerance is wide because the difference of two nearby floats is divided by
            // 0.002, which magnifies their rounding errors.
            EXPECT_NEAR(d[i], (b[i] - a[i]) / 2e-3f, 0.05f);
        }
    }
}

TEST(Hermite, ReversalRunsTheSameCurveBackwardsAndTwiceRestores) {
    const HermiteSegment s = Curve();
    HermiteSegment r;
    ReversedHermite(s, r);
    for (const float t : {0.0f, 0.25f, 0.6f, 1.0f}) {
        float a[3], b[3];
        HermitePoint(r, t, a);
        HermitePoint(s, 1.0f - t, b);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-4f);
    }
    // Swapping the ends and negating the tangents loses no bits, so two reversals can be compared
    // byte by byte.
    HermiteSegment twice = s;
    ReverseHermite(twice);
    ReverseHermite(twice);
    EXPECT_EQ(0, std::memcmp(&twice, &s, sizeof s));
    // Reversing into itself works too.
    HermiteSegment self = s;
    ReversedHermite(self, self);
    EXPECT_EQ(0, std::memcmp(&self, &r, sizeof r));
}

TEST(InterpolateFrame, AnOrthonormalFrameAtZeroComesBackWithItsSide) {
    const float a[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    const float b[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    float out[9];
    // Each input is a forward axis followed by an up axis; the output adds the side as a third
    // row. Here (0, 0, 1) x (0, 1, 0) gives (-1, 0, 0).
    InterpolateFrame(a, b, 0.0f, out);
    const float expected[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // side = forward x up
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    // Halfway the forward axis bisects the two.
    InterpolateFrame(a, b, 0.5f, out);
    // The blend (0.5, 0, 0.5) has length sqrt(0.5), so scaling it to length 1 gives 0.7071 for
    // both components.
    EXPECT_NEAR(out[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out[2], std::sqrt(0.5f), 1e-6f);
}

TEST(InterpolateFrame, DegenerateBlendsGiveAFiniteOrthonormalFrame) {
    struct Case {
        float a[6], b[6], t;
    };
    const Case cases[] = {
        {{0, 0, 1, 0, 1, 0}, {0, 0, -1, 0, 1, 0}, 0.5f},  // forwards cancel
        {{0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, 0.3f},   // no up at all
        {{0, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0}, 0.0f},   // up along the (vertical) forward
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0.7f},   // nothing
        {{NAN, 0, 1, 0, 1, 0}, {0, 0, 1, 0, 1, 0}, 0.5f},
    };
    // Which frame comes back is left open; it only has to be finite, with rows of length 1 at
    // right angles.
    for (const Case& c : cases) {
        float out[9];
        InterpolateFrame(c.a, c.b, c.t, out);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        for (int r = 0; r < 3; ++r) {
            const float* row = out + 3 * r;
            EXPECT_NEAR(row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1.0f, 1e-5f);
            // The modulo pairs the rows 0-1, 1-2 and 2-0, which covers every pair.
            const float* next = out + 3 * ((r + 1) % 3);
            EXPECT_NEAR(row[0] * next[0] + row[1] * next[1] + row[2] * next[2], 0.0f, 1e-5f);
        }
    }
}

TEST(CatmullRom, PassesThroughTheInnerPoints) {
    const float q0[3] = {0, 0, 0}, q1[3] = {1, 2, 3}, q2[3] = {4, 4, 4}, q3[3] = {9, 0, -1};
    float p[3];
    CatmullRomPoint(q0, q1, q2, q3, 0.0f, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[2], 3.0f);
    CatmullRomPoint(q0, q1, q2, q3, 1.0f, p);
    EXPECT_EQ(p[0], 4.0f);
    EXPECT_EQ(p[1], 4.0f);
    // Evenly spaced collinear points give a straight, evenly paced line.
    const float l0[3] = {0, 0, 0}, l1[3] = {1, 0, 0}, l2[3] = {2, 0, 0}, l3[3] = {3, 0, 0};
    CatmullRomPoint(l0, l1, l2, l3, 0.25f, p);
    // The curve runs from the second point to the third, so a quarter of the way from x = 1 to x =
    // 2 is 1.25.
    EXPECT_NEAR(p[0], 1.25f, 1e-6f);
    EXPECT_EQ(p[1], 0.0f);
}

}  // namespace
}  // namespace bm
