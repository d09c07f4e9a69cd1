// Named objects: move plans and profiles, the step with its arrival keys and
// trimming, the bodies, and the replay of the keys.
#include "world/named_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/rigid_body.h"
#include "race/frame_time.h"
#include "race/replay_state.h"
#include "tests/world/world_fixture.h"
#include "world/dynamic_objects.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

// 25 steps make one second; the step counts in the tests rest on it.
constexpr float kStep = 0.04f;

// Plays the part of the race loop for the named objects: AddObject builds a source, its record and
// its body, the command helpers issue a move at the end of a step, and Step moves objects, bodies
// and clock in that order. Tests then read the placement from the source, the plan and keys from
// the record, and the velocities from the body.
class NamedObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Clock and frame time are shared state that outlives a test, so they are cleared both
        // before and after; a clock left over would shift the key times of the next test.
        CurrentReplayState() = ReplayState{};
        CurrentFrameTime() = FrameTimeState{};
        Scenario.ObjectDefs.resize(1);
        std::strcpy(Scenario.ObjectDefs[0].name, "Tor");
    }
    void TearDown() override {
        // Only the shapes test fills this slot; in the others it is null, and deleting null does
        // nothing. Clearing it afterwards keeps the table from pointing at freed memory.
        delete Models.ModelCollisionShapes[3];
        Models.ModelCollisionShapes[3] = nullptr;
        CurrentReplayState() = ReplayState{};
        CurrentFrameTime() = FrameTimeState{};
        WorldTest::TearDown();
    }

    // A named scene object at a position, reset as a race load does.
    int32_t AddObject(float x, float y, float z, int16_t definition = 0) {
        SceneObject object;
        object.objectDef = definition;
        object.position[0] = x;
        object.position[1] = y;
        object.position[2] = z;
        Scenario.SceneObjects.push_back(object);
        NamedObj named;
        // The index of the object just added, so it must be taken after the push.
        named.sourceIndex = static_cast<uint16_t>(Scenario.SceneObjects.size() - 1);
        Scenario.NamedObjects.push_back(named);
        // Bodies run parallel to the records: body i belongs to named object i, so the two lists
        // have to grow together.
        Scenario.NamedObjectBodies.push_back(std::make_unique<RigidBody>());
        const auto index = static_cast<int32_t>(Scenario.NamedObjects.size() - 1);
        // Comes last because it needs all three: it takes the source's placement as the base of
        // later moves and puts the body there.
        ResetNamedObj(index);
        return index;
    }

    // A move's first key: the recorder's clock plus the step's frame time.
    static float KeyTime() { return CurrentReplayState().RaceClock + CurrentFrameTime().FrameTime; }
    // One race step: the moves, the physics (nothing here), the bodies, the
    // recorder's clock. After it the placements are those of the clock's
    // time.
    static void Step(float dt = kStep) {
        // Set before the update, since KeyTime adds this frame time to the clock.
        CurrentFrameTime().FrameTime = dt;
        // Gets the clock of the step's start; it is advanced only at the end, so the placements
        // worked out here belong to the clock's new value.
        UpdateNamedObjs(dt, CurrentReplayState().RaceClock);
        // After the update, because the body's velocity is the way its object made in this very
        // step. The other way round it would lag one step behind.
        SyncMovedNamedObjBodies();
        CurrentReplayState().RaceClock += dt;
    }
    // The script calls of a step come after the bodies are synchronised: a
    // command ends its step, and the recorder's clock moves on.
    static void EndStep() {
        // Brings the clock to the key's time. With the clock at 100 and a frame of 0.04 the key is
        // stamped 100.04, and so is the clock afterwards; the next Step therefore covers the
        // move's first 0.04 s. The objects themselves don't move here.
        CurrentFrameTime().FrameTime = kStep;
        CurrentReplayState().RaceClock += kStep;
    }
    // Steps until the clock reaches time.
    static void RunTo(float time) {
        // The half step absorbs rounding in the summed clock: a sum a hair below the target would
        // otherwise cost one step too many. The clock stops within about half a step of time, and
        // a time already passed runs no step.
        while (CurrentReplayState().RaceClock + kStep * 0.5f < time)
            Step();
    }
    // Sets the frame time as well, so that a command given next is stamped time + kStep.
    static void SetClock(float time) {
        CurrentReplayState().RaceClock = time;
        CurrentFrameTime().FrameTime = kStep;
    }

    // Looked up anew on each call, as adding an object may move the records in memory. The bodies
    // are allocated one by one, so references to them survive that.
    static NamedObj& Named(int32_t i) { return Scenario.NamedObjects[static_cast<size_t>(i)]; }
    // Only for objects whose source is a scene object: it doesn't look at sourceKind and would
    // pick an unrelated element for the other kinds.
    static SceneObject& Source(int32_t i) {
        return Scenario.SceneObjects[Scenario.NamedObjects[static_cast<size_t>(i)].sourceIndex];
    }
    // Walks the chain from the given key to its end; no key at all counts as 0.
    static int KeyCount(const PositionKey* key) {
        int n = 0;
        for (; key != nullptr; key = key->next)
            ++n;
        return n;
    }
    static int KeyCount(const OrientationKey* key) {
        int n = 0;
        for (; key != nullptr; key = key->next)
            ++n;
        return n;
    }
    // The offset counts from the base placement taken at the reset, not from where the object is
    // now. For an object based at the origin it is simply the target position. Lengths are in
    // world units, ten to the metre.
    static void Move(int32_t i, float ox, float oy, float oz, float speed, float acceleration) {
        const float offset[3] = {ox, oy, oz};
        IssuePositionMove(i, offset, speed, acceleration, KeyTime());
        EndStep();
    }
    // Angles in radians, speed in radians a second, acceleration in radians a second squared.
    static void Turn(int32_t i, const float rotation[3], float speed, float acceleration) {
        IssueOrientationMove(i, rotation, speed, acceleration, KeyTime());
        EndStep();
    }
    // Takes an axis of any length and no angle: the rotation has a top speed but no end.
    static void Spin(int32_t i, const float axis[3], float speed, float acceleration) {
        IssueRotation(i, axis, speed, acceleration, KeyTime());
        EndStep();
    }
};

