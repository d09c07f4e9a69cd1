// The simulation step on generated cars, mostly without a physics world: who drives
// each car, the held and wrecked player's pedals, the drone's launch and its
// ride on the carrier, the car that fell below the world, the wreck of the
// player, the order of the phases and of their calls, and the knocked
// scenery standing again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "control/car_wrecks.h"
#include "control/race_frame_context.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/race_water.h"
#include "control/simulation_step.h"
#include "drivers/route_planner.h"
#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/particles.h"
#include "physics/collision_shape.h"
#include "physics/entity_grid.h"
#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/race_physics.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "roads/track_position.h"
#include "script/mission_script.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/roads/road_fixtures.h"
#include "tests/support/level_builder.h"
#include "tests/support/race_recorders.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::RecordingMissionScript;

constexpr float kStepDt = 0.04f;

class SimulationStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentFrameTime().FrameTime = kStepDt;
        FreeTrackRoads(Roads().track);
        for (CarRoads& roads : Roads().cars)
            roads = CarRoads{};
        session_.Script = &script_;
        inputs_.Controllers = controls_;
        inputs_.Feedback = feedback_;
    }
    void TearDown() override {
        SetSimulationStepObserver(nullptr);
        FreeTrackRoads(Roads().track);
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        RaceViews[0].followedCar = 0;
        RaceViews[0].cut = false;
        CameraCutFlag = false;
        std::fill(std::begin(LastCameraMode), std::end(LastCameraMode), -1);
    }
    // n cars of a running race; the player's car 0 on controller 0, the
    // others computer-driven.
    void Race(int32_t n, int32_t mode = kModeSingleRace) {
        CurrentRaceState().RaceMode = mode;
        CurrentRaceState().RacePhase = kPhaseRunning;
        RaceInfo.RaceMode = mode;
        RaceInfo.CarCount = n;
        RaceInfo.PlayerControlEnabled = 1;
        Cars().NumCars = n;
        for (int32_t i = 0; i < n; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            car.IsParticipant = 1;
            car.Body.position = Vec3{10.0f * static_cast<float>(i), 1.0f, 0.0f};
            RaceInfo.Controller[i] = i == 0 ? 0 : -1;
            if (i != 0) car.Flags |= kCarComputerDriven;
        }
    }
    void LoadTrack() {
        TrackRoads& track = Roads().track;
        track.segments.assign(3, TrackSegment{});
        track.segments[1].distance = 100.0f;
        track.segments[1].position[2] = 100.0f;
        track.segments[2].distance = 200.0f;
        track.segments[2].position[2] = 200.0f;
        track.count = 2;
        track.RoadLength = 200.0f;
    }
    void Step() { RunSimulationStep(session_, RaceFrameContextOf(kStepDt), inputs_); }

    RecordingMissionScript script_;
    RaceSession session_;  // the script above, no other service
    std::array<CarControlInput, kStepControllerCount> controls_{};
    std::array<ControllerFeedback, kStepControllerCount> feedback_{};
    SimulationStepInputs inputs_;
};

TEST_F(SimulationStepTest, WhoDrivesACar) {
    struct Case {
        int32_t mode;
        bool track;
        uint32_t flags;
        uint8_t flyingStart;
        int32_t controller;
        bool demo;
        bool player;
    };
    const Case cases[] = {
        {kModeSingleRace, true, 0, 0, 0, false, true},
        {kModeSingleRace, true, 0, 0, -1, false, false},  // no controller
        // Out of the race: the computer drives on, except in modes 13, 15
        // and 18 and without track roads.
        {kModeSingleRace, true, kCarOutOfRace, 0, 0, false, false},
        {kModeDestroy, true, kCarOutOfRace, 0, 0, false, true},
        {kModeStop, true, kCarOutOfRace, 0, 0, false, true},
        {kModeBrakeFail, true, kCarOutOfRace, 0, 0, false, true},
        {kModeSingleRace, false, kCarOutOfRace, 0, 0, false, true},
        // The run-up of a flying start.
        {kModeSingleRace, true, kCarHeldAtStart, 1, 0, false, false},
        {kModeSingleRace, true, kCarHeldAtStart, 0, 0, false, true},
        // The attract mode.
        {kModeSingleRace, true, 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " track " << c.track << " flags " << c.flags);
        SetUp();
        Race(1, c.mode);
        if (c.track) LoadTrack();
        RaceInfo.FlyingStart = c.flyingStart;
        Car& car = Cars()[0];
        car.Flags = c.flags;
        EXPECT_EQ(PlayerDrivesCar(car, c.controller, c.demo), c.player);
    }
}

