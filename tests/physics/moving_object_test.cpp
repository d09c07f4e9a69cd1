/*
 * Checks what a moving object answers when its class leaves the three flags, the link state and
 * gridId alone. Reads go through a base reference, so Kind comes from the override while the
 * others show the inherited values: two flags set, one clear, both numbers zero.
 */
#include "physics/moving_object.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// The smallest implementer: a point that answers only the five required
// operations.
class StillPoint final : public MovingObject {
public:
    int32_t Kind() const override { return kMovingTrain; }
    Vec3 Position() const override { return {1.0f, 2.0f, 3.0f}; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 500.0f; }
    MovingBounds Bounds() const override { return {{-1.0f, 0.0f, -2.0f}, {1.0f, 1.5f, 2.0f}}; }
};

TEST(MovingObject, VehiclesShareTheDefaultFlagsAndLinkState) {
    StillPoint point;
    const MovingObject& object = point;
    EXPECT_TRUE(object.FlagA());
    EXPECT_TRUE(object.FlagB());
    EXPECT_FALSE(object.FlagC());
    EXPECT_EQ(object.LinkState(), 0);
    EXPECT_EQ(object.gridId, 0);
    EXPECT_EQ(object.Kind(), kMovingTrain);
}

}  // namespace
}  // namespace bm
