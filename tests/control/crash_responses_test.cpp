// The race's contact callback: body kinds and owners, contact clocks, the
// shield of computer cars, the crash impulse, hit points credited as damage
// caused, the traffic chain and the crash sound thresholds.

#include "control/crash_responses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "control/race_load.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "platform/random.h"
#include "race/frame_time.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_writer.h"
#include "traffic/traffic_car.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Keeps the events in the order they arrive, which lets the tests compare whole sequences. The
// unnamed float argument is dropped.
class RecordingTrafficEvents final : public TrafficVehicleEvents {
public:
    struct Event {
        int32_t index;
        int32_t event;
        int32_t partyClass;
    };
    void OnVehicleEvent(int32_t index, int32_t event, float, int32_t partyClass) override {
        events.push_back({index, event, partyClass});
    }
    std::vector<Event> events;
};

// Pair builds a contact report by hand and Contact hands it to OnPhysicsContact, so no physics
// step runs and no clock advances unless a test sets it. Car 0 is the player and car 1 a computer
// car; two traffic cars and a statistics block belong to the fixture. The cars, RaceInfo, the
// model table and the loose props are globals that the responses reach on their own. SetUp may be
// called again between the cases of a test to reset the cars and the race settings.
class CrashResponseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        Cars().NumCars = 2;
        ClearRaceInfo(RaceInfo);
        CurrentRaceLoad().Damage = DamageParams{};  // the defaults
        // The contact clocks grow by the frame time, so this value is part of the numbers expected
        // below.
        CurrentFrameTime().FrameTime = 0.04f;
        model_.nodes.resize(1);
        // The table holds bare pointers to members of this fixture; TearDown has to take them out
        // before the fixture goes.
        Models.ModelTable[kModelSlot] = &model_;
        trafficModel_.nodes.resize(1);
        trafficModel_.deformed = false;
        Models.ModelTable[kTrafficModelSlot] = &trafficModel_;
        for (int32_t i = 0; i < 2; ++i) {
            Car& car = Cars()[i];
            car.MassCopy = 1000.0f;
            car.Body.mass = 1000.0f;
            // The cars stand 4 apart on x, which puts the contact point that Pair uses, x 2,
            // midway between them.
            car.Body.position = Vec3{static_cast<float>(i) * 4.0f, 0.0f, 0.0f};
            car.Deformation.ModelIndex = kModelSlot;
            car.Deformation.DeformationFactor = 2.0f;
            car.Deformation.StrengthFactor = 2.0f;
            car.Deformation.Body = &car.Body;
            // Far from zero, so that a clock reset by a contact can be told from one left alone,
            // and so that no car counts as recently touched by the player.
            car.SinceBodyContact = car.SinceStaticContact = car.SincePlayerContact = 10.0f;
        }
        Cars()[1].Flags |= kCarComputerDriven;
        for (int32_t i = 0; i < 2; ++i) {
            // Numbers other than the places in the array, so the index in an event shows that it
            // came from the traffic car itself.
            traffic_[i].Index = 10 + i;
            traffic_[i].Body.mass = 1500.0f;
            traffic_[i].Mass = 1500.0f;
            traffic_[i].PointsValue = traffic_[i].PointsLeft = 1000;
            // Near the player and settled: a contact that reaches it dents
            // its own body model.
            traffic_[i].NearPlayer = 1;
            traffic_[i].Deformation.ModelIndex = kTrafficModelSlot;
            traffic_[i].Deformation.DeformationFactor = 2.0f;
            traffic_[i].Deformation.StrengthFactor = 2.0f;
            traffic_[i].Deformation.Body = &traffic_[i].Body;
        }
        links_.Traffic = &traffic;
        links_.Statistics = &stats_;
        // The statistics only point at their counters; without these two pointers the tests could
        // not read what was credited.
        stats_.DamageCaused = &caused_;
        stats_.TrafficHit = &trafficHit_;
    }
    void TearDown() override {
        Models.ModelTable[kModelSlot] = nullptr;
        Models.ModelTable[kTrafficModelSlot] = nullptr;
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        RaceLooseProps.LooseProps[0].Reset();
    }
    // A pair closing at speed along the normal (A moves into B).
    CrashReport Pair(RigidBody* a, RigidBody* b, float closing, float impulse = 0.0f) {
        CrashReport r;
        r.BodyA = a;
        r.BodyB = b;
        r.Position = Vec3{2.0f, 0.5f, 0.0f};
        r.Normal = Vec3{-1.0f, 0.0f, 0.0f};
        r.RelativeVelocity = Vec3{closing, 0.0f, 0.0f};
        r.Impulse = Vec3{-impulse, 0.0f, 0.0f};
        return r;
    }
    void Contact(CrashReport r) { OnPhysicsContact(r, links_); }

    // Cars and traffic use different slots, so a dent can be traced to the kind of vehicle that
    // took it.
    static constexpr int32_t kModelSlot = 4002;
    static constexpr int32_t kTrafficModelSlot = 4004;
    Model model_;
    Model trafficModel_;
    TrafficCar traffic_[2];
    // The recorder that links_ points at; traffic_, with the underscore, holds the cars
    // themselves.
    RecordingTrafficEvents traffic;
    CrashResponseLinks links_;
    PlayerStatistics stats_;
    int64_t caused_ = 0;
    int32_t trafficHit_ = 0;
};

