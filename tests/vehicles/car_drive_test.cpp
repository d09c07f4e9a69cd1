// Driving a car: placement and the flying start, the player's controls and
// steering, the drivetrain and the state update after the physics step.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/car_writers.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"
#include "vehicles/car_inputs.h"
#include "vehicles/wheel_ground.h"

namespace bm::test {
namespace {

// Takes a car through the same chain as real data: table rows, database, ReadCarData, then the
// handling. It is returned by pointer because the car's Data pointer refers to a member of the
// same object, which a move to another address would leave behind.
std::unique_ptr<Car> CarOf(const CarTableValues& values = {}) {
    DsWriter ds;
    AddCarTableRows(ds, values);
    TextDatabase db;
    EXPECT_TRUE(db.Read(ds.Build()));
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = values.carId;
    car->ReadCarData(&setup, db);
    // Reading the tables fills CarData only, and the tests need the gear count in the car itself
    // as well.
    car->GearCount = static_cast<int16_t>(car->CarData.GearCount);
    car->ApplyHandling(false, 0);
    return car;
}

// Keeps the default values of the tables and replaces the list of forward gears, whose length also
// sets how many gears the car has.
CarTableValues Gears(std::vector<float> gears) {
    CarTableValues v;
    v.gears = std::move(gears);
    return v;
}

// ---- Placement ----

TEST(CarPlacement, PlacesTheCarAndClearsItsMotion) {
    auto car = CarOf();
    // The car gets some motion and throttle first, so that the zeros checked below are the work of
    // PlaceAt and not just the values of a new car.
    car->Vel[2] = 30.0f;
    car->AngVel[1] = 2.0f;
    car->Throttle = 1.0f;
    car->Wheels[1].spinRate = 50.0f;
    const CarPlaceContext context{3.5f, nullptr, false};
    EXPECT_EQ(car->PlaceAt(7, 0.0f, 0.0f, 100.0f, kCarLevel, context), 4);
    EXPECT_EQ(car->PlaceSegment, 7);
    // The tail point lies 40 units behind the car along its heading, so a car placed at z 100 has
    // it at z 60. The camera's copy starts at the same point.
    const float tail[3] = {0.0f, 0.0f, 60.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(car->PlaceTail[k], tail[k]);
        EXPECT_EQ(car->PlaceTailCamera[k], tail[k]);
        EXPECT_EQ(car->PlaceUp[k], k == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(car->Vel[k], 0.0f);
        EXPECT_EQ(car->AngVel[k], 0.0f);
    }
    // Placement is given in game units and the body works in metres, at 10 units to a metre, so z
    // 100 becomes 10.
    EXPECT_EQ(car->Body.position.z, 10.0f);
    EXPECT_EQ(car->Body.velocity.z, 0.0f);
    EXPECT_EQ(car->Wheels[1].spinRate, 0.0f);
    EXPECT_EQ(car->Wheels[1].detached, 0);
    EXPECT_EQ(car->Gear, 1);
    EXPECT_EQ(car->Brake, 1.0f);
    EXPECT_EQ(car->Throttle, 0.0f);
    EXPECT_EQ(car->EngineRpm, 1000.0f);
    EXPECT_EQ(car->BrakeHold, 1);
    EXPECT_FLOAT_EQ(car->PlacementTimer, 1.99f);
    EXPECT_EQ(car->StatsPosition[0][1], -5000.0f);
}

// A car held at the start gets neutral. Otherwise the lowest whole gear is taken, and if there is
// none the car keeps the gear it had, here 3.
TEST(CarPlacement, TheGearOfAPlacedCar) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::vector<int> broken;  // gears taken out
        int16_t before;
        int16_t gear;
    };
    const Case cases[] = {
        {"held at the start: neutral", kCarHeldAtStart, {}, 3, 0},
        {"first gear", 0, {}, 3, 1},
        {"first gear blocked: second", 0, {1}, 3, 2},
        {"every gear blocked: the gear stays", 0, {1, 2, 3, 4, 5}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        car->Flags = c.flags;
        car->Gear = c.before;
        // Gear numbers in the table start at 1, while the array also has reverse and neutral in
        // front, hence the index g + 1.
        for (int g : c.broken)
            car->BrokenGear[g + 1] = 1;
        car->PlaceAt(0, 0.0f, 0.0f, 0.0f, kCarLevel, {0.0f, nullptr, false});
        EXPECT_EQ(car->Gear, c.gear);
    }
}

// Tells the placement a track distance and counts the route resets.
class RecordingRoads final : public CarRoadLink {
public:
    // Returns a fixed distance that a test can recognise in the car afterwards, and keeps the
    // segment and the z it was asked about.
    float PlaceOnTrack(const CarCore&, int32_t segment, const float point[3]) override {
        lastSegment = segment;
        lastZ = point[2];
        return 123.0f;
    }
    // Answers that there is no road point behind the car, so a placement with these roads has to
    // manage without one.
    bool RoadPointBehind(const CarCore&, const float[3], float[3]) override { return false; }
    void ResetRoute(CarParts<const CarCore, const CarMotion>) override { ++resets; }
    int32_t lastSegment = -1;
    float lastZ = 0.0f;
    int resets = 0;
};

// PlaceAt has to pass its segment and point on to the road link, reset the route once, and store
// the returned 123 as the starting distance of a computer-driven car.
TEST(CarPlacement, RelinksTheCarToTheRoads) {
    auto car = CarOf();
    car->Flags = kCarComputerDriven;
    RecordingRoads roads;
    car->PlaceAt(4, 1.0f, 2.0f, 3.0f, kCarLevel, {0.0f, &roads, false});
    EXPECT_EQ(roads.lastSegment, 4);
    EXPECT_EQ(roads.lastZ, 3.0f);
    EXPECT_EQ(roads.resets, 1);
    EXPECT_EQ(car->OffRoadStartDistance, 123.0f) << "a computer car starts at its track distance";
}

// A flying start uses third gear, or the highest one if the car has fewer. Wheels and engine are
// set to match the road speed, so the car does not begin with a jerk from the clutch.
TEST(CarPlacement, RollingStart) {
    struct Case {
        std::vector<float> gears;
        int16_t gear;
    };
    const Case cases[] = {
        {{3.3f, 2.1f, 1.5f, 1.15f, 0.92f}, 3},
        {{3.0f, 1.5f}, 2},  // no third gear: the highest present
        {{2.0f}, 1},
    };
    for (const Case& c : cases) {
        CarTableValues values = Gears(c.gears);
        // A radius of 3 units is 0.3 m, so at 20 m/s a wheel turns with 20 / 0.3 = 66.67 rad/s.
        values.tyreRadius = 3.0f;
        auto car = CarOf(values);
        // Placement comes first because it stops the car and puts it into first gear; called
        // afterwards it would undo the rolling start.
        car->PlaceAt(0, 0.0f, 0.0f, 0.0f, kCarLevel, {0.0f, nullptr, false});
        car->SetRollingStart(kCarLevel, 20.0f);
        EXPECT_EQ(car->Gear, c.gear);
        EXPECT_EQ(car->Vel[2], 20.0f);
        for (int32_t w = 0; w < 4; ++w)
            EXPECT_NEAR(car->WheelSpin[w], 66.666667f, 1e-3f);
        const float ratio = car->GearTotalRatio[c.gear + 1];
        EXPECT_GT(ratio, 0.0f);
        // The factor 9.55 turns rad/s into revolutions per minute, and the total ratio of the gear
        // brings the wheel speed up to the engine's.
        EXPECT_NEAR(car->EngineRpm, 66.666667f * 9.55f * ratio, 1e-2f);
        EXPECT_EQ(car->EngineRpmBeforeClutch, car->EngineRpm);
        EXPECT_EQ(car->BrakeRamp, 1.0f);
    }
}

// ---- Drivetrain ----

TEST(CarDrivetrain, EngineTorqueFromTheTable) {
    auto car = CarOf();
    const float step = car->RpmStep;
    const float drag = car->EngineDragB;
    // Halfway between entries 2 and 3 of the torque table, so interpolation has to give the mean
    // of the two.
    const float rpm = 2.5f * step;
    // At full throttle one fifth of the friction is taken off the table's torque. The factor
    // 0.10471204 is 1 / 9.55 and turns the engine speed into rad/s.
    EXPECT_NEAR(car->EngineTorque(rpm, 1.0f),
                (car->Torque[2] + car->Torque[3]) * 0.5f - 0.2f * rpm * 0.10471204f * drag, 1e-3f);
    // Closed throttle: all of the friction.
    EXPECT_NEAR(car->EngineTorque(rpm, 0.0f), -rpm * 0.10471204f * drag, 1e-3f);
    EXPECT_EQ(car->EngineTorque(-5.0f, 1.0f), 0.0f);
    // At and beyond the table's end only the friction is left; nitro moves
    // the end up and triples the torque.
    const float end = 31.0f * step;
    EXPECT_NEAR(car->EngineTorque(end, 1.0f), -0.2f * end * 0.10471204f * drag, 1e-2f);
    car->NitroActive = 1;
    // Nitro stretches the table so that 31 steps now fall between entries 25 and 26. With both set
    // to 100 the interpolated value is 100 wherever it falls between them, and tripled it is 300.
    car->Torque[25] = car->Torque[26] = 100.0f;
    EXPECT_NEAR(car->EngineTorque(end, 1.0f), 300.0f - 0.2f * end * 0.10471204f * drag, 1e-2f);
}

// The throttle fades over a narrow band around the limit and is not cut at once. With a limit of
// 10 it is still full at 9.7, half at the limit itself and gone at 10.28.
TEST(CarDrivetrain, TheSpeedLimitFadesTheThrottle) {
    struct Case {
        float speed, throttle;
    };
    const Case cases[] = {{9.7f, 1.0f}, {10.0f, 0.5f}, {10.28f, 0.0f}, {5.0f, 1.0f}};
    for (const Case& c : cases) {
        auto car = CarOf();
        car->SpeedLimit = 10.0f;
        car->Speed = c.speed;
        car->Throttle = 1.0f;
        car->UpdateDrivetrain({0.02f, true, false, false});
        EXPECT_NEAR(car->ThrottleEff, c.throttle, 1e-3f) << c.speed;
    }
}

// The front share follows the load on the front axle but stays between 10 % and 90 %, so neither
// axle is left without brakes. Wheels 0 and 1 are the front pair, 2 and 3 the rear pair.
TEST(CarDrivetrain, TheBrakesSplitByTheAxleLoads) {
    struct Case {
        const char* what;
        float front, rear;  // load of each wheel of the axle
        float share;        // of the front wheels
    };
    const Case cases[] = {
        {"all load on the front: 90 %", 5000.0f, 0.0f, 0.9f},
        {"all load on the rear: 10 %", 0.0f, 5000.0f, 0.1f},
        {"even", 3000.0f, 3000.0f, 0.5f},
        {"loads that cancel split evenly", 0.5f, -0.51f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        car->Body.mass = 1000.0f;
        car->WheelLoad[0] = car->WheelLoad[1] = c.front;
        // In the last case the loads add up to -0.01. Dividing by such a sum would give a share of
        // about -50, so the split must fall back to one half.
        car->WheelLoad[2] = car->WheelLoad[3] = c.rear;
        car->Brake = 1.0f;
        car->Flags = kCarComputerDriven;
        car->UpdateDrivetrain({0.02f, true, false, false});
        // Works back from one front wheel to the sum of a front and a rear wheel, so the test
        // checks the split without knowing the brake force. The finite check comes first because
        // the comparisons below mean nothing without it.
        const float total = car->Wheels[0].brakeTorque / c.share;
        ASSERT_TRUE(std::isfinite(total));
        EXPECT_NEAR(car->Wheels[1].brakeTorque, total * c.share, total * 1e-5f);
        EXPECT_NEAR(car->Wheels[2].brakeTorque, total * (1.0f - c.share), total * 1e-4f);
    }
}

// A spinning wheel turns faster than the car moves, so its speed must not trigger a shift up. The
// same car is updated twice with just the tyre state changed, and it shifts once the wheel grips
// again.
TEST(CarDrivetrain, TheGearboxWaitsWhileADrivenWheelSpins) {
    auto car = CarOf();
    car->Gear = 1;
    for (int32_t w = 0; w < 4; ++w) {
        car->Wheels[w].spinRate = 70.0f;  // beyond the rpm range in first gear
        car->Wheels[w].onGround = 1;
    }
    car->EngineRpm = 6500.0f;
    // Wheel 2 is a rear wheel, and the car is driven by its rear wheels.
    car->TyreState[2] = 1;  // spinning in first gear
    car->UpdateDrivetrain({0.02f, true, false, false});
    EXPECT_EQ(car->Gear, 1);
    car->TyreState[2] = 0;
    car->UpdateDrivetrain({0.02f, true, false, false});
    EXPECT_EQ(car->Gear, 2) << "fast in first gear: up";
    EXPECT_FLOAT_EQ(car->ShiftCooldown, -1.5f);
}

// A driven wheel that turns much slower than the road says little about the speed of the car, so
// it must not cause a shift down. A rim at 8 m/s over ground at 9 still counts as rolling, while
// over ground at 12 it counts as held back.
TEST(CarDrivetrain, TheGearboxWaitsWhileTheBrakeOrTheEngineHoldsADrivenWheelBack) {
    // Third gear, the driven wheels' rims at 8 m/s: slow enough for second
    // gear. The ground under a wheel moves at its rim speed minus its slip.
    struct Case {
        const char* what;
        float rearGround;   // m/s under the rear wheels
        float frontGround;  // m/s under the front wheels
        int16_t gear;       // after the step
    };
    const Case cases[] = {
        {"rolling: down", 8.0f, 8.0f, 2},
        {"the ground 1 m/s faster, within a tyre's slip: down", 9.0f, 9.0f, 2},
        {"held back to two thirds of the ground's speed: stays", 12.0f, 12.0f, 3},
        {"held back to half of it: stays", 16.0f, 16.0f, 3},
        {"only the undriven front wheels held back: down", 8.0f, 16.0f, 2},
        {"rims ahead of the ground (drive): down", 6.0f, 6.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        // The case with just the front wheels held back makes sense only for a car whose front
        // wheels are not driven.
        ASSERT_EQ(car->CarData.Antrieb, 0) << "rear drive";
        car->Gear = 3;
        car->EngineRpm = 3000.0f;
        for (int32_t w = 0; w < 4; ++w) {
            Wheel& wheel = car->Wheels[w];
            wheel.radius = 0.3f;
            wheel.spinRate = 8.0f / 0.3f;
            wheel.onGround = 1;
            // The slip is rim speed minus ground speed. For ground at 12 m/s it is 8 - 12 = -4,
            // negative for a wheel that is held back and positive for one that drives.
            car->SlipLong[w] = 8.0f - (w < 2 ? c.frontGround : c.rearGround);
            car->TyreState[w] = 0;
        }
        car->UpdateDrivetrain({0.02f, true, false, false});
        EXPECT_EQ(car->Gear, c.gear);
    }
}

// With an empty database the ratios and many other values are 0, and some of them may end up as
// divisors. The drivetrain must not turn that into infinite or undefined numbers, which would
// spread from the wheels to the whole car.
TEST(CarDrivetrain, ACarWithoutDataStaysFinite) {
    auto car = std::make_unique<Car>();
    CarSetup setup;
    const TextDatabase empty;
    car->ReadCarData(&setup, empty);
    car->ApplyHandling(false, 0);
    car->Throttle = 1.0f;
    for (int step = 0; step < 1000; ++step) {
        // Sweeps the driven wheels from 0 to 999 rad/s, so standstill and speeds far beyond normal
        // driving are both covered.
        car->Wheels[2].spinRate = car->Wheels[3].spinRate = static_cast<float>(step);
        car->UpdateDrivetrain({0.02f, true, false, false});
    }
    for (float v : {car->EngineRpm, car->DriveTorque, car->ClutchTorque, car->EngineTorqueNow,
                    car->Wheels[2].driveTorque, car->Wheels[2].spinInertia, car->Wheels[0].brakeTorque,
                    car->Wheels[0].skidScale})
        EXPECT_TRUE(std::isfinite(v));
}

// ---- Player control ----

class Control : public ::testing::Test {
protected:
    // The car is new for each test, while the context points to the fixture's own script and event
    // recorders. At 0.1 s a step, times can be counted in steps.
    void SetUp() override {
        car = CarOf();
        context.FrameTime = 0.1f;
        context.Script = &script;
        context.Events = &events;
    }
    // Runs one control update with the given pedals and keys. The values are replaced on each
    // call, so a key is pressed for one step only, but the device kind in input stays until a test
    // changes it.
    void Step(float steer = 0.0f, float throttle = 0.0f, float brake = 0.0f, uint32_t pressed = 0,
              uint32_t held = 0) {
        input.Steering = steer;
        input.Throttle = throttle;
        input.Brake = brake;
        input.Pressed = pressed;
        // A key that has just gone down is also held, so the pressed bits are added to the held
        // ones as a real device would report them.
        input.Held = held | pressed;
        car->UpdatePlayerControl(false, &input, context);
    }
    std::unique_ptr<Car> car;
    CarControlInput input;
    CarControlContext context;
    RecordingMissionScript script;
    NullCarEvents events;
};

TEST_F(Control, SteeringByDeviceKind) {
    struct Case {
        int32_t kind;
        float raw;  // SteerRaw at a standstill (the lock is 0.6)
    };
    // Half deflection gives less than half of the lock, by a curve that depends on the device.
    // Digital input is squared: 0.5 gives 0.25 and 0.6 x 0.25 = 0.15. For the joystick the factor
    // is 0.5 to the power 1.2, about 0.435, which gives 0.261.
    const Case cases[] = {{kCarDeviceDigital, 0.6f * 0.25f}, {kCarDeviceJoystick, 0.6f * 0.4352753f}};
    for (const Case& c : cases) {
        input.DeviceKind = c.kind;
        Step(0.5f);
        EXPECT_NEAR(car->SteerRaw, c.raw, 1e-5f) << c.kind;
    }
    // Full lock stays within the limits however long it is held.
    for (int i = 0; i < 50; ++i) {
        // The target may reach the lock of 0.6, while the actual steering has a wider limit of
        // 0.8. Fifty steps are 5 s, time enough for a value that keeps growing to pass its limit.
        Step(1.0f);
        EXPECT_LE(std::fabs(car->SteerTarget), 0.6f);
        EXPECT_LE(std::fabs(car->SteerActual), 0.8f);
    }
    EXPECT_GT(car->WheelSteer[0], 0.0f);
    EXPECT_NE(car->WheelSteer[0], car->WheelSteer[1]) << "the wheels turn apart";
}

TEST_F(Control, StandingOnTheBrakeReverses) {
    // The brake has to be held for a while before the car goes into reverse. Five steps, 0.5 s,
    // leave it in first gear, and the sixth shifts.
    for (int i = 0; i < 5; ++i) {
        Step(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(car->Gear, 1) << i;
    }
    Step(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(car->Gear, -1);
    EXPECT_EQ(car->ReverseState, 1);
    // Now the brake drives backwards and the throttle brakes.
    Step(0.0f, 0.5f, 1.0f);
    EXPECT_EQ(car->Throttle, 1.0f);
    // The pedals have changed places and the input is squared: a throttle of 0.5 becomes a brake
    // of 0.25, and below a brake of 0.8 becomes a throttle of 0.64.
    EXPECT_EQ(car->Brake, 0.25f);
    Step(0.0f, 0.0f, 0.8f);
    EXPECT_NEAR(car->Throttle, 0.64f, 1e-6f);
    EXPECT_EQ(car->Gear, -1);
    // Released at a standstill: forward again.
    Step(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(car->Gear, 1);
    EXPECT_EQ(car->ReverseState, 0);
}

TEST_F(Control, ShiftingPastBlockedGears) {
    car->Gear = 0;
    car->BrokenGear[2] = 1;  // first gear
    // From neutral the next gear would be first, which is broken, so the shift goes on to second.
    Step(0.0f, 0.0f, 0.0f, kCarActShiftUp);
    EXPECT_EQ(car->Gear, 2);
    for (int g = 3; g <= 5; ++g)
        car->BrokenGear[g + 1] = 1;
    Step(0.0f, 0.0f, 0.0f, kCarActShiftUp);
    EXPECT_EQ(car->Gear, 2) << "every higher gear broken: the gear stays";
    // Below second there is a broken first gear. The shift down does not pass it into neutral, so
    // the car stays in gear.
    Step(0.0f, 0.0f, 0.0f, kCarActShiftDown);
    EXPECT_EQ(car->Gear, 2) << "no unblocked gear below";
}

// The number of states depends on the car. With IsPanzer set each press goes on through 1, 2 and
// back to 0; otherwise it switches between 0 and 2. A phase of 0 means that there is no siren, so
// the key changes nothing and the script hears nothing.
TEST_F(Control, SirenCycles) {
    struct Case {
        float phase;
        bool panzer;
        std::vector<int32_t> states;
    };
    const Case cases[] = {{0.0f, false, {0, 0, 0}}, {0.9f, true, {1, 2, 0}}, {0.9f, false, {2, 0, 2}}};
    for (const Case& c : cases) {
        car->SirenPhase = c.phase;
        car->IsPanzer = c.panzer;
        car->SirenState = 0;
        script.calls.clear();
        for (int32_t expected : c.states) {
            Step(0.0f, 0.0f, 0.0f, kCarActSiren);
            EXPECT_EQ(car->SirenState, expected);
            EXPECT_EQ(car->SirenOn != 0, expected > 0);
        }
        // Every press is reported to the script, also the one that turns the siren off.
        EXPECT_EQ(script.calls.size(), c.phase > 0.0f ? 3u : 0u);
    }
}

// Uses one axle position near the rear and one further forward. The first must stay straight, and
// the other must steer in the same direction as the front wheels but by a smaller angle.
TEST(CarSteering, AThirdAxleNearTheRearDoesNotSteer) {
    for (const float z : {-10.0f, 2.0f}) {
        auto car = CarOf();
        car->HasThirdAxle = 1;
        car->WheelCount = 6;
        car->ThirdAxleZ = z;
        car->SteerTarget = 0.5f;
        car->SmoothSteering(false, 1.0f);
        // The place of the axle between the rear mount, 0, and the front mount, 1. Below 0.4 it
        // counts as a rear axle. With six wheels the third axle has indices 2 and 3.
        const float t = (z - car->MountRear[2]) / (car->MountFront[2] - car->MountRear[2]);
        if (t < 0.4f) {
            EXPECT_EQ(car->WheelSteer[2], 0.0f);
            EXPECT_EQ(car->WheelSteer[3], 0.0f);
        } else {
            EXPECT_GT(car->WheelSteer[2], 0.0f);
            EXPECT_LT(car->WheelSteer[2], car->WheelSteer[0]);
        }
    }
}

// ---- State update ----

TEST(CarUpdate, PositionHistoryMergesCloseSamples) {
    PositionHistory history;
    const float p[3] = {1.0f, 2.0f, 3.0f};
    history.Record(p, 0.0f);
    history.Record(p, 0.1f);
    // The two stored samples, 0.0 and 0.1, lie close together, so the newest is overwritten and
    // not added to. This keeps the history from filling up with samples of one short moment.
    history.Record(p, 0.15f);
    ASSERT_EQ(history.Count, 2);
    EXPECT_EQ(history.Samples[1].time, 0.15f);
    history.Record(p, 0.5f);  // 0.0 and 0.15 lie close: replaced again
    EXPECT_EQ(history.Count, 2);
    EXPECT_EQ(history.Samples[1].time, 0.5f);
    // Now the last two samples are 0.0 and 0.5, far enough apart, so the new one is added.
    history.Record(p, 0.6f);
    EXPECT_EQ(history.Count, 3);
    // These samples are a second apart and are all kept until the array is full. After the last
    // one at 100 the oldest is at 51, so the array holds the latest 50.
    for (int i = 0; i < 100; ++i)
        history.Record(p, 1.0f + static_cast<float>(i));
    EXPECT_EQ(history.Count, kPositionHistorySize);
    EXPECT_EQ(history.Samples[kPositionHistorySize - 1].time, 100.0f);
    EXPECT_EQ(history.Samples[0].time, 51.0f) << "the oldest are dropped";
}

// Update copies the body's state into the car's own fields and PushStateToBody copies it back.
// Both convert units and axes, so a second Update must give the same values, or the car would
// drift each time its state is pushed.
TEST(CarUpdate, UpdatePushUpdateIsExact) {
    auto car = CarOf();
    float q[4] = {0.1f, 0.3f, -0.2f, 0.9f};
    NormalizeQuaternion(q);
    std::copy(q, q + 4, car->Body.orientation);
    car->Body.position = {1.5f, 0.25f, -7.0f};
    car->Body.velocity = {3.0f, -1.0f, 12.0f};
    car->Body.angularVelocity = {0.4f, -1.1f, 0.7f};
    // The rotation matrix is derived from the orientation, which was set directly, so it has to be
    // brought up to date before the car reads it.
    car->Body.UpdateDerived();
    car->Update({0.02f});
    float pos[3], rot[9], angVel[3];
    std::copy(car->Pos, car->Pos + 3, pos);
    std::copy(car->Rot, car->Rot + 9, rot);
    std::copy(car->AngVel, car->AngVel + 3, angVel);
    car->PushStateToBody();
    EXPECT_NEAR(car->Body.angularVelocity.x, 0.4f, 1e-5f);
    EXPECT_NEAR(car->Body.angularVelocity.y, -1.1f, 1e-5f);
    EXPECT_NEAR(car->Body.angularVelocity.z, 0.7f, 1e-5f);
    car->Update({0.02f});
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(car->Pos[k], pos[k], 1e-4f);
        EXPECT_NEAR(car->AngVel[k], angVel[k], 1e-5f);
    }
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(car->Rot[k], rot[k], 1e-5f);
    // The acceleration is the change of velocity between two updates, so an exact 0 shows that the
    // push gave back the very same velocity.
    EXPECT_EQ(car->AccelWorld[0], 0.0f) << "the same velocity twice";
}

// With no time passed the change cannot be divided by the frame time, so it is stored as it is:
// from rest to 2 and 5. The next update divides again: from 5 to 6 in 0.5 s is 2.
TEST(CarUpdate, AFrameTimeOfZeroKeepsTheRawVelocityChange) {
    auto car = CarOf();
    car->Body.velocity = {2.0f, 0.0f, 5.0f};
    car->Update({0.0f});
    EXPECT_EQ(car->AccelWorld[0], 2.0f);
    EXPECT_EQ(car->AccelWorld[2], 5.0f);
    car->Body.velocity = {2.0f, 0.0f, 6.0f};
    car->Update({0.5f});
    EXPECT_EQ(car->AccelWorld[2], 2.0f);
}

// A level of one triangle (ground id 0) of surface 1.
class OneSurface final : public WheelGround {
public:
    explicit OneSurface(WheelSurface surface) : surface_(surface) {}
    // Any other ground id is reported as having no triangle. The output is cleared first, so the
    // base surface is the single field that differs from a default triangle.
    bool Triangle(int32_t groundId, GroundTriangle& out) const override {
        if (groundId != 0) return false;
        out = GroundTriangle{};
        out.BaseSurface = 1;
        return true;
    }
    WheelSurface Surface(int32_t id) const override { return id == 1 ? surface_ : WheelSurface{}; }

private:
    WheelSurface surface_;
};

// Grip is scaled by the share of wheels that touch the ground, so two of four give one half. The
// rear grip of a surface acts on the rear wheels alone: 50 % counts squared, 0.25, and in a
// waypoint race just once, 0.5.
TEST(CarUpdate, GroundContactAndGrip) {
    struct Case {
        const char* what;
        std::vector<int32_t> touching;
        uint16_t rearGrip;
        bool waypoints;
        uint32_t flags;
        float frontFactor, rearFactor;  // of WheelGrip
    };
    const Case cases[] = {
        {"resting on four wheels", {0, 1, 2, 3}, 100, false, 0x0Fu, 1.0f, 1.0f},
        {"balanced on the two left wheels", {0, 2}, 100, false, 0x05u, 0.5f, 0.5f},
        {"rear grip 50 %", {0, 1, 2, 3}, 50, false, 0x0Fu, 1.0f, 0.25f},
        {"rear grip 50 % in a waypoint race", {0, 1, 2, 3}, 50, true, 0x0Fu, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        // Shares the word with the contact bits, which is why the check below masks the flags.
        // Each touching wheel sets the bit of its index, so wheels 0 and 2 give 0x05.
        car->Flags = kCarComputerDriven;
        for (int32_t w : c.touching) {
            car->Wheels[w].onGround = 1;
            car->Wheels[w].groundId = 0;
        }
        WheelSurface surface;
        surface.RearGrip = c.rearGrip;
        const OneSurface ground(surface);
        CarUpdateContext context;
        context.FrameTime = 0.02f;
        context.WaypointRace = c.waypoints;
        context.Ground = &ground;
        car->Update(context);
        EXPECT_EQ(car->Flags & kCarWheelContactBits, c.flags);
        EXPECT_EQ(car->WheelsOnGround, static_cast<int32_t>(c.touching.size()));
        EXPECT_NEAR(car->Wheels[0].grip, car->WheelGrip[0] * c.frontFactor, 1e-5f);
        EXPECT_NEAR(car->Wheels[2].grip, car->WheelGrip[2] * c.rearFactor, 1e-5f);
        EXPECT_TRUE(car->GroundContact[0].Valid);
        EXPECT_EQ(car->GroundContact[0].SurfaceId, 1);
    }
}

TEST(CarUpdate, TyreStates) {
    // A rear wheel of radius 0.31 m whose ground moves at the given speed
    // past its rim running at the given speed (m/s).
    struct Case {
        const char* what;
        bool onGround;
        float ground, rim, longitudinalSkid;
        uint8_t state;
    };
    const Case cases[] = {
        {"rolling fast with the slip of a driven tyre", true, 20.0f, 20.6f, 0.2f, 0},
        {"rolling slowly", true, 1.0f, 1.05f, 0.5f, 0},
        {"standing", true, 0.0f, 0.0f, 0.0f, 0},
        {"spinning off the line", true, 2.5f, 19.7f, 50.0f, 1},
        {"locked under the brake", true, 20.0f, 0.0f, 10.0f, 2},
        {"in the air", false, 0.0f, 10.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        Wheel& wheel = car->Wheels[2];
        // The spin below is worked out from this radius. For a rim at 19.7 m/s it is 19.7 / 0.31,
        // about 63.5 rad/s.
        ASSERT_NEAR(wheel.radius, 0.31f, 1e-6f);
        wheel.onGround = c.onGround ? 1 : 0;
        wheel.rollDir = {0.0f, 0.0f, 1.0f};
        wheel.lateralDir = {1.0f, 0.0f, 0.0f};
        wheel.contactNormal = {0.0f, 1.0f, 0.0f};
        // Negative because the ground moves backwards under a wheel that rolls forward.
        wheel.contactVelocity = {0.0f, 0.0f, -c.ground};
        wheel.spinRate = c.rim / wheel.radius;
        wheel.longitudinalSkid = c.longitudinalSkid;
        CarUpdateContext context;
        context.FrameTime = 0.02f;
        car->Update(context);
        EXPECT_EQ(car->TyreState[2], c.state);
    }
}

// The driver's head sways with the motion the car update smooths: the
// car drives for a second with a steady speed change and turn (its body's
// heading and velocity set each step as the physics would leave them), then
// the vehicle preparation turns the motion values into the head's pitch,
// yaw and roll.
TEST(CarUpdate, TheHeadSwaysWithTheCarsMotion) {
    struct Case {
        const char* what;
        float speed;    // m/s at the start
        float accel;    // m/s² along the heading
        float yawRate;  // rad/s, positive turning right
        float sway[3];  // pitch (forward positive), yaw (right positive), roll (roof right positive)
    };
    // A left turn of 0.1 rad/s at 20 m/s pushes with 2 m/s² (0.204 g) to
    // the right: roll 2.5 x 0.6 x 0.204, yaw 5/3 x 0.3 x -0.1.
    const Case cases[] = {
        {"at rest", 0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"steady speed", 20.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"steady left turn", 20.0f, 0.0f, -0.1f, {0.0f, -0.05f, 0.30581f}},
        {"steady right turn", 20.0f, 0.0f, 0.1f, {0.0f, 0.05f, -0.30581f}},
        {"braking", 20.0f, -5.0f, 0.0f, {0.61162f, 0.0f, 0.0f}},
        {"accelerating", 10.0f, 3.0f, 0.0f, {-0.36697f, 0.0f, 0.0f}},
        {"hard braking clamps", 30.0f, -20.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        // (The chord of a fast turn also reads as a forward push: no pitch
        // expected here.)
        {"a spin clamps", 20.0f, 0.0f, -3.0f, {NAN, -1.0f, 1.0f}},
    };
    constexpr float dt = 0.02f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto car = CarOf();
        float heading = 0.0f;
        float speed = c.speed;
        // Sets heading and velocity together so that the car moves where it points. It writes the
        // rotation matrix directly, without going through the orientation.
        auto pose = [&] {
            const float s = std::sin(heading), co = std::cos(heading);
            // Rows: the right, up and forward axes.
            const float rows[9] = {co, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, co};
            std::copy(rows, rows + 9, car->Body.rotation.m);
            car->Body.velocity = Vec3{s, 0.0f, co} * speed;
        };
        pose();
        // Without this the first update would see a jump from rest to the starting speed. At 20
        // m/s in 0.02 s that is 1000 m/s², which would upset the smoothed values.
        car->Vel[0] = car->Body.velocity.x;  // moving already
        car->Vel[2] = car->Body.velocity.z;
        CarUpdateContext context;
        context.FrameTime = dt;
        // Fifty steps of 0.02 s make one second, long enough for the smoothed motion to settle at
        // the steady value within the tolerance below.
        for (int step = 0; step < 50; ++step) {
            heading += c.yawRate * dt;
            speed += c.accel * dt;
            pose();
            car->Update(context);
        }
        // Braking with 5 m/s² is 0.51 g and gives a pitch of 1.2 x 0.51 = 0.61. With 20 m/s² it
        // would be 2.4, so it is held at 1.
        car->UpdateHeadSway();
        for (int k = 0; k < 3; ++k) {
            // NAN marks a value without an expectation. It has to be skipped because a comparison
            // with NAN would always fail.
            if (!std::isnan(c.sway[k])) {
                EXPECT_NEAR(car->HeadSway[k], c.sway[k], 2e-3f) << k;
            }
        }
    }
}

}  // namespace
}  // namespace bm::test
