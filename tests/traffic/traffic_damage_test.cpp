// A traffic car's damage: the reaction to a hit, dents near the player,
// the blast that runs along a line of cars, the points credited once, lost
// wheels, and the smoke and fire.
#include "traffic/traffic_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "effects/clouds.h"
#include "effects/explosions.h"
#include "physics/loose_props.h"
#include "tests/traffic/traffic_fixture.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_placing.h"
#include "vehicles/car_contact_state.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

// The tests load real cars through the fixture, put them into a chosen state by writing their
// fields, and then either call one damage function directly or run whole traffic steps around the
// physics world. The step context carries pointers to two recorders and a prop pool, so what the
// traffic reports can be read back after a call. Loading comes first, then placing, then the
// fields a case needs, because placing also sets up the car's state. Explosions and clouds live in
// globals, so they are emptied before and after each test.
class RecordingEvents final : public TrafficVehicleEvents {
public:
    struct Event {
        int32_t vehicle, code, extra;
        float value;
    };
    // The callback passes value before extra, while Event stores extra before value; the braces in
    // the body follow the struct's order.
    void OnVehicleEvent(int32_t vehicle, int32_t code, float value, int32_t extra) override {
        events.push_back({vehicle, code, extra, value});
    }
    // Counts by code alone, whichever vehicle sent the event; a test that cares about the sender
    // looks at the entries themselves.
    [[nodiscard]] int32_t Count(int32_t code) const {
        int32_t n = 0;
        for (const Event& e : events)
            n += e.code == code ? 1 : 0;
        return n;
    }
    // Kept in order of arrival, so back() is the latest event.
    std::vector<Event> events;
};

// Keeps one (offender, points) pair per call, calls with zero points included, so a test can tell
// a credit of nothing from no credit at all.
class RecordingCredit final : public TrafficDamageCredit {
public:
    void TrafficCarDestroyed(int32_t offender, int32_t points) override {
        credits.emplace_back(offender, points);
    }
    std::vector<std::pair<int32_t, int32_t>> credits;
};

class TrafficDamageTest : public TrafficTest {
protected:
    // Also run in the middle of a test by the cases that need a fresh load, so it must reset the
    // members that outlive such a rerun, not only the globals.
    void SetUp() override {
        TrafficTest::SetUp();
        StopExplosions();
        ResetEffectPools();
        pool_ = std::make_unique<LoosePropPool>();
        events_.events.clear();
        credit_.credits.clear();
        // 25 steps make one second; the frame counts and expected timers below rest on this value.
        step_.FrameTime = 0.04f;
        step_.TrafficDensity = 100;
        step_.Damage.Events = &events_;
        step_.Damage.Credit = &credit_;
        // A raw pointer to a pool that is made anew on each SetUp, so it has to be set again here.
        step_.Damage.Props = pool_.get();
    }
    // The reverse of SetUp: the props go while the base fixture still has its physics world
    // registered, and the base is torn down last.
    void TearDown() override {
        StopExplosions();
        ClearLooseProps(*pool_);
        ResetEffectPools();
        TrafficTest::TearDown();
    }
    // Car i on the road at x (game units) along +z, standing, settled.
    void Place(int32_t i, float x) {
        // A straight run: m0 and m1 equal the 100 units from p0 to p1, so t = 0.5 is the middle of
        // the road, z = 50.
        TrafficCurve curve;
        curve.p0[0] = curve.p1[0] = x;
        curve.p1[2] = 100.0f;
        curve.m0[2] = curve.m1[2] = 100.0f;
        TrafficPlacement place;
        place.t = 0.5f;
        TrafficCar& c = record_.Cars[i];
        c.PlaceOnRoad(place, curve);
        // Must follow PlaceOnRoad: while ReactionTimer is above zero a car takes neither dents nor
        // wheel damage, and the tests would see nothing happen.
        c.ReactionTimer = 0.0f;
    }
    // One race step of the traffic around the physics world step.
    void RunStep() {
        // The order matters: the traffic update acts on the bodies before the world moves them,
        // and StepTrafficPhysics works on the result of that move.
        UpdateTraffic(record_, step_);
        world_.Step(step_.FrameTime);
        StepTrafficPhysics(record_, step_);
    }
    static int32_t CloudsOfKind(int32_t kind) {
        int32_t n = 0;
        for (const Cloud& cloud : Clouds.clouds)
            n += cloud.kind == kind ? 1 : 0;
        return n;
    }

