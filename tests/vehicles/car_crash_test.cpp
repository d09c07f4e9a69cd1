// A crash hard enough breaks the wheels off the player's car: each one
// flies off as a loose prop of its rim and rolls away in the physics world.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "tests/physics/loose_prop_fixture.h"
#include "vehicles/car.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_damage.h"

namespace bm {
namespace {

constexpr int32_t kRim = 2;

// A four-wheel car at (10, 5, 20) (game units) whose wheels sit at the
// corners of its body; the rims are prop model 2 of the level (a disc of
// 6 x 6 x 2 units without shapes: a box).
class WheelBreakOff : public test::LoosePropTest {
protected:
    void SetUp() override {
        builder.SetPropModel(kRim, {-3.0f, -3.0f, -1.0f}, {3.0f, 3.0f, 1.0f}, 4.4f);
        Finish();
        NewCar();
    }
    // A new car, no props.
    void NewCar() {
        ClearLooseProps(*pool);
        car = std::make_unique<Car>();
        car->WheelCount = 4;
        car->Pos[0] = 10.0f;
        car->Pos[1] = 5.0f;
        car->Pos[2] = 20.0f;
        const float corner[4][2] = {{-0.8f, 1.3f}, {0.8f, 1.3f}, {-0.8f, -1.3f}, {0.8f, -1.3f}};
        for (int32_t i = 0; i < 4; ++i) {
            car->RimModel[i] = kRim;
            car->Wheels[i].centre = Vec3{1.0f + corner[i][0], 0.3f, 2.0f + corner[i][1]};
        }
        context.Props = pool.get();
    }

    // A crash whose velocity change is v (game units per second).
    void Crash(const Vec3& v) {
        CrashInfo crash;
        crash.DeltaV = v;
        car->ApplyCrash(crash, context);
    }

    std::unique_ptr<Car> car;
    CrashContext context;
};

// -0.36 x the velocity change in the car's frame against each corner's
// direction: 100 or more breaks that wheel off.
TEST_F(WheelBreakOff, AHardCrashBreaksTheWheelsOfItsSideOff) {
    struct Case {
        const char* name;
        Vec3 deltaV;
        bool off[4];
    };
    const Case cases[] = {
        {"from below, 108 at every corner", {0.0f, 300.0f, 0.0f}, {true, true, true, true}},
        {"from below, 90: too soft", {0.0f, 250.0f, 0.0f}, {false, false, false, false}},
        {"from the left and below: the right wheels", {-300.0f, 200.0f, 0.0f}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        NewCar();
        Crash(c.deltaV);
        int32_t off = 0;
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(car->Wheels[i].detached != 0, c.off[i]) << c.name << " wheel " << i;
            EXPECT_EQ(car->WheelReattachTime[i], c.off[i] ? 7.0f : 0.0f) << c.name << " wheel " << i;
            off += c.off[i] ? 1 : 0;
        }
        EXPECT_EQ(pool->LoosePropCount, off) << c.name;
    }
}

TEST_F(WheelBreakOff, TheBrokenWheelRollsAwayAsALoosePropOfItsRim) {
    Crash({-300.0f, 200.0f, 0.0f});
    ASSERT_EQ(pool->LoosePropCount, 2);
    const LooseProp& rim = pool->LooseProps[0];
    EXPECT_EQ(rim.model, kRim);
    EXPECT_EQ(rim.node, -1) << "the whole rim";
    // Where wheel 1 was, flying up and away from the car.
    EXPECT_NEAR(rim.position.x, 18.0f, 1e-4f);
    EXPECT_NEAR(rim.position.y, 3.0f, 1e-4f);
    EXPECT_NEAR(rim.position.z, 33.0f, 1e-4f);
    EXPECT_GE(rim.velocity.y, 6.0f);
    EXPECT_LE(rim.velocity.y, 12.0f);
    EXPECT_NEAR(rim.velocity.x, 1.6f, 3.0f + 1e-4f) << "3 - 6 r + (18 - 10) x 0.2";
    EXPECT_NEAR(rim.velocity.z, 2.6f, 3.0f + 1e-4f) << "3 - 6 r + (33 - 20) x 0.2";
    EXPECT_EQ(world->bodyCount, 2);
    // The physics moves it: in 0.3 s it flies along its course, a little
    // slowed by the air.
    const Vec3 start = rim.body.position;
    const Vec3 course{rim.velocity.x, 0.0f, rim.velocity.z};
    for (int32_t k = 0; k < 9; ++k)
        world->Step(1.0f / 30.0f);
    const Vec3 moved = pool->LooseProps[0].body.position - start;
    const Vec3 across{moved.x, 0.0f, moved.z};
    EXPECT_GT(Length(across), 0.8f * 0.3f * Length(course));
    EXPECT_LE(Length(across), 0.3f * Length(course) + 1e-3f);
    EXPECT_GT(Dot(across, course), 0.99f * Length(across) * Length(course)) << "along its course";
    EXPECT_GT(moved.y, 0.0f) << "still rising";
}

TEST_F(WheelBreakOff, AComputerCarACarThatKeepsItsWheelsOrNoPoolLoseNone) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t noWheelDetach;
        bool pool;
    };
    const Case cases[] = {{"computer-driven", kCarComputerDriven, 0, true},
                          {"NoWheelDetach", 0, 1, true},
                          {"no prop pool", 0, 0, false}};
    for (const Case& c : cases) {
        NewCar();
        car->Flags |= c.flags;
        car->NoWheelDetach = c.noWheelDetach;
        if (!c.pool) context.Props = nullptr;
        Crash({0.0f, 300.0f, 0.0f});
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(car->Wheels[i].detached, 0) << c.name << " wheel " << i;
        EXPECT_EQ(pool->LoosePropCount, 0) << c.name;
    }
}

}  // namespace
}  // namespace bm
