// The grass drawing against baselines measured in the same run:
//  - DrawGrass's CPU time for one view of 16,384 plants (recording backend:
//    the locks hand out memory, nothing is drawn) against locking the same
//    buffer with discard and copying the same vertex bytes into it;
//  - the GPU frame of the same plants on OpenGL (llvmpipe when headless),
//    640 x 360, seen orthographically from the side so that every quad is an
//    upright rectangle, against the device layer's built-in textured-quad
//    program drawing the same rectangles with the same texture, alpha test,
//    depth test and quad index buffer; both after untimed warm-up frames
//    (bench/gl_warm_up.h; the first frame is reported on its own).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "bench/passes/textured_quads.h"
#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/texture_loader.h"
#include "passes/grass_draw.h"
#include "passes/world_pass_state.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "race/race_time.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/render_frame.h"
#include "render/shader_constants.h"
#include "render/shared_states.h"
#include "tests/support/planting_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"
#include "vehicles/car.h"
#include "world/grass.h"
#include "world/planting_file.h"
#include "world/scenario.h"

namespace bm {
namespace {

using bench::GameGraphics;

constexpr int32_t kPlants = 16384;
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr float kQuadWidth = 20.0f;
constexpr float kQuadHeight = 30.0f;

// The plant texture (blades with alpha) in a scenario folder that is the
// current folder.
struct PlantFolder {
    test::TempDir dir;
    std::unique_ptr<test::ScopedCurrentDir> current;
    PlantFolder() {
        test::PtxLevelData level;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const bool blade = x % 5 < 2 && y >= (x * 7) % 11;
                const uint32_t argb = blade ? 0xFF40A030u : 0x00000000u;
                for (int b = 0; b < 4; ++b)
                    level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
            }
        }
        dir.Write("Scenarios/B/V1/Extra/blades.PTX",
                  test::WritePtx(test::PtxFormatWord(32, false), 32, 32, 1, {level}));
        current = std::make_unique<test::ScopedCurrentDir>(dir.path());
        std::strcpy(Scenario.ScenarioName, "B");
        Scenario.ScenarioVariant = 1;
    }
};

// The grass of a 5 x 5 planting with 16,384 plants in 8 cached cells of two
// batches each, spread over x -600 ... 600 (foot at height 0).
void SetUpPlants() {
    test::PlgFile f;
    f.names = {"blades.tga"};
    test::PlgKind kind;
    kind.quadWidth = kQuadWidth;
    kind.quadHeight = kQuadHeight;
    f.kinds = {kind};
    f.groups = {{0, 1}};
    f.maps = {f.SolidMap(0xFFFFFFFFu)};
    f.gridWidth = 5;
    f.gridHeight = 5;
    test::PlgLayer layer;
    for (uint32_t j = 0; j < 5; ++j) {
        for (uint32_t i = 0; i < 5; ++i)
            f.AddFlatCell(i, j, 1, 0.0f, {layer}, 1 + j * 5 + i);
    }
    const std::vector<uint8_t> bytes = f.Build();
    MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size()));
    if (!ReadPlanting(source, Planting)) std::abort();
    Config.GrassDetail = 1;
    SetupGrass();
    Grass.Range = 1e6f;
    Grass.InstanceBudget = kGrassInstanceCapacity;
    MwcState random{99, kGrassCarry};
    for (int32_t e = 0; e < 8; ++e) {
        GrassCacheEntry& entry = Grass.Cache[e];
        entry.Cell = e;
        const int32_t sets[2] = {0, 0};
        const int32_t counts[2] = {kPlants / 16, kPlants / 16};
        AllocateGrassBatches(entry, sets, counts, 2);
        for (int32_t b = 0; b < 2; ++b) {
            for (int32_t p = 0; p < counts[b]; ++p) {
                float r[2];
                FillRandomFloats(random, r, 2);
                GrassInstance& plant = entry.Batches[b].Instances[p];
                plant.Position[0] = -600.0f + 1200.0f * r[0];
                plant.Position[2] = 500.0f * r[1];
                plant.Normal[0] = 127;
                plant.Normal[1] = 254;
                plant.Normal[2] = 127;
                plant.Size = 1.0f;
                plant.Tint = 0xFFFFFFFFu;
                plant.GroundColour = 0xFFFFFFFFu;
            }
        }
        Grass.CellStates[static_cast<size_t>(e)] = e;
    }
}

// A camera far in front along -z looking along +z (so every card faces it
// squarely), the forward plane the only culling plane, the car far away,
// the wind row of variant 0 (0.05, 0); an orthographic projection of x
// -640 ... 640 and y 0 ... 360.
void SetUpView(RenderView& view) {
    view = RenderView{};
    view.position[2] = -100000.0f;
    view.frustum[2] = 1.0f;
    Cars().Cars[0].Pos[0] = 1e7f;
    const float m[16] = {1.0f / 640.0f, 0, 0, 0, 0, 1.0f / 180.0f, 0, 0, 0, 0, 0, 0, 0, -1.0f, 0.5f, 1.0f};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            FrameMatrices.ViewProjTransposed[c * 4 + r] = m[r * 4 + c];
    }
}

void TearDownPlants() {
    ReleaseGrass();
    FreePlanting();
    Cars().Cars[0].Reset();
}

