// The cars as owners of smoke emitters: the emitter dummies of the body
// model, and a car's emitters puff only while it is a drone on the throttle.
// The trailers: the dummies of the type's model, left out for a released
// slot or one without a type, placed by the body (metres to game units).

#include <gtest/gtest.h>

#include "effects/clouds.h"
#include "tests/support/world_builder.h"
#include "vehicles/car.h"
#include "vehicles/car_emitter_owners.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Cars() and the model state are shared by the whole test program, so both are reset before and
// after each test. owners_ is built before SetUp runs; the tests then change the cars through
// Cars() and expect owners_ to report the new values.
class CarEmitterOwnersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModelStateForTesting();
        Cars().ResetAll();
    }
    void TearDown() override {
        Cars().ResetAll();
        ResetModelStateForTesting();
    }
    CarEmitterOwners owners_{Cars()};
};

TEST_F(CarEmitterOwnersTest, TheBodyModelsEmitterDummiesInTheirOrder) {
    test::ModelBuilder b;
    b.AddNode(-1);
    const float light[3] = {0.0f, 9.0f, 0.0f};
    // This dummy is of another kind and comes first, so the count of 2 below and nodes[0] being
    // the exhaust show that other kinds are passed over without leaving a gap.
    b.AddDummy(7, light);
    const float exhaust[3] = {-4.0f, 2.0f, -20.0f};
    b.AddDummy(kDummyKindEmitter, exhaust, 2.0f, 0.1f, 1.5f, 0xFF202020u, 0, {0.0f, 0.0f, -1.0f});
    const float rotor[3] = {0.0f, 12.0f, 0.0f};
    b.AddDummy(kDummyKindEmitter, rotor, 4.0f, 0.3f, 2.0f, 0xFF808080u, 0, {0.0f, 2.0f, 0.0f});
    const int32_t model = b.Install();
    Cars().NumCars = 3;
    Cars()[1].ModelIndex = model;

    EXPECT_EQ(owners_.OwnerCount(), 3);
    EmitterNode nodes[4];
    EXPECT_EQ(owners_.EmitterNodes(0, nodes, 4), 0) << "a car without a model";
    ASSERT_EQ(owners_.EmitterNodes(1, nodes, 4), 2);
    EXPECT_EQ(nodes[0].position[2], -20.0f);
    // The dummy was given 0xFF202020; the top byte is gone from the node's colour.
    EXPECT_EQ(nodes[0].colour, 0x202020u);
    EXPECT_EQ(nodes[1].size, 4.0f);
    EXPECT_EQ(nodes[1].direction[1], 2.0f);
    // The model has two emitters, so the result is the number written to the array and not the
    // number there are.
    EXPECT_EQ(owners_.EmitterNodes(1, nodes, 1), 1) << "no more than the room";
    EXPECT_EQ(owners_.EmitterNodes(3, nodes, 4), 0) << "beyond the race's cars";
    EXPECT_EQ(owners_.EmitterNodes(-1, nodes, 4), 0);
}

TEST_F(CarEmitterOwnersTest, ACarPuffsOnlyAsADroneWithTheThrottleHalfOpen) {
    Cars().NumCars = 1;
    Car& car = Cars()[0];
    const float rot[9] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::copy_n(rot, 9, car.Rot);
    car.Pos[0] = 100.0f;
    car.Pos[1] = 5.0f;
    car.Pos[2] = -30.0f;
    struct Case {
        uint8_t drone;
        float throttle;
        bool emits;
    };
    // 0.49 and 0.5 sit on either side of the limit, which itself counts as open; the first case
    // has full throttle but no drone.
    const Case cases[] = {{0, 1.0f, false}, {1, 0.49f, false}, {1, 0.5f, true}, {1, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drone " << int{c.drone} << " throttle " << c.throttle);
        car.IsDrone = c.drone;
        car.Throttle = c.throttle;
        EmitterPlacement p;
        EXPECT_EQ(owners_.Placement(0, p), c.emits);
        // Checked in each case, also where Placement returned false: the placement is filled in
        // whether or not the car emits.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(p.rotation[i], rot[i]);
        EXPECT_EQ(p.position[0], 100.0f);
        EXPECT_EQ(p.position[2], -30.0f);
        EXPECT_EQ(p.scale, 1.0f);
    }
    EmitterPlacement p;
    EXPECT_FALSE(owners_.Placement(1, p)) << "beyond the race's cars";
}

// Three trailer slots: 0 released, 1 in use with the model, 2 in use
// without a type.
class TrailerEmitterOwnersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModelStateForTesting();
        test::ModelBuilder b;
        b.AddNode(-1);
        const float exhaust[3] = {0.0f, 3.0f, -10.0f};
        b.AddDummy(kDummyKindEmitter, exhaust, 2.0f, 0.1f, 1.5f, 0xFF303030u, 0, {0.0f, 1.0f, 0.0f});
        TrailerTables& t = Trailers();
        t.Types[0].Model = b.Install();
        t.TrailerCount = 3;
        t.Trailers[1].Free = 0;
        t.Trailers[1].Type = &t.Types[0];
        t.Trailers[2].Free = 0;
    }
    // No reset of the trailer tables is used here, so each slot that SetUp touches is put back by
    // hand to released and without a type. A test that uses more than three slots has to extend
    // this loop.
    void TearDown() override {
        TrailerTables& t = Trailers();
        for (int32_t i = 0; i < 3; ++i) {
            t.Trailers[static_cast<size_t>(i)].Free = 1;
            t.Trailers[static_cast<size_t>(i)].Type = nullptr;
        }
        t.Types[0].Model = -1;
        t.TrailerCount = 0;
        ResetModelStateForTesting();
    }
    TrailerEmitterOwners owners_{Trailers()};
};

TEST_F(TrailerEmitterOwnersTest, OnlyATrailerInUseWithATypeEmitsAtItsBody) {
    EXPECT_EQ(owners_.OwnerCount(), 3);
    Trailer& trailer = Trailers().Trailers[1];
    const Mat3 turned{{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f}};
    trailer.Body.rotation = turned;
    trailer.Body.position = Vec3{12.0f, 0.5f, -3.0f};
    struct Case {
        int32_t owner;
        int32_t nodes;
        bool emits;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, true}, {2, 0, false}, {3, 0, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        EmitterNode nodes[2];
        EXPECT_EQ(owners_.EmitterNodes(c.owner, nodes, 2), c.nodes);
        EmitterPlacement p;
        EXPECT_EQ(owners_.Placement(c.owner, p), c.emits);
        if (!c.emits) continue;
        // The node keeps the model's own coordinates, neither turned nor scaled; the body's
        // rotation and position come only through the placement.
        EXPECT_EQ(nodes[0].position[2], -10.0f);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(p.rotation[i], turned.m[i]);
        // One metre is 10 units: 12, 0.5 and -3 become 120, 5 and -30, while the rotation is
        // passed on unscaled.
        EXPECT_FLOAT_EQ(p.position[0], 120.0f);
        EXPECT_FLOAT_EQ(p.position[1], 5.0f);
        EXPECT_FLOAT_EQ(p.position[2], -30.0f);
        EXPECT_EQ(p.scale, 1.0f);
    }
    trailer.Free = 1;  // released after the collection: no more puffs
    EmitterPlacement p;
    // Type and body are unchanged, so Free has to be read at each Placement call for this to hold.
    EXPECT_FALSE(owners_.Placement(1, p));
}

}  // namespace
}  // namespace bm
