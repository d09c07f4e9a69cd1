// The trigger tests and the trigger file:
//  - Test: 266 moving objects (16 race cars and 250 traffic cars and
//    others) each testing its step of 1.5 m against 2,000 triggers spread
//    over a 16 x 16 km grid, through the trigger grid (TestTriggers: the
//    cells under the step, each listed trigger's flags, the step against
//    its box, the sorted set of groups found, merged into the object's
//    enter, hold and leave entries), against the floor, the same work
//    written plainly: the same cell lists in a flat array, one found set
//    reused for every object, the same merge (counter "same": 1 when it
//    leaves the same entries); and against testing every trigger's box for
//    every object;
//  - Load: a trigger file of 2,000 records (no chunk) read into a fresh
//    trigger set and published to the script state, against reading the
//    same file's bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// The floor's grid: the set's cell lists copied into a flat array.
struct PlainTriggerGrid {
    explicit PlainTriggerGrid(const TriggerSet& set) : columns(set.columns()), rows(set.rows()) {
        cells.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                const int32_t range[4] = {c, r, c, r};
                set.ForEachInRange(range, [&](int32_t index) {
                    cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)]
                        .push_back(index);
                    return true;
                });
            }
        }
        found.reserve(kTriggerFoundMax);
    }
    int32_t Cell(float v, int32_t count) const {
        const auto c = static_cast<int32_t>(std::floor(v / kTriggerCellSize)) + count / 2;
        return std::clamp(c, 0, count - 1);
    }
    int32_t Test(const TriggerSet& set, const float from[3], const float to[3], uint32_t mask,
                 TriggerEventEntry* entries, int32_t count, int32_t capacity) {
        found.clear();
        const int32_t c0 = Cell(std::min(from[0], to[0]), columns),
                      c1 = Cell(std::max(from[0], to[0]), columns);
        const int32_t r0 = Cell(std::min(from[2], to[2]), rows), r1 = Cell(std::max(from[2], to[2]), rows);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) {
                for (const int32_t index :
                     cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)]) {
                    const Trigger& t = set.At(static_cast<size_t>(index));
                    if ((t.Flags & (kTriggerInUse | kTriggerActive)) != (kTriggerInUse | kTriggerActive))
                        continue;
                    if ((t.Flags & mask) == 0) continue;
                    const auto at = std::lower_bound(found.begin(), found.end(), t.Group);
                    if (at != found.end() && *at == t.Group) continue;
                    if (!SegmentHitsOrientedBox(from, to, t)) continue;
                    if (found.size() < static_cast<size_t>(kTriggerFoundMax)) found.insert(at, t.Group);
                }
            }
        }
        return MergeTriggerSets(entries, count, capacity, found.data(), static_cast<int32_t>(found.size()));
    }
    int32_t columns;
    int32_t rows;
    std::vector<std::vector<int32_t>> cells;
    std::vector<int32_t> found;
};

void BM_TestTriggersPlainGrid(benchmark::State& state) {
    TriggerFixture f;
    TriggerFixture plain;
    PlainTriggerGrid grid(plain.system.triggers());
    // Outside the timing: two passes of both leave the same entries.
    bool same = true;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kMovers; ++i) {
            f.counts[i] = TestTriggers(f.system.triggers(), f.movers.from[i].data(), f.movers.to[i].data(),
                                       kTriggerPlayerCars, f.entries[i].data(), f.counts[i], 8);
            plain.counts[i] =
                grid.Test(plain.system.triggers(), plain.movers.from[i].data(), plain.movers.to[i].data(),
                          kTriggerPlayerCars, plain.entries[i].data(), plain.counts[i], 8);
            same = same && f.counts[i] == plain.counts[i];
            for (int32_t k = 0; same && k < f.counts[i]; ++k)
                same = f.entries[i][k].group == plain.entries[i][k].group &&
                       f.entries[i][k].event == plain.entries[i][k].event;
        }
    }
    state.counters["same"] = same ? 1.0 : 0.0;
    for (auto _ : state) {
        for (int i = 0; i < kMovers; ++i)
            plain.counts[i] =
                grid.Test(plain.system.triggers(), plain.movers.from[i].data(), plain.movers.to[i].data(),
                          kTriggerPlayerCars, plain.entries[i].data(), plain.counts[i], 8);
        benchmark::DoNotOptimize(plain.counts.data());
    }
}
BENCHMARK(BM_TestTriggersPlainGrid);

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
