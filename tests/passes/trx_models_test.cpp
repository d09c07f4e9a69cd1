/*
 * Checks which detail level a tree model gets, how its sorted list entries become draws, and how
 * the rotor texture is swapped and given back. The selection tests put a model in a slot and ask
 * for a level directly. The drawing tests fill the scene item list by hand, open an object pass,
 * draw, and then read the recorded draws, the bound textures or the counters. Slots, scene
 * objects, the item list and the instance block are shared global state, so a test that changes
 * them must leave them fit for teardown.
 */
#include "passes/trx_models.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "passes/rotor_disc.h"
#include "render/dynamic_buffers.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::PassesTest;

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

class TrxModelsTest : public PassesTest {
protected:
    // Whatever a test leaves in a slot is freed here, so a test must not free such a model itself
    // without clearing the slot. The slots are emptied before the fixture's own teardown runs.
    void TearDown() override {
        for (int32_t slot = 0; slot < kTreeSlotCount; ++slot) {
            test::FreeTrxModel(TrxTreeModels.slots[slot]);
            TrxTreeModels.slots[slot] = nullptr;
        }
        PassesTest::TearDown();
    }
    // A scene object for the .trx list at a position.
    static uint32_t AddInstance(float x, float y, float z) {
        SceneObject o;
        o.position[0] = x;
        o.position[1] = y;
        o.position[2] = z;
        Scenario.SceneObjects.push_back(o);
        // The index is that of the object just appended, so it stays right as long as later
        // objects are only added at the end.
        return static_cast<uint32_t>(Scenario.SceneObjects.size() - 1);
    }
};

TEST_F(TrxModelsTest, TheLevelOfDetailFollowsTheDistanceBands) {
    TrxTreeModels.slots[3] = test::MakeTrxModel(0.25f);
    test::PlaceCamera(RaceViews[0], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    struct Case {
        float z;
        int32_t lod;
    };
    // The upper end of a band belongs to the band: 1500 is still level 0 and 1500.1 is level 1.
    // Past 15360 there is no level, and a point behind the camera gives -1 although its distance
    // of 100 would fit the first band.
    for (const Case& c : {Case{1500.0f, 0}, Case{1500.1f, 1}, Case{4000.0f, 1}, Case{4000.1f, 2},
                          Case{15360.0f, 2}, Case{15361.0f, -1}, Case{-100.0f, -1}}) {
        EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 3, 0.0f, 0.0f, c.z, 1.0f), c.lod) << c.z;
    }
    // The bounding sphere counts: touching the frustum by less than its
    // radius is still inside; an empty slot or band gives nothing.
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 3, -1000.0f - 0.3f, 0.0f, 1000.0f, 1.0f), 0);
    // With a side plane at 45 degrees, x = -1000 at depth 1000 lies on the plane. Going 0.3
    // further puts the centre about 0.21 outside, less than the radius of 0.5; going 1.5 further
    // puts it about 1.06 outside. The distance is about 1415 in both cases, within the first band,
    // so the plane alone decides.
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 3, -1000.0f - 1.5f, 0.0f, 1000.0f, 1.0f), -1);
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 4, 0.0f, 0.0f, 100.0f, 1.0f), -1);
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, -1, 0.0f, 0.0f, 100.0f, 1.0f), -1);
    // A distance of 2000 falls in band 1, whose entry names the level to use. An entry of -1 turns
    // that band off while the others keep theirs.
    TrxTreeModels.slots[3]->effectiveLevel[1] = -1;
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 3, 0.0f, 0.0f, 2000.0f, 1.0f), -1);
    TrxTreeModels.slots[3]->effectiveLevel[1] = 7;  // damaged: not a level
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 3, 0.0f, 0.0f, 2000.0f, 1.0f), -1);
}

TEST_F(TrxModelsTest, ShadowViewsMoveTheSidePlanesOutAndIgnoreTheForwardPlane) {
    TrxTreeModels.slots[0] = test::MakeTrxModel(0.25f);  // radius 0.5
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    view.shadowView = true;
    view.horizontalExtent = 200.0f;
    view.verticalExtent = 200.0f;
    // The planes are derived from the extents, so this call has to follow them. An extent of 200
    // puts the sides at 100 either way; with the radius of 0.5 the limit for a centre is 100.5,
    // which the two x values below straddle.
    UpdateOrthoFrustumPlanes(view);
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 0, 100.4f, 0.0f, 50.0f, 1.0f), 0)
        << "outside the box by less than the radius";
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 0, 100.6f, 0.0f, 50.0f, 1.0f), -1);
    EXPECT_EQ(SelectTrxLod(RaceViews[0], kIdentity, 0, 0.0f, 0.0f, -500.0f, 1.0f), 0)
        << "behind: no forward plane";
}

