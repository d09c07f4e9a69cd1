// The fill of the race block at a race start, against a plain copy:
//  - FillRaceInfo for a 16-car race: the copy of the previous block, the
//    block cleared and filled from the setup (the game options applied
//    without the sound volumes, as while a race is ready; the race limits
//    twice), and the copy of the filled block;
//  - a reference, not the same work: one plain copy of a record of the same
//    size (RaceInfoBlock, 5.5 KB), and the fill's own copying done plainly
//    (the block cleared and copied three times). Neither fills the block
//    from the setup, so both bound the fill from below.

#include <benchmark/benchmark.h>

#include <string>

#include "frontend/race_start.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_loader.h"

namespace {

void FillRaceInfo16(benchmark::State& state) {
    bm::TextDatabase db;
    bm::RaceSetup setup(db);
    bm::GameOptions options;
    setup.Scenario = "Demo";
    setup.CarCount = bm::kRaceCarCount;
    setup.Laps = 3;
    for (int32_t i = 0; i < bm::kRaceCarCount; ++i) {
        setup.Slots[i].Car = i + 1;
        setup.Slots[i].Driver = i + 1;
        setup.Slots[i].Name = "Driver number " + std::to_string(i + 1);
        setup.Slots[i].StartPos = i + 1;
    }
    for (int32_t goal = 0; goal < bm::kGoalCount; goal += 3) {
        setup.GoalSet[goal] = 1;
        setup.GoalValues[goal] = 100 + goal;
    }
    bm::RaceReady.store(1);
    for (auto _ : state) {
        bm::FillRaceInfo(setup, options);
        benchmark::DoNotOptimize(bm::RaceInfoAtStart.CarCount);
        benchmark::ClobberMemory();
    }
    bm::RaceReady.store(0);
    state.SetLabel(std::to_string(sizeof(bm::RaceInfoBlock)) + " bytes");
}

void PlainBlockCopy(benchmark::State& state) {
    static bm::RaceInfoBlock source;
    static bm::RaceInfoBlock target;
    source.CarCount = 16;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.CarCount);
        benchmark::ClobberMemory();
    }
}

void ThreePlainBlockCopiesAndAClear(benchmark::State& state) {
    static bm::RaceInfoBlock live;
    static bm::RaceInfoBlock previous;
    static bm::RaceInfoBlock atStart;
    static const bm::RaceInfoBlock empty;
    for (auto _ : state) {
        previous = live;
        live = empty;
        live.CarCount = 16;
        atStart = live;
        benchmark::DoNotOptimize(atStart.CarCount);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(FillRaceInfo16)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(ThreePlainBlockCopiesAndAClear)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainBlockCopy)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
