// The race start: the race block restored at every start with the track's
// checkpoints kept, the opponent performance, the grid on a straight track
// (start and finish lines, sides of the centre line), cars without a track,
// invisible and route-start cars, drones and the computer roles.
#include "control/race_start.h"
#include "control/race_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "control/objectives.h"
#include "control/race_load.h"
#include "control/race_traffic.h"
#include "control/simulation_step.h"
#include "platform/text/text_database.h"
#include "race/location_records.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_recorders.h"
#include "traffic/traffic_loads.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class RaceStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        for (int32_t i = 0; i < kRaceCarCount; ++i) {
            RaceInfoAtStart.Cars[i].CarId = i + 1;
            RaceInfoAtStart.Cars[i].GridPos = static_cast<int16_t>(i + 1);
            RaceInfoAtStart.Cars[i].StartWaypoint = -1;
        }
        RaceInfoAtStart.RaceMode = kModeSingleRace;
        RaceInfoAtStart.CarCount = 2;
        RaceInfoAtStart.OpponentStrength = 100;
    }
    void TearDown() override { Reset(); }
    static void Reset() {
        ClearRaceInfo(RaceInfo);
        ClearRaceInfo(RaceInfoAtStart);
        CurrentRaceState() = RaceState{};
        Cars().ResetAll();
        FreeTrackRoads(Roads().track);
        FreeWaypointRoutes(Roads().waypoints);
        for (CarRoads& c : Roads().cars)
            c = CarRoads{};
    }
    // An open straight track along +z: a segment every 10 units, the road
    // 100 units to each side.
    static void StraightTrack(int32_t segments) {
        TrackRoads& t = Roads().track;
        t.segments.resize(static_cast<size_t>(segments) + 2);
        for (size_t i = 0; i < t.segments.size(); ++i) {
            TrackSegment& s = t.segments[i];
            s.position[2] = 10.0f * static_cast<float>(i);
            s.distance = 10.0f * static_cast<float>(i);
            s.leftEdge = -1000;
            s.rightEdge = 1000;
        }
        t.count = segments;
        t.closed = false;
        t.RoadLength = 10.0f * static_cast<float>(segments);
    }
    void Start(int32_t cars) {
        Cars().NumCars = cars;
        RaceInfoAtStart.CarCount = cars;
        StartRace(session, RaceInfo);
    }
    RaceSession session;  // no services unless a test gives them
};

TEST(RaceStartRules, OpponentPerformanceIsTheStrengthWithAFloorOf40Percent) {
    EXPECT_FLOAT_EQ(OpponentPerformance(10), 0.40f);
    EXPECT_FLOAT_EQ(OpponentPerformance(40), 0.40f);
    EXPECT_FLOAT_EQ(OpponentPerformance(120), 1.20f);
}

