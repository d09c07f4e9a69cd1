// Checkpoint passing (gates, stop zones, spheres; the gates of the track
// checkpoint modes), the finish waypoint, the free waypoint order, the
// location zones and the trigger test, on a row of waypoints along z, 100
// units apart, each a gate across z.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/car_wrecks.h"
#include "control/checkpoints.h"
#include "control/waypoint_choice.h"
#include "race/location_records.h"
#include "race/race_interfaces.h"
#include "roads/road_state.h"
#include "tests/control/objective_fixture.h"

namespace bm {
namespace {

// Each test puts a car somewhere, runs one update step and then puts it somewhere else, so a
// movement is a pair of positions with an update after each. The result is read from the car's own
// fields and from the callbacks recorded in script_. Roads(), Cars() and the race settings are
// globals, so SetUp starts from empty roads and TearDown empties them again before the base
// fixture goes. NextWaypoint holds the last waypoint passed, not the coming one: a car at 0 that
// passes the gate at z 100 reads 1.
class CheckpointsTest : public test::ObjectiveFixture {
protected:
    void SetUp() override {
        ObjectiveFixture::SetUp();
        Roads().waypoints = WaypointRoutes{};
        Roads().track = TrackRoads{};
        links_ = WreckLinks{&script_, &hud_, nullptr, Cars()};
    }
    void TearDown() override {
        FreeTrackRoads(Roads().track);
        Roads().waypoints = WaypointRoutes{};
        ObjectiveFixture::TearDown();
    }
    // n waypoints at z = 100 k, gates across z.
    void Row(int32_t n) {
        std::vector<WaypointEntry>& entries = Roads().waypoints.entries;
        // assign replaces the old entries as well, so a second Row in the same test also clears
        // the marks and the order an earlier part left in them.
        entries.assign(static_cast<size_t>(n), WaypointEntry{});
        for (int32_t k = 0; k < n; ++k) {
            WaypointEntry& w = entries[static_cast<size_t>(k)];
            w.position[2] = 100.0f * static_cast<float>(k);
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::copy(identity, identity + 9, w.orientation);
        }
    }
    // A track of segments 20 units wide on either side.
    void Track(bool closed) {
        // The edges count in tenths: 200 stands for the 20 units named above. The four segments do
        // not depend on how many waypoints Row lays.
        TrackRoads& track = Roads().track;
        track.segments.assign(4, TrackSegment{});
        for (TrackSegment& s : track.segments) {
            s.leftEdge = -200;
            s.rightEdge = 200;
        }
        track.count = 4;
        track.closed = closed;
    }
    // Moves only Pos, which the waypoint and gate updates are tested on. Body.position stays where
    // it was, so the zone test, which needs the body, sets that itself.
    void At(float x, float z) {
        Car& car = Cars()[0];
        car.Pos[0] = x;
        car.Pos[1] = 0.0f;
        car.Pos[2] = z;
    }
    void Waypoints(float dt = kStep) { UpdateWaypointCheckpoints(Cars()[0], dt, links_); }
    void Gates() { UpdateTrackCheckpoints(Cars()[0], links_); }
    // Counts the OnWaypointDone callbacks since the start of the test, since script_.calls is not
    // cleared between steps.
    int32_t Done() const {
        int32_t n = 0;
        for (const auto& call : script_.calls)
            n += call.name == "OnWaypointDone" ? 1 : 0;
        return n;
    }
    WreckLinks links_;
};

// The car stands more than 900 units from waypoint 0, so no gate, zone or sphere there can explain
// the pass: a car at -1 moves on to 0 in its first step under each of the four styles.
TEST_F(CheckpointsTest, WaypointZeroPassesAtOnceWithoutACallback) {
    CurrentRaceState().RaceMode = kModeWaypoint;
    for (const int32_t style : {0, 1, 2, 3}) {
        Row(3);
        RaceInfo.WaypointObj = style;
        Cars()[0].NextWaypoint = -1;
        At(500.0f, -900.0f);
        Waypoints();
        EXPECT_EQ(Cars()[0].NextWaypoint, 0) << style;
    }
    EXPECT_EQ(Done(), 0);
}

// A gate passes when the car's side of it differs from the side kept in the step before and the
// car is near enough to its middle. Here the gate at z 100 is crossed from 90 to 110; 150 units
// off the middle still counts and 170 does not.
TEST_F(CheckpointsTest, AGatePassesOnlyOnAChangeOfSideWithinReach) {
    CurrentRaceState().RaceMode = kModeWaypoint;
    RaceInfo.WaypointObj = 0;
    struct Case {
        float x;
        bool passed;
    };
    const Case cases[] = {{0.0f, true}, {150.0f, true}, {170.0f, false}};
    for (const Case& c : cases) {
        Row(3);
        Cars()[0].NextWaypoint = 0;
        // Without a target the kept side belongs to no gate, so the step at z 90 only records a
        // side instead of comparing with the one the previous case left.
        Cars()[0].CheckpointTarget = -1;
        At(c.x, 90.0f);
        Waypoints();
        At(c.x, 110.0f);
        Waypoints();
        EXPECT_EQ(Cars()[0].NextWaypoint, c.passed ? 1 : 0) << c.x;
        EXPECT_LT(Cars()[0].CheckpointSide, 0.0f) << c.x;  // the side is kept in every case
    }
}

// The kept side is tied to the gate it was taken at. After gate 1 it is negative, while at z 120
// the car is on the positive side of gate 2; comparing the two would pass gate 2 some 80 units
// early. The step at 120 has to record a fresh side, and only the crossing to 201 passes.
TEST_F(CheckpointsTest, TheSideOfTheLastGateDoesNotPassTheNext) {
    CurrentRaceState().RaceMode = kModeWaypoint;
    RaceInfo.WaypointObj = 0;
    Row(4);
    Car& car = Cars()[0];
    car.NextWaypoint = 0;
    At(0.0f, 90.0f);
    Waypoints();
    At(0.0f, 110.0f);
    Waypoints();
    ASSERT_EQ(car.NextWaypoint, 1);
    // Waypoint 2 lies ahead at z 200: the car is on its near side but the
    // side kept is that of gate 1.
    At(0.0f, 120.0f);
    Waypoints();
    EXPECT_EQ(car.NextWaypoint, 1);
    At(0.0f, 201.0f);
    Waypoints();
    EXPECT_EQ(car.NextWaypoint, 2);
}

TEST_F(CheckpointsTest, StopZonesAndSpheres) {
    CurrentRaceState().RaceMode = kModeWaypoint;
    Car& car = Cars()[0];
    // A stop zone with StopTime 0 passes in the first step inside.
    Row(3);
    RaceInfo.WaypointObj = 1;
    RaceInfo.StopTime = 0.0f;
    // Waypoint 1 is not the last of the three, so the car passes it at speed 20; the speed limit
    // tested next belongs to the final zone alone.
    car.NextWaypoint = 0;
    car.Speed = 20.0f;
    At(0.0f, 100.0f);
    Waypoints();
    EXPECT_EQ(car.NextWaypoint, 1);
    // The final zone needs the car below 1.0 m/s; faster it raises the hint.
    At(0.0f, 200.0f);
    Waypoints();
    EXPECT_EQ(car.NextWaypoint, 1);
    EXPECT_EQ(car.SlowDownHint, 1);
    car.Speed = 0.9f;
    Waypoints();
    // Passing the last waypoint ends the race for the car: the flag is set and OnRaceFinished is
    // the latest callback.
    EXPECT_EQ(car.NextWaypoint, 2);
    EXPECT_NE(car.Flags & kCarOutOfRace, 0u);
    ASSERT_FALSE(script_.calls.empty());
    EXPECT_EQ(script_.calls.back().name, "OnRaceFinished");
    // A sphere with StopTime 1 needs a second inside.
    Row(3);
    RaceInfo.WaypointObj = 2;
    RaceInfo.ContactSize = 30.0f;
    RaceInfo.StopTime = 1.0f;
    // Clears kCarOutOfRace, which the finish above has set, so that the car takes part again for
    // the sphere.
    car.Flags = 0;
    car.NextWaypoint = 0;
    // 20 units short of the centre at z 100, so inside a ContactSize of 30.
    At(0.0f, 80.0f);
    // The time inside adds up step by step: three steps of kStep must fall short of StopTime and
    // the fourth must reach it. Another value of kStep would need other counts here.
    for (int32_t i = 0; i < 3; ++i)
        Waypoints();
    EXPECT_EQ(car.NextWaypoint, 0);
    Waypoints();
    EXPECT_EQ(car.NextWaypoint, 1);
}

// The car stands still and is placed before, on and behind the waypoint, which offers a change of
// side as well as a stop on the spot. Style 3 answers to none of it.
TEST_F(CheckpointsTest, StyleThreeNeverPasses) {
    CurrentRaceState().RaceMode = kModeWaypoint;
    RaceInfo.WaypointObj = 3;
    Row(3);
    Cars()[0].NextWaypoint = 0;
    Cars()[0].Speed = 0.0f;
    for (const float z : {90.0f, 100.0f, 110.0f}) {
        At(0.0f, z);
        Waypoints();
    }
    EXPECT_EQ(Cars()[0].NextWaypoint, 0);
}

// On a closed track waypoint 3 is not a gate of its own: after waypoint 2 of four the car's next
// gate is waypoint 0. The car therefore crosses z 0, and NextWaypoint goes from 2 straight to 0.
TEST_F(CheckpointsTest, ALoopedTrackGoesFromTheLastButOneToZero) {
    CurrentRaceState().RaceMode = kModeTrackCheckpoint;
    Track(true);
    Row(4);
    Car& car = Cars()[0];
    car.NextWaypoint = 2;  // count - 2
    car.CheckpointTarget = -1;
    At(0.0f, -10.0f);
    Gates();
    At(0.0f, 10.0f);
    Gates();
    EXPECT_EQ(car.NextWaypoint, 0);
}

// Each round puts the car back to z 190 and over the gate at 200 again, so the side changes
// several times after the finish. The 5 seconds of record 2 are credited once; three credits would
// give 15.
TEST_F(CheckpointsTest, TheFinishGateOfAnOpenTrackPassesOnce) {
    CurrentRaceState().RaceMode = kModeTrackCheckpoint;
    RaceInfo.TotalLaps = 1;
    RaceInfo.Checkpoints.records[2].value = 5.0f;
    Track(false);
    Row(3);
    Car& car = Cars()[0];
    car.Lap = 1;
    car.NextWaypoint = 1;
    for (int32_t crossing = 0; crossing < 3; ++crossing) {
        At(0.0f, 190.0f);
        Gates();
        At(0.0f, 210.0f);
        Gates();
    }
    EXPECT_EQ(car.NextWaypoint, 2);
    EXPECT_EQ(car.TimeAllowance, 5.0f);
}

TEST_F(CheckpointsTest, GatesBeyondTheCheckpointRecordsCreditNothing) {
    CurrentRaceState().RaceMode = kModeTrackCheckpoint;
    RaceInfo.TotalLaps = 3;
    // Each record holds 2, so an index wrapped or clamped into the records would show up as time
    // credited.
    for (CheckpointRecord& r : RaceInfo.Checkpoints.records)
        r.value = 2.0f;
    Track(true);
    // The ten extra waypoints keep the gate under test, kCheckpointRecordCount + 3, well clear of
    // the end of the loop, where the order wraps to 0.
    Row(kCheckpointRecordCount + 10);
    Car& car = Cars()[0];
    car.Lap = 1;
    car.NextWaypoint = kCheckpointRecordCount + 2;
    const float z = 100.0f * static_cast<float>(kCheckpointRecordCount + 3);
    At(0.0f, z - 10.0f);
    Gates();
    At(0.0f, z + 10.0f);
    Gates();
    EXPECT_EQ(car.NextWaypoint, kCheckpointRecordCount + 3);
    EXPECT_EQ(car.TimeAllowance, 0.0f);
}

// The choice reorders the entries themselves: the nearest open candidate is moved into the slot
// after NextWaypoint. The last entry is the finish and is no candidate, even with the car right on
// it, so the waypoint at z 300 moves into slot 1 and slot 4 keeps z 400.
TEST_F(CheckpointsTest, TheLastWaypointIsNeverChosenEarly) {
    Row(5);
    Car& car = Cars()[0];
    car.NextWaypoint = 0;
    At(0.0f, 400.0f);  // on the last waypoint
    ChooseNextWaypoint(car);
    const std::vector<WaypointEntry>& w = Roads().waypoints.entries;
    EXPECT_EQ(w[1].position[2], 300.0f);  // the nearest of 1 ... 3
    EXPECT_EQ(w[4].position[2], 400.0f);
    EXPECT_EQ(car.NaviWaypoint, 1);
}

TEST_F(CheckpointsTest, TheFinishWaypointOfAComputerCarStaysOpen) {
    RaceInfo.NoFlyingFinish = 1;
    Row(2);
    Roads().waypoints.entries[1].reached = 1;
    // The computer car has to go first. The player's finish clears the waypoint's reached mark,
    // and the mark is not set again between the two rounds.
    for (const bool computer : {true, false}) {
        Car& car = Cars()[computer ? 1 : 0];
        car.Flags = computer ? kCarComputerDriven : 0u;
        car.NextWaypoint = 0;
        // 20 units beyond the finish at z 100 is still near enough, so the speed decides: at 2.0
        // the car only gets the slow-down hint, at 0.5 it has finished.
        car.Pos[2] = 120.0f;
        car.Speed = 2.0f;
        EXPECT_FALSE(ReachedFinishWaypoint(car, &script_));
        EXPECT_EQ(car.SlowDownHint, 1);
        car.Speed = 0.5f;
        EXPECT_TRUE(ReachedFinishWaypoint(car, &script_));
        EXPECT_EQ(Roads().waypoints.entries[1].reached, computer ? 1 : 0);
    }
}

// A zone fires when the car comes in and then stays quiet until the car has been outside. The
// three zones lie on x at 0, 1000 and 2000, each on a route of a single point.
TEST_F(CheckpointsTest, ZonesFireOncePerApproach) {
    WaypointRoutes& routes = Roads().waypoints;
    routes.routes.assign(3, WaypointRoute{});
    routes.points.assign(3, Waypoint{});
    for (int16_t k = 0; k < 3; ++k) {
        routes.routes[static_cast<size_t>(k)].firstPoint = k;
        routes.routes[static_cast<size_t>(k)].pointCount = 1;
        routes.points[static_cast<size_t>(k)].position[0] = 1000.0f * static_cast<float>(k);
    }
    RaceInfo.LocationsMode = 1;
    int32_t collected[kCollectableCount] = {};
    LocationZoneSet set;
    // The set only points at this array, so the array must outlive the updates below.
    set.collected = &collected;
    set.zones.resize(3);
    set.zones[0] = LocationZone{0, 0, 7, 0, 0, 1, 0, kZoneLocation, 0.0f, 0};
    set.zones[1] = LocationZone{0, 1, 8, 3, 0, 1, 0, kZoneChangePoint, 0.0f, 0};
    set.zones[2] = LocationZone{0, 2, 9, 0, 13, 1, 0, kZoneCollectable, 0.0f, 0};
    Car& car = Cars()[0];
    const auto drive = [&](float x, float speed) {
        // The body's position is in units ten times as large as those of the route points, so x
        // 1000 becomes 100 here.
        car.Body.position = Vec3{x * 0.1f, 0.0f, 0.0f};
        car.Speed = speed;
        UpdateLocationZones(set, kStep, &script_);
    };
    drive(10.0f, 5.0f);  // too fast for a location
    EXPECT_EQ(car.SlowDownHint, 1);
    // This step fires the first OnLocation, the next one is silent because the car is still
    // inside, and the drive to 300 leaves the zone, so that the return to 10 fires the second.
    drive(10.0f, 0.5f);
    drive(10.0f, 0.5f);
    drive(300.0f, 0.5f);
    drive(10.0f, 0.5f);
    drive(1010.0f, 30.0f);  // a change point fires at any speed
    drive(2010.0f, 0.0f);   // a collectable numbered outside 1 ... 12
    std::vector<std::string> names;
    for (const auto& call : script_.calls)
        names.push_back(call.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"OnLocation", "OnLocation", "OnChangePoint", "OnCollectable"}));
    EXPECT_EQ(set.pendingLocation, 3);
    // The zone is marked as collected, but number 13 has no place among the counted items, so the
    // count stays 0.
    EXPECT_EQ(set.zones[2].collected, 1);
    EXPECT_EQ(CountCollectedItems(collected), 0);
}

