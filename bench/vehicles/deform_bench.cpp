// A dent against its floor, on a body of 29,929 vertices (a flat sheet of
// 173 x 173 vertices one unit apart, one node, its rest copy):
//  - BM_DeformBodyMesh: DeformBodyMesh of a hard hit from above at the
//    sheet's centre (the dent capped after the first calls, so every call
//    walks every vertex and moves those of the dent);
//  - BM_DentPlainLoop: the same walk done plainly: each vertex's distance
//    to the hit, and those within the dent's radius pushed down and held
//    within the displacement cap of their rest position.
// The ratio is what the dent adds to touching every vertex once: the node
// pose, the dent's shape, the normals and the snapshot bookkeeping.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tests/support/dent_sheet.h"
#include "vehicles/car_crash.h"
#include "vehicles/deformation_history.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace {

constexpr int kHalf = 86;  // (2 x 86 + 1)^2 = 29,929 vertices
constexpr int32_t kDentSlot = 4022;
constexpr float kRadius = 4.0f;  // of the hit below
constexpr float kCap = 0.75f;

struct Sheet {
    bm::Model model;
    bm::DeformationHistory history;
    bm::CrashInfo crash;
    bm::CrashContext context;

    Sheet() {
        bm::test::BuildDentSheet(model, kHalf, false);
        bm::Models.ModelTable[kDentSlot] = &model;
        history.ModelIndex = kDentSlot;
        history.DeformationFactor = 2.0f;
        history.StrengthFactor = 2.0f;
        history.RearAxleZ = -60.0f;
        history.FrontAxleZ = 60.0f;
        crash.DeltaV = bm::Vec3{0.0f, -60.0f, 0.0f};
        crash.Normal = bm::Vec3{0.0f, 1.0f, 0.0f};
        context.DamageOn = true;
    }
    ~Sheet() { bm::Models.ModelTable[kDentSlot] = nullptr; }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;
};

void BM_DeformBodyMesh(benchmark::State& state) {
    Sheet sheet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bm::DeformBodyMesh(sheet.crash, sheet.history, false, false, sheet.context));
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = static_cast<double>(sheet.model.vertices.size());
}
BENCHMARK(BM_DeformBodyMesh);

void BM_DentPlainLoop(benchmark::State& state) {
    Sheet sheet;
    std::vector<bm::MoxVertex>& vertices = sheet.model.vertices;
    const std::vector<bm::RestVertex>& rest = sheet.model.restCopy;
    for (auto _ : state) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            float* p = vertices[i].position;
            const float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (!(d < kRadius)) continue;
            p[1] -= (kRadius - d) * 0.1f;
            const float moved = rest[i].position[1] - p[1];
            if (moved > kCap) p[1] = rest[i].position[1] - kCap;
        }
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_DentPlainLoop);

}  // namespace