TEST(RaceStartRules, GridCarsStandOnAlternateSidesAtLeast25UnitsOut) {
    struct Case {
        int32_t slotIndex, gridCars;
        float left, right, lateral;
    };
    const Case cases[] = {
        {0, 1, -100.0f, 100.0f, 0.0f},                                  // alone: the centre line
        {0, 2, -100.0f, 100.0f, 50.0f},                                 // half the extent
        {1, 2, -100.0f, 100.0f, -50.0f}, {0, 2, -30.0f, 30.0f, 25.0f},  // at least 25
        {1, 2, -30.0f, 30.0f, -25.0f},   {0, 2, -20.0f, 20.0f, 20.0f},  // a narrower road: its extent
        {3, 4, -60.0f, 100.0f, -30.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridLateral(c.slotIndex, c.gridCars, c.left, c.right), c.lateral)
            << c.slotIndex << " " << c.left;
}

TEST(RaceStartRules, GridSlotsFollowTheStartPositionsEqualOnesInOrder) {
    std::vector<IntKeyPair> grid = {{3, 0}, {1, 1}, {3, 2}, {2, 3}};
    std::vector<int32_t> slots(4, 0);
    AssignGridSlots(grid, slots);
    EXPECT_EQ(slots, (std::vector<int32_t>{3, 1, 4, 2}));
}

TEST_F(RaceStartTest, ARestartBeginsFromTheStartCopyButKeepsTheTracksCheckpoints) {
    RaceInfoAtStart.TotalLaps = 3;
    RaceInfo = RaceInfoAtStart;
    RaceInfo.TotalLaps = 9;  // a script changed it
    RaceInfo.Checkpoints.records[0].segment = 94;
    RaceInfo.GoalMet[4] = 0;
    Start(2);
    EXPECT_EQ(RaceInfo.TotalLaps, 3);
    EXPECT_EQ(RaceInfo.Checkpoints.records[0].segment, 94) << "written by the track load";
    EXPECT_EQ(RaceInfo.GoalMet[4], 1);
    EXPECT_EQ(RaceInfo.DestroyDamageFactor, 5.0f);
    EXPECT_EQ(CurrentRaceState().RacePhase, kPhaseStart);
    EXPECT_EQ(CurrentRaceState().ExitDelay, -1.0f);
    EXPECT_FLOAT_EQ(CurrentRaceState().OppPerformance, 1.0f);
}

TEST_F(RaceStartTest, TheStartClearsTheCheatFlagsAndTheIdleView) {
    CurrentRaceCheats() = RaceCheatFlags{1, 1, 1, 1};
    CurrentRaceState().DemoMode = 1;
    Start(2);
    const RaceCheatFlags& f = CurrentRaceCheats();
    EXPECT_EQ(f.RapidFire + f.GunEveryRace + f.UnlimitedNitro + f.RespawnOff, 0);
    EXPECT_EQ(CurrentRaceState().DemoMode, 0);
}

// A halted race stops every computer car of the track-race driver; no rule
// of the race sets the flag, so a start never leaves it set.
TEST_F(RaceStartTest, TheStartClearsTheHaltedFlag) {
    CurrentRaceState().RaceHalted = 1;
    Start(2);
    EXPECT_EQ(CurrentRaceState().RaceHalted, 0);
}

// What the start resets beside the race's own records: the HUD, the traffic
// cars' voices, the race setup's results of the last race and the career's
// location zones (in locations mode the current location's zone counts as
// reached and faded out, so that it does not fire under the player at the
// start; the others are closed and shown).
TEST_F(RaceStartTest, TheStartResetsTheHudTheTrafficVoicesTheResultsAndTheZones) {
    struct Case {
        bool locationsMode;
        uint8_t open[3];
        float fade[3];
    };
    const Case cases[] = {
        {true, {0, 1, 0}, {1.0f, 0.0f, 1.0f}},
        {false, {1, 0, 1}, {0.5f, 0.5f, 0.5f}},  // outside locations mode the zones stay as they were
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locationsMode);
        test::RecordingRaceHud hud;
        LocationZoneSet zones;
        for (int32_t id : {4, 7, 9}) {
            LocationZone zone;
            zone.id = id;
            zone.open = id == 7 ? 0 : 1;
            zone.fade = 0.5f;
            zones.zones.push_back(zone);
        }
        zones.currentLocation = 7;
        zones.selected = 2;
        const TextDatabase database;
        RaceSetup setup(database);
        setup.ObjectiveResults.resize(3);
        setup.OutcomeFlags[0] = setup.OutcomeFlags[2] = 1;
        setup.MissionPassed = setup.MissionPassedFixed = 1;  // a script's result of the last race
        session.Hud = &hud;
        session.Locations = &zones;
        session.Setup = &setup;
        const int32_t stopsBefore = RaceTraffic().Loads.SoundStops;
        RaceInfoAtStart.LocationsMode = c.locationsMode ? 1 : 0;

        Start(2);
        session = RaceSession{};

        EXPECT_EQ(hud.resets, 1);
        EXPECT_EQ(RaceTraffic().Loads.SoundStops - stopsBefore, 2) << "before the cars and after the fly-by";
        EXPECT_TRUE(setup.ObjectiveResults.empty());
        EXPECT_EQ(setup.OutcomeFlags[0] + setup.OutcomeFlags[1] + setup.OutcomeFlags[2], 0);
        EXPECT_EQ(setup.MissionPassed + setup.MissionPassedFixed, 0);
        EXPECT_EQ(zones.selected, -1);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(zones.zones[i].open, c.open[i]) << i;
            EXPECT_FLOAT_EQ(zones.zones[i].fade, c.fade[i]) << i;
        }
    }
}