TEST_F(NamedObjectsTest, TenMetresInSevenSecondsFromRest) {
    const int32_t gate = AddObject(100.0f, 0.0f, 50.0f);
    SetClock(100.0f);
    Move(gate, 100.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    EXPECT_EQ(Named(gate).positionMoveState, kMoveRunning);
    // The timing holds the ends of the phases: acceleration, cruise, whole move, and in [3] the
    // time elapsed. Reaching 20 at 10 takes 2 s and 20 units, braking the same, which leaves 60
    // units of cruise or 3 s: 2, 5 and 7.
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[0], 2.0f);
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[1], 5.0f);
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[2], 7.0f);
    ASSERT_NE(Named(gate).firstPositionKey, nullptr);
    EXPECT_FLOAT_EQ(Named(gate).firstPositionKey->time, 100.0f + kStep);

    // 1 s in: half of the acceleration's 20 units, at 10 units a second.
    for (int i = 0; i < 25; ++i)
        Step();
    EXPECT_NEAR(Source(gate).position[0], 105.0f, 1e-3f);
    EXPECT_NEAR(Named(gate).velocity[0], 10.0f, 1e-3f);
    const RigidBody& body = *Scenario.NamedObjectBodies[0];
    // The body gets the mean speed of the last step, not the speed at its end. From 0.96 s to 1 s
    // the object goes from 104.608 to 105, which is 0.0392 m in 0.04 s or 0.98 m/s, while the
    // record's velocity is already 10 units or 1 m/s.
    EXPECT_NEAR(body.velocity.x, (105.0f - (100.0f + 5.0f * 0.96f * 0.96f)) * 0.1f / kStep, 1e-3f)
        << "the step's way over the step time, in metres";
    EXPECT_FLOAT_EQ(body.position.x, Source(gate).position[0] * 0.1f) << "the body follows";
    // In the cruise: 20 units of acceleration, then 20 a second.
    const float keyTime = Named(gate).firstPositionKey->time;
    RunTo(keyTime + 3.5f);
    // The expected place is worked out from the move's own elapsed time, so the clock may stop up
    // to a step away from 3.5 s without upsetting the check. At 3.5 s it would be 120 + 20 x 1.5 =
    // 150.
    const float elapsed = Named(gate).positionTiming[3];
    EXPECT_NEAR(elapsed, 3.5f, kStep);
    EXPECT_NEAR(Source(gate).position[0], 120.0f + 20.0f * (elapsed - 2.0f), 1e-2f);
    RunTo(keyTime + 6.9f);
    EXPECT_EQ(Named(gate).positionMoveState, kMoveRunning) << "not before 7 s";
    // About three steps are needed from here. The limit of five turns a missed arrival into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 5 && Named(gate).positionMoveState == kMoveRunning; ++i)
        Step();
    EXPECT_EQ(Named(gate).positionMoveState, kMoveArrived);
    EXPECT_NEAR(CurrentReplayState().RaceClock, keyTime + 7.0f, kStep * 1.01f);
    // Compared without tolerance: arriving puts the object on the target itself, not on the sum of
    // its steps.
    EXPECT_EQ(Source(gate).position[0], 200.0f) << "exactly the target";
    EXPECT_EQ(Named(gate).maxSpeed, 0.0f);
    // The key of the command and the one added on arrival.
    EXPECT_EQ(KeyCount(Named(gate).firstPositionKey), 2);
    EXPECT_NEAR(Named(gate).lastPositionKey->time, keyTime + 7.0f, 1e-3f) << "the exact arrival time";
    // An acceleration of zero marks a key at which the object rests.
    EXPECT_EQ(Named(gate).lastPositionKey->maxAcceleration, 0.0f);
    // The step that arrives still covers some way and gives the body a velocity; only the next one
    // finds no movement.
    Step();
    EXPECT_EQ(body.velocity.x, 0.0f) << "at rest after the arrival";
}

