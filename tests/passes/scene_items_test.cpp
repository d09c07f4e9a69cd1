#include "passes/scene_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/passes/passes_fixture.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::kHalf;
using test::kOrigin;
using test::ModelBuilder;
using test::PassesTest;
using test::WorldLevelBuilder;

int32_t BoxModel(uint8_t flags = 0) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0, flags));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    return b.Install();
}

class SceneItemsTest : public PassesTest {
protected:
    // A context for view 0 with its visible chunks, as the world pass makes
    // it, then the collection.
    WorldPassContext Collect(int32_t budget = 3000) {
        WorldPassContext c;
        c.view = &RaceViews[0];
        c.inputs = inputs_;
        SetupViewRange(c, nullptr);
        c.itemBudget = budget;
        BuildFrustumPlanes(c);
        CollectVisibleChunks(c);
        SortKeyPairs(VisibleChunks.entries, VisibleChunks.count);
        CollectSceneItems(c);
        return c;
    }
    static std::vector<uint32_t> Values() {
        std::vector<uint32_t> values;
        for (int32_t i = 0; i < SceneItems.ItemCount; ++i)
            values.push_back(SceneItems.Items[i].value);
        std::sort(values.begin(), values.end());
        return values;
    }
    static uint32_t Item(uint32_t kind, uint32_t index) { return kind << kItemKindShift | index; }
    // Collects view 0 and draws every item in one object pass; only the
    // pass's draws stay recorded.
    void DrawAllItems() {
        WorldPassContext c = Collect();
        BeginObjectPass(*c.view, c.inputs, false);
        Forget();
        for (int32_t i = 0; i < c.itemCount; ++i)
            DrawSceneItem(c, i, 3);
        EndObjectPass();
    }
};