// A contact resets one of the two clocks and leaves the other: a missing body B and kind 3 reset
// the static one, kinds 6 and 7 the body one. Either way it adds one pending damage point.
TEST_F(CrashResponseTest, ContactClocksByKind) {
    struct Case {
        const char* name;
        int32_t otherKind;  // of body B; 3 with a null body = the level
        bool levelNull;
        bool staticClock;
    };
    RigidBody other;
    const Case cases[] = {
        {"the level geometry counts as static", 3, true, true},
        {"a boundary body is static", 3, false, true},
        {"a train is a body", 6, false, false},
        {"a helicopter is a body", 7, false, false},
    };
    for (const Case& c : cases) {
        Car& car = Cars()[0];
        car.SinceBodyContact = car.SinceStaticContact = 10.0f;
        car.DamagePointsPending = 0;
        other.kind = c.otherKind;
        Contact(Pair(&car.Body, c.levelNull ? nullptr : &other, 2.0f));
        EXPECT_EQ(car.SinceStaticContact, c.staticClock ? 0.0f : 10.0f) << c.name;
        EXPECT_EQ(car.SinceBodyContact, c.staticClock ? 10.0f : 0.0f) << c.name;
        EXPECT_EQ(car.DamagePointsPending, 1) << c.name;
        // ContactTime is not reset between the cases, so it grows with the case number: each
        // contact adds 0.08, twice the frame time of 0.04.
        EXPECT_FLOAT_EQ(car.ContactTime, 0.08f * static_cast<float>(&c - cases + 1)) << c.name;
    }
}

// The physics reports a body dropping onto the ground with the normal from
// the body into the ground and the impulse the ground gives it upwards (its
// own contact report test); the responses read that as a car hitting the
// level at the speed it closed with.
TEST_F(CrashResponseTest, APhysicsContactClosesAtTheSpeedTheCarMovedIntoTheLevel) {
    Car& car = Cars()[0];
    // Different from the approach speed of 5 on purpose: a sum taken from the car's own speed
    // would not come to the 5.0 expected below.
    car.Speed = 10.0f;
    car.StaticImpactSum = 0.0f;
    ContactReport report;
    report.bodyA = &car.Body;
    report.bodyB = nullptr;
    report.point = Vec3{0.0f, 0.0f, 0.0f};
    report.normal = Vec3{0.0f, -1.0f, 0.0f};
    report.approachVelocity = Vec3{0.0f, -5.0f, 0.0f};
    report.impulse = Vec3{0.0f, 500.0f, 0.0f};
    const CrashReport r = MakeCrashReport(report);
    // In the physics report the two oppose each other, with 500 upwards against a normal pointing
    // down. MakeCrashReport has to bring them into line, because the responses read their signs
    // the way Pair builds them.
    EXPECT_GT(Dot(r.Impulse, r.Normal), 0.0f) << "the impulse A receives points along the normal";
    Contact(r);
    EXPECT_FLOAT_EQ(car.StaticImpactSum, 5.0f);
}

