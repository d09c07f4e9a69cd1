// The scenario's emitter owners: which dummies become emitters, and where an
// owner's emitters fire from.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/render_view.h"
#include "effects/clouds.h"
#include "platform/math3d.h"
#include "platform/random.h"
#include "race/replay_state.h"
#include "tests/support/world_builder.h"
#include "world/emitter_owners.h"
#include "world/model_table.h"
#include "world/scenario.h"

namespace bm {
namespace {

class EmitterOwnersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScenarioStateForTesting();
        ResetModelStateForTesting();
        ResetEffectPools();
        Clouds.emitterCount = 0;
        ViewCount = 1;
        CurrentReplayState() = ReplayState{};
        owners_.AddTo(sources_);
    }
    void TearDown() override {
        ResetEffectPools();
        Clouds.emitterCount = 0;
        ResetModelStateForTesting();
        ResetScenarioStateForTesting();
    }

    // A model with a box, a light and two emitters; its slot.
    static int32_t EmitterModel() {
        test::ModelBuilder b;
        b.AddNode(-1);
        const float light[3] = {0.0f, 9.0f, 0.0f};
        b.AddDummy(7, light);
        const float chimney[3] = {10.0f, 20.0f, 0.0f};
        // size, interval, lifetime, colour, flags, direction
        b.AddDummy(kDummyKindEmitter, chimney, 3.0f, 0.5f, 2.0f, 0xFF405060u, 0, {0.0f, 1.0f, 0.0f});
        const float vent[3] = {0.0f, 5.0f, -4.0f};
        b.AddDummy(kDummyKindEmitter, vent, 1.0f, 0.25f, 1.0f, 0xFF000000u, 0, {0.0f, 0.0f, 2.0f});
        return b.Install();
    }

    // Fires every emitter once at the race clock 1 with no frame time.
    void FireAll() {
        for (int32_t i = 0; i < Clouds.emitterCount; ++i)
            Clouds.emitters[i].nextTime = 0.0f;
        UpdateEmitters(EffectStep{{1.0f, nullptr}, 0.0f, 12.0f}, sources_);
    }

    ScenarioEmitterOwners owners_;
    EmitterOwners sources_;
};

TEST_F(EmitterOwnersTest, AnEmitterDummyReadsItsFields) {
    DummyNode d;
    d.kind = kDummyKindEmitter;
    d.parameters[0] = 3.0f;
    d.parameters[1] = 0.5f;
    d.parameters[2] = 2.0f;
    d.colour = 0xFF405060u;
    d.transform[8] = 1.0f;
    d.transform[12] = 7.0f;
    d.transform[14] = -2.0f;
    const EmitterNode n = EmitterNodeOf(d);
    EXPECT_EQ(n.size, 3.0f);
    EXPECT_EQ(n.interval, 0.5f);
    EXPECT_EQ(n.lifetime, 2.0f);
    EXPECT_EQ(n.colour, 0x405060u);
    EXPECT_EQ(n.direction[0], 1.0f);
    EXPECT_EQ(n.position[0], 7.0f);
    EXPECT_EQ(n.position[2], -2.0f);
}

// The scenario's own emitter dummies first (owner index = the dummy's
// index), then each placed object's model emitters in model order; trees
// and objects without a model bring none.
TEST_F(EmitterOwnersTest, TheCollectionTakesTheScenarioDummiesThenTheObjects) {
    const int32_t model = EmitterModel();
    ASSERT_GE(model, 0);
    ScenarioState& s = Scenario;
    s.Dummies.resize(3);
    s.Dummies[0].kind = 10;
    s.Dummies[1].kind = kDummyKindEmitter;
    s.Dummies[2].kind = kDummyKindEmitter;
    ObjectDef box;
    box.modelNumber = static_cast<int16_t>(model);
    ObjectDef tree = box;
    tree.kind = kObjectKindTree;
    s.ObjectDefs = {box, tree};
    s.SceneObjects.resize(3);
    s.SceneObjects[0].objectDef = 1;  // a tree
    s.SceneObjects[1].objectDef = 0;
    s.SceneObjects[2].objectDef = -1;
    s.DynamicObjects.resize(2);
    s.DynamicObjects[1].objectDef = 0;
    s.PathObjects.resize(1);
    s.PathObjects[0].model = static_cast<int16_t>(model);
    CollectEmitterDummies(sources_);
    struct Want {
        uint32_t kind, owner;
        float interval;
    };
    const Want want[] = {{0, 1, 0.0f}, {0, 2, 0.0f},  {1, 1, 0.5f}, {1, 1, 0.25f},
                         {3, 1, 0.5f}, {3, 1, 0.25f}, {4, 0, 0.5f}, {4, 0, 0.25f}};
    ASSERT_EQ(Clouds.emitterCount, 8);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Clouds.emitters[i].ownerKind, want[i].kind) << i;
        EXPECT_EQ(Clouds.emitters[i].ownerIndex, want[i].owner) << i;
        EXPECT_EQ(Clouds.emitters[i].node.interval, want[i].interval) << i;
    }
}