TEST_F(RaceStartTest, WithoutATrackTheLinesStayUnset) {
    Start(2);
    EXPECT_EQ(CurrentRaceState().StartSegment, -1);
    EXPECT_EQ(CurrentRaceState().FinishSegment, -1);
    EXPECT_EQ(RaceInfo.Cars[0].GridPos, 1);
    EXPECT_EQ(RaceInfo.Cars[1].GridPos, 2);
}

TEST_F(RaceStartTest, TheGridOnAnOpenTrack) {
    StraightTrack(400);  // 4000 units
    Start(2);
    const RaceState& s = CurrentRaceState();
    // Two cars of length 0: spacing 20; the start line 2 x 20 + 120 from the beginning.
    EXPECT_EQ(s.StartSegment, 16);
    // A flying finish: the last segment at most 1500 units before the end.
    EXPECT_EQ(s.FinishSegment, 250);
    // A standing start fills from the last slot forward: slot 1 nearest the line.
    const Car& first = Cars()[0];
    const Car& second = Cars()[1];
    EXPECT_GT(first.Pos[2], second.Pos[2]);
    EXPECT_GE(first.Pos[0], 25.0f) << "slot 1 on the positive side";
    EXPECT_LE(second.Pos[0], -25.0f) << "slot 2 on the negative side";
    EXPECT_EQ(first.Position, 1);
    EXPECT_NE(first.Flags & kCarHeldAtStart, 0u);

    Reset();
    SetUp();
    StraightTrack(400);
    RaceInfoAtStart.NoFlyingFinish = 1;
    Start(1);
    EXPECT_EQ(CurrentRaceState().FinishSegment, 400) << "never reached: the car stops at the finish";
    EXPECT_EQ(Cars()[0].Pos[0], 0.0f) << "a single car on the centre line";
}

// The car's placement puts the grid pose into its body and its track
// position; a flying start rolls along the track's forward axis.
TEST_F(RaceStartTest, TheGridPoseReachesTheBodyAndTheTrackPosition) {
    StraightTrack(400);
    RaceInfoAtStart.FlyingStart = 1;
    Start(2);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Car& car = Cars()[i];
        EXPECT_NEAR(car.Body.position.x * 10.0f, car.Pos[0], 1e-3f);
        EXPECT_NEAR(car.Body.position.z * 10.0f, car.Pos[2], 1e-3f);
        EXPECT_NEAR(car.Vel[2], CurrentRaceState().FlyingStartSpeed, 1e-4f);
        EXPECT_NEAR(car.Body.velocity.z, CurrentRaceState().FlyingStartSpeed, 1e-4f);
        const TrackPosition& p = Roads().cars[static_cast<size_t>(i)].trackPosition;
        EXPECT_NEAR(p.distance, car.Pos[2], 10.0f);
    }
}

// The stored lap record: table 13, row 17 at the race's column, in tenths
// of a second, whatever the cell's type; nothing stored reads 0.
TEST_F(RaceStartTest, TheLapRecordIsReadFromTheStoredRecords) {
    test::DsWriter ds;
    ds.Set(13, 17, 1, test::DsCell::Float(655.5f));
    ds.Set(13, 17, 2, test::DsCell::Int(700));
    ds.Set(13, 17, 3, test::DsCell::Text("812"));
    TextDatabase database;
    ASSERT_TRUE(database.Read(ds.Build()));
    session.Database = &database;
    struct Case {
        int32_t column;
        float seconds;
    };
    for (const Case& c : {Case{1, 65.55f}, Case{2, 70.0f}, Case{3, 81.2f}, Case{4, 0.0f}}) {
        RaceInfoAtStart.LapRecordColumn = c.column;
        Start(2);
        EXPECT_FLOAT_EQ(RaceInfo.LapRecordTime, c.seconds) << c.column;
        EXPECT_EQ(RaceInfo.LapRecordHolder, -1);
    }
    session.Database = nullptr;
    Start(2);
    EXPECT_EQ(RaceInfo.LapRecordTime, 0.0f) << "no database";
}