// The strength must be above 40, not equal to it. 1500 N s gives a DeltaV of 15 and a strength of
// 30; 2000 gives 20 and exactly 40, which still does nothing; 4000 gives 40 and 80.
TEST_F(CrashResponseTest, TheCrashImpulseDamagesTheCarAboveStrengthForty) {
    struct Case {
        const char* name;
        float impulse;  // N s received by the car (mass 1000 kg)
        bool damaged;
    };
    // DeltaV = impulse x 10 / mass game units per second; the strength
    // 2 x |DeltaV| must pass 40 and the impact 2 x |DeltaV| too.
    const Case cases[] = {
        {"a gentle hit still reaches the car but does not damage it", 1500.0f, false},
        {"just below the threshold", 2000.0f, false},
        {"a hard hit", 4000.0f, true},
    };
    for (const Case& c : cases) {
        Car& car = Cars()[0];
        // MaxCrashStrength keeps the greatest strength so far, so without the reset a case could
        // show the result of an earlier one.
        car.HullDamage = 0.0f;
        car.MaxCrashStrength = 0.0f;
        // The closing speed is kept low so that the impulse alone decides between the cases.
        Contact(Pair(&car.Body, nullptr, 0.5f, c.impulse));
        EXPECT_EQ(car.HullDamage > 0.0f, c.damaged) << c.name;
        EXPECT_EQ(car.MaxCrashStrength, c.damaged ? 2.0f * c.impulse * 10.0f / 1000.0f : 0.0f) << c.name;
    }
}

// 3000 N s on 1000 kg is a DeltaV of 30 and a strength of 60 for both cars. The factor of 5 raises
// car B to 300, but only when the destruction race and the computer driver come together; the
// player in car A stays at 60 in each case.
TEST_F(CrashResponseTest, TheDestroyFactorGoesToTheComputerCarOnly) {
    struct Case {
        const char* name;
        bool destruction;
        bool bComputer;
        float expectedB;  // |DeltaV| factor of car B
    };
    const Case cases[] = {
        {"player rams a computer car in a destruction race", true, true, 5.0f},
        {"two player cars", true, false, 1.0f},
        {"no destruction race", false, true, 1.0f},
    };
    for (const Case& c : cases) {
        // Starts each case from undamaged cars. It also clears RaceInfo and makes car 1 a computer
        // car again, so the settings of the case have to follow it.
        SetUp();
        RaceInfo.DestructionMode = c.destruction ? 1 : 0;
        RaceInfo.DestroyDamageFactor = 5.0f;
        Car& a = Cars()[0];
        Car& b = Cars()[1];
        if (!c.bComputer) b.Flags &= ~kCarComputerDriven;
        Contact(Pair(&a.Body, &b.Body, 3.0f, 3000.0f));
        EXPECT_FLOAT_EQ(a.MaxCrashStrength, 60.0f) << c.name;
        EXPECT_FLOAT_EQ(b.MaxCrashStrength, 60.0f * c.expectedB) << c.name;
    }
}