// A turned object's smoke leaves its chimney where the model pass draws the
// chimney: the dummy turned by the same rows, scaled, moved.
TEST_F(EmitterOwnersTest, ATurnedObjectSmokesFromItsDrawnChimney) {
    const int32_t model = EmitterModel();
    ScenarioState& s = Scenario;
    ObjectDef box;
    box.modelNumber = static_cast<int16_t>(model);
    s.ObjectDefs = {box};
    s.SceneObjects.resize(1);
    SceneObject& o = s.SceneObjects[0];
    o.objectDef = 0;
    o.position[0] = 500.0f;
    o.position[2] = -100.0f;
    o.scale = 2.0f;
    const float half = 0.7853982f;  // a quarter turn about y
    o.orientation[1] = std::sin(half);
    o.orientation[3] = std::cos(half);
    CollectEmitterDummies(sources_);
    ASSERT_EQ(Clouds.emitterCount, 2);
    FireAll();
    ASSERT_EQ(Clouds.liveCount, 2);
    // The model pass: world = v.x row0 + v.y row1 + v.z row2 of
    // QuaternionToMatrix3, times the scale, plus the position.
    float rows[9];
    QuaternionToMatrix3(rows, o.orientation);
    const float chimney[3] = {10.0f, 20.0f, 0.0f};
    for (int j = 0; j < 3; ++j) {
        const float want =
            (chimney[0] * rows[j] + chimney[1] * rows[3 + j] + chimney[2] * rows[6 + j]) * 2.0f +
            o.position[j];
        EXPECT_NEAR(Clouds.clouds[0].startPosition[j], want, 0.11f) << j;  // jitter: 0.05 x the scale
    }
    EXPECT_NEAR(Clouds.clouds[0].startPosition[2], -120.0f, 0.11f);  // +x turned to -z
    // The vent blows along the object's turned z axis (now +x).
    EXPECT_GT(Clouds.clouds[1].direction[0], 0.99f);
}

TEST_F(EmitterOwnersTest, HiddenObjectsDoNotSmokePathObjectsAlwaysDo) {
    const int32_t model = EmitterModel();
    ScenarioState& s = Scenario;
    ObjectDef box;
    box.modelNumber = static_cast<int16_t>(model);
    s.ObjectDefs = {box};
    s.SceneObjects.resize(1);
    s.SceneObjects[0].objectDef = 0;
    s.SceneObjects[0].hidden = 1;
    s.PathObjects.resize(1);
    s.PathObjects[0].model = static_cast<int16_t>(model);
    s.PathObjects[0].position[1] = 100.0f;
    // The path object's matrix turns x to z (world = M v).
    const float m[9] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    std::copy_n(m, 9, s.PathObjects[0].orientation);
    CollectEmitterDummies(sources_);
    ASSERT_EQ(Clouds.emitterCount, 4);
    FireAll();
    ASSERT_EQ(Clouds.liveCount, 2);  // the path object's two
    EXPECT_NEAR(Clouds.clouds[0].startPosition[2], 10.0f, 0.06f);
    EXPECT_NEAR(Clouds.clouds[0].startPosition[1], 120.0f, 0.06f);
    // Standing again, the scene object smokes too: its two and the path
    // object's two more.
    s.SceneObjects[0].hidden = 0;
    FireAll();
    EXPECT_EQ(Clouds.liveCount, 6);
}

}  // namespace
}  // namespace bm
