// The race rules of one car per step, the positions and blame, and the
// wrecks and time messages, on a looped track of 1000 units whose positions
// the tests set directly (the car pass computes them in the game).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "control/car_wrecks.h"
#include "control/in_race_menu.h"
#include "control/race_phase.h"
#include "control/race_positions.h"
#include "control/race_rules.h"
#include "drivers/ki_driver.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/race_time.h"
#include "racecamera/map_camera.h"
#include "roads/road_state.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::RecordingMissionScript;
using test::RecordingRaceHud;

// Checks the per-car race rules by placing cars directly and reading back what one call of the
// rules changed. A test sets the world up with Race, then moves a car with Step, Drive, MoveTo or
// DriveTo, which all end in UpdateRaceRules with the same links. Results are read from the global
// car, road and race state, and from recorders that stand in for the script, the HUD and the
// explosion service. Because that state is global, tables of cases build it afresh inside their
// loops. The later tests call the ranking, blame, wreck and checkpoint functions directly instead
// of through a step.
constexpr float kDt = 0.25f;  // exact in binary
// SetUp gives the track this length, so a car's TotalDistance can be checked as LapCounter times
// this plus its place on the track.
constexpr float kLength = 1000.0f;

// Keeps each explosion request instead of carrying it out, so a test can tell on which step the
// rules asked for one.
class ExplosionServices final : public RacePhaseServices {
public:
    void RequestCarExplosion(int32_t car, float delay) override { requests.push_back({car, delay}); }
    struct Request {
        int32_t car;
        float delay;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests;
};

// Holds the recorders and the links that point at them. The links are plain pointers into the
// fixture, so they stay valid for the whole test.
class RaceRulesTest : public ::testing::Test {
protected:
    // Some tests call this again for each case of a table, so it must clear everything a former
    // case left, the recorders included, and not rely on a fresh fixture.
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceTime() = RaceTimeState{};
        TrackRoads& track = Roads().track;
        // Eleven entries for a count of ten: the extra one, at 10 * 100 = 1000, marks the end of
        // the last segment and equals RoadLength.
        track.segments.assign(11, TrackSegment{});
        for (size_t i = 0; i < track.segments.size(); ++i)
            track.segments[i].distance = 100.0f * static_cast<float>(i);
        track.count = 10;
        track.closed = true;
        track.RoadLength = kLength;
        // Clears the previous track position and the driver state of every car too; a leftover
        // previous distance could read as a crossing of the line in the next case.
        for (CarRoads& roads : Roads().cars)
            roads = CarRoads{};
        links_ = RaceRulesLinks{&script_, &hud_, nullptr, &explosions_};
        script_.calls.clear();
        hud_.eventTexts.clear();
        hud_.messages.clear();
        explosions_.requests.clear();
    }
    // Also drops the road net, the waypoint routes and the picked map location, which SetUp leaves
    // alone. A loop that loads a net therefore has to call this between its cases.
    void TearDown() override {
        FreeTrackRoads(Roads().track);
        Roads().net.Clear();
        Roads().waypoints = WaypointRoutes{};
        CurrentMapCamera().Selected = SelectedMapLocation{};
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
    }
    // n cars in a running race of the mode, the player in slot 0.
    void Race(int32_t mode, int32_t n, int32_t laps = 3) {
        RaceState& state = CurrentRaceState();
        state.RaceMode = mode;
        state.RaceClockRunning = 1;
        // Free ride gets rule 0, the other modes rule 1, so crossing the line in a free ride
        // neither counts a lap nor ends a race.
        state.LapFinishRule = mode == kModeFreeRide ? 0 : 1;
        state.NumCarsAtStart = n;
        RaceInfo.RaceMode = mode;
        RaceInfo.CarCount = n;
        RaceInfo.TotalLaps = laps;
        Cars().NumCars = n;
        Cars().PlayerCar = 0;
        for (int32_t i = 0; i < n; ++i) {
            Car& car = Cars()[i];
            car.Active = 1;
            car.IsParticipant = 1;
            // Lap is the lap the car has reached; LapCounter also goes down when the car crosses
            // the line backwards. Both begin at 1, so a car at distance 10 has a TotalDistance of
            // 1010.
            car.Lap = 1;
            car.LapCounter = 1;
            car.Position = i + 1;
            // Slot 0 alone stays without the flag, which is what makes it the human player's car
            // in the tests of wheels, waypoints and wrecks.
            if (i != 0) car.Flags |= kCarComputerDriven;
        }
    }
    // A computer car 1 on a waypoint route of three points along a straight
    // road (parameters 0.3, 0.6 and 0.9), at parameter t, driving along it.
    void OnWaypointRoute(bool cruiseAfter) {
        // A failed ASSERT returns from this helper only; the calling test goes on with no route
        // set up.
        ASSERT_TRUE(test::LoadNet(Roads().net, dir_, test::StraightRoad(2000.0f)));
        WaypointRoutes& w = Roads().waypoints;
        w.points.assign(3, Waypoint{});
        for (size_t i = 0; i < 3; ++i) {
            w.points[i].segment = 0;
            w.points[i].t = 0.3f * static_cast<float>(i + 1);
        }
        w.routes.assign(1, WaypointRoute{});
        w.routes[0].pointCount = 3;
        CarKi& ki = Roads().cars[1].ki;
        ki.KiModuleActive = 1;
        ki.KiModule = kKiModuleWaypoint;
        ki.KiRoute = 0;
        ki.KiWaypoint = 0;
        ki.KiTargetIndex = 0;
        // The value expected in KiWaypointWait once a waypoint has been passed.
        ki.KiWaypointStopTime = 2.0f;
        ki.KiCruiseAfterRoute = cruiseAfter ? 1 : 0;
        RoadPosition& p = Roads().cars[1].roadPosition;
        p.segment = 0;
        // The third component gives the direction along this road: 1 means the parameter t grows
        // as the car drives. A test sets it to -1 to drive the other way.
        p.travelDirection[2] = 1.0f;
    }
    // Works on car 1 alone, the one OnWaypointRoute prepares, and moves only t; segment and
    // direction stay as they were.
    void DriveTo(float t) {
        Roads().cars[1].roadPosition.t = t;
        Step(1);
    }
    // Moves car i from one track distance to another and runs its rules.
    void Drive(int32_t i, float from, float to) {
        Roads().cars[static_cast<size_t>(i)].prevTrackPosition.distance = from;
        Roads().cars[static_cast<size_t>(i)].trackPosition.distance = to;
        UpdateRaceRules(Cars()[i], kDt, links_);
    }
    // Puts car i at a track distance and lateral offset on a road 10 m wide
    // and runs its rules (the place before is what the last step left).
    void MoveTo(int32_t i, float distance, float lateral) {
        TrackPosition& p = Roads().cars[static_cast<size_t>(i)].trackPosition;
        p.distance = distance;
        p.lateral = lateral;
        p.leftEdge = -50.0f;
        p.rightEdge = 50.0f;
        UpdateRaceRules(Cars()[i], kDt, links_);
    }
    void Step(int32_t i) { UpdateRaceRules(Cars()[i], kDt, links_); }
    // Gives the names alone, in call order; tests that need an argument read it from
    // script_.calls.
    std::vector<std::string> Calls() const {
        std::vector<std::string> names;
        for (const auto& c : script_.calls)
            names.push_back(c.name);
        return names;
    }