// With ScoringHold set, a computer car takes crash impulses only while its ScoringWindow is open.
// A touch by the player opens the window to 1.0 before the impulse is dealt with, so that very hit
// already counts.
TEST_F(CrashResponseTest, AShieldedComputerCarNeedsARecentTouchByThePlayer) {
    Car& player = Cars()[0];
    Car& computer = Cars()[1];
    computer.ScoringHold = 1;
    RigidBody wall;
    wall.kind = 3;
    Contact(Pair(&computer.Body, &wall, 3.0f, 4000.0f));
    EXPECT_EQ(computer.MaxCrashStrength, 0.0f) << "shielded: no impulse";
    Contact(Pair(&player.Body, &computer.Body, 3.0f, 4000.0f));
    EXPECT_GT(computer.MaxCrashStrength, 0.0f) << "the player's touch opens the window";
    EXPECT_EQ(computer.ScoringWindow, 1.0f);
    EXPECT_EQ(computer.PlayerContactFlag, 1.0f);
    EXPECT_EQ(computer.SincePlayerContact, 0.0f);
    computer.MaxCrashStrength = 0.0f;
    // No time passes between contacts here, so the end of the window is set by hand.
    computer.ScoringWindow = 0.0f;  // a second without contact
    Contact(Pair(&computer.Body, &wall, 3.0f, 4000.0f));
    EXPECT_EQ(computer.MaxCrashStrength, 0.0f) << "shielded again";
}

// Neither traffic car has an Offender, so there is nobody to credit: the hard impact leaves points
// and model as they were. Each of the two still gets its event, with the other traffic car as
// party class 1.
TEST_F(CrashResponseTest, IdleTrafficPairsProduceNothing) {
    Contact(Pair(&traffic_[0].Body, &traffic_[1].Body, 20.0f, 4000.0f));
    EXPECT_FALSE(trafficModel_.deformed);
    EXPECT_EQ(traffic_[0].PointsLeft, 1000);
    EXPECT_EQ(traffic.events.size(), 2u) << "the traffic hears of the contact all the same";
    EXPECT_EQ(traffic.events[0].partyClass, 1);
}

// The Offender is handed on from one traffic car to the next, so the order of the two contacts
// matters: the first marks car 0 as the hitter, and the second finds that mark and copies it.
TEST_F(CrashResponseTest, ATrafficChainCreditsTheCarThatStartedIt) {
    Car& player = Cars()[0];
    Contact(Pair(&player.Body, &traffic_[0].Body, 20.0f, 4000.0f));
    EXPECT_EQ(traffic_[0].Offender, 0);
    EXPECT_GT(traffic_[0].SmokeTime, 0.0f);
    EXPECT_TRUE(trafficModel_.deformed) << "the hit dents the traffic car";
    EXPECT_EQ(trafficHit_, 1) << "the player's statistic of traffic cars hit";
    // Kept so that the points of the second car can be seen apart from those of the first.
    const int64_t afterFirst = caused_;
    EXPECT_GT(afterFirst, 0) << "the first car's lost hit points";
    Contact(Pair(&traffic_[0].Body, &traffic_[1].Body, 20.0f, 4000.0f));
    EXPECT_EQ(traffic_[1].Offender, 0) << "the second car takes the first one's hitter";
    EXPECT_GT(caused_, afterFirst) << "and its points go to the car that started the chain";
    // One replay hit per traffic car in the chain, although the player touched only the first; the
    // traffic hit statistic above counts that direct hit alone.
    EXPECT_EQ(player.ReplayHits, 2);
}

// A gentle hit sets a floor measured from the full points and does not take a share on each
// contact. 0.06 of 1000 is 60, so the first hit leaves 940 and the nine after it change nothing;
// ten separate losses would have left 400.
TEST_F(CrashResponseTest, GentleHitsNeverTakeAPartyBelowItsFloor) {
    Car& player = Cars()[0];
    // 20 km/h: f = 1000 x 20 x 0.000005 x 0.6 = 0.06 of the full points.
    for (int i = 0; i < 10; ++i)
        Contact(Pair(&player.Body, &traffic_[0].Body, 20.0f / 3.6f));
    EXPECT_EQ(traffic_[0].PointsLeft, 940);
}