TEST_F(NamedObjectsTest, WithoutRoomForTheTopSpeedThereIsNoCruise) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    Move(gate, 0.0f, 0.0f, 100.0f, 500.0f, 10.0f);
    // Half the way is 50 units, and 50 = 10 t^2 / 2 gives t = sqrt(10), about 3.16 s. The speed
    // then is about 31.6, far below the limit of 500, so braking starts at once and the first two
    // phase ends coincide.
    const float root = std::sqrt(10.0f);
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[0], root);
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[1], root);
    EXPECT_FLOAT_EQ(Named(gate).positionTiming[2], 2.0f * root);
    // The move lasts about 6.32 s, so 7 s lies beyond its end.
    RunTo(7.0f);
    EXPECT_EQ(Named(gate).positionMoveState, kMoveArrived);
    EXPECT_EQ(Source(gate).position[2], 100.0f);
}

TEST_F(NamedObjectsTest, TheOffsetIsInTheBaseOrientation) {
    const int32_t gate = AddObject(10.0f, 0.0f, 0.0f);
    // A quarter turn about y: the base's x axis points along +z.
    Source(gate).orientation[1] = std::sin(0.7853982f);
    // Orientations are quaternions stored x, y, z, w; they hold the sine and cosine of half the
    // angle, here pi / 4 for a quarter turn.
    Source(gate).orientation[3] = std::cos(0.7853982f);
    // AddObject has already taken the unturned orientation as the base. Without a second reset the
    // offset would still be applied along the world's x axis.
    ResetNamedObj(gate);
    Move(gate, 100.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    // The offset (100, 0, 0) turns into (0, 0, 100) and is added to the base (10, 0, 0). A
    // rotation of the opposite sense would give z = -100.
    EXPECT_NEAR(Named(gate).targetPosition[0], 10.0f, 1e-4f);
    EXPECT_NEAR(Named(gate).targetPosition[2], 100.0f, 1e-4f);
}

TEST_F(NamedObjectsTest, AFastObjectRaisesTheLimitsOfANewMove) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    Move(gate, 1000.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    RunTo(3.0f);  // cruising at 20
    ASSERT_NEAR(Named(gate).velocity[0], 20.0f, 1e-3f);
    // Valid for both commands below: issuing a move advances the clock but leaves the object where
    // it is. As the base is the origin, x + 200 lies 200 units ahead.
    const float x = Source(gate).position[0];
    // Towards a target 200 ahead with a maximum speed of 10: the speed
    // stays 20.
    Move(gate, x + 200.0f, 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_FLOAT_EQ(Named(gate).maxSpeed, 20.0f);
    // Braking from 20 at 10 takes 400 / 20 = 20 units. With 200 available the acceleration needn't
    // be raised, only the speed.
    EXPECT_FLOAT_EQ(Named(gate).maxAcceleration, 10.0f);
    EXPECT_FLOAT_EQ(Named(gate).lastPositionKey->maxSpeed, 20.0f) << "the key holds the raised values";
    // Towards a target 5 ahead: braking from 20 needs 20 units at 10, so the
    // acceleration becomes 20^2 / (2 x 5).
    Move(gate, x + 5.0f, 0.0f, 0.0f, 10.0f, 10.0f);
    // 400 / (2 x 5) = 40, four times what the command asked for.
    EXPECT_FLOAT_EQ(Named(gate).maxAcceleration, 40.0f);
    // The whole move is braking: 20 / 40 = 0.5 s.
    const float total = Named(gate).positionTiming[2];
    EXPECT_NEAR(total, 0.5f, 1e-5f) << "it stops exactly at the target";
    float last = Source(gate).position[0];
    // 20 steps are 0.8 s, so the 0.5 s of braking and the arrival both fall inside the loop.
    for (int i = 0; i < 20; ++i) {
        Step();
        EXPECT_LE(Source(gate).position[0], x + 5.0f + 1e-3f) << "no overshoot";
        EXPECT_GE(Source(gate).position[0], last - 1e-4f) << "no turning back";
        last = Source(gate).position[0];
    }
    EXPECT_EQ(Named(gate).positionMoveState, kMoveArrived);
    EXPECT_EQ(Source(gate).position[0], x + 5.0f);
}

TEST_F(NamedObjectsTest, MovingAwayFirstBrakesThenComesBack) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    Move(gate, 1000.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    RunTo(3.0f);
    const float x = Source(gate).position[0];
    Move(gate, x - 40.0f, 0.0f, 0.0f, 100.0f, 10.0f);  // behind it, without a cruise
    const float t1 = Named(gate).positionTiming[0];
    // u = -20: tau = sqrt((40 + 20) / 10); t1 = 2 + tau; T = t1 + tau.
    const float tau = std::sqrt(6.0f);
    // The object loses its 20 in 2 s and drifts 20 units on, which puts the target 60 units behind
    // it. Half of that, 30 = 10 tau^2 / 2, gives tau = sqrt(6), about 2.45 s. Braking and speeding
    // up back towards the target are one phase of equal acceleration, hence t1 = 2 + tau, about
    // 4.45 s, and braking takes tau again. The peak of about 24.5 stays below the limit of 100.
    EXPECT_NEAR(t1, 2.0f + tau, 1e-5f);
    EXPECT_NEAR(Named(gate).positionTiming[2], 2.0f + 2.0f * tau, 1e-5f);
    float farthest = x;
    while (Named(gate).positionMoveState == kMoveRunning) {
        Step();
        farthest = std::max(farthest, Source(gate).position[0]);
    }
    // The farthest point is only sampled once a step, so it may miss the turning point slightly;
    // hence the tolerance.
    EXPECT_NEAR(farthest, x + 20.0f, 0.1f) << "20 units to stop from 20 at 10";
    EXPECT_EQ(Source(gate).position[0], x - 40.0f);
}

TEST_F(NamedObjectsTest, OrientationMovesAndEndlessRotations) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    const int32_t wheel = AddObject(50.0f, 0.0f, 0.0f);
    // To the orientation it has: arrives in the first step.
    const float none[3] = {0.0f, 0.0f, 0.0f};
    // The plan has no length, yet the command itself doesn't arrive: state and arrival key change
    // only in the next step.
    Turn(gate, none, 1.0f, 1.0f);
    EXPECT_EQ(Named(gate).orientationMoveState, kMoveRunning);
    Step();
    EXPECT_EQ(Named(gate).orientationMoveState, kMoveArrived);
    EXPECT_EQ(KeyCount(Named(gate).firstOrientationKey), 2);

    // A quarter turn about y at 1 rad/s, 1 rad/s^2: pi/2 > 1, so a cruise.
    const float quarter[3] = {0.0f, 1.5707964f, 0.0f};
    Turn(gate, quarter, 1.0f, 1.0f);
    // Speeding up to 1 rad/s takes 1 s and half a radian, braking the same. The remaining 0.5708
    // rad are cruised in 0.5708 s, so the phases end at 1, 1.5708 and 2.5708.
    EXPECT_FLOAT_EQ(Named(gate).orientationTiming[0], 1.0f);
    EXPECT_NEAR(Named(gate).orientationTiming[1], 1.5707964f, 1e-6f);
    EXPECT_NEAR(Named(gate).orientationTiming[2], 2.5707964f, 1e-6f);
    const float axis[3] = {0.0f, 2.0f, 0.0f};  // normalised
    Spin(wheel, axis, 2.0f, 4.0f);
    // For an endless rotation the target field holds the unit axis with w = 0 and not an
    // orientation to reach.
    EXPECT_FLOAT_EQ(Named(wheel).targetOrientation[1], 1.0f);
    EXPECT_EQ(Named(wheel).targetOrientation[3], 0.0f);
    RunTo(3.0f);
    EXPECT_EQ(Named(gate).orientationMoveState, kMoveArrived);
    const float* q = Source(gate).orientation;
    EXPECT_NEAR(q[1], std::sin(0.7853982f), 1e-6f);
    EXPECT_NEAR(q[3], std::cos(0.7853982f), 1e-6f);
    // The arrival lies several steps back, so the body's rate has already been zeroed.
    EXPECT_EQ(Scenario.NamedObjectBodies[0]->angularVelocity.y, 0.0f);

    // The wheel: 0.5 s to reach 2 rad/s, then 2 rad/s for ever.
    EXPECT_EQ(Named(wheel).orientationMoveState, kMoveRunning);
    EXPECT_NEAR(Named(wheel).angularVelocity[1], 2.0f, 1e-6f);
    EXPECT_NEAR(Scenario.NamedObjectBodies[1]->angularVelocity.y, 2.0f, 1e-6f);
    // During t1 = 2 / 4 = 0.5 s the mean speed is half of wm, which costs wm t1 / 2 = 0.5 rad
    // against turning at full speed from the start.
    const float turned = 2.0f * Named(wheel).orientationTiming[3] - 0.5f;  // wm (t - t1 / 2)
    float expected[4] = {0.0f, std::sin(turned / 2.0f), 0.0f, std::cos(turned / 2.0f)};
    const float* w = Source(wheel).orientation;
    // A quaternion and its negative are the same orientation, and the sign changes as the wheel
    // goes round. The absolute value of the dot product is 1 for both.
    const float dot = std::fabs(w[1] * expected[1] + w[3] * expected[3]);
    EXPECT_NEAR(dot, 1.0f, 1e-5f);
    RunTo(60.0f);
    EXPECT_EQ(Named(wheel).orientationMoveState, kMoveRunning) << "never arrives";
}

TEST_F(NamedObjectsTest, RelativeRotationsTakeTheShorterWay) {
    const float identity[4] = {0, 0, 0, 1};
    // Half angle 0.25, so a turn of 0.5 rad about y.
    const float half[4] = {0, std::sin(0.25f), 0, std::cos(0.25f)};
    float r[4];
    RelativeRotation(identity, half, r);
    EXPECT_NEAR(r[1], half[1], 1e-6f);
    EXPECT_NEAR(r[3], half[3], 1e-6f);
    // The same orientation with the other sign: no rotation, w not negative.
    const float negated[4] = {0, -std::sin(0.25f), 0, -std::cos(0.25f)};
    // The plain quotient of the two would be w = -1, a full turn. The result is negated where w is
    // negative, which leaves the shorter way: none at all.
    RelativeRotation(half, negated, r);
    EXPECT_GE(r[3], 0.0f);
    EXPECT_NEAR(r[3], 1.0f, 1e-6f);
    // Zero and non-finite orientations count as the identity.
    const float zero[4] = {0, 0, 0, 0};
    const float broken[4] = {NAN, 0, 0, 1};
    // With zero taken as the identity the result is the second orientation itself, as in the first
    // case above.
    RelativeRotation(zero, half, r);
    EXPECT_NEAR(r[1], half[1], 1e-6f);
    RelativeRotation(broken, half, r);
    EXPECT_NEAR(r[1], half[1], 1e-6f);
    // No length to divide by, so the result is the identity instead of a division by zero.
    float q[4] = {0, 0, 0, 0};
    NormalizeOrientation(q);
    EXPECT_EQ(q[3], 1.0f);
    // Dividing by an infinite length would make x not a number; the identity replaces it, though y
    // is finite.
    float inf[4] = {INFINITY, 1, 0, 0};
    NormalizeOrientation(inf);
    EXPECT_EQ(inf[0], 0.0f);
    EXPECT_EQ(inf[3], 1.0f);
}

TEST_F(NamedObjectsTest, LimitsOfZeroOrLessIgnoreTheCall) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    // One limit is bad in each call: first a speed of zero, then a negative acceleration. Either
    // is enough to drop the command.
    Move(gate, 10.0f, 0.0f, 0.0f, 0.0f, 10.0f);
    Move(gate, 10.0f, 0.0f, 0.0f, 10.0f, -1.0f);
    const float axis[3] = {0, 1, 0};
    IssueOrientationMove(gate, axis, 0.0f, 1.0f, KeyTime());
    IssueRotation(gate, axis, 1.0f, 0.0f, KeyTime());
    // Only object 0 exists. An index out of range is ignored like a bad limit and must not reach
    // the lists.
    Move(99, 10.0f, 0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(Named(gate).positionMoveState, kMoveIdle);
    EXPECT_EQ(Named(gate).orientationMoveState, kMoveIdle);
    // A dropped command leaves no key either; otherwise the replay would show a move that never
    // took place.
    EXPECT_EQ(Named(gate).firstPositionKey, nullptr);
    EXPECT_EQ(Named(gate).firstOrientationKey, nullptr);
}

TEST_F(NamedObjectsTest, KeysOlderThanTheHorizonAreTrimmed) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    SetClock(100.0f);
    Move(gate, 100.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    RunTo(136.0f);
    // The keys are stamped 100.04 and about 107.04. The horizon lies 30 s back, at 106, where the
    // first key still governs the move and has to stay although it is older.
    EXPECT_EQ(KeyCount(Named(gate).firstPositionKey), 2);
    RunTo(140.0f);
    // The horizon is now 110, past the arrival. A key goes only when its successor is in force at
    // the horizon, so the first is dropped.
    ASSERT_EQ(KeyCount(Named(gate).firstPositionKey), 1) << "the arrival key is in force at 110";
    EXPECT_EQ(Named(gate).firstPositionKey, Named(gate).lastPositionKey);
    EXPECT_EQ(Named(gate).firstPositionKey->maxAcceleration, 0.0f);
    RunTo(200.0f);
    EXPECT_EQ(KeyCount(Named(gate).firstPositionKey), 1) << "the last key stays";
}

TEST_F(NamedObjectsTest, AnObjectThatDidNotMoveIsNotSynchronised) {
    const int32_t still = AddObject(10.0f, 20.0f, 30.0f);
    RigidBody& body = *Scenario.NamedObjectBodies[0];
    EXPECT_FLOAT_EQ(body.position.x, 1.0f);
    EXPECT_FLOAT_EQ(body.position.z, 3.0f);
    EXPECT_EQ(body.kind, kNamedBodyKind);
    EXPECT_EQ(body.collisionGroup, kNamedBodyGroup);
    EXPECT_EQ(body.collisionMask, kNamedBodyMask);
    // Put out of place by hand, with a false velocity: whatever the step writes to the body will
    // show.
    body.position = Vec3{5.0f, 5.0f, 5.0f};
    body.velocity = Vec3{1.0f, 1.0f, 1.0f};
    // A marker no calculation here would produce; it survives only if the bounds aren't worked out
    // again.
    Source(still).bounds[0] = 123.0f;
    Step();
    EXPECT_EQ(body.position.x, 5.0f) << "not placed again";
    EXPECT_EQ(body.velocity.x, 0.0f) << "velocities are zeroed every step";
    EXPECT_EQ(Source(still).bounds[0], 123.0f);
    EXPECT_EQ(Named(still).moved, 0u);
}

TEST_F(NamedObjectsTest, TheBodyTakesTheModelsShapesAndTheBoundsFollow) {
    auto sphere = std::make_unique<SphereShape>();
    sphere->radius = 1.0f;
    // Ownership passes to the table here, and TearDown deletes the shape. The body merely points
    // at it.
    Models.ModelCollisionShapes[3] = sphere.release();
    // Must be set before AddObject, whose reset hands the model's shapes to the body.
    Scenario.ObjectDefs[0].modelNumber = 3;
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    const RigidBody& body = *Scenario.NamedObjectBodies[0];
    EXPECT_EQ(body.shapes, Models.ModelCollisionShapes[3]);
    EXPECT_EQ(body.worldShapeCount(), 1);
    Move(gate, 100.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    Step();
    // Bounds are in metres: the centre scaled by 0.1, less the sphere's radius of 1.
    EXPECT_NEAR(Source(gate).bounds[0], Source(gate).position[0] * 0.1f - 1.0f, 1e-5f);
    EXPECT_NEAR(body.worldShapes[0].position.x, Source(gate).position[0] * 0.1f, 1e-5f);
}

TEST_F(NamedObjectsTest, DynamicAndTrackSourcesMoveThroughTheirOwners) {
    Scenario.GX = 4;
    Scenario.GZ = 4;
    Scenario.Quads.resize(16);
    ClearDynamicObjects();
    Scenario.DynamicObjects.resize(256);
    Scenario.DynamicObjects[0].position[0] = 1000.0f;
    Scenario.DynamicObjectCount = 1;
    const int32_t cell = DynamicObjectCell(1000.0f, 0.0f);
    // Enters the object by hand as the only member of its cell's list. The move later takes it out
    // of this list, so first, last and count have to agree.
    Scenario.Quads[static_cast<size_t>(cell)].firstDynamicObject = 0;
    Scenario.Quads[static_cast<size_t>(cell)].lastDynamicObject = 0;
    Scenario.Quads[static_cast<size_t>(cell)].dynamicObjectCount = 1;

    // Track objects of the road layer: a record of its own.
    class Track final : public TrackObjectPlacements {
    public:
        int32_t Count() const override { return 1; }
        // One record serves any index, as Count reports a single object.
        ObjectPlacement Placement(int32_t) const override { return placement; }
        void SetPlacement(int32_t, const float position[3], const float orientation[4]) override {
            std::memcpy(placement.position, position, sizeof placement.position);
            std::memcpy(placement.orientation, orientation, sizeof placement.orientation);
        }
        void SetBounds(int32_t, const float b[6]) override { std::memcpy(bounds, b, sizeof bounds); }
        void GetBounds(int32_t, float b[6]) const override { std::memcpy(b, bounds, sizeof bounds); }
        ObjectPlacement placement;
        float bounds[6] = {};
    } track;
    track.placement.position[2] = 300.0f;
    // The scenario keeps a bare pointer to a local object, which is why it is cleared before the
    // test ends.
    Scenario.TrackObjects = &track;

    for (const int16_t kind : {kNamedSourceDynamicObject, kNamedSourceTrackObject}) {
        NamedObj named;
        // The kind decides who owns the placement. sourceIndex keeps its default, so both records
        // refer to element 0, each of its own owner.
        named.sourceKind = kind;
        Scenario.NamedObjects.push_back(named);
        Scenario.NamedObjectBodies.push_back(std::make_unique<RigidBody>());
        ResetNamedObj(static_cast<int32_t>(Scenario.NamedObjects.size() - 1));
    }
    // 200 units at 100 and 100: 1 s and 50 units each for speeding up and braking, 1 s of cruise,
    // 3 s in all. The shorter move below takes about 0.63 s, so both are over at 5 s.
    Move(0, 200.0f, 0.0f, 0.0f, 100.0f, 100.0f);
    Move(1, 0.0f, 0.0f, 10.0f, 100.0f, 100.0f);
    RunTo(5.0f);
    EXPECT_EQ(Scenario.DynamicObjects[0].position[0], 1200.0f);
    // Moving from 1000 to 1200 crosses into another cell: the old list has to lose the object and
    // the new one gain it, or lookups by cell would miss it.
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(cell)].dynamicObjectCount, 0);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(DynamicObjectCell(1200.0f, 0.0f))].firstDynamicObject, 0);
    EXPECT_EQ(track.placement.position[2], 310.0f);
    // There is no shape, so the lower bound is the position itself: 310 x 0.1.
    EXPECT_FLOAT_EQ(track.bounds[2], 31.0f) << "its bounds in metres";
    Scenario.TrackObjects = nullptr;
    ClearDynamicObjects();
}

