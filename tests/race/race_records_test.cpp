/*
 * Covers the data a race shares with other code: the tunables and their configuration keys, the
 * field table through which scripts reach the race block, the check of the race's links, and the
 * library dependencies of the race folder. The script test writes through the named members and
 * reads back through the table's offsets, so a field bound to the wrong member shows up as a wrong
 * value. The configuration is global state, which is why the test that loads it resets it before
 * and after.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/log.h"
#include "race/race_info_script.h"
#include "race/race_interfaces.h"
#include "race/race_tunables.h"
#include "tests/support/log_capture.h"
#include "tests/support/race_recorders.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(RaceTunables, StartValues) {
    const RaceTunables t;
    EXPECT_EQ(t.Gravity, 12.0f);
    EXPECT_EQ(t.GravMul, 1.635f);
    EXPECT_EQ(t.DefoCar, 2.0f);
    EXPECT_EQ(t.ReplayCrashPoints, 160);
    // Without projection keys: the declared defaults, speeds in m/s.
    EXPECT_EQ(t.BaseProjVal, 2.0f);
    EXPECT_EQ(t.BaseProjSpeed, 0.0f);
    EXPECT_EQ(t.EndProjVal, 1.0f);
    // 83.33333 m/s is 300 km/h divided by 3.6, the same conversion that the configured speeds go
    // through.
    EXPECT_FLOAT_EQ(t.EndProjSpeed, 83.33333f);
    EXPECT_EQ(t.BaseProjValH, 1.25f);
    EXPECT_EQ(t.EndProjValH, 1.0f);
    EXPECT_FLOAT_EQ(t.EndProjSpeedH, 83.33333f);
}

TEST(RaceTunables, TheProjectionKeysOfTheConfiguration) {
    test::ScopedDataHome dataHome;
    // Clears what an earlier test may have left in the global configuration, so that the values
    // read below come from the file written here.
    ResetConfigForTesting();
    // The speed keys are in km/h and the tunables in m/s: StartSpeed=36 becomes 36 / 3.6 = 10, and
    // EndSpeedH=360 becomes 100. The keys without "Speed" are taken over unchanged.
    std::ofstream(ConfigIniPath()) << "[Projection]\nStartProj=3\nStartSpeed=36\nEndProj=1.5\nEndSpeed=180\n"
                                      "StartProjH=2\nStartSpeedH=72\nEndProjH=0.5\nEndSpeedH=360\n";
    ASSERT_TRUE(ReadConfig());
    RaceTunables t;
    t.TakeProjection(Config);
    EXPECT_EQ(t.BaseProjVal, 3.0f);
    EXPECT_FLOAT_EQ(t.BaseProjSpeed, 10.0f);
    EXPECT_EQ(t.EndProjVal, 1.5f);
    EXPECT_FLOAT_EQ(t.EndProjSpeed, 50.0f);
    EXPECT_EQ(t.BaseProjValH, 2.0f);
    EXPECT_FLOAT_EQ(t.BaseProjSpeedH, 20.0f);
    EXPECT_EQ(t.EndProjValH, 0.5f);
    EXPECT_FLOAT_EQ(t.EndProjSpeedH, 100.0f);
    ResetConfigForTesting();
}

// The script view reads and writes the block where the named fields are.
TEST(RaceInfoScript, TheFieldsSitOnTheirValues) {
    RaceInfoBlock race;
    race.Mission = 1;
    race.MissionID = 42;
    race.TotalLaps = 3;
    race.GoalValues[kGoalMinPlacement] = 2;
    race.GoalValues[kGoalMaxCarDamage] = 70;
    race.GoalValues[kGoalMaxDamageCaused] = 5000;
    race.NumRamps = 4;
    race.GoalProgress[kGoalMinTankBooms] = 6;
    race.GoalProgress[kGoalMinRampJumps] = 7;
    race.DroneAllowed = 1;
    race.LocationsMode = 1;
    // Script names differ from the members behind them: LeadPos reads the value of the placement
    // goal, while TankBooms and RampsDone read goal progress. The distinct numbers for most fields
    // make a swapped offset visible.
    struct Expected {
        const char* name;
        int32_t value;
        bool writable;
    };
    const Expected expected[] = {
        {"Mission", 1, false},     {"MissionID", 42, false},   {"TotalLaps", 3, false},
        {"LeadPos", 2, false},     {"MaxDamage", 70, false},   {"MaxDamageCaused", 5000, false},
        {"NumRamps", 4, false},    {"TankBooms", 6, true},     {"RampsDone", 7, true},
        {"DroneAllowed", 1, true}, {"LocationsMode", 1, true},
    };
    // The sizes must match, because the loop below looks up expected names and would not notice an
    // extra field in the view.
    ASSERT_EQ(kRaceInfoScriptView.fields.size(), std::size(expected));
    EXPECT_STREQ(kRaceInfoScriptView.name, "RaceInfo");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&race);
    for (const Expected& e : expected) {
        const ScriptField* field = nullptr;
        for (const ScriptField& f : kRaceInfoScriptView.fields) {
            if (std::strcmp(f.name, e.name) == 0) field = &f;
        }
        ASSERT_NE(field, nullptr) << e.name;
        EXPECT_EQ(field->writable, e.writable) << e.name;
        int32_t value = 0;
        // A Bool field is one byte wide in the block, so it is read as a single byte; reading four
        // would pull in its neighbours. Int32 fields are copied with memcpy, which needs no
        // aligned pointer.
        if (field->type == ScriptFieldType::Bool) {
            value = bytes[field->offset];
        } else {
            ASSERT_EQ(field->type, ScriptFieldType::Int32) << e.name;
            std::memcpy(&value, bytes + field->offset, sizeof value);
        }
        EXPECT_EQ(value, e.value) << e.name;
    }
    EXPECT_EQ(kRaceInfoScriptView.methods.size(), 18u);
    // A set drops duplicates, so 18 entries here as well as in the list mean that no name occurs
    // twice.
    std::set<std::string> methods(kRaceInfoScriptView.methods.begin(), kRaceInfoScriptView.methods.end());
    EXPECT_EQ(methods.size(), 18u) << "no method twice";
    EXPECT_EQ(methods.count("SetObjective"), 1u);
}

TEST(RaceLinks, EveryMissingLinkIsNamedInTheLog) {
    test::LogCapture log;
    test::RecordingRaceEvents events;
    NullMissionScript script;
    // Just the HUD is null, so the log must name it and must not name the mission script that was
    // given.
    EXPECT_FALSE(CheckRaceLinks({&events, &script, nullptr}));
    EXPECT_NE(log.Text().find("no RaceHud"), std::string::npos);
    EXPECT_EQ(log.Text().find("no MissionScript"), std::string::npos);
    NullRaceHud hud;
    EXPECT_TRUE(CheckRaceLinks({&events, &script, &hud}));
    EXPECT_FALSE(script.Call("OnLapDone", {}));
}

// The race's shared records stay below the cars and the physics: the
// library links neither, directly or through another library.
TEST(RaceFolder, LinksNeitherVehiclesNorPhysics) {
    std::ifstream file(BM_LAYER_LIBRARIES);
    ASSERT_TRUE(file.good()) << BM_LAYER_LIBRARIES;
    std::map<std::string, std::set<std::string>> deps;
    std::string line;
    while (std::getline(file, line)) {
        // A line has the form "folder: dep dep", and lines without a colon are skipped. Several
        // lines for one folder add up in its set.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream rest(line.substr(colon + 1));
        std::string dep;
        while (rest >> dep)
            deps[line.substr(0, colon)].insert(dep);
    }
    // Without this check a file lacking the race entry would pass: deps["race"] would create an
    // empty set and nothing would be reached.
    ASSERT_EQ(deps.count("race"), 1u);
    std::set<std::string> reached;
    std::vector<std::string> open{"race"};
    while (!open.empty()) {
        const std::string folder = open.back();
        open.pop_back();
        for (const std::string& dep : deps[folder]) {
            // A folder is queued just the first time it is reached, so libraries that link each
            // other in a circle cannot keep the walk going.
            if (reached.insert(dep).second) open.push_back(dep);
        }
    }
    EXPECT_EQ(reached.count("vehicles"), 0u);
    EXPECT_EQ(reached.count("physics"), 0u);
    EXPECT_EQ(reached.count("control"), 0u);
}

}  // namespace
}  // namespace bm
