// A race of the career in locations mode: the career's locations of the
// scenario become the race's zones, the race reports the player's arrival
// at them to the mission script, and their state goes back to the career.
#include "frontend/location_zones.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/waypoint_choice.h"
#include "frontend/career_script.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "platform/text/text_database.h"
#include "race/location_records.h"
#include "race/race_info.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_recorders.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;

// Locations 1 ... 3 of the scenario "Demo" (2 lies elsewhere), each marked
// by the waypoint route of its number; 3 is a change point to location 2.
// The routes' first points lie 1000 units apart along x.
class CareerLocationZones : public ::testing::Test {
protected:
    void SetUp() override {
        DsWriter ds;
        ds.Set(kCareerScenarioTable, 2, 4, DsCell::Text("Demo"));
        const int32_t scenario[] = {4, 5, 4};
        const int32_t marker[] = {0, 0, 2};
        for (int l = 1; l <= 3; ++l) {
            ds.Set(kCareerLocationTable, 1, static_cast<size_t>(l), DsCell::Int(1));
            ds.Set(kCareerLocationTable, 2, static_cast<size_t>(l), DsCell::Int(scenario[l - 1]));
            ds.Set(kCareerLocationTable, 3, static_cast<size_t>(l), DsCell::Int(l));
            ds.Set(kCareerLocationTable, 6, static_cast<size_t>(l), DsCell::Int(1));
            ds.Set(kCareerLocationTable, 27, static_cast<size_t>(l), DsCell::Int(marker[l - 1]));
        }
        ASSERT_TRUE(database_.Read(ds.Build()));
        career_ = std::make_unique<MissionsCasesData>(database_, &options_);
        career_->CurrentLocation = 1;
        career_->BuildLocationList();

        WaypointRoutes& routes = Roads().waypoints;
        routes = WaypointRoutes{};
        routes.routes.assign(3, WaypointRoute{});
        routes.points.assign(3, Waypoint{});
        for (int16_t k = 0; k < 3; ++k) {
            routes.routes[static_cast<size_t>(k)].firstPoint = k;
            routes.routes[static_cast<size_t>(k)].pointCount = 1;
            routes.points[static_cast<size_t>(k)].position[0] = 1000.0f * static_cast<float>(k);
        }
        Cars().ResetAll();
        Cars().NumCars = 1;
        Cars().PlayerCar = 0;
        Cars()[0].AssignSlot(0);
        ClearRaceInfo(RaceInfo);
        RaceInfo.LocationsMode = 1;
    }
    void TearDown() override {
        Roads().waypoints = WaypointRoutes{};
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
    }
    // The player's car at x (game units) at the speed, one race step.
    void Drive(float x, float speed) {
        Car& car = Cars()[0];
        car.Body.position = Vec3{x * 0.1f, 0.0f, 0.0f};
        car.Speed = speed;
        UpdateLocationZones(zones_, 0.04f, &script_);
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> names;
        for (const auto& call : script_.calls)
            names.push_back(call.name + " " +
                            std::to_string(call.args.size() > 1 ? call.args[1].integer : -1));
        return names;
    }

    TextDatabase database_;
    GameOptions options_;
    std::unique_ptr<MissionsCasesData> career_;
    LocationZoneSet zones_;
    test::RecordingMissionScript script_;
};

TEST_F(CareerLocationZones, TheRaceReportsThePlayersArrivalAtTheCareersLocations) {
    FillLocationZones(*career_, &options_, zones_);
    ASSERT_EQ(zones_.zones.size(), 2u) << "the locations of the scenario";
    EXPECT_EQ(zones_.currentLocation, 1);
    EXPECT_EQ(zones_.collected, &options_.Collectables);
    // The race start opens the zone the player starts at.
    OpenStartLocationZones(zones_, true);
    Drive(10.0f, 0.0f);
    EXPECT_TRUE(script_.calls.empty()) << "no report where the player starts";
    // Away and back, stopped: the arrival at location 1.
    Drive(300.0f, 10.0f);
    Drive(10.0f, 0.5f);
    // The change point of location 3 fires at any speed.
    Drive(2010.0f, 30.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnLocation 1", "OnChangePoint 3"}));
    EXPECT_EQ(zones_.pendingLocation, 2);

    // After the race the career's locations know where the player arrived.
    KeepLocationZones(zones_, *career_);
    EXPECT_EQ(career_->RaceZones, nullptr);
    const LocationEntry* third = nullptr;
    for (const LocationEntry& entry : career_->Locations)
        if (entry.LocationId == 3) third = &entry;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->Entered, 1);
}

// The script's choice of a location during the race reaches the zones: only
// the chosen one reports.
TEST_F(CareerLocationZones, TheScriptsChoiceOfALocationReachesTheRace) {
    FillLocationZones(*career_, &options_, zones_);
    OpenStartLocationZones(zones_, true);
    RaceSetup setup(database_);
    setup.LocationState = 1;
    CareerScript script(*career_, setup, options_, nullptr);
    script.SelectLocation(3);
    ASSERT_GE(zones_.selected, 0);
    EXPECT_EQ(zones_.zones[static_cast<size_t>(zones_.selected)].id, 3);
    Drive(300.0f, 10.0f);
    Drive(10.0f, 0.5f);  // location 1 is not the chosen one
    Drive(2010.0f, 0.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnChangePoint 3"}));
}

}  // namespace
}  // namespace bm