TEST_F(SimulationStepTest, ThePlayerCarStandsWhilePlayerControlIsOff) {
    Race(1);
    controls_[0].Throttle = 1.0f;
    RaceInfo.PlayerControlEnabled = 0;
    Step();
    EXPECT_EQ(Cars()[0].Throttle, 0.0f);
    EXPECT_EQ(Cars()[0].Brake, 1.0f);
    RaceInfo.PlayerControlEnabled = 1;
    Step();
    EXPECT_GT(Cars()[0].Throttle, 0.0f);
}

TEST_F(SimulationStepTest, AWreckedCarsPedals) {
    struct Case {
        int16_t reason;
        float brake;
    };
    for (const Case& c : {Case{kEndKnockedOut, 0.6f}, Case{kEndWrecked, 0.0f}}) {
        SCOPED_TRACE(c.reason);
        SetUp();
        Race(2);
        controls_[0].Throttle = 1.0f;
        for (int32_t i = 0; i < 2; ++i) {
            Cars()[i].Wrecked = 1;
            Cars()[i].EndReason = c.reason;
        }
        Step();
        EXPECT_EQ(Cars()[0].Throttle, 0.0f);
        EXPECT_EQ(Cars()[0].Brake, c.brake) << "reason 3 keeps the input's brake";
        // A computer car keeps its driver's pedals: standing without track
        // roads, it holds on the handbrake.
        EXPECT_EQ(Cars()[1].Brake, 0.0f);
        EXPECT_EQ(Cars()[1].Handbrake, 1.0f);
        EXPECT_EQ(CurrentRaceState().AllWrecked, 1);
    }
}

