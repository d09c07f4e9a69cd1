#pragma once
// A generated level for the level benchmarks, described independently of any
// engine: a 224 × 224-quad heightfield of rolling hills (100,352 triangles)
// over a level of 819.2 × 819.2 m, with wheeled rigs and boxes on it. This
// engine builds it with the level builder of the test support; a reference
// engine takes the same triangles as a triangle mesh.

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/physics/bench_scenes.h"
#include "tests/support/physics_scenes.h"

namespace bm::bench {

inline constexpr int32_t kLevelHalfExtent = 8;  // blocks of 512 game units
inline constexpr int32_t kHeightfieldQuads = 224;

// Ground height in game units.
inline float HillHeight(float x, float z) {
    return 40.0f * std::sin(x / 350.0f) * std::cos(z / 500.0f) + 20.0f * std::sin((x + z) / 170.0f);
}

struct LevelSceneSetup {
    std::vector<std::array<Vec3, 3>> triangles;  // game units, counter-clockwise from above
    std::vector<Vec3> rigs;                      // metres, the rig origins
    std::vector<Vec3> boxes;                     // metres, 1 m boxes
    float rigMass = 1200.0f;
    float rigSpeed = 8.0f;  // initial speed along z, m/s
    float gravity = -12.0f;
};

inline std::vector<std::array<Vec3, 3>> HeightfieldTriangles() {
    std::vector<std::array<Vec3, 3>> out;
    const float extent = 512.0f * static_cast<float>(kLevelHalfExtent);
    const float spacing = 2.0f * extent / static_cast<float>(kHeightfieldQuads);
    for (int32_t j = 0; j < kHeightfieldQuads; ++j) {
        for (int32_t i = 0; i < kHeightfieldQuads; ++i) {
            const float xa = -extent + spacing * static_cast<float>(i);
            const float za = -extent + spacing * static_cast<float>(j);
            const float xb = xa + spacing;
            const float zb = za + spacing;
            const Vec3 p00{xa, HillHeight(xa, za), za};
            const Vec3 p01{xa, HillHeight(xa, zb), zb};
            const Vec3 p10{xb, HillHeight(xb, za), za};
            const Vec3 p11{xb, HillHeight(xb, zb), zb};
            out.push_back({p00, p01, p11});
            out.push_back({p00, p11, p10});
        }
    }
    return out;
}

// rigs rigs in a grid and boxes boxes dropped between them.
inline LevelSceneSetup HeightfieldScene(int rigs, int boxes, uint32_t seed = 31) {
    LevelSceneSetup setup;
    setup.triangles = HeightfieldTriangles();
    std::mt19937 rng(seed);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(rigs))));
    for (int i = 0; i < rigs; ++i) {
        const float x = (static_cast<float>(i % side) - 0.5f * static_cast<float>(side)) * 12.0f;
        const float z = (static_cast<float>(i / side) - 0.5f * static_cast<float>(side)) * 20.0f - 100.0f;
        setup.rigs.push_back({x, 0.1f * HillHeight(10.0f * x, 10.0f * z) + 1.0f, z});
    }
    for (int i = 0; i < boxes; ++i) {
        const float x = Uniform(rng, -40.0f, 40.0f);
        const float z = Uniform(rng, 20.0f, 100.0f);
        setup.boxes.push_back({x, 0.1f * HillHeight(10.0f * x, 10.0f * z) + Uniform(rng, 2.0f, 6.0f), z});
    }
    return setup;
}

// The level alone, in this engine.
inline void BuildLevel(const LevelSceneSetup& setup, test::LevelBuilder& builder) {
    for (const auto& t : setup.triangles)
        builder.AddTriangle(t[0], t[1], t[2]);
}

// The whole scene in this engine: the level at node 0, then the rigs, then
// the boxes.
struct OurLevelScene {
    explicit OurLevelScene(const LevelSceneSetup& setup) : level(kLevelHalfExtent, kLevelHalfExtent) {
        BuildLevel(setup, level.level);
        level.Finish();
        level.scene.world.gravity = {0.0f, setup.gravity, 0.0f};
        // One chassis shape for every rig and one box shape for every box,
        // as the reference engine's side shares its shapes.
        const CollisionShape& chassis = level.scene.KeepShape(test::RigShape());
        auto boxShape = std::make_unique<ConvexShape>();
        boxShape->SetBox({1.0f, 1.0f, 1.0f});
        FinishShapeList(boxShape.get());
        const CollisionShape& box = level.scene.KeepShape(std::move(boxShape));
        wheels = std::make_unique<Wheel[][4]>(setup.rigs.size());
        for (size_t i = 0; i < setup.rigs.size(); ++i) {
            RigidBody* rig =
                test::AddRigOfShape(level.scene, chassis, wheels[i], setup.rigs[i], setup.rigMass);
            rig->velocity = {0.0f, 0.0f, setup.rigSpeed};
            for (Wheel& w : wheels[i])
                w.spinRate = setup.rigSpeed / w.radius;
            rigs.push_back(rig);
        }
        for (const Vec3& p : setup.boxes)
            boxes.push_back(level.scene.AddBodyOfShape(box, p, 100.0f, 1.0f));
    }
    test::LevelScene level;
    std::unique_ptr<Wheel[][4]> wheels;
    std::vector<RigidBody*> rigs;
    std::vector<RigidBody*> boxes;
};

struct LevelRunResult {
    double secondsPerStep = 0.0;
    double rigHeight = 0.0;  // mean height of the rigs above the ground at the end, metres
    int boxesAsleep = 0;
    // This engine only, per timed step: milliseconds in collision detection
    // and in the solve with the integration, and the solver's passes.
    double detectMs = 0.0;
    double solveMs = 0.0;
    double passes = 0.0;
};

inline LevelRunResult RunOursOnLevel(const LevelSceneSetup& setup, float dt, int settleSteps,
                                     int timedSteps) {
    OurLevelScene scene(setup);
    PhysicsWorld& world = scene.level.scene.world;
    for (int i = 0; i < settleSteps; ++i)
        world.Step(dt);
    LevelRunResult result;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i) {
        world.Step(dt);
        result.detectMs += static_cast<double>(world.collisionMs);
        result.solveMs += static_cast<double>(world.solveMs);
        result.passes += world.lastPassCount;
    }
    const auto end = std::chrono::steady_clock::now();
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
    result.detectMs /= timedSteps;
    result.solveMs /= timedSteps;
    result.passes /= timedSteps;
    for (const RigidBody* rig : scene.rigs) {
        const Vec3& p = rig->position;
        result.rigHeight += static_cast<double>(p.y - 0.1f * HillHeight(10.0f * p.x, 10.0f * p.z));
    }
    if (!scene.rigs.empty()) result.rigHeight /= static_cast<double>(scene.rigs.size());
    for (const RigidBody* box : scene.boxes)
        result.boxesAsleep += box->sleepState == kAsleep ? 1 : 0;
    return result;
}

}  // namespace bm::bench