// A restart puts scene and dynamic sources back to where the load found
// them: placement, bounds, the dynamic object's static-shadow flag taken
// again (no shadow map: not in shadow), no keys, the body there at rest.
TEST_F(NamedObjectsTest, ARestartPutsTheSourcesBackWhereTheLoadFoundThem) {
    Scenario.GX = 4;
    Scenario.GZ = 4;
    Scenario.Quads.resize(16);
    ClearDynamicObjects();
    Scenario.DynamicObjects.resize(256);
    Scenario.DynamicObjects[0].position[0] = 1000.0f;
    // Set to the wrong value on purpose: it reads 0 after the restart only if the flag is worked
    // out again.
    Scenario.DynamicObjects[0].inStaticShadow = 1;
    Scenario.DynamicObjectCount = 1;
    const int32_t cell = DynamicObjectCell(1000.0f, 0.0f);
    Scenario.Quads[static_cast<size_t>(cell)].firstDynamicObject = 0;
    Scenario.Quads[static_cast<size_t>(cell)].lastDynamicObject = 0;
    Scenario.Quads[static_cast<size_t>(cell)].dynamicObjectCount = 1;
    const int32_t gate = AddObject(100.0f, 0.0f, 50.0f);
    NamedObj dynamic;
    dynamic.sourceKind = kNamedSourceDynamicObject;
    Scenario.NamedObjects.push_back(dynamic);
    Scenario.NamedObjectBodies.push_back(std::make_unique<RigidBody>());
    // The reset records the place the restart returns to, so it has to run before the moves.
    ResetNamedObj(1);
    Move(gate, 100.0f, 0.0f, 0.0f, 100.0f, 100.0f);
    Move(1, 200.0f, 0.0f, 0.0f, 100.0f, 100.0f);
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    Spin(gate, axis, 1.0f, 1.0f);
    RunTo(2.0f);
    // Both objects must really be away from their places, and keys must exist, or the checks after
    // the restart would pass without anything restored.
    ASSERT_GT(Source(gate).position[0], 150.0f);
    ASSERT_GT(Scenario.DynamicObjects[0].position[0], 1100.0f);
    ASSERT_NE(Named(gate).firstPositionKey, nullptr);

    RestoreNamedObjPlacements();
    EXPECT_EQ(Source(gate).position[0], 100.0f);
    EXPECT_EQ(Source(gate).orientation[3], 1.0f);
    EXPECT_FLOAT_EQ(Source(gate).bounds[0], 10.0f) << "bounds at the load's place, in metres";
    EXPECT_EQ(Scenario.DynamicObjects[0].position[0], 1000.0f);
    EXPECT_EQ(Scenario.Quads[static_cast<size_t>(cell)].dynamicObjectCount, 1) << "back in its cell";
    // The 1 set at the start has been replaced.
    EXPECT_EQ(Scenario.DynamicObjects[0].inStaticShadow, 0);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Named(i).firstPositionKey, nullptr);
        EXPECT_EQ(Named(i).lastPositionKey, nullptr);
        EXPECT_EQ(Named(i).firstOrientationKey, nullptr);
        EXPECT_EQ(Named(i).positionMoveState, kMoveIdle);
        EXPECT_EQ(Named(i).orientationMoveState, kMoveIdle);
        const RigidBody& body = *Scenario.NamedObjectBodies[static_cast<size_t>(i)];
        EXPECT_EQ(body.velocity.x, 0.0f);
        EXPECT_EQ(body.angularVelocity.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(Scenario.NamedObjectBodies[0]->position.x, 10.0f);
    // 1000 units in metres.
    EXPECT_FLOAT_EQ(Scenario.NamedObjectBodies[1]->position.x, 100.0f);
    // Nothing moves on afterwards.
    Step();
    EXPECT_EQ(Source(gate).position[0], 100.0f);
    ClearDynamicObjects();
}

