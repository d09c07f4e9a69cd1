// Models against plain baselines measured in the same run (recording
// backend, no GPU):
//  - LoadModel of a 10,000-vertex model (and its free) against reading the
//    same file into memory through the same file reader;
//  - 1,000 models of one folder sharing 50 textures: the time of the last
//    100 loads against the first 100, with the share index and with the walk
//    over every loaded material; and the same with five texture names of
//    each model's own, where the walk has to visit every loaded material;
//  - UpdateNodeMatrices of a 64-node tree against 64 plain MultiplyMatrix4
//    calls over the same matrices;
//  - the load of a model with a 2 x 2 and a 100 x 100 glass pane against the
//    same model whose pane is no glass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/input_file.h"
#include "platform/math3d.h"
#include "platform/paths.h"
#include "tests/support/model_writers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"
#include "world/model_pose.h"
#include "world/model_table.h"
#include "world/obj_values.h"

namespace bm {
namespace {

constexpr int kSharedTextures = 50;
constexpr int kMaterialsPerModel = 5;

// A grid of quads: quads x 4 vertices, in parts of 50 quads each.
test::MoxData GridModel(int quads) {
    test::MoxData mox;
    for (int q = 0; q < quads; ++q) {
        const auto x = static_cast<float>(q % 50), y = static_cast<float>(q / 50);
        mox.AddRectXY(x, y, x + 1.0f, y + 1.0f, 0.0f, 0);
    }
    // Merge the quads into parts of 50.
    std::vector<test::MoxPartData> parts;
    for (size_t p = 0; p < mox.parts.size(); p += 50) {
        test::MoxPartData part = mox.parts[p];
        const size_t last = std::min(p + 50, mox.parts.size()) - 1;
        part.triangleCount = static_cast<uint32_t>((last - p + 1) * 2);
        part.lastVertex = mox.parts[last].lastVertex;
        parts.push_back(part);
    }
    mox.parts = parts;
    mox.materialIds = {1};
    return mox;
}

// A temporary game folder with the benchmark's files, and a device.
struct Fixture {
    test::TempDir dir;
    RenderDevice* device = nullptr;

