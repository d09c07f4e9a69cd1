// The step's objective walk: EvaluateObjectives over 32 active objectives
// (already activated, no mission goals) against its floor, a plain walk
// over a copied vector of the same pointers calling Update; and the race
// results of 16 cars against a stable sort of 16 keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "control/race_results.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kStep = 0.04f;

void FillObjectives() {
    DeleteAllObjectives();
    Cars().ResetAll();
    ClearRaceInfo(RaceInfo);
    Cars().NumCars = 2;
    Cars().PlayerCar = 0;
    for (int32_t i = 0; i < 32; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "objective%02d", i);
        SetNamedObjective(name, std::make_unique<TimeObjective>(-1, 1.0e9f, 1.0e9f, false));
    }
    EvaluateObjectives(kStep, Cars());  // every one activated
}

void BM_EvaluateObjectives(benchmark::State& state) {
    FillObjectives();
    for (auto _ : state)
        EvaluateObjectives(kStep, Cars());
    DeleteAllObjectives();
}
BENCHMARK(BM_EvaluateObjectives);

// The floor: the same updates over a copy of the pointers.
void BM_PlainObjectiveWalk(benchmark::State& state) {
    FillObjectives();
    std::vector<Objective*> all;
    for (const auto& entry : Objectives().Active)
        all.push_back(entry.second.get());
    for (auto _ : state) {
        std::vector<Objective*> walk = all;
        for (Objective* o : walk)
            o->Update(kStep);
        benchmark::DoNotOptimize(walk.data());
    }
    DeleteAllObjectives();
}
BENCHMARK(BM_PlainObjectiveWalk);

void BM_BuildRaceResults(benchmark::State& state) {
    Cars().ResetAll();
    ClearRaceInfo(RaceInfo);
    CurrentRaceState() = RaceState{};
    CurrentRaceState().RaceMode = kModeSingleRace;
    RaceInfo.CarCount = 16;
    Cars().NumCars = 16;
    for (int32_t i = 0; i < 16; ++i) {
        RaceInfo.Cars[i].RacePosition = static_cast<int16_t>((i * 7) % 16 + 1);
        Cars()[i].DriveTime = 100.0f + static_cast<float>(i);
        Cars()[i].BestLapTime = 30.0f + static_cast<float>(i % 5);
        Cars()[i].Lap = 3;
    }
    TextDatabase database;
    RaceSetup setup(database);
    for (auto _ : state) {
        BuildRaceResults(setup, ObjectiveLinks{}, false);
        benchmark::DoNotOptimize(setup.BestLapCar);
    }
}
BENCHMARK(BM_BuildRaceResults);

// The floor: a stable sort of the 16 positions with their cars.
void BM_StableSortOf16Keys(benchmark::State& state) {
    std::vector<std::pair<int32_t, int32_t>> keys(16);
    for (int32_t i = 0; i < 16; ++i)
        keys[static_cast<size_t>(i)] = {(i * 7) % 16 + 1, i};
    for (auto _ : state) {
        std::vector<std::pair<int32_t, int32_t>> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StableSortOf16Keys);

}  // namespace
}  // namespace bm
