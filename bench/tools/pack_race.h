#pragma once
// The loaded race of the race benchmarks: the generated data pack written
// once per process into a folder of its own, and the headless run of its
// Demo whose observer times the frames it is given.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run::bench {

// The frame after which the countdown is over and the cars may drive.
inline constexpr int32_t kReleasedFrame = 120;

// The folder with the data pack, written at the first call.
inline const std::string& PackFolder() {
    static test::TempDir dir;
    static const bool written = datapack::WriteDataPack(dir.path());
    (void)written;
    return dir.path();
}

// A run of the pack's Demo without a trace: `opponents` computer cars
// beside the player's, `frames` frames, `observer` told of each frame.
inline RaceRunOptions PackRace(int32_t opponents, int32_t frames, RaceRunObserver* observer) {
    RaceRunOptions options;
    options.gameFolder = PackFolder();
    options.opponents = opponents;
    options.frames = frames;
    options.noTrace = true;
    options.observer = observer;
    return options;
}

// Runs the race; a race that did not load ends the benchmark with its
// error. True when it loaded.
inline bool RunPackRace(benchmark::State& state, const RaceRunOptions& options) {
    const RaceRunResult run = RunHeadlessRace(options);
    if (!run.loaded) state.SkipWithError(run.error.c_str());
    return run.loaded;
}

}  // namespace bm::race_run::bench