    Fixture() {
        dir.Write("big.mox", test::WriteMox(GridModel(2500)));
        dir.Write("big.MTL", test::MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name t0.tga"}));
        for (int t = 0; t < kSharedTextures; ++t)
            dir.Write("Shared/t" + std::to_string(t) + ".PTX", test::MakePtx(32, false, 4, 4, 1));
        test::MoxData small;
        for (int m = 0; m < kMaterialsPerModel; ++m) {
            small.AddRectXY(static_cast<float>(m), 0, static_cast<float>(m) + 1, 1, 0,
                            static_cast<uint32_t>(m));
            small.materialIds.push_back(static_cast<uint32_t>(m) + 1);
        }
        const std::vector<uint8_t> smallBytes = test::WriteMox(small);
        const std::vector<uint8_t> texture = test::MakePtx(32, false, 4, 4, 1);
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "Shared/m" + std::to_string(i);
            dir.Write(name + ".mox", smallBytes);
            std::string mtl;
            for (int m = 0; m < kMaterialsPerModel; ++m) {
                mtl += "#" + std::to_string(m + 1) + "\r\nMatClass 0 1 0 0\r\nTex1Name t" +
                       std::to_string((i * kMaterialsPerModel + m) % kSharedTextures) + ".tga\r\n";
            }
            dir.Write(name + ".MTL", mtl);
            // The same models naming textures of their own.
            const std::string unique = "Unique/m" + std::to_string(i);
            dir.Write(unique + ".mox", smallBytes);
            std::string own;
            for (int m = 0; m < kMaterialsPerModel; ++m) {
                const std::string stem = "u" + std::to_string(i) + "_" + std::to_string(m);
                own += "#" + std::to_string(m + 1) + "\r\nMatClass 0 1 0 0\r\nTex1Name " + stem + ".tga\r\n";
                dir.Write("UniqueTex/" + stem + ".PTX", texture);
            }
            dir.Write(unique + ".MTL", own);
        }
        for (const float size : {2.0f, 100.0f}) {
            test::MoxData pane;
            pane.AddRectXY(0, 0, size, size, 0, 0);
            pane.materialIds = {1};
            const std::string stem = "pane" + std::to_string(static_cast<int>(size));
            dir.Write(stem + ".mox", test::WriteMox(pane));
            dir.Write(stem + ".MTL", test::MtlText({"#1", "Tex1Name Shattglass.tga"}));
            dir.Write(stem + "_clear.mox", test::WriteMox(pane));
            dir.Write(stem + "_clear.MTL", test::MtlText({"#1", "Tex1Name glass.tga"}));
        }
        std::filesystem::current_path(dir.path());
        InvalidatePathCache();
        device = RenderDevice::Create(DisplaySettings{64, 64}, std::make_unique<RecordingBackend>());
        static_cast<RecordingBackend*>(device->backend())->set_recording(false);
        CurrentRenderDevice = device;
        ObjValues.loaded = true;
        Config.ParticleDetail = 3;
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadMox10kVertices(benchmark::State& state) {
    Shared();
    for (auto _ : state) {
        const int32_t slot = LoadModel("big.mox", nullptr, false, nullptr, nullptr);
        if (slot < 0) state.SkipWithError("no model");
        FreeModel(slot, false);
    }
}
BENCHMARK(BM_LoadMox10kVertices)->Unit(benchmark::kMillisecond);

void BM_ReadMox10kVerticesIntoMemory(benchmark::State& state) {
    Shared();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!ReadWholeInputFile(OpenInputFile("big.mox"), &bytes)) state.SkipWithError("no file");
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_ReadMox10kVerticesIntoMemory)->Unit(benchmark::kMillisecond);

// Loads 1,000 models; reports the seconds of the first and the last 100.
// Second argument 1: every model names five textures of its own instead.
void BM_ThousandModelsSharing50Textures(benchmark::State& state) {
    Shared();
    const auto search = state.range(0) == 0 ? TextureShareSearch::Index : TextureShareSearch::Walk;
    const std::string folder = state.range(1) == 0 ? "Shared" : "Unique";
    const std::string textures = state.range(1) == 0 ? "Shared" : "UniqueTex";
    double first = 0.0, last = 0.0;
    for (auto _ : state) {
        ResetModelStateForTesting();
        Models.ShareSearch = search;
        for (int i = 0; i < 1000; ++i) {
            const double start = PreciseSeconds();
            const std::string path = folder + "\\m" + std::to_string(i) + ".mox";
            if (LoadModel(path.c_str(), textures.c_str(), false, nullptr, nullptr) < 0)
                state.SkipWithError("no model");
            const double took = PreciseSeconds() - start;
            if (i < 100) first += took;
            if (i >= 900) last += took;
        }
        state.PauseTiming();
        ResetModelStateForTesting();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["first100_ms"] = first / runs * 1000.0;
    state.counters["last100_ms"] = last / runs * 1000.0;
    state.counters["last_over_first"] = last / first;
    state.SetLabel(
        std::string(search == TextureShareSearch::Index ? "share index" : "walk over every material") +
        (state.range(1) == 0 ? ", 50 shared textures" : ", own texture names"));
}
BENCHMARK(BM_ThousandModelsSharing50Textures)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A 64-node tree: node i hangs below node (i - 1) / 3.
Model Tree64() {
    Model model;
    model.nodes.resize(64);
    for (int i = 0; i < 64; ++i) {
        ModelNode& node = model.nodes[static_cast<size_t>(i)];
        Matrix4FromEuler(0.01f * static_cast<float>(i), 0.2f, -0.1f, node.local);
        node.local[12] = static_cast<float>(i);
        if (i == 0) continue;
        const int parent = (i - 1) / 3;
        node.parent = static_cast<int16_t>(parent);
        int16_t* link = &model.nodes[static_cast<size_t>(parent)].firstChild;
        while (*link >= 0)
            link = &model.nodes[static_cast<size_t>(*link)].nextSibling;
        *link = static_cast<int16_t>(i);
    }
    return model;
}

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void BM_UpdateNodeMatrices64(benchmark::State& state) {
    Model model = Tree64();
    for (auto _ : state) {
        UpdateNodeMatrices(model, kIdentity, 0, nullptr);
        benchmark::DoNotOptimize(model.nodes[63].world);
    }
}
BENCHMARK(BM_UpdateNodeMatrices64);

// The floor: the same 64 products in parent-before-child order, each parent
// matrix at hand.
void BM_PlainMultiplyMatrix4x64(benchmark::State& state) {
    const Model model = Tree64();
    float world[64][16];
    for (auto _ : state) {
        MultiplyMatrix4(kIdentity, model.nodes[0].local, world[0]);
        for (size_t i = 1; i < 64; ++i)
            MultiplyMatrix4(world[(i - 1) / 3], model.nodes[i].local, world[i]);
        benchmark::DoNotOptimize(world[63]);
    }
}
BENCHMARK(BM_PlainMultiplyMatrix4x64);

void BM_LoadPane(benchmark::State& state) {
    Shared();
    const std::string path =
        "pane" + std::to_string(state.range(0)) + (state.range(1) != 0 ? ".mox" : "_clear.mox");
    for (auto _ : state) {
        const int32_t slot = LoadModel(path.c_str(), nullptr, false, nullptr, nullptr);
        if (slot < 0) state.SkipWithError("no model");
        FreeModel(slot, false);
    }
    state.SetLabel(state.range(1) != 0 ? "glass" : "no glass");
}
BENCHMARK(BM_LoadPane)
    ->Args({2, 1})
    ->Args({2, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm
