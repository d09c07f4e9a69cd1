#pragma once
// Builds a generated scene in this engine and runs it.

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "bench/physics/bench_scenes.h"
#include "tests/support/physics_scenes.h"

namespace bm::bench {

// Every box shares one box shape and every sphere one sphere shape (the
// scenes use one size of each), as the reference engine's side does and as
// the game's objects of one kind share their definition's shapes.
inline void BuildScene(const SceneSetup& setup, test::PhysicsScene& scene) {
    scene.world.gravity = {0.0f, setup.gravity, 0.0f};
    for (const PlaneSetup& p : setup.planes) {
        RigidBody* plane =
            scene.AddPlane({p.point[0], p.point[1], p.point[2]}, {p.normal[0], p.normal[1], p.normal[2]});
        plane->friction = setup.friction;
        plane->restitution = setup.restitution;
    }
    const CollisionShape* box = nullptr;
    const CollisionShape* sphere = nullptr;
    for (const BodySetup& b : setup.bodies) {
        const Vec3 position{b.position[0], b.position[1], b.position[2]};
        if (b.kind == BodySetup::Box && box == nullptr) {
            auto shape = std::make_unique<ConvexShape>();
            shape->SetBox({2 * b.halfExtents[0], 2 * b.halfExtents[1], 2 * b.halfExtents[2]});
            FinishShapeList(shape.get());
            box = &scene.KeepShape(std::move(shape));
        } else if (b.kind == BodySetup::Sphere && sphere == nullptr) {
            auto shape = std::make_unique<SphereShape>();
            shape->radius = b.radius;
            FinishShapeList(shape.get());
            sphere = &scene.KeepShape(std::move(shape));
        }
        RigidBody* body = b.kind == BodySetup::Box
                              ? scene.AddBodyOfShape(*box, position, setup.density, 1.0f, b.orientation)
                              : scene.AddBodyOfShape(*sphere, position, setup.density, 1.0f);
        body->velocity = {b.velocity[0], b.velocity[1], b.velocity[2]};
        body->friction = setup.friction;
        body->restitution = setup.restitution;
    }
}

struct RunResult {
    double secondsPerStep = 0.0;
    int asleep = 0;          // bodies asleep at the end
    double meanY = 0.0;      // mean height of the bodies at the end
    double passes = 0.0;     // solver passes per timed step (this engine), iterations (reference)
    double heapBytes = 0.0;  // heap in use at the end of the run beyond what was in use before it
    // This engine only: milliseconds per timed step in collision detection
    // (broadphase and narrowphase) and in the solve with the integration
    // after it, as the world times them itself.
    double detectMs = 0.0;
    double solveMs = 0.0;
};

// Bytes of the C heap in use (both engines allocate through malloc).
inline double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

// Steps the scene settleSteps times untimed, then timedSteps times timed.
inline RunResult RunOurs(const SceneSetup& setup, float dt, int settleSteps, int timedSteps) {
    const double heapBefore = HeapInUse();
    test::PhysicsScene scene;
    BuildScene(setup, scene);
    for (int i = 0; i < settleSteps; ++i)
        scene.world.Step(dt);
    int64_t passes = 0;
    double detectMs = 0.0, solveMs = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i) {
        scene.world.Step(dt);
        passes += scene.world.lastPassCount;
        detectMs += scene.world.collisionMs;
        solveMs += scene.world.solveMs;
    }
    const auto end = std::chrono::steady_clock::now();
    RunResult result;
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
    result.passes = static_cast<double>(passes) / timedSteps;
    result.detectMs = detectMs / timedSteps;
    result.solveMs = solveMs / timedSteps;
    result.heapBytes = HeapInUse() - heapBefore;
    int dynamic = 0;
    for (const auto& body : scene.bodies()) {
        if (!body->IsDynamic()) continue;
        ++dynamic;
        result.asleep += body->sleepState == kAsleep ? 1 : 0;
        result.meanY += static_cast<double>(body->position.y);
    }
    if (dynamic > 0) result.meanY /= dynamic;
    return result;
}

}  // namespace bm::bench