TEST_F(TrxModelsTest, GroupsAreDrawnByLevelThenModel) {
    TrxTreeModels.slots[5] = test::MakeTrxModel();
    TrxTreeModels.slots[2] = test::MakeTrxModel();
    const uint32_t a = AddInstance(0.0f, 0.0f, 100.0f);
    const uint32_t b = AddInstance(10.0f, 0.0f, 200.0f);
    const uint32_t c = AddInstance(20.0f, 0.0f, 2000.0f);
    // The entries go in out of order on purpose. The level outranks the model in the key, so model
    // 5 at level 0 sorts before model 2 at level 1, and the squared distance then puts a before b.
    SceneItems.Trx[0] = {TrxItemKey(1, 2, 2000.0f * 2000.0f), c};
    SceneItems.Trx[1] = {TrxItemKey(0, 5, 100.0f * 100.0f), a};
    SceneItems.Trx[2] = {TrxItemKey(0, 5, 200.0f * 200.0f), b};
    SceneItems.TrxCount = 3;
    SortKeyPairs(SceneItems.Trx, 3);
    BeginObjectPass(RaceViews[0], inputs_, false);
    ModelPass.ModelPassMode = 1;
    // Clears what was recorded while the pass was opened, so that the draws read below are those
    // of the instances.
    Forget();
    DrawTrxInstances(RaceViews[0], 3);
    EndObjectPass();
    std::vector<uint32_t> buffers;
    for (const DrawSeen& d : Draws()) {
        if (d.stream0 == TrxTreeModels.slots[5]->vertexBuffer->backend_buffer()->id()) buffers.push_back(50);
        if (d.stream0 == TrxTreeModels.slots[5]->leafBuffer->backend_buffer()->id()) buffers.push_back(51);
        if (d.stream0 == TrxTreeModels.slots[2]->vertexBuffer->backend_buffer()->id()) buffers.push_back(20);
        if (d.stream0 == TrxTreeModels.slots[2]->leafBuffer->backend_buffer()->id()) buffers.push_back(21);
    }
    // Model 5 at level 0 (two instances, each list), then model 2 at level 1.
    EXPECT_EQ(buffers, (std::vector<uint32_t>{50, 50, 51, 51, 20, 21}));
    // The first draw's instance transform is the nearer instance of model 5.
    const std::vector<float> inst = Draws()[0].VertexConstant("InstWorld");
    // The transform is three rows of four with the translation at the end of each row, so index 3
    // is x and index 11 is z.
    ASSERT_EQ(inst.size(), 12u);
    EXPECT_EQ(inst[3], 0.0f);
    EXPECT_EQ(inst[11], 100.0f);
    EXPECT_EQ(WorldCounters.TrxCounter, 3);
    // Six draws of 12 triangles: three instances, each with a trunk and a leaf draw.
    EXPECT_EQ(WorldCounters.TriangleCounter, 6 * 12);
}

TEST_F(TrxModelsTest, OnlyOpaqueAndAlphaTestedMeshesAreDrawn) {
    TrxTreeModels.slots[1] = test::MakeTrxModel(20.0f, 1);  // the leaves blend
    SceneItems.Trx[0] = {TrxItemKey(0, 1, 100.0f), AddInstance(0.0f, 0.0f, 10.0f)};
    SceneItems.TrxCount = 1;
    BeginObjectPass(RaceViews[0], inputs_, false);
    Forget();
    DrawTrxInstances(RaceViews[0], 1);
    EndObjectPass();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].vertexProgram, 24) << "the trunk only";
}

TEST_F(TrxModelsTest, MissingTexturesAreWhiteOnStagesZeroAndTwoAndTheNeutralTintOnStageOne) {
    TrxTreeModels.slots[0] = test::MakeTrxModel();
    SceneItems.Trx[0] = {TrxItemKey(0, 0, 100.0f), AddInstance(0.0f, 0.0f, 100.0f)};
    SceneItems.TrxCount = 1;
    RenderDevice* device = CurrentRenderDevice;
    ASSERT_NE(StdTextures.SolidTintTexture, nullptr);
    // If the tint and the white texture were the same object, the check of stage 1 below would
    // prove nothing.
    ASSERT_NE(StdTextures.SolidTintTexture, StdTextures.SolidWhiteTexture);
    BeginObjectPass(RaceViews[0], inputs_, false);
    DrawTrxInstances(RaceViews[0], 1);
    // The bindings are read while the pass is still open, before ending it can change them.
    EXPECT_EQ(device->bound_texture(0), StdTextures.SolidWhiteTexture);
    EXPECT_EQ(device->bound_texture(1), StdTextures.SolidTintTexture);
    EXPECT_EQ(device->bound_texture(2), StdTextures.SolidWhiteTexture);
    EndObjectPass();
}