TEST_F(SceneItemsTest, ObjectsAreCutByTheirViewDistanceScaleAndTheLimits) {
    const int32_t model = BoxModel();
    WorldLevelBuilder level(32, 32);
    const int16_t near = level.AddObjectDef(static_cast<int16_t>(model), 0, 10.0f, 100.0f);
    const int16_t far = level.AddObjectDef(static_cast<int16_t>(model), 0, 10.0f, 20000.0f);
    const int16_t kickable = level.AddObjectDef(static_cast<int16_t>(model), 5, 10.0f, 20000.0f, 0);
    const int16_t fixed = level.AddObjectDef(static_cast<int16_t>(model), 5, 10.0f, 20000.0f, -1);
    // Along the view axis from the camera at (0, 0, 0) looking +z. Scene
    // objects end up sorted by cell: the order of the indices below is the
    // order in which they are added per cell.
    level.AddSceneObject(near, 0.0f, 0.0f, 199.0f, {0, 0, 0, 1}, 2.0f);  // 0: within 200
    level.AddSceneObject(near, 0.0f, 0.0f, 201.0f, {0, 0, 0, 1}, 2.0f);  // 1: beyond
    level.AddSceneObject(kickable, 0.0f, 0.0f, 1190.0f);                 // 2
    level.AddSceneObject(fixed, 0.0f, 0.0f, 690.0f);                     // 3
    level.AddSceneObject(fixed, 5.0f, 0.0f, 710.0f);                     // 4: beyond 700
    level.AddSceneObject(kickable, 5.0f, 0.0f, 1210.0f);                 // 5: beyond 1200
    level.AddSceneObject(far, 0.0f, 0.0f, 15350.0f);                     // 6
    level.AddSceneObject(far, 0.0f, 0.0f, 15370.0f);                     // 7: beyond 15360
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    Config.ViewDistLevel = 0;
    test::PlaceCamera(RaceViews[0], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Collect();
    // The indices after the sort into cells.
    std::vector<float> listed;
    for (int32_t i = 0; i < SceneItems.ItemCount; ++i) {
        const uint32_t index = SceneItems.Items[i].value & kItemIndexMask;
        listed.push_back(Scenario.SceneObjects[index].position[2]);
    }
    EXPECT_EQ(listed, (std::vector<float>{199.0f, 690.0f, 1190.0f, 15350.0f})) << "nearest first";
    // The cube view cuts at 1000.
    RaceViews[0].reduced = true;
    Collect();
    EXPECT_EQ(SceneItems.ItemCount, 2);
}

TEST_F(SceneItemsTest, TheMapViewDrawsOnlyLargeObjects) {
    const int32_t model = BoxModel();
    WorldLevelBuilder level(4, 4);
    const int16_t small = level.AddObjectDef(static_cast<int16_t>(model), 0, 199.0f);
    const int16_t large = level.AddObjectDef(static_cast<int16_t>(model), 0, 100.0f);
    level.AddSceneObject(small, 100.0f, 0.0f, 100.0f);
    level.AddSceneObject(large, 200.0f, 0.0f, 100.0f, {0, 0, 0, 1}, 2.0f);
    level.AddHeightfield(
        0, 0, 2, [](float, float) { return 0.0f; }, level.AddMaterial(1));
    level.Finish();
    Scenario.TerrainMinY = -6000.0f;
    ASSERT_TRUE(AssignWorldLevel());
    RenderView& view = RaceViews[0];
    // 20,000 units above the lowest point: objects below radius x scale 200
    // are too small to see.
    test::PlaceCamera(view, 0.0f, 14000.0f, 0.0f, 0.0f, -1.0f, 0.001f);
    view.map = true;
    Collect();
    ASSERT_EQ(SceneItems.ItemCount, 1);
    EXPECT_EQ(Scenario.SceneObjects[SceneItems.Items[0].value & kItemIndexMask].objectDef, large);
}

TEST_F(SceneItemsTest, TrackObjectsFollowTheTrackWindow) {
    const int32_t model = BoxModel();
    WorldLevelBuilder level(2, 2);
    const int16_t def = level.AddObjectDef(static_cast<int16_t>(model));
    level.Finish();
    TrackObjects& objects = Roads().trackObjects;
    for (const int32_t segment : {5, 300, -1}) {
        TrackObject o;
        o.definition = def;
        o.position[2] = 300.0f + static_cast<float>(objects.objects.size());
        o.segment = segment;
        objects.objects.push_back(o);
    }
    // All three in the cell of the camera (chunk (1, 1)).
    Scenario.Quads[3].firstTrackObject = 0;
    Scenario.Quads[3].trackObjectCount = 3;
    ASSERT_TRUE(AssignWorldLevel());
    Roads().track.count = 500;
    Roads().track.closed = true;
    Roads().cars[0].trackPosition.segment = 500;  // ... nearly: targets 480 and 40 after wrapping
    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 100.0f, 0.0f, 100.0f, 0.0f, 0.0f, 1.0f);
    view.followedCar = 0;
    view.trackWindow[0] = 480.0f;
    view.trackWindow[1] = 40.0f;
    Roads().cars[0].trackPosition.segment = 0;  // targets 480 and 60
    WorldPassContext c = Collect();
    EXPECT_EQ(c.trackStart, 480);
    EXPECT_EQ(Values(), (std::vector<uint32_t>{Item(kItemTrackObject, 0), Item(kItemTrackObject, 2)}))
        << "segment 5 lies in the wrapped window, 300 does not; unbound objects always";
    // Alpha: segment 5 of the window 480 .. 40 is fully there; the first
    // segment of an unwrapped window is invisible, ten in it is opaque.
    EXPECT_FLOAT_EQ(TrackWindowAlpha(5, 480.0f, 40.0f), 1.0f);
    EXPECT_FLOAT_EQ(TrackWindowAlpha(100, 100.0f, 300.0f), 0.0f);
    EXPECT_FLOAT_EQ(TrackWindowAlpha(105, 100.0f, 300.0f), 0.5f);
    EXPECT_FLOAT_EQ(TrackWindowAlpha(110, 100.0f, 300.0f), 1.0f);
    EXPECT_FLOAT_EQ(TrackWindowAlpha(-1, 100.0f, 300.0f), 1.0f);
}

