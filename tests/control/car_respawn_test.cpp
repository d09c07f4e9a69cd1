// The explosion sequence of a car, the respawn point it returns to, and the
// set-back of a car that left the track: the off-track test, the grace
// period and the countdown, the placement, the "Speed" mode's explosion and
// the drone's return to its carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "camera/render_view.h"
#include "control/car_explosion.h"
#include "control/car_respawn.h"
#include "effects/explosions.h"
#include "race/action_replay.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A step with no exact binary form, for tests that do not compare times exactly. The step below is
// 1/16 s, which floats hold exactly, so 2 s is precisely 32 steps and timers can be compared with
// EXPECT_EQ.
constexpr float kRespawnDt = 0.04f;
constexpr float kExactDt = 0.0625f;  // the countdowns' times are whole steps of it

// Cars, roads, explosions, views and race state are globals shared by all tests. The fixtures call
// this before and after each test, and many tests call SetUp again inside a loop so that one case
// cannot leak into the next.
void ResetRace() {
    Cars().ResetAll();
    ClearRaceInfo(RaceInfo);
    CurrentRaceState() = RaceState{};
    FreeTrackRoads(Roads().track);
    for (CarRoads& roads : Roads().cars)
        roads = CarRoads{};
    StopExplosions();
    RaceViews[0] = RenderView{};
    CameraCutFlag = false;
    std::fill(std::begin(LastCameraMode), std::end(LastCameraMode), -1);
}

// ---- The explosion sequence ----------------------------------------------------

class CarExplosionTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRace(); }
    void TearDown() override { ResetRace(); }
    // Steps until the sequence has run or n steps passed; the steps taken.
    int32_t RunUntilDone(Car& car, int32_t n, float dt = kRespawnDt) {
        // The links are built anew on each call and carry nothing but the step length. The
        // progress itself is kept in the car, so a test can stop and go on with a second call.
        CarExplosionLinks links;
        links.FrameTime = dt;
        for (int32_t i = 1; i <= n; ++i) {
            UpdateCarExplosion(car, links);
            // Both end states count as done: 6 after a blast on land, 5 after one over water. If
            // neither is reached the result is n + 1, which a caller can tell from a finish on the
            // last step.
            if (car.ExplosionState >= 5) return i;
        }
        return n + 1;
    }
};

