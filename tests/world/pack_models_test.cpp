// The data pack's models load with their textures, glass, alternative and
// object values.

#include <gtest/gtest.h>

#include "tests/support/shared_data_pack.h"
#include "tests/world/model_fixture.h"
#include "tools/datapack/data_pack.h"

namespace bm::test {
namespace {

TEST_F(ModelTest, ThePacksModelsLoad) {
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    FreeObjValues();
    for (const int variant : {1, 2}) {
        const std::string objects = "Scenarios\\Demo\\V" + std::to_string(variant) + "\\Objects\\";
        const std::string textures = objects + "Textures";
        Models.BakeTopNodes = false;  // as the scenario loads its objects
        const int32_t shelter =
            LoadModel((objects + "Bushalt.mox").c_str(), textures.c_str(), false, nullptr, nullptr);
        const int32_t kiosk =
            LoadModel((objects + "Kiosk.mox").c_str(), textures.c_str(), false, nullptr, nullptr);
        LoadAltModel(kiosk, (objects + "Kiosk_kp.mox").c_str(), textures.c_str(), nullptr);
        Models.BakeTopNodes = true;
        ASSERT_GE(shelter, 0);
        ASSERT_GE(kiosk, 0);

        const Model& s = *ModelAt(shelter);
        EXPECT_NE(s.materials[0].textures[0], nullptr);
        EXPECT_EQ(s.materials[1].flags & kMaterialBreakableGlass, kMaterialBreakableGlass);
        ASSERT_EQ(s.panes.size(), 1u);
        EXPECT_GT(s.panes[0].points.size(), 1u);
        EXPECT_EQ(s.objValue, 300);

        const Model& k = *ModelAt(kiosk);
        ASSERT_EQ(k.nodes.size(), 2u);
        EXPECT_STREQ(k.nodes[1].name, "Tuer");
        EXPECT_EQ(k.objValue, 500);
        EXPECT_GT(k.nodes[0].valueShare, 0);
        EXPECT_EQ(k.materials[1].textures[0], s.materials[0].textures[0]) << "the wood is shared";
        const Model* knocked = Models.AltModelTable[kiosk];
        ASSERT_NE(knocked, nullptr);
        EXPECT_EQ(knocked->objValue, 500);
        EXPECT_EQ(knocked->materials[0].textures[0], k.materials[0].textures[0]);
    }
    EXPECT_EQ(TexturesLoaded(), 8) << "the wood, glass, metal and boards in each variant's folder";
}

// A material file's colours start at black: a part whose material has no
// diffuse colour takes no sunlight and one without an ambient colour stays
// black on its shaded sides, so every part of the pack's models has both,
// and its texture.
TEST_F(ModelTest, ThePacksModelPartsAreColouredAndTextured) {
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    FreeObjValues();
    const std::string objects = "Scenarios\\Demo\\V1\\Objects\\";
    const std::string textures = objects + "Textures";
    const struct {
        std::string path, textures;
    } models[] = {{objects + "Laterne.mox", textures},  {objects + "Leitpfosten.mox", textures},
                  {objects + "Bushalt.mox", textures},  {objects + "Kiosk.mox", textures},
                  {objects + "Kiosk_kp.mox", textures}, {objects + "zus_Kiste.mox", textures},
                  {objects + "Ballon.mox", textures},   {"stdstuff\\truemmer.mox", "stdstuff\\Textures"}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.path);
        const int32_t slot = LoadModel(m.path.c_str(), m.textures.c_str(), false, nullptr, nullptr);
        ASSERT_GE(slot, 0);
        const Model& model = *ModelAt(slot);
        ASSERT_FALSE(model.parts.empty());
        for (const ModelPart& part : model.parts) {
            ASSERT_GE(part.materialIndex, 0);
            ASSERT_LT(static_cast<size_t>(part.materialIndex), model.materials.size());
            const Material& material = model.materials[static_cast<size_t>(part.materialIndex)];
            EXPECT_NE(material.Diffuse, 0u) << "material " << material.id;
            EXPECT_NE(material.Ambient, 0u) << "material " << material.id;
            EXPECT_NE(material.textures[0], nullptr) << "material " << material.id;
        }
    }
}

}  // namespace
}  // namespace bm::test
