#pragma once
// The options of a headless run of the game in a test's folder (a copy of
// the data pack), the track pilot driving at 20 m/s on the race's seed 11;
// each test sets what it runs (mode, track, mission, frames, traces).

#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run {

inline RaceRunOptions PackPilotRun(const test::TempDir& dir) {
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.pilot = true;
    options.pilotSpeed = 20.0f;
    options.seed = 11;
    return options;
}

}  // namespace bm::race_run
