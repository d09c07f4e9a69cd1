// The two checkpoint races on the data pack's Demo loop, driven by the
// pilot: "Checkpoint" (mode 4) through the stop zones of the loop's
// waypoint route, stopping at the last, and "TrackCheckpoint" (mode 5)
// through the gates across the track. Each follows its golden trace and
// its golden event log (the race's calls of the mission script).
//
// To rewrite the golden files after an intended change of the race:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R checkpoint_race
//
// and quote the comparison's summary of the old trace in the change.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/race_run/pilot_run.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"

namespace bm::race_run {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string EventsOf(const std::string& trace) {
    std::istringstream in(trace);
    std::string events;
    for (std::string line; std::getline(in, line);)
        if (line.find(" event ") != std::string::npos) events += line + "\n";
    return events;
}

struct CheckpointRace {
    const char* name;  // the golden files' name
    int32_t mode;
    int32_t track;
    int32_t frames;
    int32_t lastWaypoint;  // the highest waypoint the player's car passes
};

class CheckpointRaceTest : public ::testing::TestWithParam<CheckpointRace> {};

TEST_P(CheckpointRaceTest, ThePilotPassesTheCheckpointsOfTheDemoLoop) {
    const CheckpointRace& race = GetParam();
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options = PackPilotRun(dir);
    options.mode = race.mode;
    options.track = race.track;
    options.frames = race.frames;
    options.traceEvery = 10;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::string trace = std::string(BM_GOLDEN_DIR) + "/" + race.name + ".trace";
    const std::string events = std::string(BM_GOLDEN_DIR) + "/" + race.name + ".events";
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::printf("rewrote %s; before: %s\n", trace.c_str(),
                    DescribeDifference(CompareTraces(ReadFile(trace), run.trace, 0.0)).c_str());
        std::ofstream(trace, std::ios::binary) << run.trace;
        std::ofstream(events, std::ios::binary) << EventsOf(run.trace);
        GTEST_SKIP() << "golden files rewritten";
    }
    EXPECT_EQ(EventsOf(run.trace), ReadFile(events));
    const TraceDifference d = CompareTraces(ReadFile(trace), run.trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
    EXPECT_NE(run.trace.find("NextWaypoint=" + std::to_string(race.lastWaypoint) + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DemoLoop, CheckpointRaceTest,
                         ::testing::Values(CheckpointRace{"demo_checkpoint", 4, 1, 1950, 26},
                                           CheckpointRace{"demo_track_checkpoint", 5, 0, 1800, 4}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace bm::race_run