    RecordingMissionScript script_;
    RecordingRaceHud hud_;
    ExplosionServices explosions_;
    RaceRulesLinks links_;
    test::TempDir dir_;
};

// LapCounter goes 1, 0, 0, 1, 2 while Lap stays at 1 until the last step. The first crossing
// forwards only makes up for the one lost backwards, so the script is not told; the second begins
// lap 2.
TEST_F(RaceRulesTest, BackwardsOverTheLineLosesOneLapAtMostAndForwardsAgainStartsNoNewLap) {
    Race(kModeSingleRace, 1);
    Car& car = Cars()[0];
    // From 10 to 990 is read as 20 units back over the line, not 980 units forwards.
    Drive(0, 10.0f, 990.0f);
    EXPECT_EQ(car.LapCounter, 0);
    Drive(0, 10.0f, 990.0f);
    EXPECT_EQ(car.LapCounter, 0) << "never more than one below Lap";
    Drive(0, 990.0f, 10.0f);
    EXPECT_EQ(car.LapCounter, 1);
    EXPECT_EQ(car.Lap, 1);
    EXPECT_TRUE(Calls().empty());
    Drive(0, 990.0f, 10.0f);
    EXPECT_EQ(car.Lap, 2);
    ASSERT_EQ(Calls(), (std::vector<std::string>{"OnLapDone"}));
    // The second argument is the number of the lap that begins, not of the one just finished.
    EXPECT_EQ(script_.calls[0].args[1].integer, 2);
    EXPECT_FLOAT_EQ(car.TotalDistance, 2.0f * kLength + 10.0f);
}