TEST_F(SceneItemsTest, TheBudgetEndsTheChunkWalkButNotTheDrawList) {
    const int32_t model = BoxModel();
    WorldLevelBuilder level(8, 1);
    const int16_t def = level.AddObjectDef(static_cast<int16_t>(model));
    // Two objects in each of the chunks 4, 5, 6, 7 (the camera's chunk is 4).
    for (int32_t chunk = 4; chunk < 8; ++chunk) {
        const float x = static_cast<float>(chunk - 4) * 1024.0f + 500.0f;
        level.AddSceneObject(def, x, 0.0f, 100.0f);
        level.AddSceneObject(def, x + 10.0f, 0.0f, 100.0f);
    }
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    test::PlaceCamera(RaceViews[0], 500.0f, 0.0f, -3000.0f, 0.0f, 0.0f, 1.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 3; ++k)
        QueueModelInstance(RaceViews[0], 0.0f, 0.0f, 50.0f, 1.0f, model, identity, 0.0f, -1, nullptr, nullptr,
                           DrawKind::Car);
    const WorldPassContext c = Collect(5);
    int32_t objects = 0;
    int32_t queued = 0;
    for (int32_t i = 0; i < SceneItems.ItemCount; ++i) {
        const uint32_t kind = SceneItems.Items[i].value >> kItemKindShift;
        objects += kind == kItemSceneObject ? 1 : 0;
        queued += kind == kItemDrawList ? 1 : 0;
    }
    // The budget of 5 is reached in the third chunk: its second object and
    // the fourth chunk are not listed; every queued model is.
    EXPECT_EQ(objects, 5);
    EXPECT_EQ(queued, 3);
    EXPECT_EQ(c.itemCount, 8);
    EXPECT_EQ(DrawList.Count, 0) << "the collection empties the draw list";
}

TEST_F(SceneItemsTest, DynamicObjectsOfScriptGroupsAndDamagedLists) {
    struct Groups final : ScriptGroupSource {
        int32_t show = 0;
        int32_t marker = 0;
        int32_t relais = 0;
        int32_t ShowGroupCount(int32_t) const override { return show; }
        int32_t ShowMarkerCount(int32_t) const override { return marker; }
        int32_t RelaisMask(int32_t) const override { return relais; }
    } groups;
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    b.AddDummy(7, kOrigin, 5.0f, 0.0f, 1.0f, 0xFFFFFFFFu, 0x0001);  // light group 1
    const int32_t model = b.Install();
    WorldLevelBuilder level(2, 2);
    const int16_t def = level.AddObjectDef(static_cast<int16_t>(model));
    level.Finish();
    // Three objects in chunk (1, 1); the list 0 -> 1 -> 2 -> 0 goes round.
    for (int k = 0; k < 3; ++k) {
        DynamicObject o;
        o.objectDef = def;
        o.position[0] = 100.0f + 30.0f * static_cast<float>(k);
        o.position[2] = 300.0f;
        o.next = (k + 1) % 3;
        o.value2 = k == 2 ? 4 : -1;
        Scenario.DynamicObjects.push_back(o);
    }
    Scenario.Quads[3].firstDynamicObject = 0;
    Scenario.Quads[3].dynamicObjectCount = 3;
    ASSERT_TRUE(AssignWorldLevel());
    test::PlaceCamera(RaceViews[0], 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    inputs_.ScriptGroups = &groups;
    Collect();
    EXPECT_EQ(Values(), (std::vector<uint32_t>{Item(kItemDynamicObject, 0), Item(kItemDynamicObject, 1)}))
        << "three steps at most; the group is hidden";
    groups.show = 1;
    const WorldPassContext c = Collect();
    EXPECT_EQ(SceneItems.ItemCount, 3);
    // The group's object emits its flare only while the marker counter is up
    // and its light group is in the relais mask.
    PassMarkers.Recording = true;
    auto flaresOfGroupObject = [&] {
        PassMarkers.Clear();
        BeginObjectPass(*c.view, c.inputs, false);
        for (int32_t i = 0; i < c.itemCount; ++i) {
            if ((SceneItems.Items[i].value & kItemIndexMask) == 2) DrawSceneItem(c, i, 3);
        }
        EndObjectPass();
        return PassMarkers.Flares.size();
    };
    EXPECT_EQ(flaresOfGroupObject(), 0u);
    groups.marker = 1;
    EXPECT_EQ(flaresOfGroupObject(), 0u) << "relais mask 0";
    groups.relais = 1;
    EXPECT_EQ(flaresOfGroupObject(), 1u);
    EXPECT_EQ(ModelPass.LightGroupMask, -1) << "the mask holds for one draw";
    // A link out of the table ends the walk there.
    Scenario.DynamicObjects[0].next = 99;
    Collect();
    EXPECT_EQ(Values(), (std::vector<uint32_t>{Item(kItemDynamicObject, 0)}));
}

TEST_F(SceneItemsTest, DrawListEntriesDrawPartsWithoutPaintAndAlternatives) {
    // A model with a paintable part and a plain one; its alternative has one
    // box of its own.
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0, 0x02));
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    b.AddBox(0, 1, kOrigin, kHalf);
    const int32_t model = b.Install();
    ModelBuilder alt;
    alt.AddMaterial(test::MakeMaterial(1, 0));
    alt.AddNode(-1);
    alt.AddBox(0, 0, kOrigin, kHalf);
    const int32_t altSlot = alt.Install();
    Models.AltModelTable[model] = Models.ModelTable[altSlot];
    Models.ModelTable[altSlot] = nullptr;

    WorldLevelBuilder level(2, 2);
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        int32_t startNode;
        DrawKind kind;
        std::vector<int64_t> starts;
        size_t vertexBuffer;  // 0 the model's, 1 the alternative's
    };
    const Case cases[] = {
        {-1, DrawKind::Car, {0, 36}, 0},
        {0, DrawKind::Car, {36}, 0},
        {-1, DrawKind::LooseProp, {0}, 1},
    };
    for (const Case& k : cases) {
        ASSERT_GE(QueueModelInstance(RaceViews[0], 0.0f, 100.0f, 0.0f, 1.0f, model, identity, 0.0f,
                                     k.startNode, nullptr, nullptr, k.kind),
                  0);
        DrawAllItems();
        std::vector<int64_t> starts;
        for (const DrawSeen& d : Draws())
            starts.push_back(d.startIndex);
        EXPECT_EQ(starts, k.starts) << static_cast<int>(k.kind);
        const Model* drawn = k.vertexBuffer == 0 ? ModelAt(model) : Models.AltModelTable[model];
        ASSERT_FALSE(Draws().empty());
        EXPECT_EQ(Draws()[0].stream0, drawn->vertexBuffer->backend_buffer()->id());
    }
}

