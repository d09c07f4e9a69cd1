// The traffic car on its body: its set-up (once made, later only reset),
// the steering with its yaw-rate feedback, the engine and gearbox, the
// start of the traffic, placing on a curve, parking and the reset.
#include <gtest/gtest.h>

#include <cmath>

#include "race/race_state.h"
#include "tests/traffic/traffic_fixture.h"
#include "traffic/traffic_placing.h"
#include "traffic/traffic_step.h"

namespace bm::test {
namespace {

// Puts traffic cars through their own methods, such as SetSteering, Respawn and PlaceOnRoad, and
// through the free functions that step or reset them, all on the record_ of the base fixture. Cars
// must be loaded before Car0 or Type0 is used, since both index the record's arrays without a
// check. Most tests do this with LoadCars; those that need a special mass or torque curve write
// their own kind and street list and call LoadTraffic.
class TrafficCarTest : public TrafficTest {
protected:
    void LoadCars(int32_t n, bool towing = false) { LoadSmallCars(n, towing ? "Box" : nullptr); }
    TrafficCar& Car0() { return record_.Cars[0]; }
    const TrafficVehicleType& Type0() { return record_.Types[0]; }
};

TEST_F(TrafficCarTest, SignalsGasAndBrakeKeepTheirRanges) {
    LoadCars(1);
    TrafficCar& c = Car0();
    // Index 6 is out of range: it is returned like a valid one, but no signal changes. The return
    // value therefore does not tell whether a signal was set.
    EXPECT_EQ(c.SetSignal(6, 1), 6);
    for (const uint8_t s : c.Signals)
        EXPECT_EQ(s, 0);
    EXPECT_EQ(c.SetSignal(kSignalHorn, 1), kSignalHorn);
    EXPECT_EQ(c.Signals[kSignalHorn], 1);
    // Gas is clamped to 0 ... 1, so -0.5 becomes 0 and 1.7 becomes 1.
    c.SetGas(-0.5f);
    EXPECT_EQ(c.GetGas(), 0.0f);
    c.SetGas(1.7f);
    EXPECT_EQ(c.GetGas(), 1.0f);
    c.SetBrake(0.25f);
    EXPECT_EQ(c.GetBrake(), 0.25f);
    EXPECT_EQ(c.Moving.Kind(), kMovingTraffic);
    // The way back from a physics body must give the very car in the record, compared by address.
    EXPECT_EQ(TrafficCarOfBody(c.Body), &c);
}

TEST_F(TrafficCarTest, SteeringAtStandstillAndInUndersteer) {
    LoadCars(1);
    TrafficCar& c = Car0();
    // The axle positions are in tenths of a metre; the factor turns their distance into metres to
    // go with speeds in m/s.
    const float wheelbase = (Type0().FrontAxleZ - Type0().RearAxleZ) * 0.1f;
    struct Case {
        const char* what;
        float speed;    // m/s
        float yawRate;  // rad/s about the car's up axis (the measured one is its negative)
        float angle;
        float want;
    };
    // The yaw rate that a steering angle of 0.2 asks for at 10 m/s. As the car does not yaw in
    // this case, the whole of it is the error.
    const float understeerE = std::sin(0.2f) * 10.0f / wheelbase;  // no yaw at all at 10 m/s
    // The wheelbase cancels out: sin(0.2) * 10 * 5 / 10.01 is about 0.992, its arcsine about
    // 1.447, and half of that added to 0.2 gives about 0.92. The table row therefore expects the
    // limit of 0.6.
    const float understeer =
        0.2f + std::asin(std::clamp(understeerE * 5.0f * wheelbase / 10.01f, -1.0f, 1.0f)) * 0.5f;
    // In the spinning case the error is divided by next to nothing, so the arcsine's argument is
    // clamped to 1; half a quarter turn is about 0.785, which the steering limit cuts to 0.6. In
    // the last case the measured rate, the negative of yawRate, equals the one asked for, so 0.2
    // stays.
    const Case cases[] = {
        {"at rest, not turning", 0.0f, 0.0f, 0.3f, 0.3f},
        {"at rest, spinning: a correction of a quarter turn, then the clamp", 0.0f, 0.5f, 0.0f, 0.6f},
        {"a large request is clamped", 0.0f, 0.0f, 1.0f, 0.6f},
        {"understeer turns the wheels further", 10.0f, 0.0f, 0.2f, std::min(understeer, 0.6f)},
        {"the yaw the angle asks for: no correction", 10.0f, -std::sin(0.2f) * 10.0f / wheelbase, 0.2f, 0.2f},
    };
    for (const Case& k : cases) {
        c.Speed = k.speed;
        // Every case starts from the default rotation, in which the car's up axis is y and
        // angularVelocity.y is the yaw rate.
        c.Body.rotation = Mat3{};
        c.Body.angularVelocity = Vec3{0.0f, k.yawRate, 0.0f};
        c.SetSteering(k.angle);
        EXPECT_NEAR(c.SteerTarget, k.want, 1e-4f) << k.what;
    }
    // The table sees the clamped 0.6; this shows that the correction itself adds to the requested
    // angle.
    EXPECT_GT(understeer, 0.2f);
}

TEST_F(TrafficCarTest, ASecondSetUpKeepsTheBodyAndTheTrailer) {
    LoadCars(1, true);
    TrafficCar& c = Car0();
    // Without a trailer the index would be the same before and after, and the test would pass
    // without showing anything.
    ASSERT_GE(c.TrailerIndex, 0);
    const int32_t trailer = c.TrailerIndex;
    const int32_t bodies = world_.bodyCount;
    const float mass = c.Body.mass;
    // Values a drive could leave behind, each unlike its reset value, so that a field the set-up
    // misses shows up below.
    c.EngineRpm = 3000.0f;
    c.Active = 1;
    c.Offender = 3;
    c.Wheels[0].detached = 1;
    c.DirtLevel = 0.4f;
    // The second set-up must reset the driving state but register no further body, make no second
    // trailer and leave the mass alone.
    c.Respawn(0);
    EXPECT_EQ(c.TrailerIndex, trailer);
    EXPECT_EQ(world_.bodyCount, bodies);
    EXPECT_EQ(c.Body.mass, mass);
    // The body points into the car's own wheel array, so the link must still hold after the reset.
    EXPECT_EQ(c.Body.wheels, c.Wheels);
    EXPECT_EQ(c.Wheels[0].detached, 0);
    EXPECT_EQ(c.EngineRpm, 900.0f);
    EXPECT_EQ(c.Active, 0);
    EXPECT_EQ(c.Offender, -1);
    EXPECT_EQ(c.DirtLevel, 0.0f) << "placed clean";
    EXPECT_EQ(Trailers().TrailerCount, 1);
}

TEST_F(TrafficCarTest, ATypeWithoutMassTakesTheMassOfItsShapes) {
    TrafficKindLook look;
    // A mass of zero in the kind's values means that the shapes decide.
    look.values.mass = 0.0f;
    WriteKind("small", look);
    StreetListValues v;
    v.capacity = 1;
    StreetListKind kind;
    kind.name = "small";
    v.kinds = {kind};
    WriteStreetList(v);
    LoadTraffic(record_, race_);
    ASSERT_EQ(record_.LoadedTrafficCount, 1);
    EXPECT_GT(Car0().Body.mass, 0.0f);
    // The mass found is also written back to the type, so code that reads it there agrees with the
    // body.
    EXPECT_EQ(Type0().Mass, Car0().Body.mass);
}

TEST_F(TrafficCarTest, EngineTorqueFromTheCurve) {
    TrafficKindLook look;
    // The curve's points lie 1000 rpm apart from 0 on: 1500 rpm is halfway between 150 and 200,
    // hence 175.
    look.values.torque = {100, 150, 200};
    WriteKind("small", look);
    StreetListValues v;
    v.capacity = 1;
    StreetListKind kind;
    kind.name = "small";
    v.kinds = {kind};
    WriteStreetList(v);
    LoadTraffic(record_, race_);
    ASSERT_EQ(record_.LoadedTrafficCount, 1);
    const TrafficCar& c = Car0();
    struct Case {
        float rpm, throttle, want;
    };
    // Drag per rpm; the second factor turns rpm into radians per second. At 1000 rpm without gas
    // this gives about -12.6.
    const float friction = 0.12f * 0.10471204f;
    // At 15000 rpm and above full gas gives no drive, just the drag, and an engine turning
    // backwards gives zero. At 1000 rpm with full gas the curve's 150 comes out without any drag
    // taken off.
    const Case cases[] = {
        {1500.0f, 1.0f, 175.0f},
        {1000.0f, 1.0f, 150.0f},
        {1000.0f, 0.0f, -1000.0f * friction},
        {15000.0f, 1.0f, -15000.0f * friction},
        {20000.0f, 1.0f, -20000.0f * friction},
        {-10.0f, 1.0f, 0.0f},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(EngineTorque(c, k.rpm, k.throttle), k.want, 0.01f) << k.rpm << " rpm at " << k.throttle;
}

TEST_F(TrafficCarTest, AStalledEngineIsHeldAndDeclutchedAndEngagesAgain) {
    LoadCars(1);
    TrafficCar& c = Car0();
    c.Gear = 1;
    c.Clutch = 1.0f;
    c.EngineRpm = 900.0f;
    c.Gas = 0.0f;
    // The wheels held still with the brake: the clutch pulls the engine
    // down until it stalls.
    for (int i = 0; i < 200 && c.Clutch > 0.0f; ++i) {
        // Set anew before every step, so that the driven wheels, 2 and 3, stand still whatever the
        // last step did to them. The loop's bound of 200 steps, 4 seconds, ends the test if the
        // engine never stalls.
        c.WheelSpinRate[2] = c.WheelSpinRate[3] = 0.0f;
        UpdateDrivetrain(c, 0.02f);
    }
    EXPECT_EQ(c.Clutch, 0.0f);
    // The stalled engine is held at 400 rpm and not let down to zero, so it can rev up again.
    EXPECT_EQ(c.EngineRpm, 400.0f);
    // Free of the wheels the engine revs up at full gas; the clutch takes
    // up from 1500 rpm.
    c.Gas = 1.0f;
    float firstClutch = 0.0f;
    float rpmAtFirstClutch = 0.0f;
    for (int i = 0; i < 500 && firstClutch == 0.0f; ++i) {
        // The wheels turn just as fast as the engine would turn them in this gear, so they put no
        // load on it when the clutch takes up.
        c.WheelSpinRate[2] = c.WheelSpinRate[3] = c.EngineRpm * 0.10471204f / Type0().Ratio(c.Gear);
        // Read before the step, because the step itself changes the revs and the threshold applies
        // to those it began with.
        const float rpm = c.EngineRpm;
        UpdateDrivetrain(c, 0.02f);
        if (c.Clutch > 0.0f) {
            firstClutch = c.Clutch;
            rpmAtFirstClutch = rpm;
        }
    }
    EXPECT_GT(firstClutch, 0.0f);
    EXPECT_GT(rpmAtFirstClutch, 1500.0f);
    // In neutral the clutch stays out and no wheel is driven.
    c.Gear = 0;
    // The clutch was engaged a moment ago, so zero here is the work of this step in neutral.
    UpdateDrivetrain(c, 0.02f);
    EXPECT_EQ(c.Clutch, 0.0f);
    for (int32_t w = 0; w < c.Body.wheelCount; ++w)
        EXPECT_EQ(c.Wheels[w].driveTorque, 0.0f);
}

TEST_F(TrafficCarTest, TheTrafficStartsAtItsStartTime) {
    LoadCars(2);
    struct Case {
        float startTime;  // 2 s of the race start, or 10 s + 30 s of a script's StartTraffic(30)
        float notYet;
        float started;
    };
    for (const Case k : {Case{2.0f, 1.99f, 2.01f}, Case{40.0f, 39.9f, 40.1f}}) {
        RaceState state;
        state.TrafficStartTime = k.startTime;
        state.TrafficStarted = 0;
        TrafficStepContext step;
        step.FrameTime = 0.02f;
        step.TrafficDensity = 100;
        step.State = &state;
        // The clock stands just before the start time and then just after it; the flag may change
        // at the second step and not at the first.
        state.RaceClockAll = k.notYet;
        UpdateTraffic(record_, step);
        EXPECT_EQ(state.TrafficStarted, 0) << k.startTime;
        state.RaceClockAll = k.started;
        UpdateTraffic(record_, step);
        EXPECT_EQ(state.TrafficStarted, 1) << k.startTime;
        // With no traffic share nothing happens.
        state.TrafficStarted = 0;
        // The clock is still past the start time, so the zero density alone holds the start back.
        step.TrafficDensity = 0;
        UpdateTraffic(record_, step);
        EXPECT_EQ(state.TrafficStarted, 0);
    }
}

TEST_F(TrafficCarTest, PlacingOnACurve) {
    LoadCars(1, true);
    TrafficCar& c = Car0();
    TrafficCurve curve;
    // A bend that leaves the origin along +z and arrives at (100, 0, 200) along +x.
    const float p0[3] = {0, 0, 0}, p1[3] = {100, 0, 200}, m0[3] = {0, 0, 300}, m1[3] = {300, 0, 0};
    std::copy_n(p0, 3, curve.p0);
    std::copy_n(p1, 3, curve.p1);
    std::copy_n(m0, 3, curve.m0);
    std::copy_n(m1, 3, curve.m1);
    TrafficPlacement place;
    place.t = 0.0f;
    // In reverse the curve is driven from its end, so t = 0 means the point p1 and the car faces
    // -x, against the tangent there.
    place.reverse = 1;
    place.speed = 20.0f;
    place.steer = 1.0f;
    c.PlaceOnRoad(place, curve);
    // At the curve's end point, facing back along its end tangent.
    const float h = Type0().WheelRadius - Type0().WheelPositions[0][1] * 10.0f;
    EXPECT_NEAR(c.Position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(c.Position[1], h, 1e-3f);
    EXPECT_NEAR(c.Position[2], 200.0f, 1e-3f);
    const Vec3 forward = MatrixColumn(c.Orientation.m, 2);
    EXPECT_NEAR(forward.x, -1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    // The velocity is in m/s although Position counts tenths of a metre; it must not be scaled by
    // ten.
    EXPECT_NEAR(c.Velocity[0], -20.0f, 1e-4f);
    // The placement asked for 1.0; the steering limit applies here too.
    EXPECT_EQ(c.SteerTarget, 0.6f);
    EXPECT_EQ(c.Active, 1);
    EXPECT_EQ(c.Gear, 1);
    EXPECT_EQ(c.Body.enabled, 1);
    EXPECT_FLOAT_EQ(c.ReactionTimer, 0.66f);
    EXPECT_EQ(c.Body.collisionMask, kTrafficFarMask);
    // The body works in metres, so 100 on the road is 10 here.
    EXPECT_NEAR(c.Body.position.x, 10.0f, 1e-4f);
    // Placing the car must also switch on the trailer behind it.
    const Trailer* trailer = TrailerAt(c.TrailerIndex);
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(trailer->Body.enabled, 1);
    // A lateral offset goes to the car's right.
    place.lateral = 5.0f;
    c.PlaceOnRoad(place, curve);
    EXPECT_NEAR(c.Position[2], 200.0f + 5.0f, 1e-3f) << "facing -x, the right is +z";
}

TEST_F(TrafficCarTest, WheelSpinOfAPlacedCar) {
    LoadCars(1);
    TrafficCar& c = Car0();
    for (int32_t w = 0; w < c.Body.wheelCount; ++w)
        c.Wheels[w].radius = 0.35f;
    TrafficCurve curve;
    curve.p1[2] = 100.0f;
    // Tangents equal to the chord make a straight, evenly run line along z.
    curve.m0[2] = curve.m1[2] = 100.0f;
    TrafficPlacement place;
    place.t = 0.5f;
    place.speed = 20.0f;
    // The wheels must already roll with the road: 20 m/s over a radius of 0.35 m is 57.14 rad/s.
    // Wheels placed at rest would skid at first.
    c.PlaceOnRoad(place, curve);
    for (int32_t w = 0; w < c.Body.wheelCount; ++w)
        EXPECT_NEAR(c.WheelSpinRate[w], 57.14f, 0.01f) << w;
}

TEST_F(TrafficCarTest, ParkingAndTheResetParkEveryCar) {
    LoadCars(3);
    TrafficCurve curve;
    curve.p1[2] = 100.0f;
    curve.m0[2] = curve.m1[2] = 100.0f;
    TrafficPlacement place;
    place.t = 0.5f;
    place.speed = 10.0f;
    for (int32_t i = 0; i < 3; ++i) {
        record_.Cars[i].PlaceOnRoad(place, curve);
        record_.Cars[i].EngineRpm = 4000.0f;
        record_.Cars[i].Offender = 2;
    }
    TrafficCar& c = record_.Cars[0];
    // A nonzero argument stops the car but leaves it active; zero below parks it, which also
    // disables its body and moves it back to the origin.
    c.ClearSignalsAndStop(1);
    EXPECT_EQ(c.Active, 1) << "kept";
    c.ClearSignalsAndStop(0);
    EXPECT_EQ(c.Active, 0);
    EXPECT_EQ(c.Body.enabled, 0);
    EXPECT_EQ(c.Position[2], 0.0f);
    EXPECT_EQ(c.Speed, 0.0f);
    EXPECT_EQ(c.Gear, 1);
    // Car 0 is parked by now while cars 1 and 2 are still on the road, so the reset has to bring
    // both states to the same result.
    ResetTrafficCars(record_);
    for (int32_t i = 0; i < 3; ++i) {
        const TrafficCar& car = record_.Cars[i];
        EXPECT_EQ(car.Active, 0) << i;
        EXPECT_EQ(car.Body.enabled, 0) << i;
        EXPECT_EQ(car.EngineRpm, 900.0f) << i;
        EXPECT_EQ(car.Offender, -1) << i;
        // After the reset car i has type i again, the same pairing for all three cars.
        EXPECT_EQ(car.TypeIndex, i) << i;
    }
}

}  // namespace
}  // namespace bm::test
