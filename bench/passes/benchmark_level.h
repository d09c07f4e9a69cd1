#pragma once
// The generated benchmark level of the world-pass benchmarks: 16 x 16
// chunks of rolling ground with decals, 5,000 placed objects (4,500 model
// objects of eight models, 500 instances of a .trx model), the view that
// looks over it, and the graphics on the recording backend.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/passes/bench_view.h"
#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/recording/recording_backend.h"
#include "passes/trx_models.h"
#include "passes/world_pass.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/window/window_system.h"
#include "render/frame_constants.h"
#include "render/render_frame.h"
#include "tests/support/world_builder.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"

namespace bm::bench {

constexpr int32_t kGrid = 16;
constexpr int32_t kObjects = 5000;
constexpr int32_t kTrxInstances = 500;
constexpr int32_t kModels = 8;

inline float Height(float x, float z) {
    return 120.0f * std::sin(x * 0.0011f) * std::cos(z * 0.0009f);
}

// A reproducible stream of numbers in [0, 1).
struct Noise {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// The level, its models and objects, made on the current device.
inline void BuildLevel() {
    std::vector<int16_t> models;
    for (int32_t m = 0; m < kModels; ++m) {
        test::ModelBuilder b;
        const int32_t solid =
            b.AddMaterial(test::MakeMaterial(m % 3, 0, 0, 0x806040 + 0x10 * static_cast<uint32_t>(m)));
        const int32_t cut = b.AddMaterial(test::MakeMaterial(1, 4));
        b.AddNode(-1);
        b.AddNode(0, 0.0f, 40.0f, 0.0f);
        const float c[3] = {0.0f, 20.0f, 0.0f};
        const float h[3] = {15.0f, 20.0f, 15.0f};
        b.AddBox(0, solid, c, h);
        b.AddBox(1, cut, c, h);
        models.push_back(static_cast<int16_t>(b.Install()));
    }
    TrxTreeModels.slots[0] = test::MakeTrxModel(25.0f);

    test::WorldLevelBuilder level(kGrid, kGrid);
    const int16_t ground = level.AddMaterial(1);
    const int16_t decal = level.AddMaterial(22);
    for (int32_t z = 0; z < kGrid; ++z) {
        for (int32_t x = 0; x < kGrid; ++x) {
            level.AddHeightfield(x, z, 9, Height, ground);
            if ((x + z) % 4 == 0) level.AddHeightfield(x, z, 3, Height, decal);
        }
    }
    std::vector<int16_t> defs;
    for (int16_t m : models)
        defs.push_back(level.AddObjectDef(m, 0, 60.0f));
    const int16_t tree = level.AddObjectDef(0, kObjectKindTreeImpostor, 60.0f);
    Noise noise{4242u};
    const float half = static_cast<float>(kGrid) * 512.0f;
    for (int32_t k = 0; k < kObjects; ++k) {
        const float x = (noise.Next() * 2.0f - 1.0f) * half;
        const float z = (noise.Next() * 2.0f - 1.0f) * half;
        const float angle = noise.Next() * 6.0f;
        const int16_t def = k < kTrxInstances ? tree : defs[static_cast<size_t>(k % kModels)];
        level.AddSceneObject(def, x, Height(x, z), z, {0.0f, std::sin(angle), 0.0f, std::cos(angle)});
    }
    level.Finish();
    PrepareWorldRendering();
    DrawList.Models = &LoadedModelSlots();
}

inline void ReleaseLevel() {
    ReleaseWorldRendering();
    ResetModelStateForTesting();
    test::FreeTrxModel(TrxTreeModels.slots[0]);
    TrxTreeModels.slots[0] = nullptr;
    test::WorldLevelBuilder::Release();
}

inline void PlaceView(RenderView& view, float width, float height) {
    view.position[0] = -800.0f;
    view.position[1] = Height(-800.0f, -2500.0f) + 150.0f;
    view.position[2] = -2500.0f;
    MatrixFromDirection(view.orientation, 0.3f, -0.08f, 1.0f);
    FinishBenchView(view, width, height);
}

// The recording graphics of the level's benchmarks: the nearest view
// distance, the calls kept.
struct LevelGraphics : RecordingGraphics {
    LevelGraphics() : RecordingGraphics(Calls::Kept, [] { Config.ViewDistLevel = 0; }) {}
};

}  // namespace bm::bench