TEST_F(CrashResponseTest, ALoosePropCreditsItsLastHitter) {
    LooseProp& prop = RaceLooseProps.LooseProps[0];
    prop.inUse = 1;
    prop.body.kind = 4;
    prop.body.mass = 50.0f;
    prop.points = prop.pointsLeft = 100;
    prop.owner = -1;
    prop.hitSound = prop.secondHitSound = -1;
    Car& player = Cars()[0];
    // Car body B hits the prop (A): the prop takes the car as its hitter.
    Contact(Pair(&prop.body, &player.Body, 10.0f));
    // The owner starts at -1 and becomes the slot of the car, even though the car is body B of the
    // report.
    EXPECT_EQ(prop.owner, 0);
    EXPECT_LT(prop.pointsLeft, 100);
    EXPECT_EQ(caused_, 100 - prop.pointsLeft);
    // Then against the level: f = min(km/h x 0.005, 1) of the current points.
    const int32_t before = prop.pointsLeft;
    Contact(Pair(&prop.body, nullptr, 10.0f));
    // 10 m/s is 36 km/h, and 36 x 0.005 is 0.18. The share is taken from what is left and rounded
    // down: from 82 points, 0.82 x 82 = 67.24 leaves 67.
    EXPECT_EQ(prop.pointsLeft, static_cast<int32_t>(std::floor((1.0f - 0.18f) * static_cast<float>(before))));
    // The level has no owner, so the loss goes to the car remembered as the prop's last hitter,
    // and the credit still matches all the points lost.
    EXPECT_EQ(caused_, 100 - prop.pointsLeft);
}

// A trailer in slot kTrailerSlot with its own body model, 1000 hit points
// and a coupling to a tractor (or none).
class TrailerCrashTest : public CrashResponseTest {
protected:
    // The slot lies beyond the start of the global trailer table, so SetUp has to raise the count
    // to at least 8 for it to be in range.
    static constexpr int32_t kTrailerSlot = 7;
    static constexpr int32_t kTrailerModel = 4003;
    // The tests run TearDown and SetUp between their cases while the fixture object stays the
    // same. What the base SetUp leaves alone, such as the counters, the traffic cars' marks and
    // the recorded events, is therefore reset here.
    void SetUp() override {
        CrashResponseTest::SetUp();
        trailerModel_.nodes.resize(1);
        trailerModel_.deformed = false;
        Models.ModelTable[kTrailerModel] = &trailerModel_;
        caused_ = 0;
        trafficHit_ = 0;
        for (TrafficCar& truck : traffic_) {
            truck.SmokeTime = 0.0f;
            truck.Offender = -1;
            truck.HitFlag = 0;
            truck.TrailerIndex = -1;
        }
        traffic.events.clear();
        // Saved for TearDown. A second SetUp without a TearDown between would save the raised
        // count and lose the real one.
        countBefore_ = Trailers().TrailerCount;
        Trailers().TrailerCount = std::max(countBefore_, kTrailerSlot + 1);
        Trailer& t = trailer();
        t.Free = 0;
        t.Body.mass = 1000.0f;
        t.Body.position = Vec3{2.0f, 0.0f, 0.0f};
        t.Deformation.ModelIndex = kTrailerModel;
        t.Deformation.DeformationFactor = 2.0f;
        t.Deformation.StrengthFactor = 2.0f;
        t.Deformation.Body = &t.Body;
        t.FullHitPoints = t.HitPoints = 1000;
        t.DentHoldOff = 0.0f;
        coupling_ = Joint{};
        // The trailer is body B of its coupling; each test fills in body A with the tractor, and
        // that is how the responses find who is towing.
        coupling_.bodyB = &t.Body;
        coupling_.enabled = 1;
        t.Coupling = &coupling_;
    }
    // The global trailer must let go of the coupling, the model slot and the body before the
    // fixture that holds them goes. The base part comes last, in reverse order of SetUp.
    void TearDown() override {
        Trailer& t = trailer();
        t.Coupling = nullptr;
        t.Free = 1;
        Trailers().TrailerCount = countBefore_;
        t.Deformation.ModelIndex = -1;
        t.Deformation.Body = nullptr;
        Models.ModelTable[kTrailerModel] = nullptr;
        CrashResponseTest::TearDown();
    }
    static Trailer& trailer() { return Trailers().Trailers[kTrailerSlot]; }