    RecordingEvents events_;
    RecordingCredit credit_;
    std::unique_ptr<LoosePropPool> pool_;
    TrafficStepContext step_;
};

TEST_F(TrafficDamageTest, AHitSetsTheCarToExplode) {
    // low and high bound the delay after the hit. They are equal where the result is fixed and
    // apart where it may fall anywhere in a range.
    struct Case {
        const char* what;
        uint8_t wrecked;
        float pending;     // DestructionDelay before the hit
        float impact;      // m/s
        int32_t offender;  // the car that hit it
        bool chainNamesIt;
        float markAgo;  // seconds since the last replay mark
        float low, high;
        bool marked;
    };
    // The rows sit on both sides of each limit. An impact of 74.9 still gives the long delay and
    // 75 the short one, so the hard hit includes its limit; a mark exactly 30 s old blocks the
    // next, one 30.5 s old does not.
    const Case cases[] = {
        {"a wrecked car stays as it is", 1, 0.0f, 200.0f, 0, true, 60.0f, 0.0f, 0.0f, false},
        {"a pending destruction is kept", 0, 0.3f, 200.0f, 0, true, 60.0f, 0.3f, 0.3f, false},
        {"a light hit: 0.75 to 1.25 s", 0, 0.0f, 50.0f, 0, true, 60.0f, 0.75f, 1.25f, false},
        {"just below the hard hit", 0, 0.0f, 74.9f, 0, true, 60.0f, 0.75f, 1.25f, false},
        {"a hard hit: 0.1 s, and the offender's replay moment", 0, 0.0f, 75.0f, 0, true, 30.5f, 0.1f, 0.1f,
         true},
        {"a mark 30 s ago holds the next one back", 0, 0.0f, 80.0f, 0, true, 30.0f, 0.1f, 0.1f, false},
        {"the offender's chain names another car", 0, 0.0f, 80.0f, 0, false, 60.0f, 0.1f, 0.1f, false},
        {"without an offender nothing is marked", 0, 0.0f, 80.0f, -1, true, 60.0f, 0.1f, 0.1f, false},
    };
    LoadSmallCars(1);
    TrafficCar& c = record_.Cars[0];
    // Only its address is used: a victim that is not this car's body.
    RigidBody other;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.Wrecked = k.wrecked;
        c.DestructionDelay = k.pending;
        c.Offender = k.offender;
        // New for each case, so a ReplayMark of 0 afterwards means that the hit wrote nothing.
        CarContactState chain;
        chain.ReplayVictim = k.chainNamesIt ? &c.Body : &other;
        const float clock = 100.0f;
        // With the clock at 100, a mark 30.5 s ago stands at 69.5 and one 30 s ago at 70.
        record_.LastReplayMarkTime = clock - k.markAgo;
        c.OnHit(k.impact, &chain, clock);
        EXPECT_GE(c.DestructionDelay, k.low);
        EXPECT_LE(c.DestructionDelay, k.high);
        // A marked moment writes the clock to both the chain and the record; otherwise both keep
        // what they had.
        EXPECT_EQ(chain.ReplayMark, k.marked ? clock : 0.0f);
        EXPECT_EQ(record_.LastReplayMarkTime, k.marked ? clock : clock - k.markAgo);
    }
}