// The waypoints' open bytes and fades at the start (their passing times all
// -1): free waypoints open all but the ends; a race that ends by stopping
// at the finish waypoint opens waypoint 1; otherwise all stay closed.
TEST_F(RaceStartTest, TheStartOpensTheWaypointsOfItsKind) {
    struct Case {
        uint8_t free;
        uint8_t noFlyingFinish;
        std::vector<int32_t> open;
        std::vector<float> fade;
    };
    const Case cases[] = {
        {1, 0, {0, 1, 1, 0}, {0.0f, 1.0f, 1.0f, 1.0f}},
        {0, 1, {0, 1, 0, 0}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {0, 0, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.free} * 10 + c.noFlyingFinish);
        std::vector<WaypointEntry>& entries = Roads().waypoints.entries;
        entries.assign(4, WaypointEntry{});
        for (WaypointEntry& e : entries) {
            e.reached = 1;  // left from the last race
            e.value0 = 0.5f;
            e.value1 = 12.0f;
        }
        RaceInfoAtStart.WaypointsFree = c.free;
        RaceInfoAtStart.NoFlyingFinish = c.noFlyingFinish;
        Start(1);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].reached, c.open[i]) << i;
            EXPECT_EQ(entries[i].value0, c.fade[i]) << i;
            EXPECT_EQ(entries[i].value1, -1.0f) << i;
        }
    }
}

TEST_F(RaceStartTest, AnInvisibleCarGetsASlotButNeitherRacesNorShows) {
    RaceInfoAtStart.Cars[1].Mode = kCarModeInvisible;
    RaceInfoAtStart.Cars[2].Mode = kCarModeIdle;
    Start(3);
    EXPECT_EQ(Cars()[1].IsParticipant, 0);
    EXPECT_EQ(Cars()[1].Active, 0);
    EXPECT_EQ(RaceInfo.Cars[1].GridPos, 2);
    EXPECT_EQ(Cars()[1].AiRole, kRoleIdle);
    EXPECT_EQ(Cars()[2].IsParticipant, 0);
    EXPECT_EQ(Cars()[2].Active, 1);
    EXPECT_EQ(Cars()[0].IsParticipant, 1);
}