    Model trailerModel_;
    Joint coupling_;
    int32_t countBefore_ = 0;
};

// The player's car (slot 0) and a trailer towed by a traffic truck (traffic
// car 10), by the computer car (slot 1), or torn off its truck already; or
// the truck itself hit while it tows the trailer. Impulse 4000 N s: 40 game
// units per second for 1000 kg.
TEST_F(TrailerCrashTest, TrailerHitsByTheirTractor) {
    // TornOff still has the truck as body A of the coupling; only the cleared enabled flag shows
    // that the truck no longer tows.
    enum class Tractor { Truck, TornOff, Car };
    struct Case {
        const char* name;
        Tractor tractor;
        bool hitTruck;    // the car hits the truck, not the trailer
        bool carFirst;    // body A is the car
        float closing;    // m/s; impact = closing / 50
        float holdOff;    // the trailer's DentHoldOff
        // Read from the coupling being disabled, so it also holds for the trailer that was loose
        // before the hit.
        bool torn;        // the coupling let go
        bool pointsLost;  // the trailer's hit points, credited to the player
        float strength;   // the truck's SmokeTime afterwards
        // In the order received: 4 goes with a hit on the trailer, 5 with a hit on the truck
        // itself, and 3 follows when the coupling lets go.
        std::vector<int32_t> events;
        bool towWear;  // the computer car took the impulse
        bool dented;
    };
    // A closing of 30 gives an impact of 0.6 and tears the trailer off, 20 gives 0.4 and does not.
    // The truck's SmokeTime grows with the impact as well; 1 + 3 x impact fits both values, 2.8
    // and 2.2.
    const Case cases[] = {
        {"a truck's trailer hit above impact 0.5 is torn off",
         Tractor::Truck,
         false,
         true,
         30.0f,
         0.0f,
         true,
         true,
         2.8f,
         {4, 3},
         false,
         true},
        {"the same from the trailer's side",
         Tractor::Truck,
         false,
         false,
         30.0f,
         0.0f,
         true,
         true,
         2.8f,
         {4, 3},
         false,
         true},
        {"below impact 0.5 the truck reacts and keeps it",
         Tractor::Truck,
         false,
         true,
         20.0f,
         0.0f,
         false,
         true,
         2.2f,
         {4},
         false,
         true},
        {"a torn-off trailer is dented but costs nothing",
         Tractor::TornOff,
         false,
         true,
         30.0f,
         0.0f,
         true,
         false,
         0.0f,
         {},
         false,
         true},
        {"the truck hit above impact 0.5 loses its trailer",
         Tractor::Truck,
         true,
         true,
         30.0f,
         0.0f,
         true,
         false,
         2.8f,
         {5, 3},
         false,
         false},
        {"a car's trailer hands the impulse to the car",
         Tractor::Car,
         false,
         true,
         30.0f,
         0.0f,
         false,
         false,
         0.0f,
         {},
         true,
         true},
        {"a trailer held off is not dented",
         Tractor::Car,
         false,
         false,
         30.0f,
         1.0f,
         false,
         false,
         0.0f,
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown comes first so that the trailer count is put back before SetUp saves it again.
        TearDown();
        SetUp();
        TrafficCar& truck = traffic_[0];
        Car& player = Cars()[0];
        Car& tower = Cars()[1];
        coupling_.bodyA = c.tractor == Tractor::Car ? &tower.Body : &truck.Body;
        coupling_.enabled = c.tractor == Tractor::TornOff ? 0 : 1;
        // A hit on the truck finds the trailer through this index, while a hit on the trailer
        // finds the truck through the coupling; both links are needed for the two kinds of case.
        truck.TrailerIndex = kTrailerSlot;
        trailer().DentHoldOff = c.holdOff;
        RigidBody* target = c.hitTruck ? &truck.Body : &trailer().Body;
        Contact(c.carFirst ? Pair(&player.Body, target, c.closing, 4000.0f)
                           : Pair(target, &player.Body, c.closing, 4000.0f));
        EXPECT_EQ(coupling_.enabled == 0, c.torn);
        EXPECT_EQ(trailer().HitPoints < 1000, c.pointsLost);
        // A hit on the truck credits the truck's own points, so damage is caused there although
        // the trailer loses none.
        EXPECT_EQ(caused_ > 0, c.pointsLost || c.hitTruck);
        EXPECT_FLOAT_EQ(truck.SmokeTime, c.strength);
        EXPECT_EQ(player.ReplayHits, c.strength > 0.0f ? 1 : 0);
        EXPECT_EQ(trafficHit_, c.hitTruck ? 1 : 0) << "only a hit on the truck itself counts";
        std::vector<int32_t> events;
        for (const RecordingTrafficEvents::Event& e : traffic.events) {
            events.push_back(e.event);
            EXPECT_EQ(e.index, 10);
            // Event 3 carries no hitting party, so its class is 0; the hits carry 1 for the
            // player.
            EXPECT_EQ(e.partyClass, e.event == 3 ? 0 : 1);
        }
        EXPECT_EQ(events, c.events);
        // The computer car was not touched itself. Its hull damage shows that the impulse on the
        // trailer was passed on to it, and this happens even while DentHoldOff keeps the trailer
        // from being dented.
        EXPECT_EQ(tower.HullDamage > 0.0f, c.towWear);
        EXPECT_EQ(trailerModel_.deformed, c.dented);
    }
}

// A trailer has no hitter of its own, so the prop's owner comes from the tractor: the Offender of
// a truck, or the towing car itself.
TEST_F(TrailerCrashTest, ALoosePropOnATrailerCreditsItsTractorsHitter) {
    LooseProp& prop = RaceLooseProps.LooseProps[0];
    for (const bool truck : {true, false}) {
        SCOPED_TRACE(truck ? "towed by a truck the player hit" : "towed by the player's car");
        TearDown();
        SetUp();
        // TearDown has reset the prop, so it is filled in again for each case.
        prop.inUse = 1;
        prop.body.kind = 4;
        prop.body.mass = 50.0f;
        prop.points = prop.pointsLeft = 100;
        prop.owner = -1;
        prop.hitSound = prop.secondHitSound = -1;
        // Takes the place of an earlier hit by the player; without it the truck would have no
        // hitter to pass on.
        traffic_[0].Offender = 0;
        coupling_.bodyA = truck ? &traffic_[0].Body : &Cars()[0].Body;
        // 36 km/h: the prop loses 0.18 of its points to the 1000 kg trailer;
        // the truck's trailer 50 x 36 x 0.000005 x 0.6 of its own.
        Contact(Pair(&prop.body, &trailer().Body, 10.0f));
        EXPECT_EQ(prop.owner, 0);
        EXPECT_EQ(prop.pointsLeft, 82);
        EXPECT_EQ(trailer().HitPoints, truck ? 994 : 1000);
        // The prop loses 18. The truck's trailer loses 0.0054 of 1000, which rounds down from
        // 994.6 to 994, so 6 more are credited and 24 in all. Behind the player's car the trailer
        // loses nothing and 18 remain.
        EXPECT_EQ(caused_, truck ? 24 : 18);
    }
}

// A crash between two cars sounds only with two voices free, which the mixer
// decides in real time; the pitch and the split-screen listener it draws come
// from the sound system's own stream, so the race's random sequence goes on
// the same whether the crash was heard or not.
TEST_F(CrashResponseTest, WhetherACrashIsHeardLeavesTheRacesRandomSequenceAsItIs) {
    test::TempDir dir;
    // Lets the sample load by its bare file name. Declared after dir, it is destroyed before it.
    test::ScopedCurrentDir cwd(dir.path());
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    auto device = std::make_shared<FakeAudioDevice>();
    ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(device)));
    dir.Write("crash.wav", test::MonoWav16(std::vector<int16_t>(4800, 4000), 48000));
    const int32_t crash = SoundSystem::LoadSample("crash.wav", false);
    ASSERT_GE(crash, 0);
    RaceSamples& samples = CurrentRaceSamples();
    // Any sample the crash picks is then the one loaded here, so the pick cannot decide whether
    // something is heard.
    std::fill(std::begin(samples.samples), std::end(samples.samples), crash);
    for (const int32_t split : {0, 1}) {
        RaceInfo.SplitScreen = split;
        // Kept per split setting: the run with no busy voices comes first and gives the state the
        // other two must match.
        std::optional<uint32_t> after;
        for (const int32_t busy : {0, 47, 48}) {
            SCOPED_TRACE(testing::Message() << "split " << split << ", busy voices " << busy);
            for (int32_t v = 0; v < kVoiceCount; ++v)
                SoundSystem::StopVoice(v);
            // The voices are looped so that they stay busy, and so that the count below can tell
            // them from the crash, which does not loop.
            for (int32_t v = 0; v < busy; ++v)
                ASSERT_GE(SoundSystem::PlaySample(crash, kPlayLoop, kVoice3D), 0);
            // The same start before each contact makes the states afterwards comparable; a single
            // draw more or less would show.
            SimpleRandomState() = 12345u;
            Contact(Pair(&Cars()[0].Body, &Cars()[1].Body, 15.0f));
            int32_t heard = 0;
            for (const SoundVoice& v : SoundSystem::State().voices)
                heard += v.active != 0 && v.loop == 0 ? 1 : 0;
            // With 47 or 48 voices taken fewer than two are free, so the crash stays silent.
            EXPECT_EQ(heard, busy == 0 ? 1 : 0);
            if (!after) after = SimpleRandomState().load();
            EXPECT_EQ(SimpleRandomState().load(), *after) << "the voices moved the race's random sequence";
        }
    }
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();
    // The race's sample list is global and still holds the number of a sample that has just been
    // freed.
    samples = RaceSamples{};
}

