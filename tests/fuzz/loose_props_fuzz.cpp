// The loose props' replay records (one recorded frame of 128 records of 60
// bytes) against a small level of two objects and two prop models: the
// records are read into the pool, the props get bodies in a world that
// steps once, and the pool is cleared after each input.

#include <cstdlib>
#include <memory>
#include <vector>

#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/level_builder.h"

namespace bm::fuzz {
namespace {

struct Scene {
    Scene()
        : builder(2, 2), pool(std::make_unique<LoosePropPool>()), world(std::make_unique<PhysicsWorld>()) {
        builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
        builder.SetPropModel(2, {-5, 0, -5}, {45, 10, 5}, 25.0f, 9,
                             {test::LevelBuilder::MakePropNode({0, 0, 0}, {-5, 0, -5}, {5, 10, 5}, 3),
                              test::LevelBuilder::MakePropNode({20, 0, 0}, {-5, 0, -5}, {5, 10, 5}, 6)});
        const int16_t crate = builder.AddObjectDef(0, 0, 1);
        const int16_t fence = builder.AddObjectDef(2, 0, 1);
        builder.AddObjectAt(PlacementList::Scene, crate, {0, 10, 0}, 0.5f);
        builder.AddObjectAt(PlacementList::Track, fence, {50, 10, 0}, 2.5f);
        builder.AddQuad({-500, 0, -500}, {500, 0, 500});
        // The fixed scene must be taken, or every input runs on an empty level.
        if (!level.Assign(builder.Build())) std::abort();
        pool->world = world.get();
        pool->level = &level;
    }
    test::LevelBuilder builder;
    LevelGeometry level;
    std::unique_ptr<LoosePropPool> pool;
    std::unique_ptr<PhysicsWorld> world;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    Scene& s = TheScene();
    MemorySource source(data);
    if (ReadLoosePropRecords(*s.pool, source)) {
        CreateLoosePropBodies(*s.pool);
        s.world->Step(1.0f / 30.0f);
        std::vector<uint8_t> out(kLoosePropFrameSize);
        WriteLoosePropRecords(*s.pool, out);
    }
    ResetLooseProps(*s.pool, {});
    ClearLooseProps(*s.pool);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    Scene& s = TheScene();
    SpawnLooseProp(*s.pool, 0.0f, -1, 0, -1, {0, 30, 0}, Mat3{}, 1.0f);
    SpawnLooseProp(*s.pool, 0.0f, -1, 2, 1, {40, 30, 0}, Mat3{}, 1.0f);
    LooseProp* whole = SpawnKickedObject(*s.pool, 0.0f, 0, 1.0f);
    whole->sourceKind = kPropFromSceneObject;
    whole->objectIndex = 0;
    whole->resting = 1;
    LooseProp* piece = SpawnLooseProp(*s.pool, 0.0f, 1, 2, 0, {50, 10, 0}, Mat3{}, 1.0f);
    piece->sourceKind = kPropFromTrackObject;
    piece->objectIndex = 0;
    std::vector<uint8_t> frame(kLoosePropFrameSize);
    WriteLoosePropRecords(*s.pool, frame);
    ClearLooseProps(*s.pool);
    return {frame};
}

}  // namespace bm::fuzz