// A car's setup names a waypoint route: the car stands at the route's first
// point outside the race, and its driver starts on the route, so that a
// script's "Waypoint" sets it going. The player's car drives on a route only
// where no track is loaded, and stands on the grid while a waypoint list is.
TEST_F(RaceStartTest, ACarOnAWaypointRouteWaitsAtItsBeginningWithItsDriverOnIt) {
    struct Case {
        const char* name;
        int32_t car;
        int16_t route;
        bool track;
        bool waypointList;
        int32_t wantRoute;
        int32_t wantStartPoint;
    };
    const Case cases[] = {
        {"a computer car", 1, 1, false, false, 1, 3},
        {"a computer car on a track", 1, 0, true, false, 0, 2},
        {"a computer car with a waypoint list", 1, 1, false, true, 1, 3},
        {"a route the scenario lacks", 1, 2, false, false, -1, -1},
        {"the player's car", 0, 1, false, false, 1, 3},
        {"the player's car with a waypoint list", 0, 1, false, true, 1, -1},
        {"the player's car on a track", 0, 1, true, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SetUp();
        if (c.track) StraightTrack(40);
        WaypointRoutes& w = Roads().waypoints;
        w.points.resize(5);
        w.points[2].position[0] = 700.0f;
        w.points[3].position[0] = 900.0f;
        w.routes.push_back({{}, 2, 1});
        w.routes.push_back({{}, 3, 2});
        if (c.waypointList) w.entries.resize(2);
        RaceInfoAtStart.Cars[c.car].StartWaypoint = c.route;
        Start(2);
        const CarKi& ki = Roads().cars[static_cast<size_t>(c.car)].ki;
        EXPECT_EQ(ki.KiRoute, c.wantRoute);
        EXPECT_EQ(ki.KiWaypoint, 0);
        EXPECT_EQ(ki.KiWaypointStopTime, 4.0f);
        if (c.wantRoute >= 0) {
            EXPECT_EQ(ki.KiTargetIndex, w.routes[static_cast<size_t>(c.wantRoute)].firstPoint);
            EXPECT_EQ(ki.KiRouteDone, 1) << "it waits at the first point";
        }
        EXPECT_EQ(RaceInfo.Cars[c.car].RouteStartPoint, c.wantStartPoint);
        const Car& car = Cars()[c.car];
        if (c.wantStartPoint >= 0) {
            EXPECT_EQ(car.Pos[0], w.points[static_cast<size_t>(c.wantStartPoint)].position[0])
                << "placed at its route's first point";
            EXPECT_EQ(car.AiRole, kRoleIdle);
        } else {
            EXPECT_GT(RaceInfo.Cars[c.car].GridPos, 0) << "on the grid";
        }
        EXPECT_EQ(car.IsParticipant, c.car == 0 || c.wantStartPoint < 0 ? 1 : 0);
        EXPECT_EQ(Cars()[1 - c.car].IsParticipant, 1);
        EXPECT_EQ(Roads().cars[static_cast<size_t>(1 - c.car)].ki.KiRoute, -1);

        // A restart without the route leaves nothing of it.
        RaceInfoAtStart.Cars[c.car].StartWaypoint = -1;
        Start(2);
        EXPECT_EQ(ki.KiRoute, -1);
        EXPECT_EQ(RaceInfo.Cars[c.car].RouteStartPoint, -1);
    }
}

TEST_F(RaceStartTest, DronesRideOnThePlayersCarUnlessTheyAreEnemies) {
    RaceInfoAtStart.PlayerCar = 0;
    std::strcpy(RaceInfoAtStart.Cars[2].DriverName, "EnemyDrone");
    Cars()[1].IsDrone = 1;
    Cars()[2].IsDrone = 1;
    Start(3);
    EXPECT_EQ(Cars()[0].DroneIndex, 1);
    EXPECT_EQ(Cars()[1].CarrierIndex, 0);
    EXPECT_EQ(Cars()[1].DroneFree, 0);
    EXPECT_NE(Cars()[1].Flags & kCarHeldAtStart, 0u);
    EXPECT_EQ(Cars()[2].DroneFree, 1) << "an enemy drone moves by itself";
    EXPECT_EQ(Cars()[2].CarrierIndex, -1);

    // A drone below the player's index stays free too.
    Reset();
    SetUp();
    RaceInfoAtStart.PlayerCar = 1;
    Cars()[0].IsDrone = 1;
    Start(2);
    EXPECT_EQ(Cars()[0].DroneFree, 1);
    EXPECT_EQ(Cars()[1].DroneIndex, -1);
}

TEST_F(RaceStartTest, TheModesGiveTheComputerCarsTheirRoles) {
    struct Case {
        int32_t mode;
        int32_t foxRole, otherRole, otherTarget;
    };
    const Case cases[] = {
        {kModeSingleRace, kRoleRace, kRoleRace, 0},       {kModeFoxHunting, kRoleFox, kRoleHunter, 0},
        {kModeHitCount, kRoleAttacker, kRoleAttacker, 0}, {kModeStop, kRoleFox, kRoleFox, 0},
        {kModeContact, kRoleRace, kRoleChaser, 0},        {kModeBrakeFail, kRoleBrakeFail, kRoleBrakeFail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Reset();
        SetUp();
        RaceInfoAtStart.RaceMode = c.mode;
        Start(3);
        EXPECT_EQ(Cars()[0].AiRole, c.foxRole) << "grid slot 1";
        EXPECT_EQ(Cars()[2].AiRole, c.otherRole);
        EXPECT_EQ(Cars()[2].AiRoleTarget, c.otherTarget);
    }
}

TEST_F(RaceStartTest, TheSpeedModesRollingStartFollowsItsLimit) {
    RaceInfoAtStart.RaceMode = kModeSpeed;
    RaceInfoAtStart.RaceSpeedLimit = 36.0f;
    Start(1);
    EXPECT_FLOAT_EQ(CurrentRaceState().FlyingStartSpeed, 11.0f);
    EXPECT_FLOAT_EQ(CurrentRaceState().RunUpDistance, 770.0f);
    EXPECT_EQ(CurrentRaceState().LapFinishRule, 0);
}

}  // namespace
}  // namespace bm
