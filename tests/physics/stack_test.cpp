#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using testing::PhysicsScene;

void BuildStack(PhysicsScene& scene) {
    scene.AddGround();
    for (int i = 0; i < 5; ++i)
        scene.AddBox({0.0f, 0.5f + 1.0f * static_cast<float>(i) + 0.01f, 0.0f}, {1.0f, 1.0f, 1.0f});
}

TEST(BoxStack, Probe) {
    PhysicsScene scene;
    BuildStack(scene);
    for (int step = 0; step < 600; ++step) {
        scene.world.Step(1.0f / 60.0f);
        if (step % 60 == 0 || step == 599) {
            std::printf("t=%d contacts=%d pairs=%d:", step, scene.world.contactCount, scene.world.pairCount);
            for (size_t i = 1; i < scene.bodies().size(); ++i) {
                const RigidBody& b = *scene.bodies()[i];
                std::printf(" (%.4f %.4f %.4f s%d)", double(b.position.x), double(b.position.y), double(b.position.z), b.sleepState);
            }
            std::printf("\n");
        }
    }
}

}  // namespace
}  // namespace bm