// Each step off the road must leave both counts alone, and the next place on the road is judged
// against the last one on it. In the last case 980 to 40 counts as one crossing, although 995 and
// 5 came between.
TEST_F(RaceRulesTest, OnlyACrossingOfTheLineCountsALapNotAJumpOfTheTrackPositionOffTheRoad) {
    // Off the road (lateral 150, the road's edges at -50 and 50) the track
    // position can jump to another stretch of the track.
    constexpr float kOff = 150.0f;
    struct Place {
        float distance;
        float lateral;
        int32_t lapCounter;  // after the step
        int32_t lap;
    };
    struct Case {
        const char* what;
        std::vector<Place> places;
        // OnLapDone follows Lap, not LapCounter: in the set-back from just past the line the
        // counter goes 1, 2, 2, 1, 2, yet the lap is reported once.
        size_t lapsDone;  // OnLapDone calls
    };
    const Case cases[] = {
        {"forwards over the line", {{980.0f, 0.0f, 1, 1}, {20.0f, 0.0f, 2, 2}}, 1},
        {"backwards over the line and forwards again",
         {{20.0f, 0.0f, 1, 1}, {980.0f, 0.0f, 0, 1}, {20.0f, 0.0f, 1, 1}},
         0},
        {"a jump off the road far from the line, a set-back near where it left, then the line",
         {{300.0f, 0.0f, 1, 1},
          {850.0f, kOff, 1, 1},
          {400.0f, kOff, 1, 1},
          {280.0f, 0.0f, 1, 1},
          {600.0f, 0.0f, 1, 1},
          {980.0f, 0.0f, 1, 1},
          {20.0f, 0.0f, 2, 2}},
         1},
        {"a jump off the road over the line and back where it left",
         {{700.0f, 0.0f, 1, 1},
          {100.0f, kOff, 1, 1},
          {700.0f, 0.0f, 1, 1},
          {990.0f, 0.0f, 1, 1},
          {10.0f, 0.0f, 2, 2}},
         1},
        {"a set-back from just past the line to behind it",
         {{980.0f, 0.0f, 1, 1},
          {20.0f, 0.0f, 2, 2},
          {500.0f, kOff, 2, 2},
          {950.0f, 0.0f, 1, 2},
          {20.0f, 0.0f, 2, 2}},
         1},
        {"over the line off the road: counted where it comes back",
         {{980.0f, 0.0f, 1, 1}, {995.0f, kOff, 1, 1}, {5.0f, kOff, 1, 1}, {40.0f, 0.0f, 2, 2}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Race(kModeSingleRace, 1);
        Car& car = Cars()[0];
        // Makes the first move zero units long, so merely putting the car at its first place
        // cannot count as a crossing from distance 0.
        Roads().cars[0].prevTrackPosition.distance = c.places.front().distance;
        for (size_t k = 0; k < c.places.size(); ++k) {
            const Place& p = c.places[k];
            SCOPED_TRACE("place " + std::to_string(k));
            MoveTo(0, p.distance, p.lateral);
            EXPECT_EQ(car.LapCounter, p.lapCounter);
            EXPECT_EQ(car.Lap, p.lap);
            // The total follows LapCounter and not Lap. Backwards over the line from 20 to 980 it
            // goes from 1020 to 980, a small step back rather than a leap ahead by a lap.
            EXPECT_FLOAT_EQ(car.TotalDistance, static_cast<float>(p.lapCounter) * kLength + p.distance);
        }
        EXPECT_EQ(Calls().size(), c.lapsDone);
    }
}

// With three laps in the race, the leader goes from lap 3 to 4 and finishes. That sets
// FirstCarFinished, and from then on a crossing ends the race for the other car too, although it
// has only reached lap 2.
TEST_F(RaceRulesTest, TheFirstCarFinishesWhenItBeginsLapFourAndEveryOtherAtItsNextCrossing) {
    Race(kModeSingleRace, 2);
    Car& leader = Cars()[0];
    Car& other = Cars()[1];
    leader.Lap = leader.LapCounter = 3;
    Drive(0, 990.0f, 10.0f);
    EXPECT_NE(leader.Flags & kCarOutOfRace, 0u);
    EXPECT_EQ(leader.SetBackPending, 1);
    EXPECT_EQ(CurrentRaceState().FirstCarFinished, 1);
    Drive(1, 990.0f, 10.0f);  // from lap 1 into lap 2
    EXPECT_NE(other.Flags & kCarOutOfRace, 0u);
    // For each car the lap is reported before the finish, and a script may rely on that order.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"OnLapDone", "OnRaceFinished", "OnLapDone", "OnRaceFinished"}));
}

// A record of 0 means none has been set, so a first lap of 40 s takes it; otherwise a lap must be
// strictly faster. The holder starts at -1, so an untouched record shows up as -1.
TEST_F(RaceRulesTest, LapTimesTheRecordAndTheLapAheadStart) {
    struct Case {
        const char* what;
        uint8_t lapAhead;
        float record;
        float lapClock;
        float lastLap;
        float recordAfter;
        int32_t holderAfter;
    };
    const Case cases[] = {
        {"a new record", 0, 30.0f, 29.5f, 29.5f, 29.5f, 0},
        {"a tie keeps the record", 0, 30.0f, 30.0f, 30.0f, 30.0f, -1},
        {"no record yet", 0, 0.0f, 40.0f, 40.0f, 40.0f, 0},
        {"the lap ahead is not timed", 1, 0.0f, 20.0f, 0.0f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Race(kModeSingleRace, 1);
        Car& car = Cars()[0];
        car.LapAhead = c.lapAhead;
        RaceInfo.LapRecordTime = c.record;
        RaceInfo.LapRecordHolder = -1;
        // Starting one step short makes the clock read exactly the case's time at the crossing.
        // The quarter second and the times are exact in binary, so the checks can compare with
        // plain equality.
        car.LapClock = c.lapClock - kDt;  // the step adds kDt
        Drive(0, 990.0f, 10.0f);
        EXPECT_EQ(car.LastLapTime, c.lastLap);
        EXPECT_EQ(RaceInfo.LapRecordTime, c.recordAfter);
        EXPECT_EQ(RaceInfo.LapRecordHolder, c.holderAfter);
        // Crossing the line ends the untimed lap and restarts the clock, so the following lap is
        // timed like any other.
        EXPECT_EQ(car.LapAhead, 0);
        EXPECT_EQ(car.LapClock, 0.0f);
    }
}

// The impact sum and the time since contact are set so that a clumsiness score could fall due with
// scoring on; the mode alone must keep the points at 0.
TEST_F(RaceRulesTest, FreeRideCountsNoLapsAndRunsNoKnockOutOrScores) {
    Race(kModeFreeRide, 1);
    CurrentRaceState().ScoringEnabled = 1;
    Car& car = Cars()[0];
    car.StaticImpactSum = 50.0f;
    car.SinceStaticContact = 3.0f;
    Drive(0, 990.0f, 10.0f);
    EXPECT_EQ(car.Lap, 1);
    EXPECT_EQ(car.LapCounter, 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(RaceInfo.Cars[0].MissGeschickPt, 0);
}

TEST_F(RaceRulesTest, OnlyAnAllowanceThatFallsBelowZeroRunsOut) {
    struct Case {
        int32_t mode;
        float allowance;
        int16_t reason;
        float delay;
    };
    const Case cases[] = {
        {kModeTrackCheckpoint, 0.0f, kEndNone, 0.0f},
        {kModeTrackCheckpoint, 0.1f, kEndTimeUp, 0.0f},
        {kModeWaypoint, 0.0f, kEndNone, 0.0f},
        {kModeWaypoint, 0.1f, kEndTimeUp, 1.0f},
        {kModeCheckpoint, 0.1f, kEndTimeUp, 0.0f},
        {kModeCheckpoint, 0.25f, kEndNone, 0.0f},  // exactly 0 after the step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.allowance);
        SetUp();
        Race(c.mode, 1);
        Car& car = Cars()[0];
        car.TimeAllowance = c.allowance;
        Step(0);
        EXPECT_EQ(car.EndReason, c.reason);
        EXPECT_EQ(car.WreckDelay, c.delay);
        EXPECT_EQ((car.Flags & kCarFailed) != 0, c.reason != kEndNone);
        // The first step only notes the end reason; the wreck itself comes on a later step. With
        // no delay this second step wrecks the car, while the waypoint mode's 1 s delay keeps it
        // unwrecked here.
        Step(0);
        // A car still running has its allowance back at 0; a wreck keeps it.
        if (car.Wrecked == 0) {
            EXPECT_EQ(car.TimeAllowance, 0.0f);
        }
        EXPECT_EQ(car.Wrecked, c.reason != kEndNone && c.delay == 0.0f);
    }
}

// Speed is in metres a second and the limit in km/h, hence the division by 3.6. Two steps at 40
// count 1 and 2, one step at the limit of 50 sets the count back to 0, and only three in a row ask
// for the explosion.
TEST_F(RaceRulesTest, SpeedModeExplodesTheCarOnTheThirdStepBelowTheLimit) {
    Race(kModeSpeed, 1);
    RaceInfo.RaceSpeedLimit = 50.0f;
    Car& car = Cars()[0];
    const float kmh[] = {40.0f, 40.0f, 50.0f, 40.0f, 40.0f, 40.0f};
    const int32_t drops[] = {1, 2, 0, 1, 2, 3};
    for (size_t k = 0; k < std::size(kmh); ++k) {
        car.Speed = kmh[k] / 3.6f;
        Step(0);
        EXPECT_EQ(car.SpeedDrops, drops[k]) << k;
        EXPECT_EQ(explosions_.requests.size(), k == 5 ? 1u : 0u) << k;
    }
    EXPECT_NE(car.Flags & kCarFailed, 0u);
}

// Race hands out positions by slot, so car 4 is fifth of five. The cars are stepped in turn to
// show that the rule picks the last one and spares the four ahead of it.
TEST_F(RaceRulesTest, TheLastOfFiveCarsIsKnockedOutOnTheSecondLap) {
    Race(kModeKORace, 5);
    for (int32_t i = 0; i < 5; ++i)
        Cars()[i].LapCounter = Cars()[i].Lap = 2;
    for (int32_t i = 0; i < 5; ++i)
        Step(i);
    EXPECT_EQ(Cars()[4].EndReason, kEndKnockedOut);
    EXPECT_NE(Cars()[4].Flags & kCarFailed, 0u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Cars()[i].EndReason, kEndNone) << i;
    Step(4);
    EXPECT_EQ(Cars()[4].Wrecked, 1) << "knocked out with no delay: a wreck at the next step";
}

// The times of 0.5 s and 1 s are two and four steps. Car 0 is the player's and gets its wheels
// back; car 1 has the same times but is computer driven.
TEST_F(RaceRulesTest, BrokenWheelsComeBackWithOneMessageInFiveSeconds) {
    Race(kModeSingleRace, 2);
    for (int32_t i = 0; i < 2; ++i) {
        Car& car = Cars()[i];
        car.Wheels[0].detached = 1;
        car.Wheels[0].baseOrientation[0] = 0.5f;
        car.WheelReattachTime[0] = 0.5f;
        car.Wheels[1].detached = 1;
        car.WheelReattachTime[1] = 1.0f;
    }
    int wheelEvents = 0;
    // Counts the wheel events and ignores the other HUD calls, which have to be overridden as
    // well.
    class WheelHud final : public RaceHud {
    public:
        explicit WheelHud(int& count) : count_(count) {}
        void ShowCarEventText(int32_t, const char*) override {}
        void AppendCarMessage(int32_t, const char*) override {}
        void ShowWheelBackEvent(int32_t) override { ++count_; }

    private:
        int& count_;
    } hud(wheelEvents);
    links_.Hud = &hud;
    Step(0);
    Step(1);
    EXPECT_EQ(Cars()[0].Wheels[0].detached, 1);
    Step(0);
    Step(1);
    EXPECT_EQ(Cars()[0].Wheels[0].detached, 0);
    // The wheel's orientation is put back to the identity quaternion, not left as it was when the
    // wheel came off.
    EXPECT_EQ(Cars()[0].Wheels[0].baseOrientation[0], 0.0f);
    EXPECT_EQ(Cars()[0].Wheels[0].baseOrientation[3], 1.0f);
    EXPECT_EQ(Cars()[1].Wheels[0].detached, 1) << "a computer car keeps its wheels off";
    Step(0);
    Step(0);
    EXPECT_EQ(Cars()[0].Wheels[1].detached, 0);
    EXPECT_EQ(wheelEvents, 1) << "the second wheel within 5 s shows no message";
}

// A car just put down passes through the other bodies while its 1.99 s
// run: the protection ends on the step that takes the timer below 0, and a
// towed trailer still inside another body holds it on.
TEST_F(RaceRulesTest, APlacedCarPassesThroughOthersUntilItsProtectionRunsOut) {
    Race(kModeSingleRace, 1);
    Car& car = Cars()[0];
    car.StartPlacementProtection();
    EXPECT_EQ(car.Body.passThrough, 1);
    // All bits are set except 2, 6 and 7, the ones in 0xC4.
    EXPECT_EQ(car.Body.passThroughMask, ~uint32_t{0xC4u});
    // Seven steps take 1.75 s off 1.99 s and leave 0.24 s. The eighth would leave -0.01 s, so it
    // ends the protection and the timer is set to 0.
    for (int step = 0; step < 7; ++step)
        Step(0);
    EXPECT_FLOAT_EQ(car.PlacementTimer, 0.24f);
    EXPECT_EQ(car.Body.passThrough, 1);
    Step(0);
    EXPECT_EQ(car.PlacementTimer, 0.0f);
    EXPECT_EQ(car.Body.passThrough, 0) << "it collides again";

    // With a trailer that still overlaps a body, the timer gains a second.
    Trailers().TrailerCount = 1;
    Trailer& trailer = Trailers().Trailers[0];
    trailer.Free = 0;
    car.TrailerIndex = 0;
    car.StartPlacementProtection();
    trailer.Body.passThrough = 1;
    trailer.Body.passedThrough = 1;
    // Eight steps would end the protection as above, but the trailer's passedThrough is still set,
    // so the timer must be above zero and the car must still pass through.
    for (int step = 0; step < 8; ++step)
        Step(0);
    EXPECT_GT(car.PlacementTimer, 0.0f);
    EXPECT_EQ(car.Body.passThrough, 1);
    trailer.Body.passedThrough = 0;
    // The added second lasts only a few steps; the limit of eight keeps the loop from running
    // forever should the timer never fall.
    for (int step = 0; step < 8 && car.PlacementTimer > 0.0f; ++step)
        Step(0);
    EXPECT_EQ(car.Body.passThrough, 0);
    EXPECT_EQ(trailer.Body.passThrough, 0) << "the trailer's protection ends with the car's";
    // Puts the trailer back by hand, as neither SetUp nor TearDown touches Trailers() directly,
    // and a trailer left attached could reach later tests.
    car.TrailerIndex = -1;
    trailer.Free = 1;
    trailer.Body.passThrough = 0;
    Trailers().TrailerCount = 0;
}

// A computer car passes the waypoints of its route one by one: each tells
// the script and sets the stop time; past the last the car is out of the
// race (or, told to cruise after its route, cruises on).
TEST_F(RaceRulesTest, AComputerCarFollowsItsWaypointRouteToItsEnd) {
    for (const bool cruise : {false, true}) {
        SCOPED_TRACE(cruise ? "cruising after the route" : "out at the route's end");
        SetUp();
        Race(kModeSingleRace, 2);
        OnWaypointRoute(cruise);
        CarKi& ki = Roads().cars[1].ki;
        DriveTo(0.25f);
        EXPECT_EQ(ki.KiWaypoint, 0) << "not yet at the first";
        EXPECT_TRUE(Calls().empty());
        DriveTo(0.35f);
        EXPECT_EQ(ki.KiWaypoint, 1);
        EXPECT_EQ(ki.KiTargetIndex, 1);
        EXPECT_EQ(ki.KiWaypointWait, 2.0f);
        ASSERT_EQ(Calls(), (std::vector<std::string>{"OnWaypointDone"}));
        // The script is given waypoints counted from 1, while KiWaypoint and KiTargetIndex count
        // from 0: passing the first reports 1 and leaves both indices at 1.
        EXPECT_EQ(script_.calls[0].args[1].integer, 1);
        // One step after the first waypoint nearly all of the 2 s wait is still left, yet the
        // second one counts: the wait does not hold back the check of the position.
        DriveTo(0.65f);
        EXPECT_EQ(ki.KiTargetIndex, 2);
        // Cleared so that calls[0] below is the report of the third waypoint.
        script_.calls.clear();
        DriveTo(0.95f);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"OnWaypointDone", "OnRaceFinished"}));
        EXPECT_EQ(script_.calls[0].args[1].integer, 3);
        const Car& car = Cars()[1];
        // Both ways of ending report OnRaceFinished. The cruising car changes its driver module
        // and stays in the race; the other keeps the waypoint module but goes idle.
        if (cruise) {
            EXPECT_EQ(car.Flags & kCarOutOfRace, 0u);
            EXPECT_EQ(car.AiRole, kKiRaces);
            EXPECT_EQ(ki.KiModule, kKiModuleCruising);
        } else {
            EXPECT_NE(car.Flags & kCarOutOfRace, 0u);
            EXPECT_EQ(car.AiRole, kKiIdle);
            EXPECT_EQ(ki.KiModule, kKiModuleWaypoint);
        }
        // Frees the net before the next round loads it again. The test framework calls TearDown
        // once more at the end, so it must stand being run twice.
        TearDown();
    }
}

// Driving the other way along the road, a waypoint counts once the car's
// parameter has fallen to it; an invalid waypoint idles the car.
TEST_F(RaceRulesTest, AWaypointIsReachedInTheCarsDirectionAndAnInvalidOneIdlesTheCar) {
    Race(kModeSingleRace, 2);
    OnWaypointRoute(false);
    // Facing the other way, 0.35 has not yet come down to the waypoint at 0.3, while 0.25 has
    // passed it.
    Roads().cars[1].roadPosition.travelDirection[2] = -1.0f;
    DriveTo(0.35f);
    EXPECT_EQ(Roads().cars[1].ki.KiWaypoint, 0);
    DriveTo(0.25f);
    EXPECT_EQ(Roads().cars[1].ki.KiWaypoint, 1);
    // The route has three points, so index 7 lies beyond its end; the rules must idle the car
    // rather than read past the route.
    Roads().cars[1].ki.KiTargetIndex = 7;
    DriveTo(0.25f);
    EXPECT_EQ(Cars()[1].AiRole, kKiIdle);
}

// The location picked on the map is forgotten once the player's car is
// within 160 units of it (and from 5 below to 100 above it).
TEST_F(RaceRulesTest, ThePickedMapLocationIsClearedWhenThePlayerReachesIt) {
    struct Case {
        float x, y;
        bool cleared;
    };
    // The offsets try the limits one at a time: 100 units sideways is inside the 160, 170 is not;
    // 6 below is too low, 99 above still counts and exactly 100 does not.
    const Case cases[] = {{100.0f, 0.0f, true},
                          {170.0f, 0.0f, false},
                          {0.0f, -6.0f, false},
                          {0.0f, 99.0f, true},
                          {0.0f, 100.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Race(kModeFreeRide, 2);
        SelectedMapLocation& target = CurrentMapCamera().Selected;
        target.Segment = 3;
        target.Point[0] = 1000.0f;
        target.Point[1] = 50.0f;
        target.Point[2] = 500.0f;
        // The computer car goes first to the very same spot. Were the player first, the location
        // would already be gone and the check of the other car would show nothing.
        for (int32_t i : {1, 0}) {
            Car& car = Cars()[i];
            car.Pos[0] = 1000.0f + c.x;
            car.Pos[1] = 50.0f + c.y;
            car.Pos[2] = 500.0f;
            Step(i);
            if (i == 1) {
                EXPECT_EQ(target.Segment, 3) << "only the player's car";
            }
        }
        // A negative segment means that no location is selected.
        EXPECT_EQ(target.Segment < 0, c.cleared);
    }
}

// The race's timer voice stops once the car's race is over.
TEST_F(RaceRulesTest, TheTimerVoiceStopsWhenTheCarIsOutOfTheRace) {
    // A voice of -1 means none is playing. The first step shows that a running race leaves the
    // voice alone, so the stop comes from the flag.
    Race(kModeSingleRace, 1);
    CurrentRaceSamples().timerVoice = 5;
    Step(0);
    EXPECT_EQ(CurrentRaceSamples().timerVoice, 5);
    Cars()[0].Flags |= kCarOutOfRace;
    Step(0);
    EXPECT_EQ(CurrentRaceSamples().timerVoice, -1);
}

// The speed equals the goal exactly and already counts. Two steps make the first half second; then
// 19 steps give 4.75 s and no new count, and the twentieth completes the 5 s.
TEST_F(RaceRulesTest, FastSpellsCountAfterHalfASecondAndThenEveryFiveSeconds) {
    Race(kModeSingleRace, 1);
    RaceInfo.Mission = 1;
    RaceInfo.GoalSet[kGoalFastDriveSpeed] = 1;
    RaceInfo.FastDriveSpeed = 100;
    Car& car = Cars()[0];
    car.SpeedDisplay = 100;
    car.Flags |= kCarWheelContactBits;
    Step(0);
    EXPECT_EQ(car.FastDriveCount, 0);
    Step(0);
    EXPECT_EQ(car.FastDriveCount, 1) << "after 0.5 s";
    for (int k = 0; k < 19; ++k)
        Step(0);
    EXPECT_EQ(car.FastDriveCount, 1) << "4.75 s later";
    Step(0);
    EXPECT_EQ(car.FastDriveCount, 2) << "5 s later";
    // Clearing a single contact bit is enough to end the spell and set its timer to 0, though the
    // speed has not changed.
    car.Flags &= ~1u;  // one wheel leaves the ground
    Step(0);
    EXPECT_EQ(car.FastDriveTimer, 0.0f);
}

TEST_F(RaceRulesTest, TheRaceTimeRunsOnlyWithTheRaceClock) {
    // Race is not called here, so the clock flag is still 0 from SetUp and the time must not move.
    AdvanceRaceTime(kDt);
    EXPECT_EQ(CurrentRaceTime().RaceTime, 0.0f);
    CurrentRaceState().RaceClockRunning = 1;
    AdvanceRaceTime(kDt);
    AdvanceRaceTime(kDt);
    EXPECT_EQ(CurrentRaceTime().RaceTime, 0.5f);
}

TEST_F(RaceRulesTest, ScoresOfClumsinessAndUnfairDriving) {
    EXPECT_EQ(ClumsinessPoints(20.5f), 1);
    EXPECT_EQ(ClumsinessPoints(36.0f), 3);
    EXPECT_EQ(ClumsinessPoints(200.0f), 4);
    Race(kModeSingleRace, 2);
    CurrentRaceState().ScoringEnabled = 1;
    Car& car = Cars()[0];
    car.VehicleImpactSum = 36.0f;
    car.SinceBodyContact = 2.5f;
    // A rear-end hit of 64 on car 1, which had not been hit for long.
    car.BlameClock[1] = 1.75f;
    car.BlameImpact[1] = 64.0f;
    car.VictimClock[1] = 10.0f;
    Step(0);
    EXPECT_EQ(RaceInfo.Cars[0].MissGeschickPt, 3);
    EXPECT_EQ(RaceInfo.Cars[0].Unfair, 4) << "floor(log2(64) - 2)";
    // The impact is cleared once it has been scored, so the same hit is not counted again on the
    // next step.
    EXPECT_EQ(car.BlameImpact[1], 0.0f);
    // One message for the clumsiness points and one for the unfair driving.
    EXPECT_EQ(hud_.messages.size(), 2u);
}

// ---- Positions and blame ------------------------------------------------------

TEST_F(RaceRulesTest, PositionsRankByDistanceTiesByIndexFixedCarsKeepTheirsAndWrecksGoLast) {
    struct Case {
        const char* what;
        int32_t mode;
        float distance[4];
        uint8_t fixed[4];
        int32_t position[4];  // before; fixed cars keep theirs
        uint8_t wrecked[4];
        int32_t expected[4];
    };
    const Case cases[] = {
        {"ties by index", kModeSingleRace, {50, 80, 50, 10}, {}, {1, 2, 3, 4}, {}, {2, 1, 3, 4}},
        {"a finished car keeps its place",
         kModeSingleRace,
         {50, 80, 90, 10},
         {0, 0, 0, 1},
         {1, 2, 3, 2},
         {},
         {4, 3, 1, 2}},
        {"wrecks at the tail",
         kModeSingleRace,
         {50, 80, 90, 10},
         {},
         {1, 2, 3, 4},
         {1, 0, 0, 0},
         {4, 2, 1, 3}},
        {"knock-out wrecks at the tail",
         kModeKORace,
         {50, 80, 90, 10},
         {},
         {1, 2, 3, 4},
         {0, 1, 0, 0},
         {2, 4, 1, 3}},
        {"every car fixed or wrecked",
         kModeSingleRace,
         {50, 80, 90, 10},
         {1, 1, 1, 0},
         {3, 1, 2, 1},
         {0, 0, 0, 1},
         {3, 1, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Race(c.mode, 4);
        for (int32_t i = 0; i < 4; ++i) {
            Car& car = Cars()[i];
            car.TotalDistance = c.distance[i];
            car.PositionFixed = c.fixed[i];
            car.Position = c.position[i];
            car.Wrecked = c.wrecked[i];
        }
        // The wreck flags were set by hand, so the participants are recounted before the ranking.
        RecountParticipants(Cars());
        UpdateRacePositions(Cars());
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Cars()[i].Position, c.expected[i]) << i;
            EXPECT_EQ(RaceInfo.Cars[i].RacePosition, c.expected[i]) << i;
        }
    }
}

// The blame arrays are indexed by the other car: b.BlameImpact[0] is what b did to a, and
// a.VictimImpact[1] is the same hit seen from a.
TEST_F(RaceRulesTest, BlameOfRearEndSideAndCoincidentHits) {
    Race(kModeSingleRace, 2);
    Car& a = Cars()[0];
    Car& b = Cars()[1];
    // Both face +z (Rot's third column), a 20 units ahead of b.
    a.Pos[2] = 20.0f;
    // Set away from 0 so the checks can see that the hit restarts both clocks.
    b.BlameClock[0] = a.VictimClock[1] = 10.0f;
    const Vec3 slow{0.0f, 0.0f, 2.0f};
    RecordCarCollision(a, b, slow, slow, 5.0f);
    EXPECT_EQ(b.BlameClock[0], 0.0f) << "b ran into a, at any speed";
    EXPECT_EQ(b.BlameImpact[0], 5.0f);
    EXPECT_EQ(a.VictimClock[1], 0.0f);
    EXPECT_EQ(a.VictimImpact[1], 5.0f);
    // Side by side: the faster car that moved towards the other is blamed,
    // a car below 8.3 m/s never.
    a.BlameImpact[1] = b.BlameImpact[0] = 0.0f;
    a.Pos[2] = 0.0f;
    a.Pos[0] = 20.0f;
    // The lateral position on the track is set to match the 20 units between the cars; car 1 stays
    // at 0.
    Roads().cars[0].trackPosition.lateral = 20.0f;
    // 5 m/s lies below kBlameSpeed and must record nothing; 10 m/s lies above it and records the
    // impact of 3. Side hits go into SideBlameImpact, apart from the rear-end ones.
    for (float speed : {5.0f, 10.0f}) {
        const Vec3 towardsA{speed, 0.0f, 0.0f};
        RecordCarCollision(a, b, towardsA, Vec3{}, 3.0f);
        EXPECT_EQ(b.SideBlameImpact[0], speed > kBlameSpeed ? 3.0f : 0.0f) << speed;
        EXPECT_EQ(a.SideBlameImpact[1], 0.0f);
    }
    // At one point nothing is recorded.
    a.Pos[0] = b.Pos[0] = 0.0f;
    a.Pos[2] = b.Pos[2] = 0.00001f;
    // At 50 m/s both cars are far above the blame speed, so it is the missing direction between
    // them that keeps the hit from being recorded.
    RecordCarCollision(a, b, Vec3{0, 0, 50}, Vec3{0, 0, 50}, 9.0f);
    EXPECT_EQ(b.BlameImpact[0], 0.0f);
    EXPECT_EQ(a.BlameImpact[1], 0.0f);
}

// ---- Wrecks and time messages ---------------------------------------------------

TEST_F(RaceRulesTest, AnEndReasonWrecksTheCarAfterItsDelay) {
    Race(kModeSingleRace, 3);
    std::strcpy(RaceInfo.Cars[1].DriverName, "Ada");
    const WreckLinks links{&script_, &hud_, nullptr, Cars()};
    SetCarEndState(Cars()[1], kEndWrecked, 0.5f);
    UpdateWreck(Cars()[1], kDt, links);
    UpdateWreck(Cars()[1], kDt, links);
    EXPECT_EQ(Cars()[1].Wrecked, 0);
    UpdateWreck(Cars()[1], kDt, links);
    EXPECT_EQ(Cars()[1].Wrecked, 1);
    EXPECT_EQ(Cars()[1].IsParticipant, 0) << "recounted";
    EXPECT_EQ(CurrentRaceState().NumCarsAtStart, 2);
    ASSERT_EQ(Calls(), (std::vector<std::string>{"OnKiWrecked"}));
    EXPECT_EQ(script_.calls[0].args[0].integer, 1);
    // The message goes to the two other cars and not to the wrecked one.
    EXPECT_EQ(hud_.messages, (std::vector<RecordingRaceHud::Text>{{0, "Ada "}, {2, "Ada "}}));
    // A second reason changes nothing.
    SetCarEndState(Cars()[1], kEndStopped, 3.0f);
    // The first reason stands, so a later one can neither replace it nor lengthen the delay.
    EXPECT_EQ(Cars()[1].EndReason, kEndWrecked);
    // The player's wreck.
    SetCarEndState(Cars()[0], kEndWrecked, 0.0f);
    UpdateWreck(Cars()[0], kDt, links);
    EXPECT_EQ(script_.calls.back().name, "OnWrecked");
    EXPECT_EQ(CurrentRaceState().PlayerWrecked, 1);
}

// The first round has a car that stopped, the second a knocked-out car in split screen. Both cars
// become wrecks, but without messages and without a script call.
TEST_F(RaceRulesTest, StoppedCarsAndSplitScreenWrecksSendNoMessages) {
    for (const bool split : {false, true}) {
        SetUp();
        Race(kModeStop, 3);
        RaceInfo.SplitScreen = split ? 1 : 0;
        const int16_t reason = split ? kEndKnockedOut : kEndStopped;
        SetCarEndState(Cars()[2], reason, 0.0f);
        UpdateWreck(Cars()[2], kDt, WreckLinks{&script_, &hud_, nullptr, Cars()});
        EXPECT_EQ(Cars()[2].Wrecked, 1);
        EXPECT_TRUE(hud_.messages.empty()) << split;
        EXPECT_TRUE(script_.calls.empty()) << "only damage wrecks call the script";
    }
}

// A bonus is added whatever its sign, so -2 shortens the allowance from 10 to 8, but only a
// positive one is shown. At the start line from lap 2 on, a bonus of 5 is worth 5 - 3.5 = 1.5.
TEST_F(RaceRulesTest, CheckpointBonusesAreCreditedAndShownOnlyWhenPositive) {
    struct Case {
        int32_t index;
        int32_t lap;
        float bonus;
        float credited;
        bool shown;
    };
    const Case cases[] = {
        {3, 1, 5.0f, 5.0f, true},    {3, 1, 0.0f, 0.0f, false},
        {3, 1, -2.0f, -2.0f, false}, {0, 1, 5.0f, 5.0f, false},  // the start line on lap 1: silent
        {0, 2, 5.0f, 1.5f, true},                                // from lap 2 on, 3.5 s less
        {-1, 1, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " lap " << c.lap << " bonus " << c.bonus);
        SetUp();
        Race(kModeCheckpoint, 1);
        // Index -1 stands for no checkpoint and has no record to fill; as a size_t it would point
        // far outside the records.
        if (c.index >= 0) RaceInfo.Checkpoints.records[static_cast<size_t>(c.index)].value = c.bonus;
        Car& car = Cars()[0];
        car.Lap = c.lap;
        car.TimeAllowance = 10.0f;
        AddCheckpointTime(c.index, car, WreckLinks{&script_, &hud_, nullptr, Cars()});
        EXPECT_FLOAT_EQ(car.TimeAllowance, 10.0f + c.credited);
        EXPECT_EQ(hud_.eventTexts.size(), c.shown ? 1u : 0u);
    }
    // Needs no script. The time is written with two decimals and a space on either side.
    ShowCheckpointTime(Cars()[0], 12.5f, WreckLinks{nullptr, &hud_, nullptr, Cars()});
    EXPECT_EQ(hud_.eventTexts.back().text, " 12.50 ");
}

}  // namespace
}  // namespace bm