// The louder set starts at its threshold and not above it: 16 for a wall, 12 between cars. Between
// cars the pick, counted from 0, chooses the variant, so pick 2 at 12.0 gives the third high
// sample.
TEST(CrashSound, SetsByClosingSpeed) {
    struct Case {
        bool wall;
        float closing;
        int32_t pick;
        int32_t sample;
    };
    const Case cases[] = {
        {true, 15.99f, 0, kRaceHitStoneLow}, {true, 16.0f, 0, kRaceHitStoneHigh},
        {false, 11.99f, 0, kRaceCarCarLow1}, {false, 12.0f, 0, kRaceCarCarHigh1},
        {false, 12.0f, 2, kRaceCarCarHigh3}, {false, 3.0f, 1, kRaceCarCarLow2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashSample(c.wall, c.closing, c.pick), c.sample) << c.wall << " " << c.closing;
}

// Only kind 1 is split by its owner: the player gives 1, like a traffic car, and a computer car 3.
// From kind 3 on a null body will do, as the class follows from the kind alone; 7 shares class 6
// with 6, and the unknown kind 9 falls back to 0.
TEST_F(CrashResponseTest, PartyClasses) {
    EXPECT_EQ(GetContactPartyClass(1, &Cars()[0].Body), 1);
    EXPECT_EQ(GetContactPartyClass(1, &Cars()[1].Body), 3);
    EXPECT_EQ(GetContactPartyClass(2, &traffic_[0].Body), 1);
    EXPECT_EQ(GetContactPartyClass(3, nullptr), 0);
    EXPECT_EQ(GetContactPartyClass(4, nullptr), 4);
    EXPECT_EQ(GetContactPartyClass(5, nullptr), 5);
    EXPECT_EQ(GetContactPartyClass(6, nullptr), 6);
    EXPECT_EQ(GetContactPartyClass(7, nullptr), 6);
    EXPECT_EQ(GetContactPartyClass(9, nullptr), 0);
}

}  // namespace
}  // namespace bm