// ---- Replay ---------------------------------------------------------------------

TEST_F(NamedObjectsTest, TheReplayRebuildsTheMoveFromItsKeys) {
    const int32_t gate = AddObject(100.0f, 0.0f, 50.0f);
    SetClock(100.0f);
    Move(gate, 100.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    std::vector<float> times, raced;
    // The move ends near 107.04, so the recorded times cover speeding up, cruise, braking and some
    // rest after the arrival.
    while (CurrentReplayState().RaceClock < 112.0f) {
        Step();
        times.push_back(CurrentReplayState().RaceClock);
        raced.push_back(Source(gate).position[0]);
    }
    const float keyTime = Named(gate).firstPositionKey->time;
    // 20 units of acceleration and 1.5 s of cruise at 20 make 50, added to the start at 100.
    ReplayNamedObjs(keyTime + 3.5f);
    EXPECT_NEAR(Source(gate).position[0], 150.0f, 1e-3f) << "3.5 s into the move";
    ReplayNamedObjs(110.0f);
    EXPECT_EQ(Source(gate).position[0], 200.0f) << "the arrival key";
    ReplayNamedObjs(50.0f);
    EXPECT_EQ(Source(gate).position[0], 100.0f) << "before every key: the first key's start";
    // Each placement of the race, asked for forwards and backwards (the
    // recorder's clock and the move's elapsed time add their steps apart:
    // they differ by some 1e-4 s).
    std::vector<float> forwards(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        ReplayNamedObjs(times[i]);
        forwards[i] = Source(gate).position[0];
        EXPECT_NEAR(forwards[i], raced[i], 1e-2f) << times[i];
    }
    // The test compares i before lowering it, so the body sees size - 1 down to 0 and the unsigned
    // index never wraps there.
    for (size_t i = times.size(); i-- > 0;) {
        ReplayNamedObjs(times[i]);
        // Exact equality with the forward pass: the placement depends on the time asked for alone,
        // not on what was replayed before.
        EXPECT_EQ(Source(gate).position[0], forwards[i]) << times[i];
    }
    EXPECT_EQ(KeyCount(Named(gate).firstPositionKey), 2) << "the replay changes no keys";
    // The replay writes placements only. The state the race left must stay, and with it the
    // arrival.
    EXPECT_EQ(Named(gate).positionMoveState, kMoveArrived);
}

TEST_F(NamedObjectsTest, TheReplayRebuildsAMoveIssuedInMotion) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    Move(gate, 1000.0f, 0.0f, 0.0f, 20.0f, 10.0f);
    RunTo(3.0f);
    // Issued at full speed, so the plan depends on the velocity at that moment. The replay can
    // match the race only if it starts the second move with that velocity too.
    Move(gate, Source(gate).position[0] - 40.0f, 0.0f, 0.0f, 100.0f, 10.0f);
    std::vector<float> times, raced;
    // Only the second move is recorded; the first has no arrival key, because this command cut it
    // short.
    while (Named(gate).positionMoveState == kMoveRunning) {
        Step();
        times.push_back(CurrentReplayState().RaceClock);
        raced.push_back(Source(gate).position[0]);
    }
    for (size_t i = times.size(); i-- > 0;) {
        ReplayNamedObjs(times[i]);
        EXPECT_NEAR(Source(gate).position[0], raced[i], 1e-2f) << times[i];
    }
}