// The wind's race time of variant 0's row.
WorldPassInputs WindInputs() {
    static const RaceTimeState kRaceTime{1.5707964f};
    WorldPassInputs inputs;
    inputs.RaceTime = &kRaceTime;
    return inputs;
}

// ---------------------------------------------------------------------------
// CPU time of one view.

void BM_DrawGrassCpu(benchmark::State& state) {
    PlantFolder folder;
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    SetUpPlants();
    RenderView view;
    SetUpView(view);
    for (auto _ : state)
        DrawGrass(view, WindInputs());
    state.counters["plants"] = kPlants;
    TearDownPlants();
}
BENCHMARK(BM_DrawGrassCpu)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The floor: the same 2 MB of vertices, ready made, copied into the locked
// buffer.
void BM_DrawGrassCpuFloor(benchmark::State& state) {
    bench::RecordingGraphics graphics(bench::Calls::Dropped);
    if (!graphics.ok) {
        state.SkipWithError("no device");
        return;
    }
    VertexBuffer* buffer =
        CurrentRenderDevice->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kGrassVertexBufferSize);
    std::vector<uint8_t> vertices(kGrassVertexBufferSize, 0x5A);
    for (auto _ : state) {
        void* out = buffer->Lock(kLockModeDiscard);
        std::memcpy(out, vertices.data(), vertices.size());
        buffer->Unlock();
        benchmark::ClobberMemory();
    }
    RefCounted::Release(buffer);
}
BENCHMARK(BM_DrawGrassCpuFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// ---------------------------------------------------------------------------
// The GPU frame.

// What the world pass sets for the grass: no fog, shadows or headlights.
void SetWorldConstants() {
    const float ambLevel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float zero[12] = {};
    const float light[4] = {0.3f, 0.9f, 0.3f, 0.0f};
    const float sun[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    SetVertexConstant("AmbLevel", ambLevel, 1);
    SetVertexConstant("TerrainAmbient", zero, 1);
    SetVertexConstant("RangeFog", zero, 1);
    SetVertexConstant("ShadowMtx", zero, 3);
    SetPixelConstant("Exposure", zero, 1);
    SetPixelConstant("FogColor", zero, 1);
    SetPixelConstant("LightVec", light, 1);
    SetPixelConstant("SunColor", sun, 1);
    SetPixelBool("ShadowsFlag", false);
    SetPixelBool("LightConeEnable", false);
}

// The grass target is cleared to black.
void ClearGrassTarget() {
    bench::OffscreenTarget::Clear(kClearTarget | kClearZBuffer, 0xFF000000u);
}

void BM_GrassGpuFrame(benchmark::State& state) {
    PlantFolder folder;
    GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    SetUpPlants();
    RenderView view;
    SetUpView(view);
    {
        bench::OffscreenTarget target(kWidth, kHeight);
        auto frame = [&] {
            ClearGrassTarget();
            SetWorldConstants();
            DrawGrass(view, WindInputs());
            CurrentRenderDevice->CommitState();
            glFinish();
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    state.counters["plants"] = kPlants;
    TearDownPlants();
}
BENCHMARK(BM_GrassGpuFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same rectangles with the built-in textured-quad program: each plant's
// four corners as the grass program places them for this view (side axis
// +x, height along +y, the top moved by 0.05 of the height along x).
void BM_TexturedQuadGpuFrame(benchmark::State& state) {
    PlantFolder folder;
    GameGraphics graphics(kWidth, kHeight);
    if (!graphics.ok) {
        state.SkipWithError("no GL");
        return;
    }
    SetUpPlants();
    RenderView view;
    SetUpView(view);
    std::vector<bench::TexturedQuads::Vertex> vertices;
    for (int32_t e = 0; e < 8; ++e) {
        for (int32_t b = 0; b < Grass.Cache[e].BatchCount; ++b) {
            const GrassBatch& batch = Grass.Cache[e].Batches[b];
            for (int32_t p = 0; p < batch.Count; ++p) {
                const float x = batch.Instances[p].Position[0];
                const float z = batch.Instances[p].Position[2];
                const float w = kQuadWidth * 0.5f;
                const float h = kQuadHeight;
                vertices.push_back({x - w, 0.0f, z, 0.0f, 1.0f});
                vertices.push_back({x - w + 0.05f * h, h, z, 0.0f, 0.0f});
                vertices.push_back({x + w + 0.05f * h, h, z, 1.0f, 0.0f});
                vertices.push_back({x + w, 0.0f, z, 1.0f, 1.0f});
            }
        }
    }
    {
        bench::TexturedQuads quads(std::move(vertices));
        if (!quads.ok()) {
            state.SkipWithError("no built-in programs");
            return;
        }
        const bench::QuadLook look{SharedStates.BlendAlphaTest128, SharedStates.DepthTestWrite,
                                   SharedStates.SamplerBilinearClamp, Grass.TexSets[0].Tex};
        bench::OffscreenTarget target(kWidth, kHeight);
        auto frame = [&] {
            ClearGrassTarget();
            quads.Draw(look);
            glFinish();
        };
        bench::WarmUp(state, frame);
        for (auto _ : state)
            frame();
    }
    state.counters["plants"] = kPlants;
    TearDownPlants();
}
BENCHMARK(BM_TexturedQuadGpuFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
}  // namespace bm