TEST_F(CarExplosionTest, OnLandTheNextStepOverWaterAfterThreeMoreStatesAtTheSurface) {
    // The explosion time starts at minus the delay and must pass 0, not just reach it. With 0.5 s
    // and steps of 1/8 s it stands at 0 after four steps, so the blast comes on the fifth.
    struct Case {
        const char* name;
        float water;
        float delay;
        int32_t steps;  // steps of 1/8 s until the sequence has run
        int32_t state;  // ExplosionState after it
        float blastY;   // the blast's height
        float size;
    };
    const Case cases[] = {
        {"land, no delay", -5000.0f, 0.0f, 1, 6, 30.0f, 8.0f},
        {"land, 0.5 s", -5000.0f, 0.5f, 5, 6, 30.0f, 8.0f},
        // The states advance when the time passes 0, 0.2, 0.4 and 0.6:
        // at 0.125, 0.25, 0.5 and 0.625.
        {"water, no delay", 12.0f, 0.0f, 5, 5, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Car& car = Cars()[0];
        car.Pos[0] = 100.0f;
        // The car's height differs from the water level of 12 used below, so the blast's height
        // tells whether it was placed at the car or at the surface.
        car.Pos[1] = 30.0f;
        car.WaterLevel = c.water;
        RequestCarExplosion(car, c.delay);
        EXPECT_EQ(car.ExplosionState, 1);
        EXPECT_EQ(car.SetBackPending, 1);
        EXPECT_EQ(RunUntilDone(car, 50, 0.125f), c.steps);
        EXPECT_EQ(car.ExplosionState, c.state);
        EXPECT_EQ(car.EndReason, 5);
        ASSERT_EQ(Explosions.count, 1);
        EXPECT_FLOAT_EQ(Explosions.slots[0].position[0], 100.0f);
        EXPECT_FLOAT_EQ(Explosions.slots[0].position[1], c.blastY);
        EXPECT_FLOAT_EQ(Explosions.slots[0].scale, c.size);
    }
}

TEST_F(CarExplosionTest, ASecondRequestChangesNothingAndADroneOnItsCarrierKeepsItsEndReason) {
    Car& car = Cars()[0];
    car.SetBackPending = 2;
    RequestCarExplosion(car, 1.0f);
    EXPECT_EQ(car.SetBackPending, 2) << "a pending set-back stays as it is";
    // A request without delay would blow the car up on the next step if it were accepted. The time
    // staying at -1 shows that the first request still rules.
    RequestCarExplosion(car, 0.0f);
    EXPECT_FLOAT_EQ(car.ExplosionTime, -1.0f) << "armed once";
    RunUntilDone(car, 100);
    // The same call after the blast must neither restart the sequence nor add a second explosion.
    RequestCarExplosion(car, 0.0f);
    EXPECT_EQ(car.ExplosionState, 6) << "the sequence has run";
    EXPECT_EQ(Explosions.count, 1);

    for (const float water : {-5000.0f, 4.0f}) {
        SetUp();
        Car& drone = Cars()[1];
        // DroneFree stays unset, so this drone still sits on its carrier. Its end reason of 2 must
        // survive the blast, where the car in the test above was given 5.
        drone.IsDrone = 1;
        drone.CarrierIndex = 0;
        drone.EndReason = 2;
        drone.WaterLevel = water;
        RequestCarExplosion(drone, 0.0f);
        RunUntilDone(drone, 50);
        EXPECT_EQ(drone.EndReason, 2) << water;
        EXPECT_EQ(Explosions.count, 1) << "it blows up all the same";
    }
}

TEST_F(CarExplosionTest, ACarArmedOnLandThatReachesWaterExplodesByTheWaterRule) {
    Car& car = Cars()[0];
    // On land the blast would come on the eighth step, when -0.3 + 8 * 0.04 passes 0. The water
    // level changes after the first step, so the rule has to be chosen while the sequence runs and
    // not when it is armed.
    RequestCarExplosion(car, 0.3f);
    CarExplosionLinks links;
    links.FrameTime = kRespawnDt;
    UpdateCarExplosion(car, links);
    car.WaterLevel = 5.0f;  // it drove out over the water
    // Eleven steps in all bring the time to 0.14: past 0, so the state is at least 2, but short of
    // the 0.6 at which the water blast comes.
    EXPECT_GT(RunUntilDone(car, 10), 10) << "still sinking";
    EXPECT_GE(car.ExplosionState, 2);
    RunUntilDone(car, 50);
    EXPECT_EQ(car.ExplosionState, 5);
    ASSERT_EQ(Explosions.count, 1);
    EXPECT_FLOAT_EQ(Explosions.slots[0].position[1], 5.0f);
}

// ---- The respawn point ------------------------------------------------------------

class RespawnPointTest : public ::testing::Test {
protected:
    // Sets up a car that meets all conditions for recording a respawn point, so that a test can
    // break one at a time and know which one stopped it.
    void SetUp() override {
        ResetRace();
        Car& car = Cars()[0];
        car.Active = 1;
        car.WheelCount = 4;
        car.SinceStaticContact = car.SinceBodyContact = 5.0f;
        // The current and the previous position differ, which shows later which of the two was
        // recorded.
        car.Pos[0] = 10.0f;
        car.PrevPos[0] = 9.0f;
        for (int32_t i = 0; i < 4; ++i) {
            car.Wheels[i].onGround = 1;
            car.Wheels[i].contactIndex = i;
            car.Wheels[i].contactNormal = Vec3{0.0f, 1.0f, 0.0f};
        }
        Roads().cars[0].trackPosition.segment = 7;
        Roads().cars[0].roadPosition.segment = 3;
        Roads().cars[0].roadPosition.t = 0.25f;
    }
    void TearDown() override { ResetRace(); }
    // Records for the seconds; true when a respawn point was taken.
    bool StandFor(float seconds) {
        Car& car = Cars()[0];
        // The marker -1 is neither the current nor the previous position, so any recording
        // overwrites it. The car's own timers are not reset here, so a second call goes on from
        // where the first one ended.
        car.RespawnPosition[0] = -1.0f;
        for (float t = 0.0f; t < seconds; t += kRespawnDt)
            RecordRespawnPoint(car, kRespawnDt);
        return car.RespawnPosition[0] != -1.0f;
    }
};

TEST_F(RespawnPointTest, OnlyAWellStandingCarRecordsAfterOneSecond) {
    // Each change breaks a single condition or stays just within it. Rolling backwards is allowed
    // at 0.9 m/s but not at 1.5, while 20 m/s forwards does no harm.
    struct Case {
        const char* name;
        void (*change)(Car&);
        bool records;
    };
    const Case cases[] = {
        {"standing", [](Car&) {}, true},
        {"in the air", [](Car& c) { c.Wheels[3].onGround = 0; }, false},
        {"a wheel without contact body", [](Car& c) { c.Wheels[1].contactIndex = -1; }, false},
        {"a wheel on a wall",
         [](Car& c) {
             c.Wheels[2].contactNormal = Vec3{1.0f, 0.0f, 0.0f};
         },
         false},
        {"tilted", [](Car& c) { c.Rot[4] = 0.85f; }, false},
        {"forward at 20 m/s", [](Car& c) { c.Vel[2] = 20.0f; }, true},
        {"backwards at 1.5 m/s", [](Car& c) { c.Vel[2] = -1.5f; }, false},
        {"backwards at 0.9 m/s", [](Car& c) { c.Vel[2] = -0.9f; }, true},
        {"in water", [](Car& c) { c.WaterLevel = 3.0f; }, false},
        {"just hit a wall", [](Car& c) { c.SinceStaticContact = 0.0f; }, false},
        {"not active", [](Car& c) { c.Active = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.change(Cars()[0]);
        EXPECT_FALSE(StandFor(0.96f)) << "not before a second";
        // The time from the call above counts too, so by now the car has stood for about three
        // seconds. A case that has not recorded yet is blocked, not just late.
        EXPECT_EQ(StandFor(2.0f), c.records);
    }
    // What a record takes: the previous frame's pose, the segments, the
    // alternative mode.
    SetUp();
    Car& car = Cars()[0];
    car.OnTrack = 1;
    car.RespawnAltMode = 1;
    ASSERT_TRUE(StandFor(1.2f));
    // The previous frame's position is 9, the current one 10.
    EXPECT_EQ(car.RespawnPosition[0], 9.0f);
    EXPECT_EQ(car.RespawnTrackSegment, 7);
    EXPECT_EQ(car.RespawnRoadSegment, 3);
    EXPECT_EQ(car.RespawnRoadParam, 0.25f);
    EXPECT_EQ(car.RespawnAlt, 1);
}

TEST_F(RespawnPointTest, NoRespawnHereKeepsThePointAndTheFirstGoodPoseAfterItIsTakenAtOnce) {
    Car& car = Cars()[0];
    // A zone without respawn leaves the old point alone, however long the car stands there, but
    // raises a request to record as soon as possible afterwards.
    car.NoRespawnHere = 1;
    EXPECT_FALSE(StandFor(3.0f));
    EXPECT_EQ(car.RecordRequest, 1);
    car.NoRespawnHere = 0;
    // The request must wait while a wheel is in the air and is still pending when it comes down
    // again.
    car.Wheels[0].onGround = 0;
    EXPECT_FALSE(StandFor(0.5f)) << "airborne";
    car.Wheels[0].onGround = 1;
    car.SinceStaticContact = car.SinceBodyContact = 0.02f;  // a request needs only 0.01 s of each
    // One step is enough, without the usual second of standing. A point taken on request holds the
    // current position, 10, and not the previous frame's 9.
    RecordRespawnPoint(car, kRespawnDt);
    EXPECT_EQ(car.RespawnPosition[0], 10.0f) << "the current pose";
    EXPECT_EQ(car.RecordRequest, 0);
}

TEST_F(RespawnPointTest, AtTheStartOnlyTheSegmentsAreTakenUntilTheCarStandsWell) {
    Car& car = Cars()[0];
    car.Rot[0] = -1.0f;
    car.RespawnPosition[0] = 55.0f;
    // The step length is zero, so no standing time has built up. The segments are filled in all
    // the same, while the marker 55 in the position must survive.
    RecordRespawnPoint(car, 0.0f);
    EXPECT_EQ(car.RespawnTrackSegment, 7);
    EXPECT_EQ(car.RespawnRoadSegment, 3);
    EXPECT_EQ(car.RespawnRotation[0], -1.0f);
    EXPECT_EQ(car.RespawnPosition[0], 55.0f);
}

// ---- The set-back -----------------------------------------------------------------

class CarRespawnTest : public ::testing::Test {
protected:
    // Car 0 is the player's, on controller 0; car 1 is driven by the computer and has none. The
    // tests rely on this split, since the set-back treats the two differently.
    void SetUp() override {
        ResetRace();
        // A straight track along z: segments every 100 units, the road's
        // ideal line 10 units right of the segment points.
        TrackRoads& track = Roads().track;
        // Eleven entries for a count of 10: the last one lies at z = 1000, the road's length, and
        // closes the final stretch.
        track.segments.assign(11, TrackSegment{});
        for (int32_t i = 0; i < 11; ++i) {
            track.segments[static_cast<size_t>(i)].position[2] = 100.0f * static_cast<float>(i);
            track.segments[static_cast<size_t>(i)].distance = 100.0f * static_cast<float>(i);
            track.segments[static_cast<size_t>(i)].idealOffset = 10.0f;
            track.segments[static_cast<size_t>(i)].leftEdge = -400;
            track.segments[static_cast<size_t>(i)].rightEdge = 400;
        }
        track.count = 10;
        track.RoadLength = 1000.0f;
        Cars().NumCars = 2;
        for (int32_t i = 0; i < 2; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            car.IsParticipant = 1;
            // A placed car is lifted by this height, so the expected y after a set-back is 5.
            car.RideHeight = 5.0f;
            RaceInfo.Controller[i] = i == 0 ? 0 : -1;
            if (i != 0) car.Flags |= kCarComputerDriven;
        }
        CurrentRaceState().RaceMode = kModeSingleRace;
        // Replaced as a whole because tests hang pointers to their own local variables in it, such
        // as the camera or the replay request. Those must not carry over into the next case.
        context_ = CarRespawnContext{};
        context_.FrameTime = kExactDt;
        context_.RaceMode = kModeSingleRace;
        context_.Script = &script_;
        script_.calls.clear();
    }
    void TearDown() override { ResetRace(); }
    // Car 0 at the lateral offset on segment 3, heading along the side axis
    // times `across` (+1 right, -1 left, 0 along the track).
    void Beside(float lateral, float across) {
        // Writes the position on the track and the heading, but not the car's world position. The
        // off-track test works from the lateral offset and the edges, so a test that checks
        // placement sets Pos itself.
        TrackPosition& p = Roads().cars[0].trackPosition;
        p.segment = 3;
        p.lateral = lateral;
        p.leftEdge = -40.0f;
        p.rightEdge = 40.0f;
        Car& car = Cars()[0];
        const float forward[3] = {across, 0.0f, across == 0.0f ? 1.0f : 0.0f};
        // The forward axis is the third column of the rotation. The other two columns are left as
        // they were, so this is not a full rotation.
        car.Rot[2] = forward[0];
        car.Rot[5] = forward[1];
        car.Rot[8] = forward[2];
    }
    void Step(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i)
            UpdateCarRespawn(Cars(), context_);
    }
    test::RecordingMissionScript script_;
    CarRespawnContext context_;
};

TEST_F(CarRespawnTest, OffTheTrackBeyondTheMarginAndNeverNearTheCentreLine) {
    // Together the cases bracket two limits: the margin beyond an edge lies between 160 and 170
    // units, and the zone around the centre line that counts as on the track ends between 20 and
    // 30.
    struct Case {
        float lateral, left, right;
        uint8_t onTrack;
    };
    const Case cases[] = {
        {-210.0f, -40.0f, 40.0f, 0},  // 170 left of the left edge
        {-200.0f, -40.0f, 40.0f, 1},  // 160
        {210.0f, -40.0f, 40.0f, 0},
        {-20.0f, 200.0f, 300.0f, 1},  // 20 beside the centre, whatever the edges
        {20.0f, -300.0f, -200.0f, 1},
        {-30.0f, 200.0f, 300.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lateral << " " << c.left << " " << c.right);
        SetUp();
        Beside(c.lateral, 0.0f);
        // Set after Beside, which would otherwise overwrite the edges with its own.
        Roads().cars[0].trackPosition.leftEdge = c.left;
        Roads().cars[0].trackPosition.rightEdge = c.right;
        Step();
        EXPECT_EQ(Cars()[0].OnTrack, c.onTrack);
    }
    // A finished car, a wrecked one and one without a track are on it.
    for (int32_t k = 0; k < 3; ++k) {
        // All three stand 260 units beyond the left edge, so without their exception each would
        // count as off the track.
        SetUp();
        Beside(-300.0f, 0.0f);
        if (k == 0) Cars()[0].Flags |= kCarOutOfRace;
        if (k == 1) Cars()[0].Wrecked = 1;
        if (k == 2) FreeTrackRoads(Roads().track);
        Step();
        EXPECT_EQ(Cars()[0].OnTrack, 1) << k;
    }
    // A car that takes no part is never put back.
    SetUp();
    Cars()[1].IsParticipant = 0;
    Step();
    // The timer stays at -1, different from the 0 that a participating car without a set-back
    // shows.
    EXPECT_EQ(Cars()[1].SetBackTimer, -1.0f);
}

TEST_F(CarRespawnTest, TheGracePeriodThenTheCountdownThenOnePlacement) {
    struct Case {
        const char* name;
        float lateral;   // where the car stands when the grace period runs out
        float across;    // its heading then
        bool countdown;  // the countdown starts
    };
    const Case cases[] = {
        {"moving away to the left", -210.0f, -1.0f, true},
        {"moving away to the right", 210.0f, 1.0f, true},
        {"turned back towards the track", -210.0f, 1.0f, false},
        {"turned back but far beyond the edge", -410.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The grace period begins with the car moving away on the side of the case. The case's own
        // position and heading come in just before the last step, because they are judged at the
        // moment the period runs out.
        Beside(c.lateral < 0.0f ? -210.0f : 210.0f, c.lateral < 0.0f ? -1.0f : 1.0f);
        Step();
        EXPECT_FLOAT_EQ(Cars()[0].SetBackIdle, 2.0f);
        // The first step sets the idle time to 2 s and 31 more leave one step of 1/16 s. The next
        // step uses it up and decides.
        Step(31);
        Beside(c.lateral, c.across);
        Step();
        EXPECT_EQ(Cars()[0].SetBackPending, c.countdown ? 1 : 0);
        // The countdown of 3 s runs from the step that starts it.
        EXPECT_EQ(Cars()[0].SetBackTimer, c.countdown ? 3.0f - kExactDt : 0.0f);
    }
    // A car that turned back starts a new grace period when it moves away
    // again, and the countdown only when that one has run out.
    SetUp();
    Beside(-210.0f, -1.0f);
    Step(32);
    Beside(-210.0f, 1.0f);
    // The first period runs out in these steps while the car heads back, so no countdown may
    // start.
    Step(10);
    EXPECT_EQ(Cars()[0].SetBackTimer, 0.0f);
    Beside(-210.0f, -1.0f);
    Step();
    EXPECT_FLOAT_EQ(Cars()[0].SetBackIdle, 2.0f);
    // One step of the new grace period is left after these, so the timer must still be 0. The step
    // after that starts the countdown and already takes its own time off the 3 s.
    Step(31);
    EXPECT_EQ(Cars()[0].SetBackTimer, 0.0f);
    Step();
    EXPECT_EQ(Cars()[0].SetBackTimer, 3.0f - kExactDt);

    // The countdown: placed once when it passes 0.75 s, on the segment two
    // ahead rounded down to an even one, on the ideal line, lifted by the
    // ride height; RespawnDone stays set until the countdown has reached 0.
    Car& car = Cars()[0];
    int32_t placements = 0;
    float placedAt = 0.0f;
    float placed[3] = {};
    car.Pos[0] = -210.0f;
    // The countdown takes 48 steps; the limit of 100 keeps a timer that never reaches 0 from
    // hanging the test.
    for (int32_t i = 0; i < 100 && car.SetBackTimer > 0.0f; ++i) {
        // Taken before the step, so that the checks below can show that 0.75 was crossed in it:
        // with steps of 1/16 s the timer goes from 0.8125 to 0.75.
        const float before = car.SetBackTimer;
        const uint8_t done = car.RespawnDone;
        Step();
        if (car.RespawnDone != 0 && done == 0) {
            ++placements;
            placedAt = before;
            std::copy_n(car.Pos, 3, placed);
            car.Pos[0] = -210.0f;  // pushed off again: no second placement
        }
        if (car.SetBackTimer > 0.0f && placements > 0) {
            EXPECT_EQ(car.RespawnDone, 1);
        }
    }
    EXPECT_EQ(placements, 1);
    EXPECT_GT(placedAt, 0.75f);
    EXPECT_LE(placedAt - kExactDt, 0.75f);
    EXPECT_FLOAT_EQ(placed[0], 10.0f);
    EXPECT_FLOAT_EQ(placed[1], 5.0f);
    EXPECT_FLOAT_EQ(placed[2], 400.0f) << "segment 3 + 2 = 5, rounded down to 4";
    EXPECT_EQ(car.SetBackPending, 0);
    EXPECT_TRUE(CameraCutFlag) << "the player's camera jumps";
    // RespawnDone is cleared one step after the countdown has ended, not together with it.
    Step();
    EXPECT_EQ(car.RespawnDone, 0);
    // A recorded respawn segment goes first.
    SetUp();
    Cars()[0].RespawnTrackSegment = 7;
    // Setting the timer directly skips the grace period: one step takes it from 0.76 to 0.6975 and
    // so past the placement time. The recorded segment 7 is rounded down to 6, at z = 600, without
    // the two segments added to a current position.
    Cars()[0].SetBackTimer = 0.76f;
    Step();
    EXPECT_FLOAT_EQ(Cars()[0].Pos[2], 600.0f);
}

TEST_F(CarRespawnTest, ACarPutBackKeepsTheLapsItDrove) {
    for (const int32_t i : {0, 1}) {
        SCOPED_TRACE(i == 0 ? "the player's car" : "a computer car");
        SetUp();
        Car& car = Cars()[i];
        // A set-back moves the car to another segment, which must not be taken for crossing the
        // line. Both lap values are checked, for the player's car and for a computer car.
        car.Lap = 2;
        car.LapCounter = 2;
        car.SetBackTimer = 0.76f;
        Step();
        // Without a placement the lap checks below would pass without proving anything.
        ASSERT_EQ(car.RespawnDone, 1) << "put back";
        EXPECT_EQ(car.LapCounter, 2);
        EXPECT_EQ(car.Lap, 2);
    }
}

TEST_F(CarRespawnTest, InTheSpeedModeThePlayersCarExplodesAfterEightSeconds) {
    context_.RaceMode = kModeSpeed;
    Beside(-210.0f, -1.0f);
    // One step sets the grace period and 32 use it up, so the countdown starts on the last of
    // them. In this mode it begins at 12 s instead of 3.
    Step(33);
    Car& car = Cars()[0];
    ASSERT_EQ(car.SetBackTimer, 12.0f - kExactDt);
    int32_t steps = 0;
    // The limit of 400 steps, 25 s, ends the loop if the car does not explode.
    while (car.ExplosionState == 0 && steps < 400) {
        Step();
        ++steps;
    }
    // The extra step is the one that started the countdown above. The car explodes 8 s into the
    // 12, long before the placement time of 0.75 s, and so is not put back.
    EXPECT_NEAR(static_cast<float>(steps + 1) * kExactDt, 8.0f, kExactDt);
    EXPECT_NE(car.Flags & kCarFailed, 0u);
    EXPECT_EQ(car.RespawnDone, 0) << "not put back";
}

TEST_F(CarRespawnTest, ADroneThatLeftTheTrackHandsControlBackToItsCarrier) {
    // The player's drone (car 1) is out; car 0 carries it and reverses.
    Car& carrier = Cars()[0];
    Car& drone = Cars()[1];
    carrier.DroneIndex = 1;
    carrier.DroneFree = 1;
    carrier.Flags |= kCarComputerDriven;
    carrier.Gear = -1;
    carrier.GearCount = 5;
    carrier.GearTotalRatio[3] = 3.0f;
    drone.Flags &= ~kCarComputerDriven;
    drone.IsDrone = 1;
    drone.DroneFree = 1;
    drone.CarrierIndex = 0;
    // The player's car is recorded in both Cars() and RaceInfo, and the viewed car separately. The
    // handover has to move them all, or the camera, the controls and the race would follow
    // different cars.
    Cars().PlayerCar = Cars().ViewCar = 1;
    RaceInfo.PlayerCar = 1;
    RaceInfo.Controller[0] = -1;
    // Controller 2 is neither the default nor a car's number, so the checks can tell a controller
    // that was passed on from one that was merely reset. The camera mode is stored by controller,
    // not by car.
    RaceInfo.Controller[1] = 2;
    LastCameraMode[2] = 3;
    // One step brings the timer to exactly 0.75, the moment of placement. The carrier takes over
    // this timer with RespawnDone already set, so it counts as put back and is not placed itself.
    drone.SetBackTimer = 0.8125f;
    // The drone has no segment of its own set here, so finding 6 there afterwards shows that it
    // was taken from the carrier.
    Roads().cars[0].trackPosition.segment = 6;
    Step();
    EXPECT_EQ(Cars().PlayerCar, 0);
    EXPECT_EQ(RaceInfo.PlayerCar, 0);
    EXPECT_EQ(Cars().ViewCar, 0);
    EXPECT_EQ(RaceViews[0].followedCar, 0);
    EXPECT_EQ(RaceInfo.Controller[0], 2);
    EXPECT_EQ(RaceInfo.Controller[1], -1);
    EXPECT_EQ(LastCameraMode[2], -1) << "the controller's camera starts over";
    EXPECT_EQ(carrier.Flags & kCarComputerDriven, 0u);
    EXPECT_NE(drone.Flags & kCarComputerDriven, 0u);
    EXPECT_EQ(carrier.DroneFree, 0);
    EXPECT_EQ(drone.DroneFree, 0);
    EXPECT_EQ(drone.AiRole, 7);
    EXPECT_EQ(drone.BodyEnabled, 0);
    EXPECT_EQ(Roads().cars[1].trackPosition.segment, 6);
    EXPECT_FLOAT_EQ(carrier.SetBackTimer, 0.75f);
    EXPECT_EQ(carrier.RespawnDone, 1);
    EXPECT_GE(carrier.Gear, 0) << "out of reverse";
    // An ASSERT, because the next line reads the first call and must not run on an empty list.
    ASSERT_EQ(script_.calls.size(), 1u);
    EXPECT_EQ(script_.calls[0].name, "OnDroneReset");

    // With the free camera on the drone is put at the camera and stays.
    SetUp();
    Cars()[0].DroneIndex = 1;
    Cars()[0].DroneFree = 1;
    Cars()[1].IsDrone = Cars()[1].DroneFree = 1;
    Cars()[1].CarrierIndex = 0;
    Cars()[1].Flags &= ~kCarComputerDriven;
    Cars().PlayerCar = 1;
    Cars()[1].SetBackTimer = 0.78f;
    RenderView camera;
    camera.position[0] = 70.0f;
    camera.position[2] = 90.0f;
    // The update writes through this pointer to switch the free camera off, so the variable has to
    // outlive the step.
    uint8_t freeCamera = 1;
    context_.FreeCamera = &freeCamera;
    context_.Camera = &camera;
    Step();
    EXPECT_FLOAT_EQ(Cars()[1].Pos[0], 70.0f);
    EXPECT_FLOAT_EQ(Cars()[1].Pos[2], 90.0f);
    // The drone takes the camera's old place and the camera moves 30 units on along z, from 90 to
    // 120.
    EXPECT_FLOAT_EQ(camera.position[2], 120.0f);
    EXPECT_EQ(freeCamera, 0) << "switched off";
    // Control stays with the drone: the player does not change cars and the script hears of no
    // reset.
    EXPECT_EQ(Cars().PlayerCar, 1);
    EXPECT_EQ(Cars()[1].DroneFree, 1);
    EXPECT_TRUE(script_.calls.empty());
}

// While the player's car is being set back, a scheduled or starting
// playback is cancelled (the player's spree watcher disarmed); a computer
// car's set-back, or none, leaves it alone.
TEST_F(CarRespawnTest, ASetBackOfThePlayersCarCancelsTheInstantReplay) {
    struct Case {
        const char* name;
        float playerTimer, otherTimer;
        bool cancelled;
    };
    const Case cases[] = {
        {"no set-back", 0.0f, 0.0f, false},
        {"the player's car is set back", 2.0f, 0.0f, true},
        {"only a computer car is set back", 0.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The request is both scheduled and starting, so one case covers each part that a
        // cancellation has to clear.
        ActionReplayRequest request;
        request.Countdown = 1.5f;
        request.Start = true;
        request.PlayerRewind = true;
        request.CoolDown = 4.0f;
        context_.InstantReplay = &request;
        Cars()[0].SpreeArmed = 1;
        Cars()[0].SetBackTimer = c.playerTimer;
        // The pending flag goes with the timer, as it does in a set-back that is really under way.
        Cars()[0].SetBackPending = c.playerTimer > 0.0f ? 1 : 0;
        Cars()[1].SetBackTimer = c.otherTimer;
        Cars()[1].SetBackPending = c.otherTimer > 0.0f ? 1 : 0;
        Step();
        // A cancelled countdown goes to -1 while the cool-down goes to 0. Left alone, the
        // countdown keeps exactly 1.5: the respawn update does not run it down itself.
        EXPECT_EQ(request.Countdown, c.cancelled ? -1.0f : 1.5f);
        EXPECT_EQ(request.Start, !c.cancelled);
        EXPECT_EQ(request.PlayerRewind, !c.cancelled);
        EXPECT_EQ(request.CoolDown, c.cancelled ? 0.0f : 4.0f);
        EXPECT_EQ(Cars()[0].SpreeArmed, c.cancelled ? 0 : 1);
    }
}

TEST_F(CarRespawnTest, NearestTrackSegmentAndTheDronesAction) {
    // Segments 1 and 2 lie at z = 100 and 200. On a tie the lower index wins.
    const float between[3] = {0.0f, 0.0f, 150.0f};  // as far from 1 as from 2
    const float near7[3] = {30.0f, 0.0f, 690.0f};
    EXPECT_EQ(FindNearestTrackSegment(Roads().track, between), 1);
    EXPECT_EQ(FindNearestTrackSegment(Roads().track, near7), 7);
    FreeTrackRoads(Roads().track);
    // Without track segments there is no nearest one, and the answer is -1 instead of an index.
    EXPECT_EQ(FindNearestTrackSegment(Roads().track, near7), -1);

    NotifyDroneAction(Cars()[1], &script_);
    // Without a script the call does nothing; the count below stays at 1.
    NotifyDroneAction(Cars()[1], nullptr);
    ASSERT_EQ(script_.calls.size(), 1u);
    EXPECT_EQ(script_.calls[0].name, "OnDroneAction");
    ASSERT_EQ(script_.calls[0].args.size(), 1u);
    EXPECT_EQ(script_.calls[0].args[0].kind, ScriptArg::Kind::Car);
    // The car is passed by its index, 1, under the kind Car.
    EXPECT_EQ(script_.calls[0].args[0].integer, 1);
}

}  // namespace
}  // namespace bm
