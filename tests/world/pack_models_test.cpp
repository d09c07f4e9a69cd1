// The data pack's models load with their textures, glass, alternative and
// object values, and face the way their normals point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/world/model_fixture.h"
#include "world/mox_file.h"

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

// The renderer's front faces run clockwise on the screen and the world
// pass culls the others, so every triangle of the pack's models must have
// its front, the side (b - a) x (c - a) points to in the game's left-handed
// axes, where its vertices' normals point: a face wound the other way is
// culled seen from the front and seen from behind it is lit as if the sun
// came from the other side. Only the flame and the muzzle fire, unlit
// crossed quads drawn from both sides, carry no normals of their own.
TEST(PackModelsTest, EveryFaceOfThePacksModelsFrontsWhereItsNormalsPoint) {
    // The build's pack, read from its folder (making the pack again here
    // would cost more than all the rest of the world's tests).
    const std::filesystem::path pack = test::SharedDataPack();
    int32_t models = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pack)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().lexically_relative(pack).generic_string();
        std::string lower = path;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!lower.ends_with(".mox") || lower == "stdstuff/flame.mox" || lower == "stdstuff/fire.mox")
            continue;
        SCOPED_TRACE(path);
        const std::string text = test::ReadFileText(entry.path().string());
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        MemorySource source(bytes);
        MoxFileData mox;
        ASSERT_EQ(ReadMoxFile(source, &mox), MoxError::None);
        ++models;
        int32_t backwards = 0;
        for (size_t t = 0; t + 2 < mox.indices.size(); t += 3) {
            const MoxVertex* v[3];
            for (size_t k = 0; k < 3; ++k)
                v[k] = &mox.vertices[mox.indices[t + k]];
            float u[3], w[3], normals[3];
            for (size_t i = 0; i < 3; ++i) {
                u[i] = v[1]->position[i] - v[0]->position[i];
                w[i] = v[2]->position[i] - v[0]->position[i];
                normals[i] = v[0]->normal[i] + v[1]->normal[i] + v[2]->normal[i];
            }
            const float front[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                    u[0] * w[1] - u[1] * w[0]};
            const float area = front[0] * front[0] + front[1] * front[1] + front[2] * front[2];
            if (area < 1e-12f) continue;  // the folded corner of a triangle drawn as a quad
            if (front[0] * normals[0] + front[1] * normals[1] + front[2] * normals[2] <= 0.0f) ++backwards;
        }
        EXPECT_EQ(backwards, 0) << "of " << mox.indices.size() / 3 << " triangles";
    }
    EXPECT_GT(models, 40) << "the cars', trailers', markers' and scenario objects' models";
}

}  // namespace
}  // namespace bm::test