// Stands in for the trigger system with ten triggers at x 0, 10 ... 90; a car is inside each one
// it has reached, so x 15 is inside triggers 0 and 1. Trigger 0 reports a hold and the others an
// enter. The incoming list is not read, only its length is recorded, and the result is written
// over it from the front.
class RecordingTriggers final : public CarTriggers {
public:
    int32_t TestTriggers(const float*, const float* to, uint32_t category, CarTriggerEntry* entries,
                         int32_t count, int32_t capacity) override {
        categories.push_back(category);
        counts.push_back(count);
        int32_t n = 0;
        // The capacity is the caller's; the check keeps the writes inside its slots when more
        // triggers are reached than fit.
        for (int32_t t = 0; t < 10; ++t)
            if (to[0] >= 10.0f * static_cast<float>(t) && n < capacity)
                entries[n++] = {t, t == 0 ? kCarTriggerHold : kCarTriggerEnter};
        return n;
    }
    void CallTriggerCallback(int32_t trigger, int32_t event, const char* table, int32_t index,
                             const float* direction) override {
        calls.push_back({trigger, event, table, index, direction[0]});
    }
    struct Call {
        int32_t trigger;
        int32_t event;
        // A copy of the text, so calls compare by content and do not depend on the caller's
        // pointer.
        std::string table;
        int32_t index;
        float dx;
        bool operator==(const Call&) const = default;
    };
    std::vector<uint32_t> categories;
    std::vector<int32_t> counts;
    std::vector<Call> calls;
};