TEST_F(SimulationStepTest, AllWreckedNeedsThePlayerAloneOrInSplitScreenEveryCar) {
    struct Case {
        uint8_t split;
        uint8_t wrecked[3];
        uint8_t allWrecked;
    };
    const Case cases[] = {
        {0, {1, 0, 0}, 1}, {0, {0, 1, 1}, 0}, {1, {1, 1, 0}, 0}, {1, {1, 1, 1}, 1}, {1, {0, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Race(3);
        RaceInfo.SplitScreen = c.split;
        for (int32_t i = 0; i < 3; ++i)
            Cars()[i].Wrecked = c.wrecked[i];
        Step();
        EXPECT_EQ(CurrentRaceState().AllWrecked, c.allWrecked) << int{c.split};
    }
}

TEST_F(SimulationStepTest, ADroneLaunchedByAComputerCarMovesNobodyButIsRepaired) {
    Race(3);
    RaceInfo.DroneAllowed = 1;
    RaceInfo.Nitro = 0.5f;
    Car& carrier = Cars()[1];
    Car& drone = Cars()[2];
    carrier.DroneIndex = 2;
    carrier.ActionButton = 1;
    drone.IsDrone = 1;
    drone.CarrierIndex = 1;
    // A drone that was wrecked and burnt its nitro on its last outing.
    drone.Wrecked = 1;
    drone.EndReason = kEndWrecked;
    drone.EngineDamage = 100.0f;
    drone.TyreWear[2] = 80.0f;
    drone.NitroAmount = 0.0f;
    Step();
    EXPECT_EQ(drone.Wrecked, 0);
    EXPECT_EQ(drone.EndReason, 0);
    EXPECT_EQ(drone.EngineDamage, 0.0f);
    EXPECT_EQ(drone.TyreWear[2], 0.0f);
    EXPECT_EQ(drone.NitroAmount, 0.5f) << "refilled to the race's amount";
    EXPECT_EQ(drone.DroneFree, 1);
    EXPECT_EQ(carrier.DroneFree, 1);
    EXPECT_EQ(carrier.ActionButton, 0);
    EXPECT_EQ(drone.BodyEnabled, 1);
    EXPECT_EQ(Cars().PlayerCar, 0);
    EXPECT_EQ(RaceInfo.Controller[0], 0);
    EXPECT_TRUE(script_.calls.empty());
}

TEST_F(SimulationStepTest, ThePlayerMovesIntoItsLaunchedDrone) {
    Race(2);
    RaceInfo.DroneAllowed = 1;
    LoadTrack();
    Car& carrier = Cars()[0];
    Car& drone = Cars()[1];
    carrier.DroneIndex = 1;
    drone.IsDrone = 1;
    drone.CarrierIndex = 0;
    controls_[0].Held = controls_[0].Pressed = kCarActAction;  // the player's action button
    LastCameraMode[0] = 2;                                     // the far chase of controller 0
    LastCameraMode[1] = 1;
    Step();
    EXPECT_EQ(LastCameraMode[0], -1) << "the controller's camera starts over";
    EXPECT_EQ(LastCameraMode[1], 1) << "another controller's camera stays";
    EXPECT_EQ(Cars().PlayerCar, 1);
    EXPECT_EQ(RaceInfo.PlayerCar, 1);
    EXPECT_EQ(Cars().ViewCar, 1);
    EXPECT_EQ(RaceViews[0].followedCar, 1);
    EXPECT_EQ(RaceInfo.Controller[1], 0);
    EXPECT_EQ(RaceInfo.Controller[0], -1);
    EXPECT_NE(carrier.Flags & kCarComputerDriven, 0u);
    EXPECT_EQ(drone.Flags & kCarComputerDriven, 0u);
    EXPECT_EQ(carrier.AiRole, 4);
    EXPECT_EQ(carrier.AiRoleTarget, 1);
    EXPECT_TRUE(CameraCutFlag);
    ASSERT_FALSE(script_.calls.empty());
    EXPECT_EQ(script_.calls.back().name, "OnDroneLaunched");
}

TEST_F(SimulationStepTest, AnUnlaunchedDroneRidesOnItsCarrierOutsideThePhysics) {
    Race(2);
    Car& carrier = Cars()[0];
    Car& drone = Cars()[1];
    carrier.DroneIndex = 1;
    drone.IsDrone = 1;
    drone.CarrierIndex = 0;
    // The carrier turned a quarter about the up axis: its axes are the rows.
    carrier.Body.rotation = Mat3{{0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}};
    QuaternionFromRotation(carrier.Body.rotation, carrier.Body.orientation);
    carrier.Body.position = Vec3{5.0f, 2.0f, 7.0f};
    carrier.Body.velocity = Vec3{1.0f, 0.0f, 0.0f};
    carrier.Body.UpdateDerived();
    Step();
    EXPECT_EQ(drone.BodyEnabled, 0);
    EXPECT_EQ(drone.Body.enabled, 0);
    // 0.05 along the second axis (0, 1, 0) and 1.5 along the third (1, 0, 0).
    EXPECT_NEAR(drone.Body.position.x, 6.5f, 1e-5f);
    EXPECT_NEAR(drone.Body.position.y, 2.05f, 1e-5f);
    EXPECT_NEAR(drone.Body.position.z, 7.0f, 1e-5f);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(drone.Body.rotation.m[k], carrier.Body.rotation.m[k], 1e-5f) << k;
    EXPECT_NEAR(drone.Pos[0], 65.0f, 1e-3f) << "the car pulled its pose from the body";
    EXPECT_NEAR(drone.Body.velocity.x, 1.0f, 1e-5f);
}

TEST_F(SimulationStepTest, ACarFarBelowTheWorldComesBackAboveItInTheSameStep) {
    Race(1);
    Car& car = Cars()[0];
    car.Pos[1] = -20000.0f;
    car.Body.position.y = -2000.0f;
    Step();
    EXPECT_FLOAT_EQ(car.Pos[1], 20000.0f);
    EXPECT_FLOAT_EQ(car.Body.position.y, 2000.0f);
}

TEST_F(SimulationStepTest, EachStepFindsTheCarsRoadPositions) {
    test::TempDir dir;
    test::RoadNetWriter w;
    w.AddRoad(w.AddNode(-500, 0, 0), w.AddNode(1500, 0, 0));
    w.GroupLinks();
    ASSERT_TRUE(test::LoadNet(Roads().net, dir, w));
    Race(2);
    for (int32_t i = 0; i < 2; ++i)
        CreateRoutePlan(Roads(), Cars()[i]);
    Step();
    for (int32_t i = 0; i < 2; ++i) {
        const RoadPosition& position = Roads().cars[static_cast<size_t>(i)].roadPosition;
        EXPECT_EQ(position.segment, 0) << i;
        EXPECT_NEAR(position.t, (Cars()[i].Pos[0] + 500.0f) / 2000.0f, 1e-3f) << i;
    }
    for (int32_t i = 0; i < 2; ++i)
        FreeCarRoads(Roads(), Cars()[i]);
    Roads().net.Clear();
}

// The phases, and within them the calls into the physics and the effects:
// the entity grid first; the traffic's first half before and its second
// half right after the physics step; the water and the drones' flight assist right
// before the physics step; the knocked scenery stands
// again after the effects and before this step's candidates are knocked
// loose.
TEST_F(SimulationStepTest, ThePhasesAndTheirCallsRunInOrder) {
    class Phases final : public SimulationStepObserver {
    public:
        void OnPhase(int32_t phase) override { seen.push_back("phase " + std::to_string(phase)); }
        void OnCall(StepCall call) override {
            static const char* const kNames[] = {"grid",       "traffic",         "water",    "drones",
                                                 "physics",    "traffic physics", "emitters", "particles",
                                                 "explosions", "restore",         "props"};
            seen.push_back(kNames[static_cast<size_t>(call)]);
        }
        std::vector<std::string> seen;
    } phases;
    SetSimulationStepObserver(&phases);
    CreatePhysicsWorld();
    ResetPhysicsWorld();
    Race(2);
    Step();
    DestroyPhysicsWorld();
    EXPECT_EQ(phases.seen, (std::vector<std::string>{
                               "phase 1", "grid", "phase 2", "phase 3", "phase 4", "phase 5", "traffic",
                               "water", "drones", "physics", "traffic physics", "phase 6", "phase 7",
                               "phase 8", "emitters", "particles", "explosions", "restore", "props"}));
}

// An object knocked down whose prop was recycled stays down while the view
// is near and stands again, with its restore event, in the first step that
// finds the view more than 2000 units away.
TEST_F(SimulationStepTest, AKnockedObjectStandsAgainOnceTheViewIsFarAway) {
    test::LevelBuilder builder(4, 4);
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {100, 10, 0}, 0.5f);
    LevelGeometry level;
    ASSERT_TRUE(level.Assign(builder.Build()));
    RaceLooseProps.level = &level;
    const int32_t index = builder.ObjectIndex(handle);
    LevelPlacement& object = *level.Placement(PlacementList::Scene, index);
    const uint32_t id = KnockedId(1, index);
    object.gone = 1;
    ASSERT_TRUE(EnterKnockedObject(RaceLooseProps, id, 1.0f));
    Race(1);
    CurrentReplayState().RaceClock = 25.0f;
    RenderView& view = RaceViews[0];
    const float kept[3] = {view.position[0], view.position[1], view.position[2]};
    view.position[0] = -1800.0f;  // 1900 units away
    Step();
    EXPECT_EQ(object.gone, 1);
    EXPECT_EQ(RaceLooseProps.knocked.KnockedObjectCount, 1);
    view.position[0] = -1950.0f;  // 2050 units away
    Step();
    EXPECT_EQ(object.gone, 0);
    EXPECT_EQ(RaceLooseProps.knocked.KnockedObjectCount, 0);
    ASSERT_EQ(RaceLooseProps.knocked.KnockEventCount, 2);
    EXPECT_EQ(RaceLooseProps.knocked.KnockHistory[1].id, id);
    EXPECT_EQ(RaceLooseProps.knocked.KnockHistory[1].time, 25.0f);
    std::copy(std::begin(kept), std::end(kept), view.position);
    ClearLooseProps(RaceLooseProps);
    RaceLooseProps.level = nullptr;
    CurrentReplayState() = ReplayState{};
}

// A car half in a lake, driving across it: the level raises its water level
// in the physics step, and from the next step on the water lifts it and
// slows it against the same car over dry ground far below; it throws up
// spray and drops.
TEST_F(SimulationStepTest, TheWaterLiftsAndSlowsACarInIt) {
    struct Run {
        float waterLevel;
        Vec3 velocity;
        int32_t clouds;
    };
    auto run = [&](bool water) {
        SetUp();
        ResetEffectPools();
        test::LevelBuilder builder(4, 4);
        if (water)
            builder.AddQuad({-500, 50, -500}, {500, 50, 500}, test::LevelBuilder::kWaterMaterial);  // at 5 m
        else
            builder.AddQuad({-500, -5000, -500}, {500, -5000, 500});
        EXPECT_TRUE(RaceLevel.Assign(builder.Build()));
        RacePhysics.bodyOwners = &RaceBodyOwners();
        CreatePhysicsWorld();
        ResetPhysicsWorld();
        PlaceBoundaryPlanes(4, 4);
        Race(1);
        Car& car = Cars()[0];
        ConvexShape box;
        box.SetBox({2.0f, 1.0f, 4.0f});
        FinishShapeList(&box);
        RigidBody& body = car.Body;
        body.shapes = &box;
        body.position = {0.0f, 5.0f, 0.0f};
        body.ComputeMassProperties(100.0f, 1.0f);
        body.SetMass(1200.0f);
        body.UpdateDerived();
        body.velocity = {10.0f, 0.0f, 0.0f};
        RacePhysics.RacePhysicsWorld->AddBody(&body);
        // The race clock runs on as the recorder moves it.
        for (int32_t i = 0; i < 10; ++i) {
            CurrentReplayState().RaceClock += kStepDt;
            Step();
        }
        const Run result{car.WaterLevel, body.velocity, Clouds.liveCount};
        CurrentReplayState() = ReplayState{};
        RacePhysics.RacePhysicsWorld->RemoveBody(&body);
        body.shapes = nullptr;
        DestroyPhysicsWorld();
        RacePhysics.bodyOwners = nullptr;
        RaceLevel.Clear();
        ResetEffectPools();
        return result;
    };
    const Run dry = run(false);
    const Run wet = run(true);
    EXPECT_EQ(dry.waterLevel, -5000.0f);
    EXPECT_EQ(wet.waterLevel, 50.0f);
    EXPECT_LT(dry.velocity.y, -4.0f) << "falling freely";
    EXPECT_GT(wet.velocity.y, dry.velocity.y + 2.0f) << "lifted";
    EXPECT_NEAR(dry.velocity.x, 10.0f, 1e-3f);
    EXPECT_LT(wet.velocity.x, 9.0f) << "slowed";
    EXPECT_EQ(dry.clouds, 0);
    EXPECT_GT(wet.clouds, 0) << "spray and drops";
}

// A drone paired with its carrier turns along its flight path while it
// flies fast without contacts, by at most π rad/s per second of the step;
// a drone of nobody's and a plain car in the same flight keep their spin.
TEST_F(SimulationStepTest, OnlyAPairedDroneTurnsAlongItsFlightPath) {
    struct Case {
        uint8_t isDrone;
        int32_t carrier;
        bool turns;
    };
    const Case cases[] = {{1, 0, true}, {1, -1, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drone " << int{c.isDrone} << " carrier " << c.carrier);
        SetUp();
        Race(2);
        Car& car = Cars()[1];
        car.IsDrone = c.isDrone;
        car.DroneFree = 1;
        car.CarrierIndex = c.carrier;
        RigidBody& body = car.Body;
        const float half = 15.0f * 3.1415927f / 180.0f;  // yawed by 30°
        body.orientation[0] = body.orientation[2] = 0.0f;
        body.orientation[1] = std::sin(half);
        body.orientation[3] = std::cos(half);
        body.UpdateDerived();
        body.velocity = {0.0f, 0.0f, 30.0f};
        Step();
        if (c.turns) {
            // About the vertical axis, back towards the flight path.
            EXPECT_NEAR(std::fabs(body.angularVelocity.y), 3.1415927f * kStepDt, 1e-5f);
            EXPECT_NEAR(Length(body.angularVelocity), 3.1415927f * kStepDt, 1e-5f);
        } else {
            EXPECT_EQ(body.angularVelocity, Vec3{});
        }
    }
}

// The effects move once per step with the step's time and the race's
// clock: a cloud ages, an emitter that is due fires, a particle's life runs
// down and an explosion ages.
TEST_F(SimulationStepTest, EachStepMovesTheEffectsOnce) {
    ResetEffectPools();
    ResetParticles(12.0f, true);
    InitExplosions(1, 12.0f);
    Race(1);
    CurrentReplayState().RaceClock = 2.0f;
    const float at[3] = {0.0f, 5.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const EffectMoment now{2.0f, nullptr};
    SpawnCloud(now, at, up, 2.0f, 1.0f, 5.0f, 0x808080u, kCloudSmoke);
    ParticleDescriptor drop;
    drop.emitter = kParticleWaterDrops;
    drop.lifetime = 1000;
    drop.size = 1.0f;
    for (int32_t i = 0; i < 64 && Particles.liveCount == 0; ++i)
        EmitParticle(drop, now);
    ASSERT_EQ(Particles.liveCount, 1);
    const int32_t particle = Particles.emitters[kParticleWaterDrops].head;
    ASSERT_GE(particle, 0);
    const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    AddExplosion(at, identity, 1.0f, ExplosionProgram::Small, 0.0f);
    ASSERT_EQ(Explosions.count, 1);

    Step();
    EXPECT_FLOAT_EQ(Clouds.clouds[0].age, kStepDt);
    // The step's whole milliseconds (0.04 as a float is a little below 40).
    EXPECT_LT(Particles.particles[particle].lifetime, 1000);
    EXPECT_GE(Particles.particles[particle].lifetime, 1000 - 40);
    EXPECT_FLOAT_EQ(Explosions.slots[0].age, kStepDt);
    ResetEffectPools();
    ResetParticles(12.0f, false);
    StopExplosions();
    CurrentReplayState() = ReplayState{};
}

TEST_F(SimulationStepTest, TheVibrationLevelsFadeAndAreHeldAtZero) {
    Race(1);
    Car& car = Cars()[0];
    car.ImpactShake = 1.0f;
    Step();
    EXPECT_NEAR(car.ImpactShake, 1.0f - 1.5f * kStepDt, 1e-6f);
    EXPECT_NEAR(feedback_[0].Rumble, car.ImpactShake, 1e-6f) << "the controller's rumble";
    car.ShakeHold = 0.5f;
    Step();
    EXPECT_EQ(car.ImpactShake, 0.0f);
    EXPECT_EQ(feedback_[0].Rumble, 0.0f);
}

// The step's entity grid holds the towed trailers and the obstacles of the
// active triggers besides the cars: an obstacle that comes blocks the track
// segments at its box and frees them when its trigger goes off, and the
// route planner reading the grid drives round the trailer and stops before
// the obstacle.
TEST_F(SimulationStepTest, TrailersAndActiveTriggerObstaclesEnterTheGridAndBlockTheRoad) {
    Race(1);
    LoadTrack();
    InitEntityGrid(RaceEntityGrid, 64);
    // A trailer standing on the road 200 units ahead, one freed slot.
    TrailerTables& trailers = Trailers();
    trailers.TrailerCount = 2;
    trailers.Types[0].Bounds[0] = -12.0f;
    trailers.Types[0].Bounds[2] = -30.0f;
    trailers.Types[0].Bounds[3] = 12.0f;
    trailers.Types[0].Bounds[5] = 30.0f;
    Trailer& trailer = trailers.Trailers[0];
    trailer.Free = 0;
    trailer.Type = &trailers.Types[0];
    trailer.Body.enabled = 1;
    trailer.Body.position = Vec3{0.0f, 0.0f, 20.0f};
    trailers.Trailers[1].Body.enabled = 1;  // free: not in the race
    // Two obstacle triggers: the active one 400 units ahead, its box
    // reaching back over the start of the track's second segment, the
    // other switched off.
    TriggerSystem system;
    TriggerSet& set = system.triggers();
    ASSERT_TRUE(set.SetGrid(8, 8));
    const float axes[3][3] = {{50, 0, 0}, {0, 20, 0}, {0, 0, 310}};
    const float on[3] = {0.0f, 0.0f, 400.0f};
    const float off[3] = {0.0f, 0.0f, 1500.0f};
    const int32_t active = system.InsertTrigger(axes, on, kTriggerInUse | kTriggerActive, "Barrier");
    const int32_t idle = system.InsertTrigger(axes, off, kTriggerInUse, "Idle");
    for (const int32_t t : {active, idle}) {
        TriggerObstacle obstacle;
        obstacle.trigger = t;
        const float* c = set.At(static_cast<size_t>(t)).Centre;
        obstacle.centre = {c[0], c[1], c[2]};
        obstacle.bounds = {{-50.0f, -20.0f, -5.0f}, {50.0f, 20.0f, 5.0f}};
        obstacle.forRaceDrivers = 1;
        set.obstacles.push_back(obstacle);
    }
    LuaTriggerObstacles obstacles(system);
    session_.Obstacles = &obstacles;

    Step();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < RaceEntityGrid.count; ++i)
        ids.push_back(RaceEntityGrid.entries[static_cast<size_t>(i)].id);
    EXPECT_EQ(ids, (std::vector<int32_t>{kEntityCar, kEntityTrailer, kEntityObstacle}));
    const std::vector<TrackSegment>& segments = Roads().track.segments;
    EXPECT_EQ(segments[0].blocked, 1);
    EXPECT_EQ(segments[1].blocked, 1);

    // The planner of a car behind them at 20 m/s, on the step's grid:
    // round the trailer, to a stop before the barrier.
    test::TempDir dir;
    RoadNet net;
    ASSERT_TRUE(test::LoadNet(net, dir, test::StraightRoad(2000.0f)));
    RoutePlan plan;
    plan.Allocate(net);
    test::TestObject own(kMovingComputerCar, {0, 0, 10}, {0, 0, 20});
    plan.ownObject = &own;
    const std::vector<int16_t> route{0};
    Plan(plan, test::Request(route, {0, 0, 10}, {0, 0, 1}), &RaceEntityGrid);
    bool trailerSeen = false;
    bool barrierSeen = false;
    for (int32_t i = 0; i < plan.obstacleCount; ++i) {
        const PathObstacle& r = plan.obstacles[static_cast<size_t>(i)];
        trailerSeen = trailerSeen || (r.object == &trailer.Moving && r.distance > 0.0f);
        barrierSeen = barrierSeen || (r.object == &set.obstacles[0] && r.distance > 0.0f);
    }
    EXPECT_TRUE(trailerSeen);
    EXPECT_TRUE(barrierSeen);
    bool passed = false;
    int32_t stops = 0;
    for (int32_t i = 0; i < plan.finalCount; ++i) {
        const PathNode& node = plan.finalPath[static_cast<size_t>(i)];
        if (std::fabs(node.roadDistance - 200.0f) < 20.0f)
            passed = passed || std::fabs(node.lateralOffset) > 20.0f;
        stops += node.stop;
    }
    EXPECT_TRUE(passed) << "the path leaves the trailer's lane";
    EXPECT_GT(stops, 0) << "the path stops before the barrier";

    // The trigger goes off: its obstacle leaves the grid and the road.
    system.SetGroupActive(active, false);
    Step();
    EXPECT_EQ(RaceEntityGrid.count, 2);
    EXPECT_EQ(segments[0].blocked, 0);
    EXPECT_EQ(segments[1].blocked, 0);

    FreeEntityGrid(RaceEntityGrid);
    for (Trailer& t : trailers.Trailers) {
        t.Free = 1;
        t.Type = nullptr;
        t.Body.enabled = 0;
    }
    for (float& b : trailers.Types[0].Bounds)
        b = 0.0f;
    trailers.TrailerCount = 0;
}

// Hears what comes and goes in the step's grid, by tagged id.
class GridReports final : public EntityGridListener {
public:
    void ObjectAppeared(MovingObject& object) override { appeared.push_back(object.gridId); }
    void ObjectVanished(MovingObject& /*object*/, int32_t id) override { vanished.push_back(id); }
    std::vector<int32_t> appeared, vanished;
};

// The step's entity grid holds the traffic cars on the road and the
// helicopters in the air besides the race's cars, so that the traffic
// manager hears of them: a traffic car or helicopter that is not out (its
// body switched off), or a traffic car beyond the race's share of the
// traffic, is not registered; one that leaves the road or lands is
// reported gone in the next step.
TEST_F(SimulationStepTest, TrafficCarsAndHelicoptersEnterTheGrid) {
    Race(1);
    InitEntityGrid(RaceEntityGrid, 64);
    GridReports reports;
    RaceEntityGrid.listener = &reports;
    TrafficRecord& traffic = RaceTraffic();
    traffic.Cars = std::make_unique<TrafficCar[]>(4);
    traffic.TrafficCapacity = 4;
    traffic.LoadedTrafficCount = 4;
    traffic.ActiveTrafficCount = 3;
    const uint8_t trafficOn[4] = {1, 0, 1, 1};  // the last beyond the race's share
    for (int32_t i = 0; i < 4; ++i)
        traffic.Cars[i].Body.enabled = trafficOn[i];
    HeliTable& helis = traffic.Helis;
    helis.count = 3;
    const uint8_t heliOn[3] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i)
        helis.helis[i].body.enabled = heliOn[i];
    helis.helis[3].body.enabled = 1;  // no helicopter of the race

    Step();
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < RaceEntityGrid.count; ++i)
        ids.push_back(RaceEntityGrid.entries[static_cast<size_t>(i)].id);
    const std::vector<int32_t> expected{kEntityCar, kEntityTraffic, kEntityTraffic + 2, kEntityHelicopter + 1,
                                        kEntityHelicopter + 2};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(reports.appeared, expected);
    EXPECT_TRUE(reports.vanished.empty());
    EXPECT_EQ(traffic.Cars[2].Moving.gridId, kEntityTraffic + 2);
    EXPECT_EQ(helis.helis[1].moving.gridId, kEntityHelicopter + 1);
    EXPECT_EQ(helis.helis[1].moving.Kind(), kMovingHelicopter);

    // The same things the next step: no report. Then traffic car 2 leaves
    // the road and helicopter 1 is hidden.
    reports.appeared.clear();
    Step();
    EXPECT_TRUE(reports.appeared.empty());
    EXPECT_TRUE(reports.vanished.empty());
    traffic.Cars[2].Body.enabled = 0;
    helis.helis[1].body.enabled = 0;
    Step();
    EXPECT_TRUE(reports.appeared.empty());
    EXPECT_EQ(reports.vanished, (std::vector<int32_t>{kEntityTraffic + 2, kEntityHelicopter + 1}));

    RaceEntityGrid.listener = nullptr;
    FreeEntityGrid(RaceEntityGrid);
    traffic.Cars.reset();
    traffic.TrafficCapacity = traffic.LoadedTrafficCount = traffic.ActiveTrafficCount = 0;
    for (Heli& heli : helis.helis)
        heli.body.enabled = 1;
    helis.count = 0;
}