// Damaged mesh records, ranges and list entries of a loaded model: what lies
// outside the model is not drawn and the rest of the model still is.
TEST_F(TrxModelsTest, RecordsAndEntriesOutsideTheModelAreNotDrawn) {
    std::vector<std::string> log;
    test::LogToVector capture(log);
    SetLogObserver(&capture);
    struct Case {
        const char* what;
        void (*damage)(TrxTreeModel&);
        int32_t key;  // of the one list entry
        std::vector<int32_t> programs;
        bool logged;
    };
    const int32_t key = TrxItemKey(0, 0, 100.0f);
    // Both the trunk, program 24, and the leaves, program 25, are expected from a whole model, so
    // a missing number tells which list was refused. A bad mesh record is logged; a bad run, range
    // or key is passed over silently, and an overlong run still draws the records that exist. The
    // tables parts and levels take the list as first index, levelRecord as second, which is why
    // [0][1] there hides the leaves of level 0.
    const Case cases[] = {
        {"whole", [](TrxTreeModel&) {}, key, {24, 25}, false},
        {"trunk indices", [](TrxTreeModel& m) { m.parts[0][0].firstIndex = 40; }, key, {25}, true},
        {"trunk triangles", [](TrxTreeModel& m) { m.parts[0][0].triangleCount = -1; }, key, {25}, true},
        {"leaf material", [](TrxTreeModel& m) { m.parts[1][0].material = 5; }, key, {24}, true},
        {"leaf vertices", [](TrxTreeModel& m) { m.parts[1][0].vertexCount = 25; }, key, {24}, true},
        {"record run past the records",
         [](TrxTreeModel& m) { m.levels[0][0].partCount = 40; },
         key,
         {24, 25},
         false},
        {"record run before the records",
         [](TrxTreeModel& m) { m.levels[1][0].firstPart = 3; },
         key,
         {24},
         false},
        {"range of a level", [](TrxTreeModel& m) { m.levelRecord[0][1] = 9; }, key, {24}, false},
        {"model of the key", [](TrxTreeModel&) {}, TrxItemKey(0, 70, 100.0f), {}, false},
        {"level of the key", [](TrxTreeModel&) {}, TrxItemKey(3, 0, 100.0f), {}, false},
    };
    const uint32_t object = AddInstance(0.0f, 0.0f, 100.0f);
    // Each case gets a model of its own, kept to the end (a refused record is
    // logged once per loaded model).
    std::vector<TrxTreeModel*> models;
    for (const Case& c : cases) {
        models.push_back(test::MakeTrxModel());
        TrxTreeModels.slots[0] = models.back();
        c.damage(*models.back());
        SceneItems.Trx[0] = {c.key, object};
        // The key is good but the index is one past the last scene object, so in every case this
        // entry must add neither a draw nor an instance record.
        SceneItems.Trx[1] = {key, object + 1};  // no such scene object
        SceneItems.TrxCount = 2;
        DynamicBuffers.InstanceBatch = {};
        // Cleared after the damage is done, so a message counts only if it comes from the pass
        // itself.
        log.clear();
        BeginObjectPass(RaceViews[0], inputs_, false);
        ModelPass.ModelPassMode = 1;
        Forget();
        DrawTrxInstances(RaceViews[0], 2);
        ModelPass.ModelPassMode = 0;
        EndObjectPass();
        std::vector<int32_t> programs;
        for (const DrawSeen& d : Draws())
            programs.push_back(d.vertexProgram);
        EXPECT_EQ(programs, c.programs) << c.what;
        EXPECT_EQ(!log.empty(), c.logged) << c.what;
        EXPECT_LE(DynamicBuffers.InstanceBatch.count, 1) << c.what;
    }
    // The last model is both in the slot and in the list. Without clearing the slot, teardown
    // would free it a second time.
    TrxTreeModels.slots[0] = nullptr;
    for (TrxTreeModel* m : models)
        test::FreeTrxModel(m);
    // The observer is a local object, so it must be unhooked before it goes out of scope.
    SetLogObserver(nullptr);
}

