#pragma once
// Builds a generated scene in this engine and runs it.

#include <chrono>
#include <cstring>
#include <memory>

#include "bench/physics/bench_scenes.h"
#include "tests/support/physics_scenes.h"

namespace bm::bench {

inline void BuildScene(const SceneSetup& setup, test::PhysicsScene& scene) {
    scene.world.gravity = {0.0f, setup.gravity, 0.0f};
    for (const PlaneSetup& p : setup.planes) {
        RigidBody* plane =
            scene.AddPlane({p.point[0], p.point[1], p.point[2]}, {p.normal[0], p.normal[1], p.normal[2]});
        plane->friction = setup.friction;
        plane->restitution = setup.restitution;
    }
    for (const BodySetup& b : setup.bodies) {
        const Vec3 position{b.position[0], b.position[1], b.position[2]};
        RigidBody* body =
            b.kind == BodySetup::Box
                ? scene.AddBox(position, {2 * b.halfExtents[0], 2 * b.halfExtents[1], 2 * b.halfExtents[2]},
                               setup.density, b.orientation)
                : scene.AddSphere(position, b.radius, setup.density);
        body->velocity = {b.velocity[0], b.velocity[1], b.velocity[2]};
        body->friction = setup.friction;
        body->restitution = setup.restitution;
    }
}

struct RunResult {
    double secondsPerStep = 0.0;
    int asleep = 0;      // bodies asleep at the end
    double meanY = 0.0;  // mean height of the bodies at the end
};

// Steps the scene settleSteps times untimed, then timedSteps times timed.
inline RunResult RunOurs(const SceneSetup& setup, float dt, int settleSteps, int timedSteps) {
    test::PhysicsScene scene;
    BuildScene(setup, scene);
    for (int i = 0; i < settleSteps; ++i)
        scene.world.Step(dt);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i)
        scene.world.Step(dt);
    const auto end = std::chrono::steady_clock::now();
    RunResult result;
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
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
