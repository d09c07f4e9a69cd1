// The trigger tests and the trigger file:
//  - Test: 266 moving objects (16 race cars and 250 traffic cars and
//    others) each testing its step of 1.5 m against 2,000 triggers spread
//    over a 16 x 16 km grid, through the trigger grid, against testing
//    every trigger's box for every object;
//  - Load: a trigger file of 2,000 records (no chunk) read into a fresh
//    trigger set and published to the script state, against reading the
//    same file's bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/byte_source.h"
#include "script/trigger_events.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trg_writer.h"

namespace bm {
namespace {

constexpr int kTriggers = 2000;
constexpr int kMovers = 266;

test::TrgWriter SpreadTriggers() {
    test::TrgWriter trg;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-7000.0f, 7000.0f);
    std::uniform_real_distribution<float> size(10.0f, 80.0f);
    for (int i = 0; i < kTriggers; ++i)
        trg.Box("T" + std::to_string(i), {place(rng), 0.0f, place(rng)}, {size(rng), 20.0f, size(rng)});
    return trg;
}

struct Movers {
    std::vector<std::array<float, 3>> from, to;
    Movers() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> place(-7000.0f, 7000.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int i = 0; i < kMovers; ++i) {
            const float x = place(rng);
            const float z = place(rng);
            const float a = turn(rng);
            from.push_back({x, 5.0f, z});
            to.push_back({x + 15.0f * std::cos(a), 5.0f, z + 15.0f * std::sin(a)});
        }
    }
};

struct TriggerFixture {
    TriggerSystem system;
    Movers movers;
    std::vector<std::vector<TriggerEventEntry>> entries =
        std::vector<std::vector<TriggerEventEntry>>(kMovers, std::vector<TriggerEventEntry>(8));
    std::vector<int32_t> counts = std::vector<int32_t>(kMovers, 0);

    TriggerFixture() {
        if (!system.Prepare(0, 0)) std::abort();
        if (!LoadTriggerBytes(system, SpreadTriggers().Build(), "bench.trg", true)) std::abort();
    }
};

void BM_TestTriggersGrid(benchmark::State& state) {
    static TriggerFixture f;
    for (auto _ : state) {
        for (int i = 0; i < kMovers; ++i)
            f.counts[i] = TestTriggers(f.system.triggers(), f.movers.from[i].data(), f.movers.to[i].data(),
                                       kTriggerPlayerCars, f.entries[i].data(), f.counts[i], 8);
        benchmark::DoNotOptimize(f.counts.data());
    }
}
BENCHMARK(BM_TestTriggersGrid);

void BM_TestTriggersEveryBox(benchmark::State& state) {
    static TriggerFixture f;
    const TriggerSet& set = f.system.triggers();
    for (auto _ : state) {
        int32_t hits = 0;
        for (int i = 0; i < kMovers; ++i)
            for (size_t t = 0; t < set.Count(); ++t)
                hits +=
                    SegmentHitsOrientedBox(f.movers.from[i].data(), f.movers.to[i].data(), set.At(t)) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TestTriggersEveryBox);

struct TrgFile {
    test::TempDir dir;
    std::string path;
    TrgFile() { path = dir.Write("bench.trg", SpreadTriggers().Build()); }
};

void BM_LoadTriggerFile(benchmark::State& state) {
    static TrgFile file;
    test::ScopedCurrentDir cwd(file.dir.path());
    for (auto _ : state) {
        TriggerSystem system;
        if (!system.Prepare(0, 0) || !LoadTriggerFile(system, "bench.trg", true)) std::abort();
        benchmark::DoNotOptimize(system.triggers().Count());
    }
}
BENCHMARK(BM_LoadTriggerFile);

void BM_ReadTriggerFileBytes(benchmark::State& state) {
    static TrgFile file;
    test::ScopedCurrentDir cwd(file.dir.path());
    for (auto _ : state) {
        // A fresh state too, as the load makes one.
        TriggerSystem system;
        if (!system.Prepare(0, 0)) std::abort();
        FileSource source("bench.trg");
        std::vector<uint8_t> bytes;
        if (!ReadRemaining(source, &bytes)) std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadTriggerFileBytes);

}  // namespace
}  // namespace bm