// A car's entry carries its own brake colour and brake materials to the
// model pass: its tail-light part glows, its paint does not.
TEST_F(SceneItemsTest, ACarEntrysBrakeLightsGlowWhenItIsDrawn) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    b.AddBox(0, 0, kOrigin, kHalf);
    b.AddBox(0, 1, kOrigin, kHalf);
    const int32_t model = b.Install();
    WorldLevelBuilder level(2, 2);
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int32_t entry = QueueModelInstance(RaceViews[0], 0.0f, 100.0f, 0.0f, 1.0f, model, identity, 0.0f,
                                             -1, nullptr, nullptr, DrawKind::Car);
    ASSERT_GE(entry, 0);
    DrawList.Entries[entry].brakeColour = 0xFF0000u;
    DrawList.Entries[entry].brakeMaterials[0] = 2;
    DrawAllItems();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].PixelConstant("EmissiveColor"), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Draws()[1].PixelConstant("EmissiveColor"), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f}));
}

// A car's entry carries its shade to the model pass; an unshaded entry drawn
// after it has the full sun.
TEST_F(SceneItemsTest, ACarEntrysShadeGoesWithItsOwnDrawOnly) {
    const int32_t model = BoxModel();
    WorldLevelBuilder level(2, 2);
    level.Finish();
    ASSERT_TRUE(AssignWorldLevel());
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int32_t car = QueueModelInstance(RaceViews[0], 0.0f, 100.0f, 0.0f, 1.0f, model, identity, 0.0f, -1,
                                           nullptr, nullptr, DrawKind::Car);
    const int32_t farther = QueueModelInstance(RaceViews[0], 0.0f, 100.0f, 50.0f, 1.0f, model, identity, 0.0f,
                                               -1, nullptr, nullptr, DrawKind::Car);
    ASSERT_GE(car, 0);
    ASSERT_GE(farther, 0);
    DrawList.Entries[car].shade = 0.25f;
    DrawAllItems();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].PixelConstant("ShadowShade"), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(Draws()[1].PixelConstant("ShadowShade"), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace bm
