// Traffic cars driving on a flat ground under the lane driver of the tests:
// they stand on their wheels, accelerate through their gears and hold their
// lane; a car that is not active does not move.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "race/race_state.h"
#include "race/race_tunables.h"
#include "tests/support/traffic_test_driver.h"
#include "tests/traffic/traffic_fixture.h"
#include "traffic/traffic_step.h"

namespace bm::test {
namespace {

// Drives loaded cars over many short steps and checks where they end up and in which gear. A test
// writes one kind and a street list holding only that kind, loads it, places a car on a straight
// lane and then steps. Each step runs the lane driver, the traffic update, the physics world and
// the traffic's physics step in that order, and moves the race clock on last. The record, the
// world and the race block come from the fixture and are shared by the whole test, so loading a
// second kind needs the first one freed.
class TrafficDriveTest : public TrafficTest {
protected:
    void LoadKind(const TrafficKindLook& look, int32_t n = 1) {
        WriteKind("kind", look);
        StreetListValues v;
        // With a single kind in the list, a capacity of n gives n cars of that kind.
        v.capacity = n;
        StreetListKind kind;
        kind.name = "kind";
        v.kinds = {kind};
        WriteStreetList(v);
        LoadTraffic(record_, race_);
        ASSERT_EQ(record_.LoadedTrafficCount, n);
        // The world belongs to the fixture, so the race's gravity is set here; bodies on wheels
        // get a factor of their own.
        world_.gravity = Vec3{0.0f, -Tunables().Gravity, 0.0f};
        world_.wheeledGravityFactor = Tunables().GravMul;
    }
    // Places car i on the straight lane along +z through x (game units).
    void Place(int32_t i, float x, float speed) {
        TrafficCurve curve;
        curve.p0[0] = curve.p1[0] = x;
        curve.p1[2] = 1000.0f;
        curve.m0[2] = curve.m1[2] = 1000.0f;
        TrafficPlacement place;
        place.speed = speed;
        record_.Cars[i].PlaceOnRoad(place, curve);
    }
    void Step(const LaneDriver* driver, float dt = 0.02f) {
        TrafficStepContext step;
        step.FrameTime = dt;
        step.TrafficDensity = 100;
        step.State = &state_;
        // A null driver skips the loop and leaves the controls alone. The driver runs before
        // UpdateTraffic, so its input counts in the same step.
        for (int32_t i = 0; i < record_.ActiveTrafficCount && driver != nullptr; ++i)
            if (record_.Cars[i].Active != 0) driver->Drive(record_.Cars[i]);
        UpdateTraffic(record_, step);
        world_.Step(dt);
        StepTrafficPhysics(record_, step);
        // Moved on last, so the whole step sees the time at which it began.
        state_.RaceClockAll += dt;
    }
    RaceState state_;
};

TEST_F(TrafficDriveTest, EveryKindAcceleratesThroughItsGearsAndHoldsItsLane) {
    struct Case {
        const char* what;
        CarShape shape;
        float mass;
        float minSpeed;  // m/s after 20 s
    };
    const Case cases[] = {
        {"hatchback", HatchbackShape(), 950.0f, 20.0f},
        {"saloon", SaloonShape(), 1350.0f, 20.0f},
        {"van", VanShape(), 1900.0f, 15.0f},
    };
    for (const Case& c : cases) {
        TrafficKindLook look;
        look.shape = c.shape;
        look.values = TrafficValuesOf(c.shape, look.values);
        // Set after TrafficValuesOf, so that the mass of the case is the one that stands.
        look.values.mass = c.mass;
        look.axles = {c.shape.axleFront, c.shape.axleRear};
        LoadKind(look);
        TrafficCar& car = record_.Cars[0];
        Place(0, 5.0f, 0.0f);  // half a metre right of the lane's centre
        const LaneDriver driver;
        // Starts with the gear at rest and grows only on a change, so it holds the sequence of
        // shifts.
        std::vector<int32_t> gears = {car.Gear};
        float worstOffset = 0.0f;
        // 1000 steps of 0.02 s are the 20 s that minSpeed refers to.
        for (int32_t s = 0; s < 1000; ++s) {
            Step(&driver);
            if (car.Gear != gears.back()) gears.push_back(car.Gear);
            // The first 5 s are left out: the car starts off centre and needs them to pull into
            // the lane.
            if (s > 250) worstOffset = std::max(worstOffset, std::fabs(driver.Offset(car)));
        }
        EXPECT_GE(car.Speed, c.minSpeed) << c.what;
        EXPECT_GE(gears.back(), 3) << c.what;
        // A shift down or a skipped gear would break the rise by one.
        for (size_t k = 1; k < gears.size(); ++k)
            EXPECT_EQ(gears[k], gears[k - 1] + 1) << c.what << ": one gear up at a time";
        EXPECT_LT(worstOffset, 0.3f) << c.what;
        EXPECT_GT(car.Position[2], 1000.0f) << c.what;
        // The y of the car's up axis; 0.95 allows a tilt of about 18 degrees.
        EXPECT_GT(MatrixColumn(car.Orientation.m, 1).y, 0.95f) << c.what << ": upright";
        EXPECT_EQ(car.GetWheelsOnGround(), 4) << c.what;
        // The next round writes the same kind folder and loads into the same record, so this load
        // must be released first.
        FreeTraffic(record_);
    }
}

TEST_F(TrafficDriveTest, AParkedCarStaysWhereItIs) {
    TrafficKindLook look;
    // Two cars are loaded but only car 0 is placed, so car 1 stays inactive with its body
    // disabled.
    LoadKind(look, 2);
    Place(0, 0.0f, 10.0f);
    const LaneDriver driver;
    for (int32_t s = 0; s < 50; ++s)
        Step(&driver);
    const TrafficCar& parked = record_.Cars[1];
    EXPECT_EQ(parked.Active, 0);
    EXPECT_EQ(parked.Body.enabled, 0);
    EXPECT_EQ(parked.Position[0], 0.0f);
    EXPECT_EQ(parked.Position[2], 0.0f);
    // Car 0 moves during the same second, which shows that the steps did run and car 1 stood still
    // by itself.
    EXPECT_GT(record_.Cars[0].Position[2], 50.0f);
}

}  // namespace
}  // namespace bm::test
