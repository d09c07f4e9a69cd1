// Every mission of the data pack's career can be won: each is started as
// the front end starts it (the mission loader runs its script and fills the
// race from its StartParams), the track pilot drives the player's car until
// the race is left, and the results built as the results page builds them
// say the mission was won. The chase through the Town shows that its
// fleeing car starts ahead of the player's car and drives away before the
// pilot catches it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/race_run/pilot_run.h"
#include "tools/race_run/race_run.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

std::string EventLines(const std::string& trace) {
    std::string events;
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(at, end - at);
        if (line.find(" event ") != std::string::npos) events += line + "\n";
        at = end + 1;
    }
    return events;
}

float Distance(const Car& a, const Car& b) {
    return std::hypot(a.Pos[0] - b.Pos[0], a.Pos[2] - b.Pos[2]);
}

// Where the first two cars stand: their distance when the race is ready,
// how far the second has driven from its start and their nearest approach.
class TwoCars final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        const CarArray& cars = Cars();
        if (cars.NumCars < 2) return;
        const float d = Distance(cars[0], cars[1]);
        if (frame == 0) {
            startDistance = d;
            start[0] = cars[1].Pos[0];
            start[1] = cars[1].Pos[2];
        }
        nearest = std::min(nearest, d);
        driven = std::max(driven, std::hypot(cars[1].Pos[0] - start[0], cars[1].Pos[2] - start[1]));
    }
    float startDistance = 0.0f;
    float start[2] = {};
    float nearest = 1e30f;
    float driven = 0.0f;
};

struct PackMission {
    int32_t mission;   // the column of the mission table
    int32_t frames;    // the most frames it may take
    const char* sign;  // an event the won race shows ("" none)
};

class PackMissionTest : public ::testing::TestWithParam<PackMission> {};

TEST_P(PackMissionTest, ThePilotWinsIt) {
    const PackMission& m = GetParam();
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options = PackPilotRun(dir);
    options.mission = m.mission;
    options.frames = m.frames;
    options.untilLeft = true;
    options.traceEvery = 1000000;  // the events only
    TwoCars cars;
    options.observer = &cars;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::string events = EventLines(run.trace);
    ASSERT_GE(run.leftAtFrame, 0) << "the race is not over after " << m.frames << " frames\n" << events;
    EXPECT_EQ(run.missionPassed, 1) << events;
    EXPECT_NE(events.find(m.sign), std::string::npos) << m.sign << "\n" << events;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
    if (m.mission == 6) {
        // The fleeing car starts well ahead and gets away before it is caught.
        EXPECT_GT(cars.startDistance, 800.0f) << "game units";
        EXPECT_GT(cars.driven, 1000.0f);
        EXPECT_LT(cars.nearest, 80.0f);
    }
}

// The first case's missions (the drive through the gate, the race against
// two computer drivers, the checkpoint run and the chase), and the other
// cases' free drive, lap and single race.
INSTANTIATE_TEST_SUITE_P(EveryMission, PackMissionTest,
                         ::testing::Values(PackMission{7, 600, "event script FinishRace success"},
                                           PackMission{4, 4000, "event call OnRaceFinished(car0)"},
                                           PackMission{5, 2500, "event call OnRaceFinished(car0)"},
                                           PackMission{6, 2000, "event script FinishRace success"},
                                           PackMission{1, 600, "event script FinishRace success"},
                                           PackMission{3, 4000, "event call OnRaceFinished(car0)"},
                                           PackMission{2, 8000, "event call OnRaceFinished(car0)"}),
                         [](const ::testing::TestParamInfo<PackMission>& shown) {
                             return "Mission" + std::to_string(shown.param.mission);
                         });

}  // namespace
}  // namespace bm::race_run
