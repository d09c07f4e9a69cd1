#pragma once
// A scenario world with its object models: the world fixture with the model
// table in its start state, a fake of the physics' collision files that
// counts what it reads and destroys, and checks that every test gives back
// each device resource it made.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "render/render_targets.h"
#include "tests/support/model_writers.h"
#include "tests/support/object_writers.h"
#include "tests/world/world_fixture.h"
#include "world/debris_set.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/obj_values.h"
#include "world/scenario_objects.h"

namespace bm::test {

// A sphere that counts its destruction.
class CountedSphere final : public SphereShape {
public:
    CountedSphere(int* destroyed, float r) : destroyed_(destroyed) { radius = r; }
    ~CountedSphere() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// The collision files as the tests want them: every read is recorded; a
// file gives the list that make returns for its path (by default one
// counted sphere of radius 1), or nothing when make gives null.
class FakeCollisionReader final : public ObjectCollisionReader {
public:
    std::unique_ptr<CollisionShape> ReadCollisionFile(const char* path) override {
        reads.emplace_back(path);
        if (make) return make(path);
        return std::make_unique<CountedSphere>(&destroyed, 1.0f);
    }
    void BindCollisionShapesToModel(CollisionShape* shapes, int32_t model) override {
        binds.push_back({shapes, model});
    }

    struct Bind {
        CollisionShape* shapes;
        int32_t model;
    };
    std::vector<std::string> reads;
    std::vector<Bind> binds;
    int destroyed = 0;
    std::function<std::unique_ptr<CollisionShape>(const std::string&)> make;
};

class ObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetModelStateForTesting();
        FreeObjValues();
        ObjValues.loaded = true;  // no object-value script unless a test asks for one
        resourcesAtStart_ = device_->registered_count();
        Scenario.CollisionReader = &collision;
    }
    void TearDown() override {
        UnloadScenario(false, roads);
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
        ReleaseMirrorTarget();  // a cockpit's, kept until the graphics end
        for (int32_t slot = 0; slot < kDebrisSetSlots; ++slot)
            FreeDebrisModel(slot);
        EXPECT_EQ(TreeModels.usedSlots, 0) << "every tree was freed";
        EXPECT_EQ(TrxTreeModels.usedSlots, 0) << "every impostor was freed";
        ResetModelStateForTesting();
        FreeObjValues();
        EXPECT_EQ(device_->registered_count(), resourcesAtStart_) << "every device resource was released";
        WorldTest::TearDown();
    }

    // A scenario with the given object definitions and scene objects on an
    // empty terrain.
    void WriteObjectScenario(const std::string& name, const std::vector<QadObjectDef>& defs,
                             const std::vector<QadSceneObject>& placements = {}) const {
        WriteMinimalScenario(name, 1);
        QadFileData qad;
        qad.objectDefs = defs;
        qad.sceneObjects = placements;
        WriteTerrainFiles(name, 1, GeoFileData{}, qad);
    }

    std::string Objects(const std::string& name) const { return VariantFolder(name, 1) + "Objects/"; }

    // A one-quad model "<scenario>/Objects/<file>.mox" with one material.
    void WriteObjectModel(const std::string& scenario, const std::string& file,
                          const std::string& mtl = {}) const {
        MoxData mox;
        mox.AddRectXY(-2, 0, 2, 3, 0, 0);
        mox.materialIds = {1};
        dir.Write(Objects(scenario) + file + ".mox", WriteMox(mox));
        if (!mtl.empty()) dir.Write(Objects(scenario) + file + ".MTL", mtl);
    }

    int32_t ResourcesMade() { return device_->registered_count() - resourcesAtStart_; }

    FakeCollisionReader collision;

private:
    int32_t resourcesAtStart_ = 0;
};

}  // namespace bm::test
