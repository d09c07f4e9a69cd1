// The terrain against plain baselines measured in the same run:
//  - LoadTerrainGeometry and LoadQadFile of a synthetic terrain of 64 x 64
//    cells and about 2M vertices (recording backend, recording off: the
//    buffers are still made and filled, as a driver's upload copies them),
//    against reading the same two files into newly allocated memory through
//    the same reader;
//  - IsInStaticShadow per call over 4,096 points, against a plain bilinear
//    lookup of the same points in the same grid (the same three dot
//    products, floor, clamp and four weights, without the NaN and range
//    handling);
//  - ComputeTerrainFaceNormals over the terrain's 3.6M triangles, against a
//    plain cross-product loop over the same triangles (the same walk over
//    the quads without any range checks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terrain_writers.h"
#include "world/qad_file.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"
#include "world/terrain_geometry.h"

namespace bm {
namespace {

constexpr int kCells = 64;
constexpr int kVerticesPerSide = 22;  // 484 vertices and 882 triangles per cell

// The synthetic terrain's two files in a temporary folder that is the current
// folder, and a render device on the recording backend.
struct BigTerrain {
    test::TempDir dir;
    RenderDevice* device = nullptr;
    uint64_t vertices = 0;
    uint64_t triangles = 0;

    BigTerrain() {
        const test::SmallTerrain terrain = test::MakeSmallTerrain(kCells, kCells, kVerticesPerSide);
        for (const auto& chunk : terrain.geo.chunks)
            vertices += chunk.size();
        triangles = terrain.geo.indices.size() / 3;
        dir.Write("big.geo", test::WriteGeo(terrain.geo));
        dir.Write("big.qad", test::WriteQad(terrain.qad));
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
    }
};

BigTerrain& SharedTerrain() {
    static BigTerrain terrain;
    return terrain;
}

void UnloadTerrain() {
    FreeQadTables();
    FreeTerrainIndices();
    ReleaseTerrainBuffers();
}

void BM_LoadTerrainFiles(benchmark::State& state) {
    BigTerrain& big = SharedTerrain();
    for (auto _ : state) {
        if (!LoadTerrainGeometry("big.geo") || !LoadQadFile("big.qad")) state.SkipWithError("load failed");
        state.PauseTiming();
        UnloadTerrain();
        state.ResumeTiming();
    }
    state.counters["vertices"] = static_cast<double>(big.vertices);
}
BENCHMARK(BM_LoadTerrainFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: both files read whole into memory newly allocated for each run
// (as a loader's tables are), freed outside the timing.
void BM_ReadTerrainFiles(benchmark::State& state) {
    SharedTerrain();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> blocks[2];
        int k = 0;
        for (const char* path : {"big.geo", "big.qad"}) {
            InputFile* file = OpenInputFile(path);
            if (file == nullptr) state.SkipWithError("no file");
            blocks[k].reset(new uint8_t[file->size]);
            benchmark::DoNotOptimize(ReadInputFile(file, blocks[k].get(), file->size));
            CloseInputFile(file);
            benchmark::DoNotOptimize(blocks[k].get());
            ++k;
        }
        state.PauseTiming();
        blocks[0].reset();
        blocks[1].reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadTerrainFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- Face normals ----------------------------------------------------------------

void LoadTerrainOnce() {
    SharedTerrain();
    if (!Scenario.Quads.empty()) return;
    if (!LoadTerrainGeometry("big.geo") || !LoadQadFile("big.qad")) std::abort();
}

void BM_ComputeTerrainFaceNormals(benchmark::State& state) {
    LoadTerrainOnce();
    for (auto _ : state) {
        ComputeTerrainFaceNormals();
        benchmark::DoNotOptimize(Scenario.TerrainFaceNormals.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SharedTerrain().triangles));
}
BENCHMARK(BM_ComputeTerrainFaceNormals)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Baseline: the same walk, cross product and normalisation, no checks.
void BM_PlainCrossProductLoop(benchmark::State& state) {
    LoadTerrainOnce();
    const ScenarioState& s = Scenario;
    std::vector<TerrainNormal> out(s.TerrainFaceNormals.size());
    for (auto _ : state) {
        for (const TerrainQuad& quad : s.Quads) {
            const TerrainVertex* v = s.TerrainChunks[quad.terrainChunk].vertices;
            for (uint32_t q = quad.firstQuadChunk; q < quad.firstQuadChunk + quad.quadChunkCount; ++q) {
                const QuadChunk& run = s.QuadChunks[q];
                for (uint32_t t = run.firstTriangle; t < run.firstTriangle + run.triangleCount; ++t) {
                    const uint16_t* tri = &s.TerrainIndices[3 * static_cast<size_t>(t)];
                    const float* a = v[tri[0]].position;
                    const float* b = v[tri[1]].position;
                    const float* c = v[tri[2]].position;
                    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                        e1[0] * e2[1] - e1[1] * e2[0]};
                    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    const float f = length > 1e-32f ? 1.0f / length : 1.0f;
                    out[t] = {n[0] * f, n[1] * f, n[2] * f};
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SharedTerrain().triangles));
}
BENCHMARK(BM_PlainCrossProductLoop)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// ---- Static shadow --------------------------------------------------------------------

// The small shadow map of 64 x 64 cells (1,025 x 1,025 texels) and 4,096
// points over it, some beyond its edges.
struct ShadowPoints {
    std::vector<float> xyz;
    ShadowPoints() {
        const std::vector<uint8_t> bytes = test::WriteSmp(test::MakeSmallShadowMap(kCells, kCells));
        MemorySource source(bytes);
        if (!ReadStaticShadowMap(source)) std::abort();
        uint32_t seed = 11;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        const float extent = kCells * 1024.0f * 0.55f;
        for (int i = 0; i < 4096; ++i) {
            xyz.push_back((next() * 2.0f - 1.0f) * extent);
            xyz.push_back(next() * 200.0f - 100.0f);
            xyz.push_back((next() * 2.0f - 1.0f) * extent);
        }
    }
};

const ShadowPoints& InstallShadowMap() {
    static ShadowPoints points;
    return points;
}

void BM_IsInStaticShadow(benchmark::State& state) {
    const std::vector<float>& p = InstallShadowMap().xyz;
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i < p.size(); i += 3)
            hits += IsInStaticShadow(p[i], p[i + 1], p[i + 2]) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size() / 3));
}
BENCHMARK(BM_IsInStaticShadow)->Repetitions(5)->ReportAggregatesOnly(true);

// Baseline: the plain lookup in the same grid.
void BM_PlainBilinearLookup(benchmark::State& state) {
    const std::vector<float>& p = InstallShadowMap().xyz;
    const StaticShadowMap& map = Scenario.ShadowMap;
    const ShadowMapHeader& h = map.header;
    const float* g = map.StaticShadowGrid.data();
    const float* m = h.projection;
    for (auto _ : state) {
        int hits = 0;
        for (size_t i = 0; i < p.size(); i += 3) {
            const float x = p[i], y = p[i + 1], z = p[i + 2];
            const float u = (m[0] * x + m[3] * y + m[6] * z - h.uOffset) / h.uScale;
            const float v = (m[1] * x + m[4] * y + m[7] * z - h.vOffset) / h.vScale;
            const float d = (m[2] * x + m[5] * y + m[8] * z - h.depthOffset) / h.depthScale;
            const float fl = std::floor(u);
            const float fv0 = std::floor(v);
            const int iu = std::clamp(static_cast<int>(fl), 0, h.width - 2);
            const int iv = std::clamp(static_cast<int>(fv0), 0, h.height - 2);
            const float fu = u - fl;
            const float fv = v - fv0;
            const float* r0 = g + iv * h.width + iu;
            const float* r1 = r0 + h.width;
            const float height =
                r0[0] * (1 - fu) * (1 - fv) + r0[1] * fu * (1 - fv) + r1[0] * (1 - fu) * fv + r1[1] * fu * fv;
            hits += d > height + h.uScale / h.depthScale ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.size() / 3));
}
BENCHMARK(BM_PlainBilinearLookup)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bm