TEST_F(TrafficDamageTest, ALightHitExplodesWithinASecondOrSoonerOnceStopped) {
    LoadSmallCars(2);
    Place(0, 0.0f);
    Place(1, 100.0f);
    for (TrafficCar* c : {&record_.Cars[0], &record_.Cars[1]})
        c->OnHit(50.0f, nullptr, 0.0f);
    const float first = record_.Cars[0].DestructionDelay;
    record_.Cars[0].Speed = 10.0f;  // driving on: no shortcut
    UpdateDestruction(record_.Cars[0], step_);
    EXPECT_FLOAT_EQ(record_.Cars[0].DestructionDelay, first - 0.04f);
    // The delay of 0.75 s or more is first cut to 0.5 s, then the frame's 0.04 s comes off: 0.46
    // s.
    record_.Cars[1].Speed = 0.0f;  // at rest: at most 0.5 s
    UpdateDestruction(record_.Cars[1], step_);
    EXPECT_FLOAT_EQ(record_.Cars[1].DestructionDelay, 0.46f);
    // 0.46 s lasts eleven more steps (0.02 s left) and runs out in the twelfth. Car 0 is not
    // updated here, so it must still be whole.
    for (int32_t frame = 0; frame < 12; ++frame)
        UpdateDestruction(record_.Cars[1], step_);
    EXPECT_EQ(record_.Cars[1].Wrecked, 1) << "0.46 s after the first step";
    EXPECT_EQ(record_.Cars[0].Wrecked, 0);
}

TEST_F(TrafficDamageTest, DentsOnlyNearAPlayerOnceSettled) {
    struct Case {
        const char* what;
        uint8_t near;
        float reaction;
        float deltaV;  // game units per second against the car
        bool deep;
    };
    const Case cases[] = {
        {"far from every player", 0, 0.0f, 200.0f, false},
        {"freshly placed", 1, 0.3f, 200.0f, false},
        {"near and settled: a deep dent", 1, 0.0f, 200.0f, true},
        {"near and settled: a dent", 1, 0.0f, 50.0f, false},
    };
    LoadSmallCars(1);
    TrafficCar& c = record_.Cars[0];
    Place(0, 0.0f);
    Model* model = ModelAt(record_.Types[0].MainModel);
    ASSERT_NE(model, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        events_.events.clear();
        // The dents and the model's flag outlast a case, so both are cleared or an earlier dent
        // would count for the next row.
        c.Deformation.Reset(true, ReplayMoment{});
        model->deformed = false;
        c.NearPlayer = k.near;
        c.ReactionTimer = k.reaction;
        CrashInfo crash;
        // The contact lies at bounds[5] along z, and both the normal and the speed change point to
        // -z.
        crash.LocalPoint = Vec3{0.0f, 5.0f, model->bounds[5]};
        crash.Normal = Vec3{0.0f, 0.0f, -1.0f};
        crash.DeltaV = Vec3{0.0f, 0.0f, -k.deltaV};
        c.ReportCollision(crash, CrashContext{}, &events_);
        const bool dented = k.near != 0 && k.reaction <= 0.0f;
        EXPECT_EQ(model->deformed, dented);
        EXPECT_EQ(events_.Count(kVehicleDeepDent), k.deep ? 1 : 0);
        // The dent event also needs part nodes, while the model's deformed flag is expected
        // without them. A deep dent reports both codes.
        EXPECT_EQ(events_.Count(kVehicleDent), dented && c.Parts.NodeCount > 0 ? 1 : 0);
        for (const RecordingEvents::Event& e : events_.events)
            EXPECT_EQ(e.vehicle, c.Index);
    }
}