// The driving assist reads the track ahead for the player's car: at 30 m/s
// before a bend of radius 30 the full throttle the player asks for is taken
// back (option 2 also brakes); without the option, in a free ride or in a
// car held at the start the player's own pedals stay.
TEST_F(SimulationStepTest, TheDrivingAssistSlowsThePlayersCarBeforeABend) {
    struct Case {
        const char* what;
        int32_t assist;
        int32_t mode;
        uint32_t flags;
        bool slowed;
        bool braked;
    };
    const Case cases[] = {
        {"assist off", 0, kModeSingleRace, 0, false, false},
        {"assist 1", 1, kModeSingleRace, 0, true, false},
        {"assist 2", 2, kModeSingleRace, 0, true, true},
        {"a free ride", 2, kModeFreeRide, 0, false, false},
        {"held at the start", 2, kModeSingleRace, kCarHeldAtStart, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Race(1, c.mode);
        test::TrkWriter writer;
        writer.SetStraight(100, 50.0f);
        Roads().track = test::TrackFromWriter(writer);
        for (int i = 20; i < 30; ++i)
            Roads().track.segments[static_cast<size_t>(i)].roadRadius = 30.0f;
        Car& car = Cars()[0];
        car.Flags |= c.flags;
        car.Grip = 1.0f;
        car.MassCopy = 1000.0f;
        const float* p = Roads().track.segments[18].position;
        std::copy_n(p, 3, car.Pos);
        car.Speed = 30.0f;
        car.Vel[2] = 30.0f;
        TrackPosition& tp = Roads().cars[0].trackPosition;
        tp.segment = 18;
        UpdateTrackPosition(Roads().track, tp, p[0], p[1], p[2]);
        inputs_.DrivingAssist = c.assist;
        controls_[0].Throttle = 1.0f;
        // The control pass's pedals, before the drivetrain reads them.
        struct Pedals final : SimulationStepObserver {
            void OnPhase(int32_t phase) override {
                if (phase != 3) return;
                throttle = Cars()[0].Throttle;
                brake = Cars()[0].Brake;
            }
            float throttle = -1.0f;
            float brake = -1.0f;
        } pedals;
        SetSimulationStepObserver(&pedals);
        Step();
        SetSimulationStepObserver(nullptr);
        if (c.slowed) {
            EXPECT_LT(pedals.throttle, 0.5f);
        } else {
            EXPECT_EQ(pedals.throttle, 1.0f);
        }
        // (A car held at the start stands on its brake anyway.)
        if (c.flags == 0) {
            EXPECT_EQ(pedals.brake > 0.0f, c.braked);
        }
    }
}

}  // namespace
}  // namespace bm
