// The water over the race's records: the level raises the water level of the
// record behind a body, and the water forces reach the trailers in use, put
// a burning one out and leave a free slot alone.
#include "control/race_water.h"

#include <gtest/gtest.h>

#include "physics/collision_shape.h"
#include "physics/level_shape.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "physics/water_forces.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

TEST(RaceWater, TheLevelRaisesTheWaterLevelOfTheRecordBehindABody) {
    Car& car = Cars()[0];
    Trailer& trailer = Trailers().Trailers[0];
    LooseProp& prop = RaceLooseProps.LooseProps[0];
    RigidBody stranger;
    stranger.kind = 2;  // a traffic car's kind without its record
    for (RigidBody* body : {&car.Body, &trailer.Body, &prop.body, &stranger})
        RaceBodyOwners().RaiseWaterLevel(*body, 50.0f);
    EXPECT_EQ(car.WaterLevel, 50.0f);
    EXPECT_EQ(trailer.WaterLevel, 50.0f);
    EXPECT_EQ(prop.waterLevel, 50.0f);
    // Only ever raised: the highest water the body's hulls touched.
    RaceBodyOwners().RaiseWaterLevel(car.Body, 20.0f);
    EXPECT_EQ(car.WaterLevel, 50.0f);
    car.WaterLevel = trailer.WaterLevel = -5000.0f;
    prop.waterLevel = 0.0f;
}

TEST(RaceWater, ABurningTrailerInTheWaterGoesOutAndAFreeSlotIsLeftAlone) {
    ConvexShape box;
    box.SetBox({2.0f, 1.0f, 4.0f});
    FinishShapeList(&box);
    TrailerTables& trailers = Trailers();
    trailers.TrailerCount = 2;
    for (int32_t i = 0; i < 2; ++i) {
        Trailer& t = trailers.Trailers[static_cast<size_t>(i)];
        t.Free = i == 0 ? 0 : 1;
        // At rest, whatever a race before left in the trailer table.
        t.Body.velocity = {};
        t.Body.angularVelocity = {};
        t.Body.enabled = 1;
        t.Body.sleepState = kAwake;
        t.Body.shapes = &box;
        t.Body.position = {0.0f, 5.0f, 0.0f};
        t.Body.ComputeMassProperties(100.0f, 1.0f);
        t.Body.SetMass(800.0f);
        t.Body.UpdateDerived();
        t.WaterLevel = 50.0f;  // 5 m: half under
        t.BurnTime = 6.0f;
        t.FireTimer = 0.1f;
        t.SmokeTimer = 0.2f;
    }
    WaterStep step;
    step.dt = 0.04f;
    step.raceClock = 10.0f;
    CarArray& cars = Cars();
    const int32_t keptCount = cars.NumCars;
    cars.NumCars = 0;
    ApplyWaterForces(cars, trailers, RaceLooseProps, step);
    cars.NumCars = keptCount;
    const Trailer& used = trailers.Trailers[0];
    EXPECT_GT(used.Body.velocity.y, 0.0f) << "lifted";
    EXPECT_EQ(used.BurnTime, 0.0f);
    EXPECT_EQ(used.FireTimer, 0.0f);
    EXPECT_EQ(used.SmokeTimer, 0.0f);
    EXPECT_GT(used.SplashTime, 0.0f);
    const Trailer& free = trailers.Trailers[1];
    EXPECT_EQ(free.Body.velocity, Vec3{});
    EXPECT_EQ(free.BurnTime, 6.0f);
    for (Trailer& t : trailers.Trailers) {
        t.Body.shapes = nullptr;
        t.Body.velocity = t.Body.angularVelocity = Vec3{};
        t.Free = 1;
        t.WaterLevel = -5000.0f;
        t.SplashTime = t.BurnTime = t.FireTimer = t.SmokeTimer = 0.0f;
    }
    trailers.TrailerCount = 0;
}

}  // namespace
}  // namespace bm