TEST_F(TrafficDamageTest, ABlastRunsAlongALineOfCars) {
    // Four cars in a row: the second 8 m from the first, the third 16 m
    // further (out of the first one's reach, within the second one's), the
    // last 60 m away. The first blows up, its blast sets the second smoking
    // and blowing up about a second later, and that one the third.
    const float strength = Explosions.shockWaveStrength;
    // The shock wave settings are global; the old values are put back at the end so that later
    // tests keep theirs.
    const float range = Explosions.shockWaveRange;
    SetShockWave(300.0f, 10.0f);
    LoadSmallCars(4);
    Place(0, 0.0f);
    Place(1, 80.0f);
    Place(2, 240.0f);
    Place(3, 600.0f);
    for (int32_t i = 0; i < 4; ++i) {
        // Every car is worth points, so a single credit at the end shows that cars without an
        // offender lose theirs without anyone gaining.
        record_.Cars[i].PointsValue = record_.Cars[i].PointsLeft = 500;
        record_.Cars[i].Offender = i == 0 ? 0 : -1;
    }
    // A delay of 0 means that nothing is pending, so a request for "now" is raised to 0.001 s.
    // That is less than one frame, which is why car 0 is wrecked in frame 0.
    RequestTrafficExplosion(record_.Cars[0], 0.0f);
    EXPECT_FLOAT_EQ(record_.Cars[0].DestructionDelay, 0.001f);
    // The highest value seen, since the timer has run down again by the time it is checked.
    float smokeSeen[4] = {};
    int32_t frameWrecked[4] = {-1, -1, -1, -1};
    // 150 steps of 0.04 s are 6 s, long enough for two delays in a row.
    for (int32_t frame = 0; frame < 150; ++frame) {
        RunStep();
        for (int32_t i = 0; i < 4; ++i) {
            const TrafficCar& c = record_.Cars[i];
            smokeSeen[i] = std::max(smokeSeen[i], c.SmokeTime);
            if (c.Wrecked != 0 && frameWrecked[i] < 0) frameWrecked[i] = frame;
        }
    }
    EXPECT_EQ(frameWrecked[0], 0);
    EXPECT_GT(frameWrecked[1], frameWrecked[0]) << "caught by the first blast";
    // More than 10 frames, or 0.4 s, after the second: the third car waited out a delay of its own
    // and did not go up with its neighbour.
    EXPECT_GT(frameWrecked[2], frameWrecked[1] + 10) << "by the second";
    EXPECT_EQ(frameWrecked[3], -1) << "out of reach";
    // Set to 20 s and run down by the step that set it.
    EXPECT_NEAR(smokeSeen[1], kTrafficBlastSmokeTime, 0.05f);
    EXPECT_NEAR(smokeSeen[2], kTrafficBlastSmokeTime, 0.05f);
    EXPECT_EQ(smokeSeen[3], 0.0f);
    EXPECT_EQ(events_.Count(kVehicleExploded), 3);
    // Only the car that started it gets points, and once.
    ASSERT_EQ(credit_.credits.size(), 1u);
    EXPECT_EQ(credit_.credits[0], std::make_pair(0, 500));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(record_.Cars[i].PointsLeft, 0) << i;
    // 10 to 15 s of fire, 6 s of it gone.
    EXPECT_GE(record_.Cars[0].BurnTime, 4.0f - 1e-3f);
    EXPECT_LE(record_.Cars[0].BurnTime, 9.0f);
    EXPECT_GT(CloudsOfKind(8), 0) << "fire";
    SetShockWave(strength, range);
}

TEST_F(TrafficDamageTest, AnExplodingTruckTakesItsTrailerWithIt) {
    struct Case {
        const char* trailer;
        float trailerBlast;  // the scale of the trailer's explosion
    };
    // The trailer's name decides the size of its blast; the truck's own stays at 5 in both cases.
    const Case cases[] = {{"Box", 5.0f}, {"tankaufl", 8.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.trailer);
        // Each trailer needs its own files, record and empty recorders. TearDown comes first
        // because the framework has already run SetUp, and its final TearDown then closes the last
        // SetUp.
        TearDown();
        SetUp();
        LoadSmallCars(1, k.trailer);
        TrafficCar& c = record_.Cars[0];
        Trailer* trailer = TrailerAt(c.TrailerIndex);
        ASSERT_NE(trailer, nullptr);
        Place(0, 0.0f);
        c.PointsLeft = 500;
        c.Offender = 2;
        // The trailer's hit points are its points: 500 + 300 = 800 go to offender 2 in a single
        // credit.
        trailer->HitPoints = 300;
        // Shorter than one 0.04 s frame, so a single update sets off the explosion.
        RequestTrafficExplosion(c, 0.01f);
        UpdateDestruction(c, step_);
        ASSERT_EQ(c.Wrecked, 1);
        ASSERT_EQ(credit_.credits.size(), 1u);
        EXPECT_EQ(credit_.credits[0], std::make_pair(2, 800)) << "the car's and the trailer's points";
        EXPECT_EQ(trailer->HitPoints, 0);
        EXPECT_EQ(trailer->Coupling->enabled, 0);
        EXPECT_EQ(events_.Count(kVehicleCouplingReleased), 1);
        EXPECT_GE(trailer->BurnTime, 10.0f);
        float scales[2] = {};
        int32_t n = 0;
        // SetUp stopped all explosions, so the active slots belong to this one update: the truck's
        // first, then the trailer's.
        for (const Explosion& e : Explosions.slots)
            if (e.active != 0 && n < 2) scales[n++] = e.scale;
        ASSERT_EQ(n, 2);
        EXPECT_EQ(scales[0], 5.0f);
        EXPECT_EQ(scales[1], k.trailerBlast);
        // Wrecked and credited: a second explosion gives nothing more.
        RequestTrafficExplosion(c, 0.01f);
        UpdateDestruction(c, step_);
        // The credit call is still made for a wreck, but with zero points, since the first
        // explosion used them up.
        ASSERT_EQ(credit_.credits.size(), 2u);
        EXPECT_EQ(credit_.credits[1].second, 0);
    }
}

