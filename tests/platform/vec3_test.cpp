#include "platform/vec3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bm {
namespace {

// Callers that wrote dx * dx + dy * dy + dz * dz out by hand now call the
// distance helpers; the replays and the race traces stay the same only if the
// helpers round exactly as that expression does: the squares summed left to
// right, each product rounded on its own (no fused multiply-add).
TEST(Vec3, DistancesRoundLikeTheSumOfSquaresLeftToRight) {
    const float e12 = std::ldexp(1.0f, -12);
    struct Case {
        const char* what;
        float a[3];
        float b[3];
        float squared;  // the exact float the expression gives
    };
    const Case cases[] = {
        // 1 + 2^-24 rounds back to 1 twice; summed right to left it would be 1 + 2^-23.
        {"left to right", {1.0f, e12, e12}, {0.0f, 0.0f, 0.0f}, 1.0f},
        {"small terms first", {e12, e12, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f + std::ldexp(1.0f, -23)},
        // (1 + 2^-12)^2 rounds to 1 + 2^-11 before 2^-24 is added (a tie, kept
        // even); fusing that product into the sum would give 1 + 2^-11 + 2^-23.
        {"products rounded", {1.0f + e12, e12, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f + std::ldexp(1.0f, -11)},
        {"differences", {13.0f, -2.0f, 7.5f}, {10.0f, 2.0f, 7.5f}, 25.0f},
        {"far from the origin", {4096.5f, 0.0f, -4096.0f}, {4096.0f, 0.0f, -4095.0f}, 1.25f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DistanceSquared(c.a, c.b), c.squared) << c.what;
        EXPECT_EQ(DistanceSquared(c.b, c.a), c.squared) << c.what << " (swapped)";
        EXPECT_EQ(DistanceSquared(LoadVec3(c.a), LoadVec3(c.b)), c.squared) << c.what << " (vectors)";
        EXPECT_EQ(Distance(c.a, c.b), std::sqrt(c.squared)) << c.what;
    }
}

TEST(Vec3, GroundDistancesLeaveTheHeightOut) {
    const float a[3] = {3.0f, 100.0f, 4.0f};
    const float b[3] = {0.0f, -7.0f, 0.0f};
    EXPECT_EQ(GroundDistanceSquared(a, b), 25.0f);
    EXPECT_EQ(GroundDistance(a, b), 5.0f);
    EXPECT_EQ(GroundDistance(b, a), 5.0f);
    // x then z, each product rounded: as in the three-axis case above.
    const float e12 = std::ldexp(1.0f, -12);
    const float c[3] = {1.0f + e12, -50.0f, e12};
    const float origin[3] = {};
    EXPECT_EQ(GroundDistanceSquared(c, origin), 1.0f + std::ldexp(1.0f, -11));
}

}  // namespace
}  // namespace bm