TEST_F(CheckpointsTest, TriggersHearOfTheCarsInsideThem) {
    RecordingTriggers triggers;
    Car& car = Cars()[1];
    car.Flags = kCarComputerDriven;
    car.PrevPos[0] = 0.0f;
    car.Pos[0] = 15.0f;
    TestCarTriggers(car, triggers);
    EXPECT_EQ(triggers.categories, std::vector<uint32_t>{kTriggerComputerCars});
    // The way from x 0 to 15 arrives as 1.0, so the callback gets a direction of length one and
    // not the distance.
    EXPECT_EQ(triggers.calls, (std::vector<RecordingTriggers::Call>{{0, kCarTriggerHold, "Cars", 1, 1.0f},
                                                                    {1, kCarTriggerEnter, "Cars", 1, 1.0f}}));
    EXPECT_EQ(car.InsideTriggerCount, 2);
    // The next test starts from the car's list; a full list stays within
    // its eight slots.
    car.PrevPos[0] = 15.0f;
    car.Pos[0] = 95.0f;
    triggers.calls.clear();
    TestCarTriggers(car, triggers);
    // The first test was handed an empty list and the second the two triggers found before, which
    // shows that the count is carried in the car.
    EXPECT_EQ(triggers.counts, (std::vector<int32_t>{0, 2}));
    // At x 95 all ten triggers are reached but only eight fit; triggers 0 to 7 are kept and 8 and
    // 9 get no callback.
    EXPECT_EQ(car.InsideTriggerCount, kCarTriggerSlots);
    EXPECT_EQ(triggers.calls.size(), static_cast<size_t>(kCarTriggerSlots));
    EXPECT_EQ(car.InsideTriggers[7].Trigger, 7);
}

}  // namespace
}  // namespace bm
