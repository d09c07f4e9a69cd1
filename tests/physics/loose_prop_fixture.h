#pragma once
// A level built in memory with a physics world and a loose-prop pool linked
// to both, for the loose-prop, knocking and water tests.

#include <gtest/gtest.h>

#include <memory>

#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "tests/support/level_builder.h"

namespace bm::test {

class LoosePropTest : public ::testing::Test {
protected:
    LoosePropTest()
        : builder(4, 4), pool(std::make_unique<LoosePropPool>()), world(std::make_unique<PhysicsWorld>()) {}
    ~LoosePropTest() override {
        // The props leave the world before either goes.
        ClearLooseProps(*pool);
    }

    void Finish() {
        ASSERT_TRUE(level.Assign(builder.Build()));
        pool->world = world.get();
        pool->level = &level;
    }

    // Model 0: a crate of 10 units (1 m) without collision shapes, 7 damage
    // points; returns a kickable definition of it.
    int16_t AddCrateDef(int16_t looseClass = 1) {
        builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
        return builder.AddObjectDef(0, 0, looseClass);
    }

    // A spawned piece of model 0 (which must exist).
    LooseProp* SpawnPiece(float raceClock = 0.0f) {
        return SpawnLooseProp(*pool, raceClock, -1, 0, -1, {}, Identity(), 1.0f);
    }

    static Mat3 Identity() { return Mat3{}; }

    LevelBuilder builder;
    LevelGeometry level;
    // The world goes first: it lets go of the bodies it still holds.
    std::unique_ptr<LoosePropPool> pool;
    std::unique_ptr<PhysicsWorld> world;
};

}  // namespace bm::test