TEST_F(NamedObjectsTest, TheReplayOfAnEndlessRotation) {
    const int32_t wheel = AddObject(0.0f, 0.0f, 0.0f);
    SetClock(100.0f);
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    Spin(wheel, axis, 0.5f, 0.25f);  // t1 = 2 s
    const float keyTime = Named(wheel).firstOrientationKey->time;
    // No step has been run: the angle is worked out from the key alone, however long ago it was.
    ReplayNamedObjs(keyTime + 60.0f);
    // 0.5 x 59 = 29.5 rad, more than four full turns, hence the comparison through the absolute
    // dot product below.
    const float angle = 0.5f * (60.0f - 1.0f);  // wm (60 - t1 / 2)
    const float* q = Source(wheel).orientation;
    const float dot = std::fabs(q[1] * std::sin(angle / 2.0f) + q[3] * std::cos(angle / 2.0f));
    EXPECT_NEAR(dot, 1.0f, 1e-4f);
    ReplayNamedObjs(keyTime);
    EXPECT_EQ(Source(wheel).orientation[3], 1.0f) << "at the key's time: its start";
    EXPECT_EQ(KeyCount(Named(wheel).firstOrientationKey), 1);
}

TEST_F(NamedObjectsTest, TheReplayOfAnOrientationMove) {
    const int32_t gate = AddObject(0.0f, 0.0f, 0.0f);
    SetClock(10.0f);
    const float quarter[3] = {0.0f, 1.5707964f, 0.0f};
    Turn(gate, quarter, 1.0f, 1.0f);
    std::vector<float> times;
    std::vector<std::array<float, 4>> raced;
    // 100 steps are 4 s; the turn takes about 2.57 s, so the arrival and the rest after it are
    // replayed as well.
    for (int i = 0; i < 100; ++i) {
        Step();
        times.push_back(CurrentReplayState().RaceClock);
        const float* q = Source(gate).orientation;
        // Copied by value, since q points into the live object and changes with the next step.
        raced.push_back({q[0], q[1], q[2], q[3]});
    }
    for (size_t i = times.size(); i-- > 0;) {
        ReplayNamedObjs(times[i]);
        // Compared component by component and not through a dot product, so the replay must also
        // give the quaternion the same sign as the race did.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(Source(gate).orientation[k], raced[i][static_cast<size_t>(k)], 1e-5f) << times[i];
    }
}

}  // namespace
}  // namespace bm::test