TEST_F(TrxModelsTest, TwoViewsOfAFullListNeverWritePastTheBlock) {
    TrxTreeModels.slots[0] = test::MakeTrxModel();
    const uint32_t object = AddInstance(0.0f, 0.0f, 100.0f);
    // Distances rise with k, so the list is already in key order and needs no sorting.
    for (int32_t k = 0; k < kSceneItemCapacity; ++k)
        SceneItems.Trx[k] = {TrxItemKey(0, 0, static_cast<float>(k)), object};
    SceneItems.TrxCount = kSceneItemCapacity;
    backend_->set_recording(false);
    // Another user took 100 records of this frame's block first.
    DynamicBuffers.InstanceBatch = {0, 100};
    BeginObjectPass(RaceViews[0], inputs_, false);
    for (int view = 0; view < 3; ++view)
        DrawTrxInstances(RaceViews[0], kSceneItemCapacity);
    EndObjectPass();
    // 4,096 + 3,996 records fill the block; the third view draws none.
    EXPECT_EQ(DynamicBuffers.InstanceBatch.first + DynamicBuffers.InstanceBatch.count,
              static_cast<int32_t>(kInstanceTransformRecords));
    // The second view counts in full although 100 of its entries find no room, and the third adds
    // nothing here. Those 100 therefore appear in both counters: 8,192 counted and 4,196 dropped,
    // from 12,288 entries handed in.
    EXPECT_EQ(WorldCounters.TrxCounter, 2 * kSceneItemCapacity);
    EXPECT_EQ(WorldCounters.TrxDropped, 100 + kSceneItemCapacity);
    backend_->set_recording(true);
}

TEST_F(TrxModelsTest, TheRotorDiscTakesThePlaceOfRotorTgaAndGivesItBack) {
    RenderDevice* device = CurrentRenderDevice;
    const std::vector<uint32_t> texels(16, 0xFF202020u);
    // Four texels of 4 bytes make a row of 16 bytes, and four rows make 64.
    const TextureLevelData level{texels.data(), 16, 64};
    Texture* rotor = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    test::ModelBuilder b;
    Material blades = test::MakeMaterial(1, 0, 0, 0xFFFFFF, rotor);
    blades.texNames[0] = "ROTOR.tga";
    b.AddMaterial(blades);
    Material untextured = blades;  // class 0 keeps its texture
    untextured.MatClass[1] = 0;
    // The second material is a copy holding the same pointer, so the texture needs one more use
    // for it.
    rotor->AddRef();
    b.AddMaterial(untextured);
    const float half[3] = {1, 1, 1};
    const float origin[3] = {0, 0, 0};
    b.AddNode(-1);
    b.AddBox(0, 0, origin, half);
    const int32_t slot = b.Install();
    Material& m0 = ModelAt(slot)->materials[0];
    Material& m1 = ModelAt(slot)->materials[1];
    // Taken once the model is installed; the later checks compare with this number, so the swap
    // and its undoing must each leave the count balanced.
    const int32_t uses = rotor->UseCount();

    CreateRotorDisc();
    ASSERT_NE(RotorDisc.Target, nullptr);
    EXPECT_EQ(m0.textures[0], RotorDisc.Target);
    EXPECT_EQ(m1.textures[0], rotor);
    EXPECT_EQ(RotorDisc.Image, rotor);
    EXPECT_EQ(rotor->UseCount(), uses) << "the image's use replaces the material's";

    Forget();
    DrawRotorDisc(RaceViews[0], 0.05f);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 3u) << "one draw per level";
    // A step of 0.05 moves the angle by 0.5, a rate of ten per unit of time.
    EXPECT_FLOAT_EQ(RotorDisc.Angle, 0.5f);
    device->SetTexture(0, nullptr);  // the device's use of the bound image

    RestoreRotorTexture();
    EXPECT_EQ(m0.textures[0], rotor);
    EXPECT_EQ(RotorDisc.Target, nullptr);
    EXPECT_EQ(RotorDisc.Image, nullptr);
    EXPECT_EQ(rotor->UseCount(), uses);

    // Without any rotor material nothing stays made.
    m0.texNames[0] = "blade.tga";
    // The second material still carries the rotor name it was copied with, but its class 0 keeps
    // it from counting, so there is nothing to replace.
    CreateRotorDisc();
    EXPECT_EQ(RotorDisc.Target, nullptr);
    Forget();
    DrawRotorDisc(RaceViews[0], 0.05f);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 0u);
    RefCounted::Release(rotor);
}

}  // namespace
}  // namespace bm