TEST_F(TrafficDamageTest, HardWheelHitsLeanAWheelUntilItComesOff) {
    struct Case {
        const char* what;
        float hit;  // the bump stop's impulse per mass, N s / kg
        int32_t hits;
        float reaction;
        float smoke;  // seconds of smoke left after a hit
        float w;      // the tilt's w afterwards
        bool off;
    };
    // The w of a rotation quaternion is the cosine of half its angle: 10 degrees give about 0.9962
    // and 30 degrees about 0.9659.
    const auto lean = [](float degrees) { return std::cos(degrees * 0.5f * 3.14159265f / 180.0f); };
    // The numbers fit a bend of 100 rad per N s/kg less 2 degrees. 0.0003 makes 1.7 degrees, below
    // the limit, so five such hits add nothing; 0.0011 above the limit makes 0.11 rad or 6.3
    // degrees; 0.01 would make 55 and is cut to 10. Leans add up, and the wheel is off at 40
    // degrees.
    const Case cases[] = {
        {"a hit below 2 degrees leaves it upright", 0.0003f, 5, 0.0f, 3.0f, 1.0f, false},
        {"a hit leans it by the bend", 0.0011f + 0.00034906585f, 1, 0.0f, 3.0f, lean(6.3f), false},
        {"at most 10 degrees a hit", 0.01f, 1, 0.0f, 3.0f, lean(10.0f), false},
        {"three hard hits: 30 degrees, still on", 0.01f, 3, 0.0f, 3.0f, lean(30.0f), false},
        {"the fourth takes it off", 0.01f, 4, 0.0f, 3.0f, lean(40.0f), true},
        {"while the car settles nothing happens", 0.01f, 4, 0.3f, 3.0f, 1.0f, false},
        {"a car nothing hit rides on its bump stops unharmed", 0.01f, 4, 0.0f, 0.0f, 1.0f, false},
    };
    LoadSmallCars(1);
    TrafficCar& c = record_.Cars[0];
    Place(0, 0.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        events_.events.clear();
        Wheel& wheel = c.Wheels[1];
        wheel.detached = 0;
        // Back to the upright rotation (0, 0, 0, 1), since leans add up and would carry over from
        // the row before.
        std::fill(std::begin(wheel.baseOrientation), std::end(wheel.baseOrientation), 0.0f);
        wheel.baseOrientation[3] = 1.0f;
        c.ReactionTimer = k.reaction;
        c.SmokeTime = k.smoke;
        // The pool is not emptied between rows, so the old count is also the index of the wheel
        // that comes off next.
        const int32_t propsBefore = pool_->LoosePropCount;
        for (int32_t n = 0; n < k.hits; ++n) {
            // The table gives the hit per kilogram while the wheel stores the whole impulse, hence
            // the mass. It is set again for each call, one hit per call.
            wheel.bumpStopImpulse = k.hit * c.Body.mass;
            UpdateWheelDamage(c, step_);
        }
        wheel.bumpStopImpulse = 0.0f;
        EXPECT_NEAR(wheel.baseOrientation[3], k.w, 2e-4f);
        EXPECT_EQ(wheel.detached, k.off ? 1 : 0);
        EXPECT_EQ(events_.Count(kVehicleWheelLost), k.off ? 1 : 0);
        if (k.off) {
            EXPECT_EQ(events_.events.back().extra, 1) << "the wheel's index";
            ASSERT_EQ(pool_->LoosePropCount, propsBefore + 1) << "the wheel rolls away";
            // The lost wheel may not start out downwards, into the road.
            EXPECT_GE(pool_->LooseProps[propsBefore].velocity.y, 0.0f);
        }
        EXPECT_EQ(c.Wheels[0].detached, 0) << "the other wheels stay";
    }
}

