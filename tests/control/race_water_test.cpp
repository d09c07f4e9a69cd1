// The water over the race's records: the level raises the water level of the
// record behind a body, and the water forces reach the traffic cars and the
// trailers in use, put a burning one out and leave a parked car and a free
// slot alone.
#include "control/race_water.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "physics/collision_shape.h"
#include "physics/level_shape.h"
#include "physics/loose_props.h"
#include "physics/rigid_body.h"
#include "physics/water_forces.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

TEST(RaceWater, TheLevelRaisesTheWaterLevelOfTheRecordBehindABody) {
    Car& car = Cars()[0];
    Trailer& trailer = Trailers().Trailers[0];
    LooseProp& prop = RaceLooseProps.LooseProps[0];
    TrafficCar traffic;
    RigidBody stranger;
    stranger.kind = 2;  // a traffic car's kind without its record
    for (RigidBody* body : {&car.Body, &trailer.Body, &prop.body, &traffic.Body, &stranger})
        RaceBodyOwners().RaiseWaterLevel(*body, 50.0f);
    EXPECT_EQ(car.WaterLevel, 50.0f);
    EXPECT_EQ(trailer.WaterLevel, 50.0f);
    EXPECT_EQ(prop.waterLevel, 50.0f);
    EXPECT_EQ(traffic.WaterLevel, 50.0f);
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
    TrafficRecord noTraffic;
    ApplyWaterForces(cars, noTraffic, trailers, RaceLooseProps, step);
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

// Traffic cars float as the race's cars do: one driving in, one burning in
// the water (it goes out), one sunk to the bottom (lifted, no splash), and a
// parked one whose body is out of the world is left alone; none out of the
// water changes.
TEST(RaceWater, TrafficCarsInTheWaterAreLiftedAndPutOutAndAParkedOneIsLeftAlone) {
    ConvexShape box;
    box.SetBox({1.0f, 0.8f, 2.2f});
    FinishShapeList(&box);
    struct Case {
        const char* name;
        float waterLevel;  // game units
        bool enabled;
        float burnTime;
        bool lifted;
        bool splashed;
    };
    const Case cases[] = {
        {"half in the water", 50.0f, true, 0.0f, true, true},
        {"burning in the water", 50.0f, true, 6.0f, true, true},
        {"sunk", 200.0f, true, 0.0f, true, false},
        {"parked", 50.0f, false, 6.0f, false, false},
        {"out of the water", -5000.0f, true, 6.0f, false, false},
    };
    const int32_t n = static_cast<int32_t>(std::size(cases));
    TrafficRecord traffic;
    traffic.Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(n));
    traffic.TrafficCapacity = n;
    for (int32_t i = 0; i < n; ++i) {
        TrafficCar& car = traffic.Cars[static_cast<size_t>(i)];
        car.Body.enabled = cases[i].enabled ? 1 : 0;
        car.Body.sleepState = kAwake;
        car.Body.shapes = &box;
        car.Body.position = {10.0f * static_cast<float>(i), 5.0f, 0.0f};
        car.Body.velocity = {0.0f, 0.0f, 8.0f};  // driving in at 8 m/s
        car.Body.ComputeMassProperties(100.0f, 1.0f);
        car.Body.SetMass(1200.0f);
        car.Body.UpdateDerived();
        car.WaterLevel = cases[i].waterLevel;
        car.BurnTime = cases[i].burnTime;
        car.FireTimer = cases[i].burnTime > 0.0f ? 0.1f : 0.0f;
        car.FireSmokeTimer = cases[i].burnTime > 0.0f ? 0.2f : 0.0f;
    }
    WaterStep step;
    step.dt = 0.04f;
    step.raceClock = 10.0f;
    CarArray& cars = Cars();
    const int32_t keptCount = cars.NumCars;
    cars.NumCars = 0;
    TrailerTables& trailers = Trailers();
    const int32_t keptTrailers = trailers.TrailerCount;
    trailers.TrailerCount = 0;
    ApplyWaterForces(cars, traffic, trailers, RaceLooseProps, step);
    cars.NumCars = keptCount;
    trailers.TrailerCount = keptTrailers;
    for (int32_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const TrafficCar& car = traffic.Cars[static_cast<size_t>(i)];
        SCOPED_TRACE(c.name);
        if (c.lifted) {
            EXPECT_GT(car.Body.velocity.y, 0.0f) << "lifted";
            EXPECT_LT(car.Body.velocity.z, 8.0f) << "slowed";
            EXPECT_EQ(car.BurnTime, 0.0f) << "put out";
            EXPECT_EQ(car.FireTimer, 0.0f);
            EXPECT_EQ(car.FireSmokeTimer, 0.0f);
            EXPECT_EQ(car.WaterLevel, c.waterLevel) << "kept while in the water";
        } else {
            EXPECT_EQ(car.Body.velocity, (Vec3{0.0f, 0.0f, 8.0f}));
            EXPECT_EQ(car.BurnTime, c.burnTime) << "still burning";
        }
        if (c.splashed) {
            EXPECT_GT(car.SplashTime, 0.0f);
        } else {
            EXPECT_EQ(car.SplashTime, 0.0f);
        }
    }
}

}  // namespace
}  // namespace bm
