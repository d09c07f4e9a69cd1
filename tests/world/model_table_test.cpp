// The model table: alternative models, freeing, paint and dirt.

#include <gtest/gtest.h>

#include "gfx/buffers.h"
#include "physics/collision_shape.h"
#include "render/std_textures.h"
#include "tests/world/model_fixture.h"

namespace bm::test {
namespace {

// A shape list that tells when it is destroyed.
struct CountedShape final : CollisionShape {
    explicit CountedShape(int* destroyed) : destroyed_(destroyed) {}
    // The base class has a virtual destructor, so deleting the object through a CollisionShape
    // pointer still counts here.
    ~CountedShape() override { ++*destroyed_; }
    // Points at a local variable of the test, which has to outlive the shape.
    int* destroyed_;
};

TEST_F(ModelTest, FreeingASlotFreesItsAlternativeAndShapes) {
    WriteTexture("Tex", "wall");
    WriteTexture("Tex", "broken");
    WriteModel("kiosk", QuadModel(), MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name wall.tga"}));
    WriteModel("kiosk_kp", QuadModel(2), MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name broken.tga"}));
    const int32_t slot = Load("kiosk", "Tex");
    // A second model with the same texture, to show that freeing the first does not take the wall
    // texture away from it.
    const int32_t other = Load("kiosk", "Tex");
    LoadAltModel(slot, "kiosk_kp.mox", "Tex", nullptr);
    ASSERT_NE(Models.AltModelTable[slot], nullptr);
    EXPECT_EQ(Models.UsedSlots, 2) << "the alternative takes no slot";
    EXPECT_EQ(Models.AltModelTable[slot]->partCount, 2);
    // Three models are loaded but only two textures count, because both kiosks share the wall.
    EXPECT_EQ(TexturesLoaded(), 2);
    int destroyed = 0;
    // Both shapes add to the same counter, so a count of 1 after the first FreeModel means that
    // exactly one of them was deleted.
    Models.ModelCollisionShapes[slot] = new CountedShape(&destroyed);
    Models.ModelCollisionShapes[other] = new CountedShape(&destroyed);
    FreeModel(slot, true);
    EXPECT_EQ(ModelAt(slot), nullptr);
    EXPECT_EQ(Models.AltModelTable[slot], nullptr);
    EXPECT_EQ(Models.ModelCollisionShapes[slot], nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TexturesLoaded(), 1) << "the alternative's texture is gone, the other model keeps the wall";
    // Without the flag the list is only forgotten (its owner frees it).
    CollisionShape* kept = Models.ModelCollisionShapes[other];
    // The pointer had to be saved first, since this call clears the table entry without deleting
    // the shape.
    FreeModel(other, false);
    EXPECT_EQ(Models.ModelCollisionShapes[other], nullptr);
    EXPECT_EQ(destroyed, 1);
    delete kept;
    EXPECT_EQ(Models.UsedSlots, 0);
}

TEST_F(ModelTest, AlternativeModels) {
    WriteModel("kiosk", QuadModel());
    WriteModel("kiosk_kp", QuadModel(2));
    MoxData box;
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // Three boxes make three parts, which tells this alternative from the two-part one it
    // replaces.
    box.AddBox(lo, hi, 0);
    box.AddBox(lo, hi, 0);
    box.AddBox(lo, hi, 0);
    box.materialIds = {1};
    WriteModel("kiosk_kp2", box);
    const int32_t slot = Load("kiosk");
    // Set before the alternatives are loaded, because an alternative takes over the main model's
    // value while it loads.
    ModelAt(slot)->objValue = 100;
    // A second alternative replaces the first (which is freed).
    LoadAltModel(slot, "kiosk_kp.mox", nullptr, nullptr);
    // Counted with the main model and the first alternative in place. Replacing one alternative
    // with another must come back to this number; a leaked buffer would raise it.
    const int32_t resources = ResourcesMade();
    LoadAltModel(slot, "kiosk_kp2.mox", nullptr, nullptr);
    ASSERT_NE(Models.AltModelTable[slot], nullptr);
    EXPECT_EQ(Models.AltModelTable[slot]->partCount, 3);
    EXPECT_EQ(ResourcesMade(), resources) << "the old alternative's buffers are gone";
    EXPECT_EQ(Models.AltModelTable[slot]->objValue, 100);
    EXPECT_EQ(Models.AltModelTable[slot]->nodes[0].valueShare, 100) << "one node takes the whole value";
    // A file that does not load leaves the slot without an alternative.
    LoadAltModel(slot, "missing.mox", nullptr, nullptr);
    // The alternative loaded before is gone as well: a failed load does not bring it back or keep
    // it.
    EXPECT_EQ(Models.AltModelTable[slot], nullptr);
    EXPECT_EQ(Models.UsedSlots, 1);
    // Negative, too large and empty main slots get none.
    LoadAltModel(-1, "kiosk_kp.mox", nullptr, nullptr);
    LoadAltModel(5, "kiosk_kp.mox", nullptr, nullptr);
    LoadAltModel(kModelSlotCount, "kiosk_kp.mox", nullptr, nullptr);
    EXPECT_EQ(Models.AltModelTable[5], nullptr);
    EXPECT_EQ(Models.UsedSlots, 1);
    EXPECT_EQ(ResourcesMade(), 2) << "only the main model's buffers";
}

TEST_F(ModelTest, AnAlternativeOfAMiddleSlotLeavesTheCountAlone) {
    WriteModel("m", QuadModel());
    for (int i = 0; i < 3; ++i)
        Load("m");
    FreeModel(1, false);
    LoadAltModel(2, "m.mox", nullptr, nullptr);  // loads into the free slot 1 first
    // The alternative only passed through slot 1, which is empty again once the model has moved to
    // the alternative table.
    EXPECT_EQ(ModelAt(1), nullptr);
    EXPECT_NE(Models.AltModelTable[2], nullptr);
    // Two main models remain, in slots 0 and 2, yet the value is 3: it reaches up to the highest
    // slot in use and does not count the models. Lowering it here would leave slot 2 outside the
    // range.
    EXPECT_EQ(Models.UsedSlots, 3);
    // A new model takes the gap at slot 1 rather than a slot at the end.
    EXPECT_EQ(Load("m"), 1);
}

TEST_F(ModelTest, PaintColours) {
    // The last MatClass number decides whether a material takes paint: 1 and 2 do, 4 does not. The
    // second material has no Diffuse line, so its colour after painting comes from the paint
    // alone.
    WriteModel("car", QuadModel(3, 3),
               MtlText({"#1", "MatClass 0 0 0 1", "Diffuse 0x123456", "#2", "MatClass 0 0 0 2", "#3",
                        "MatClass 0 0 0 4", "Diffuse 0x010101", "Specular2 0x020202"}));
    const int32_t slot = Load("car");
    const Model& m = *ModelAt(slot);
    ApplyPaintColour(slot, 0xFFFFFF, false);
    // White has channels of 255, so the power gives 1 and the result is 1 x 153 = 0x99. The
    // 0x123456 from the material file is replaced, not mixed in.
    EXPECT_EQ(m.materials[0].Diffuse, 0x999999u);
    EXPECT_EQ(m.materials[0].Specular2, 0u);
    EXPECT_EQ(m.materials[1].Diffuse, 0x999999u);
    EXPECT_EQ(m.materials[2].Diffuse, 0x010101u) << "not paintable";
    EXPECT_EQ(m.materials[2].Specular2, 0x020202u);
    EXPECT_EQ(m.materials[0].specProps[2], 50);
    ApplyPaintColour(slot, 0xFFFFFF, true);
    EXPECT_EQ(m.materials[0].Diffuse, 0x4C4C4Cu);  // 76
    // With the flag set, the 153 moves to the second specular colour and the diffuse colour drops
    // to 76.
    EXPECT_EQ(m.materials[0].Specular2, 0x999999u);
    EXPECT_EQ(m.materials[0].specProps[2], 41);
    // Each channel on its own: (128 / 255)^(1 / 2.2) = 0.7310 ...
    ApplyPaintColour(slot, 0x800000, false);
    // The fraction is cut off, not rounded: 111.8 becomes 111, or 0x6F. The darker colours of the
    // call before have no influence, since each call starts from the colour it is given.
    EXPECT_EQ(m.materials[1].Diffuse, 0x6F0000u);  // 0.7310 x 153 = 111.8
    // Slots without a model, negative or empty, are passed over; the calls only have to return.
    ApplyPaintColour(-1, 0, false);
    ApplyPaintColour(9, 0, false);
}

TEST_F(ModelTest, PaintWithoutPaintableMaterialsChangesNothing) {
    WriteModel("box", QuadModel(), MtlText({"#1", "Diffuse 0x123456"}));
    const int32_t slot = Load("box");
    ApplyPaintColour(slot, 0xFF0000, true);
    EXPECT_EQ(ModelAt(slot)->materials[0].Diffuse, 0x123456u);
    // The flag would have made this 41 on a paintable material, so 50 shows that the shine is left
    // alone too, not just the colour.
    EXPECT_EQ(ModelAt(slot)->materials[0].specProps[2], 50);
}

TEST_F(ModelTest, DirtFromTheVehicleFolder) {
    WriteModel("car", QuadModel(2));
    WriteTexture("Autos/Golf", "Dirt");
    WriteTexture("Autos/Golf", "Scratch");
    const int32_t slot = Load("car");
    Model& m = *ModelAt(slot);
    // A level other than zero, so that the reset by AttachDirtTextures can be seen.
    m.dirtLevel = 3.0f;
    // The folder is given with a backslash although the textures were written with a forward
    // slash; the lookup has to accept both.
    AttachDirtTextures(slot, "Autos\\Golf", nullptr);
    EXPECT_NE(m.dirtTexture, nullptr);
    EXPECT_NE(m.scratchTexture, nullptr);
    ASSERT_NE(m.dirtBuffer, nullptr);
    // Two quads have four vertices each, and the buffer holds four bytes for each of the 8
    // vertices.
    EXPECT_EQ(m.dirtBuffer->size(), 8u * 4u);
    EXPECT_EQ(m.scrapes.size(), 8u) << "the scrape buffer's copy, one value per vertex";
    EXPECT_TRUE(m.vehicle);
    EXPECT_TRUE(m.keepNodeMatrices) << "its draw keeps the node matrices the overlay redraws with";
    EXPECT_EQ(m.dirtLevel, 0.0f);
    EXPECT_EQ(TexturesLoaded(), 2);
    // A second call replaces the first's textures and buffer.
    AttachDirtTextures(slot, "Autos\\Golf", nullptr);
    EXPECT_EQ(TexturesLoaded(), 2);
}

TEST_F(ModelTest, NoScratchTextureNoDirt) {
    WriteModel("car", QuadModel());
    WriteTexture("Autos/Polo", "Dirt");
    const int32_t slot = Load("car");
    // Taken after the model has loaded, so that it covers the model's own buffers and any later
    // rise would come from the dirt.
    const int32_t resources = ResourcesMade();
    // Only the dirt texture exists in this folder. Attaching is all or nothing: without the
    // scratch texture the model gets no buffer and no flags either.
    AttachDirtTextures(slot, "Autos\\Polo", nullptr);
    const Model& m = *ModelAt(slot);
    EXPECT_EQ(m.dirtTexture, nullptr);
    EXPECT_EQ(m.scratchTexture, nullptr);
    EXPECT_EQ(m.dirtBuffer, nullptr);
    EXPECT_TRUE(m.scrapes.empty());
    EXPECT_FALSE(m.vehicle);
    EXPECT_FALSE(m.keepNodeMatrices);
    EXPECT_EQ(TexturesLoaded(), 0) << "the dirt texture went back";
    EXPECT_EQ(ResourcesMade(), resources);
}

TEST_F(ModelTest, DirtFromTheSharedTexturesOrAProvider) {
    WriteModel("car", QuadModel());
    WriteTexture("Traffic", "Dirt");
    WriteTexture("Traffic", "Scratch");
    // The shared pointers hold one use of each texture, and the test has to give it back itself at
    // the end.
    StdTextures.TrafficDirtTexture = LoadTexture("Traffic", "Dirt.tga", nullptr, true);
    StdTextures.TrafficScratchTexture = LoadTexture("Traffic", "Scratch.tga", nullptr, true);
    const int32_t slot = Load("car");
    AttachDirtTextures(slot, nullptr, nullptr);
    EXPECT_EQ(ModelAt(slot)->dirtTexture, StdTextures.TrafficDirtTexture);
    // One use belongs to the shared pointer and one to the model. Freeing the model gives back
    // only its own, so the texture stays loaded for the others.
    EXPECT_EQ(StdTextures.TrafficScratchTexture->UseCount(), 2);
    FreeModel(slot, false);
    EXPECT_EQ(StdTextures.TrafficScratchTexture->UseCount(), 1);
    EXPECT_EQ(TexturesLoaded(), 2);
    ReleaseLoadedTexture(StdTextures.TrafficDirtTexture);
    ReleaseLoadedTexture(StdTextures.TrafficScratchTexture);
    // The pointers are global, so they are cleared after the release; left set, they would hand
    // released textures to the next AttachDirtTextures call.
    StdTextures.TrafficDirtTexture = nullptr;
    StdTextures.TrafficScratchTexture = nullptr;

    // Without the shared textures nothing is attached.
    const int32_t plain = Load("car");
    AttachDirtTextures(plain, nullptr, nullptr);
    EXPECT_EQ(ModelAt(plain)->dirtBuffer, nullptr);
}

TEST_F(ModelTest, TheDrawListSeesTheModelTable) {
    WriteModel("m", QuadModel());
    const int32_t slot = Load("m");
    // The draw list reads the model table through this pointer and keeps no copy, so loading or
    // freeing a model shows at the next QueueModelInstance call.
    DrawList.Models = &LoadedModelSlots();
    ResetModelDrawList();
    const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The first instance after a reset gets 0; a slot without a model gives -1.
    EXPECT_EQ(QueueModelInstance(RenderView{}, 0, 0, 0, 1, slot, orientation, 0, -1, nullptr, nullptr,
                                 DrawKind::WorldObject),
              0);
    EXPECT_EQ(QueueModelInstance(RenderView{}, 0, 0, 0, 1, slot + 1, orientation, 0, -1, nullptr, nullptr,
                                 DrawKind::WorldObject),
              -1);
    FreeModel(slot, false);
    EXPECT_EQ(QueueModelInstance(RenderView{}, 0, 0, 0, 1, slot, orientation, 0, -1, nullptr, nullptr,
                                 DrawKind::WorldObject),
              -1);
    // Drops the instance queued above, whose model has been freed, before the global pointer to
    // the table is cleared.
    ResetModelDrawList();
    DrawList.Models = nullptr;
}

TEST_F(ModelTest, LoadModelResetsTheOptionsEvenWhenItFails) {
    // Each option gets a value other than its default, so that a reset can be told from an option
    // nobody touched.
    Models.LoadOptions.ColourSet = 3;
    Models.LoadOptions.RandomColourSet = true;
    Models.LoadOptions.VinylNumber = 2;
    Models.LoadOptions.VinylName = "Flames";
    Models.LoadOptions.VehicleTextureFolder = "AddOns";
    Models.LoadOptions.MorphShapes = true;
    Models.MirrorMaterialIndex = 4;
    EXPECT_EQ(Load("missing"), -1);
    EXPECT_EQ(Models.LoadOptions.ColourSet, 0);
    EXPECT_FALSE(Models.LoadOptions.RandomColourSet);
    EXPECT_EQ(Models.LoadOptions.VinylNumber, 0);
    EXPECT_FALSE(Models.LoadOptions.MorphShapes);
    // The two names outlast the load, unlike the numbers and flags, so a later load still finds
    // them unless the caller changes them.
    EXPECT_EQ(Models.LoadOptions.VinylName, "Flames");
    EXPECT_EQ(Models.LoadOptions.VehicleTextureFolder, "AddOns");
    EXPECT_EQ(Models.MirrorMaterialIndex, -1);
}

}  // namespace
}  // namespace bm::test