TEST_F(TrafficDamageTest, ATrailersWheelsComeOffButAFourWheelTrailerKeepsThemAll) {
    for (const int32_t axles : {1, 2}) {
        SCOPED_TRACE(axles == 1 ? "a two-wheel trailer" : "a four-wheel trailer");
        TearDown();
        SetUp();
        LoadSmallCars(1, "Box", axles);
        TrafficCar& c = record_.Cars[0];
        Trailer* trailer = TrailerAt(c.TrailerIndex);
        ASSERT_NE(trailer, nullptr);
        ASSERT_EQ(trailer->Body.wheelCount, 2 * axles);
        Place(0, 0.0f);
        // Smoke marks a car that something has hit; with none left the wheels would take no
        // damage.
        c.SmokeTime = 3.0f;
        // Four hits of 10 degrees reach the 40 at which a wheel comes off. Each impulse is scaled
        // by the mass of its own body.
        for (int32_t n = 0; n < 4; ++n) {
            c.Wheels[0].bumpStopImpulse = 0.01f * c.Body.mass;
            trailer->WheelStore[0].bumpStopImpulse = 0.01f * trailer->Body.mass;
            // Called for the car alone; it handles the wheels of the towed trailer too.
            UpdateWheelDamage(c, step_);
        }
        // With a four-wheel trailer the towing car keeps its wheel as well, not just the trailer.
        EXPECT_EQ(c.Wheels[0].detached, axles == 1 ? 1 : 0);
        EXPECT_EQ(trailer->WheelStore[0].detached, axles == 1 ? 1 : 0);
        EXPECT_EQ(events_.Count(kVehicleWheelLost), axles == 1 ? 1 : 0);
        EXPECT_EQ(events_.Count(kVehicleTrailerWheelLost), axles == 1 ? 1 : 0);
    }
}

TEST_F(TrafficDamageTest, ASmokingCarPuffsAndABurningOneBurnsAndDarkens) {
    LoadSmallCars(1);
    TrafficCar& c = record_.Cars[0];
    Place(0, 0.0f);
    Model* model = ModelAt(record_.Types[0].MainModel);
    ASSERT_NE(model, nullptr);
    // Smoking: one grey puff, then the timer runs down first.
    c.SmokeTime = 20.0f;
    UpdateTrafficEffects(c, step_);
    EXPECT_EQ(CloudsOfKind(1), 1);
    // The first call puffs at once and sets a wait of 1 to 2 s, so the second call, 0.04 s later,
    // adds no cloud.
    EXPECT_GT(c.SmokePuffTimer, 1.0f);
    EXPECT_LT(c.SmokePuffTimer, 2.0f);
    UpdateTrafficEffects(c, step_);
    EXPECT_EQ(CloudsOfKind(1), 1);
    // Burning: fire and black smoke, and the model darkens up to 0.3.
    ResetEffectPools();
    c.BurnTime = 12.0f;
    // 25 steps are one second, so the fire goes from 12 s to 11 s.
    for (int32_t frame = 0; frame < 25; ++frame)
        UpdateTrafficEffects(c, step_);
    EXPECT_GT(CloudsOfKind(8), 0);
    EXPECT_GT(CloudsOfKind(1), 0);
    EXPECT_NEAR(c.BurnTime, 11.0f, 1e-3f);
    EXPECT_GE(model->dirtLevel, 0.3f);
    // The level stops rising once it has reached 0.3, but the last step may carry it slightly
    // past.
    EXPECT_LT(model->dirtLevel, 0.33f);
}

}  // namespace
}  // namespace bm::test
