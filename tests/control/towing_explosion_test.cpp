// A car that tows a trailer blows up: the blast breaks the trailer's parts
// off and sets it on fire for 10 to 15 seconds; the brake reaches the
// trailer at 0.7 of the car's.
#include <gtest/gtest.h>

#include "control/car_explosion.h"
#include "control/race_frame_context.h"
#include "control/race_session.h"
#include "control/simulation_step.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "tests/support/trailer_writers.h"
#include "tests/world/model_fixture.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm::test {
namespace {

class TowingCarTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        RacePhysics.RacePhysicsWorld = &world_;
        for (const CarFile& file : TrailerFolderFiles("Box"))
            dir.Write(file.path, file.bytes);
        Car& car = Cars()[0];
        car.Body.Init();
        car.Body.UpdateDerived();
        const float hitch[3] = {0.0f, 0.5f, -2.0f};
        car.TrailerIndex = Trailer::AttachTo(AcquireTrailerType("Box"), car.Body, hitch);
    }
    void TearDown() override {
        FreeAllTrailers(Cars());
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        RacePhysics.RacePhysicsWorld = nullptr;
        ModelTest::TearDown();
    }
    PhysicsWorld world_;
};

TEST_F(TowingCarTest, TheBlastBreaksTheTrailersPartsAndSetsItOnFire) {
    Car& car = Cars()[0];
    Trailer* trailer = TrailerAt(car.TrailerIndex);
    ASSERT_NE(trailer, nullptr);
    // Past the body part set's first steps.
    UpdateTrailers(0.04f, VehicleFrame{});
    UpdateTrailers(0.04f, VehicleFrame{});
    RequestCarExplosion(car, 0.0f);
    CarExplosionLinks links;
    links.FrameTime = 0.04f;
    UpdateCarExplosion(car, links);
    EXPECT_EQ(car.ExplosionState, 6);
    EXPECT_EQ(trailer->BodyParts.Nodes[1].PartState, -1);
    EXPECT_EQ(trailer->BodyParts.Nodes[2].PartState, -1);
    EXPECT_GE(trailer->BurnTime, 10.0f);
    EXPECT_LT(trailer->BurnTime, 15.0f);
}

TEST_F(TowingCarTest, TheTrailerBrakesWithSevenTenthsOfTheCarsBrake) {
    Cars().NumCars = 1;
    Car& car = Cars()[0];
    car.Active = 1;
    CurrentFrameTime().FrameTime = 0.04f;
    // The player's car held with the controls off: full brake.
    RaceInfo.Controller[0] = 0;
    RaceInfo.PlayerControlEnabled = 0;
    SimulationStepInputs inputs;
    RunSimulationStep(RaceSession{}, RaceFrameContextOf(0.04f), inputs);
    ASSERT_EQ(car.Brake, 1.0f);
    EXPECT_FLOAT_EQ(TrailerAt(car.TrailerIndex)->BrakeFactor, 0.7f);
}

}  // namespace
}  // namespace bm::test
