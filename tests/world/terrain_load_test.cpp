// The terrain, its tables, textures and the static shadow within the
// scenario load and unload.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/texture_writers.h"
#include "tests/world/terrain_fixture.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

// The files of one scenario variant, each changed at will before writing.
struct TerrainScenario {
    test::SmallTerrain terrain = test::MakeSmallTerrain();
    test::ShadowMapFileData shadowMap = test::MakeSmallShadowMap();
    test::ShadowGeometryFileData shadowGeometry = test::MakeSmallShadowGeometry();
    std::vector<std::string> textures = {"Asphalt", "Wiese", "Leitplanke_2"};
};

// Each test writes a scenario variant to disk, loads it through the scenario load and compares
// global state with counts taken before the load. Write has to come before Load, and
// UnloadAndExpectNothingLeft closes a test or a pass of a case loop, also after a load that
// failed.
class TerrainLoadTest : public test::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        // The variant must match the 1 that Write passes for its folder and files.
        RaceInfo.ScenarioVariant = 1;
        // The counts are taken after the base set-up, so whatever that registered is not mistaken
        // for a leftover. The tests compare with these values and not with zero.
        registeredAtStart_ = device_->registered_count();
        texturesAtStart_ = LoadedTextureCount();
    }

    // Writes the whole set of files anew, so a test can call it repeatedly with different
    // scenarios.
    void Write(const TerrainScenario& t) const {
        WriteMinimalScenario("T", 1);
        WriteTerrainFiles("T", 1, t.terrain.geo, t.terrain.qad);
        const std::string folder = VariantFolder("T", 1);
        dir.Write(folder + "Extra/ShdwMap.smp", test::WriteSmp(t.shadowMap));
        dir.Write(folder + "Extra/ShdwMap.shg", test::WriteShg(t.shadowGeometry));
        // Texture files of an earlier call would otherwise stay on disk. The case without "Wiese"
        // follows cases that wrote it, and would still find it.
        std::filesystem::remove_all(dir / (folder + "Textures"));
        for (const std::string& name : t.textures)
            dir.Write(folder + "Textures/" + name + ".PTX", test::MakePtx(32, false, 8, 8, 1));
    }

    // Unloads and checks that every buffer and texture went with it.
    void UnloadAndExpectNothingLeft() {
        // The state is read only after the unload. It must be empty whether the load before it
        // finished, stopped half way or did not happen since the last unload.
        UnloadScenario(false, roads);
        EXPECT_EQ(device_->registered_count(), registeredAtStart_);
        EXPECT_EQ(LoadedTextureCount(), texturesAtStart_);
        const ScenarioState& s = Scenario;
        for (const TerrainChunk& chunk : s.TerrainChunks)
            EXPECT_EQ(chunk.buffer, nullptr);
        EXPECT_EQ(s.TerrainIndexBuffer, nullptr);
        EXPECT_TRUE(s.TerrainIndices.empty());
        EXPECT_TRUE(s.Quads.empty());
        EXPECT_TRUE(s.QuadChunks.empty());
        EXPECT_TRUE(s.TexChunks.empty());
        EXPECT_TRUE(s.TerrainFaceNormals.empty());
        EXPECT_TRUE(s.TerrainSortList.empty());
        EXPECT_TRUE(s.LevelCollisionGrid.empty());
        EXPECT_TRUE(s.ScenarioTextures.empty());
        EXPECT_TRUE(s.Surfaces.empty());
        EXPECT_TRUE(s.AmbientEmitters.empty());
        EXPECT_TRUE(s.NamedObjects.empty());
        EXPECT_TRUE(s.NamedObjectBodies.empty());
        EXPECT_TRUE(s.NamePool.empty());
        EXPECT_TRUE(s.QadTextureNames.empty());
        EXPECT_TRUE(s.QadObjectNames.empty());
        EXPECT_TRUE(s.ShadowMap.StaticShadowGrid.empty());
        EXPECT_TRUE(s.ShadowGeo.cells.empty());
        EXPECT_EQ(s.ShadowGeo.indexBuffer, nullptr);
        // This is the start value of the search for the lowest vertex. Terrain heights lie below
        // it, so the next load finds its own minimum and not that of the scenario before.
        EXPECT_EQ(s.TerrainMinY, 100000.0f);
    }

    int32_t registeredAtStart_ = 0;
    int32_t texturesAtStart_ = 0;
};

TEST_F(TerrainLoadTest, AScenarioLoadsItsTerrainTablesTexturesAndShadow) {
    Write(TerrainScenario{});
    ASSERT_TRUE(Load("T"));
    const ScenarioState& s = Scenario;
    EXPECT_EQ(s.ScenarioDataVersion, 3u);
    for (int c = 0; c < 4; ++c)
        EXPECT_NE(s.TerrainChunks[c].buffer, nullptr) << c;
    // The small terrain has heights on both sides of zero. The two checks also show that the range
    // has left its start values of 100000 and -100000.
    EXPECT_LT(s.TerrainMinY, 0.0f);
    EXPECT_GT(s.TerrainMaxY, 0.0f);
    EXPECT_EQ(s.Quads.size(), 4u);
    EXPECT_EQ(s.ScenarioTextures.size(), 3u);
    // With no texture missing, the slots follow the order of the names, so the third name keeps
    // slot 2.
    EXPECT_EQ(s.TextureFlags[2], TexFlagLeitpl);
    EXPECT_EQ(LoadedTextureCount(), texturesAtStart_ + 3);
    EXPECT_GT(s.TerrainFaceNormals[5].y, 0.9f) << "the normals are computed";
    EXPECT_EQ(s.QuadChunks[5].terrainChunk, 2) << "the quad chunks know their chunk";
    EXPECT_TRUE(s.QadTextureNames.empty()) << "the name tables go after the objects";
    EXPECT_TRUE(s.QadObjectNames.empty());
    EXPECT_EQ(s.NamedObjects.size(), 1u);
    EXPECT_EQ(s.ShadowGeo.cellCount, 4u);
    EXPECT_NE(s.ShadowGeo.indexBuffer, nullptr);
    // The block of the shadow map shades the ground beside it.
    const float y = test::SmallTerrainHeight(256.0f, 256.0f);
    // The height comes from the terrain's own height function, so the point asked about lies on
    // the ground. The second point, far from the block, shows that the answer is not simply true
    // everywhere.
    EXPECT_TRUE(IsInStaticShadow(256.0f, y, 256.0f));
    EXPECT_FALSE(IsInStaticShadow(-600.0f, test::SmallTerrainHeight(-600.0f, -600.0f), -600.0f));
    UnloadAndExpectNothingLeft();
    // Unloading again finds nothing to release.
    UnloadAndExpectNothingLeft();
}

// One file of the scenario changed: the load fails at the step of a
// required file, or goes on with what the damage leaves; either way the
// unload releases everything.
TEST_F(TerrainLoadTest, DamagedFilesAreHandledAndUnloadCompletely) {
    struct Case {
        const char* what;
        std::function<void(TerrainScenario&)> damage;
        const char* failsAt;  // the step that fails the load, or null
        // Run only after a successful load, and may be empty; the cases that fail leave it null.
        std::function<void()> check;
    };
    // Faults within the mesh stop the geometry step. An index of 9 passes that step and is refused
    // with the tables, which tell the chunk it counts in. Chunks are numbered 0 to 63, so 64 is
    // the first number out of range. Cases with a null step lose only the damaged part, or have a
    // number replaced by 0.
    const Case cases[] = {
        {"mesh index count not a multiple of 3",
         [](TerrainScenario& t) { t.terrain.geo.indexCountField = 95; }, "LoadTerrainGeometry", nullptr},
        {"mesh cut short", [](TerrainScenario& t) { t.terrain.geo.vertexCountFields[3] = 100; },
         "LoadTerrainGeometry", nullptr},
        {"quad chunks past the table", [](TerrainScenario& t) { t.terrain.qad.quads[0].quadChunkCount = 9; },
         "LoadTerrainTables", nullptr},
        {"quad of chunk 64", [](TerrainScenario& t) { t.terrain.qad.quads[1].terrainChunk = 64; },
         "LoadTerrainTables", nullptr},
        {"triangles past the mesh", [](TerrainScenario& t) { t.terrain.qad.quadChunks[7].triangleCount = 5; },
         "LoadTerrainTables", nullptr},
        {"index past the quad's chunk", [](TerrainScenario& t) { t.terrain.geo.indices[80] = 9; },
         "LoadTerrainTables", nullptr},
        {"texture chunk past the table", [](TerrainScenario& t) { t.terrain.qad.quadChunks[2].texChunk = 9; },
         "LoadTerrainTables", nullptr},
        {"texture number past the names",
         [](TerrainScenario& t) { t.terrain.qad.texChunks[2].textures[0] = 200; }, nullptr,
         [] { EXPECT_EQ(Scenario.TexChunks[2].textures[0], 0); }},
        {"missing texture",
         [](TerrainScenario& t) {
             // The name table still lists "Wiese"; only its file is absent.
             t.textures = {"Asphalt", "Leitplanke_2"};
         },
         nullptr,
         [] {
             // Two files give two dense slots: "Asphalt" takes 0, the missing "Wiese" falls back
             // to 0, and "Leitplanke_2" moves from 2 to 1.
             EXPECT_EQ(Scenario.ScenarioTextures.size(), 2u);
             EXPECT_EQ(Scenario.TexChunks[1].textures[0], 0);
             EXPECT_EQ(Scenario.TexChunks[2].textures[0], 1);
         }},
        {"shadow map of width 1", [](TerrainScenario& t) { t.shadowMap.width = 1; }, nullptr,
         [] { EXPECT_TRUE(Scenario.ShadowMap.StaticShadowGrid.empty()); }},
        {"shadow map with a zero scale", [](TerrainScenario& t) { t.shadowMap.vScale = 0.0f; }, nullptr,
         [] { EXPECT_TRUE(Scenario.ShadowMap.StaticShadowGrid.empty()); }},
        {"shadow geometry index past its buffer",
         [](TerrainScenario& t) { t.shadowGeometry.indices[5] = 40; }, nullptr,
         [] {
             // One bad index drops the shadow geometry as a whole, and the scenario loads without
             // it.
             EXPECT_EQ(Scenario.ShadowGeo.cellCount, 0u);
             EXPECT_EQ(Scenario.ShadowGeo.buffers[0], nullptr);
         }},
        {"named object of no scene object",
         [](TerrainScenario& t) { t.terrain.qad.namedObjects[0].sceneObject = 3; }, nullptr,
         [] { EXPECT_TRUE(Scenario.NamedObjects.empty()); }},
        {"surface past the surfaces", [](TerrainScenario& t) { t.terrain.qad.surfaceByTexture[1] = 2; },
         nullptr, [] { EXPECT_EQ(Scenario.SurfaceByTexture[1], 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scenario for each case keeps the damage of one from reaching the next.
        TerrainScenario t;
        c.damage(t);
        Write(t);
        // Keeps the name of the step reported last. A failing load goes no further, so that name
        // is the step that failed.
        struct LastStep final : StepObserver {
            void OnStep(const char* name, bool) override { last = name; }
            std::string last;
        } steps;
        const bool loaded = Load("T", 0, &steps);
        EXPECT_EQ(loaded, c.failsAt == nullptr);
        if (c.failsAt != nullptr) {
            EXPECT_EQ(steps.last, c.failsAt);
        }
        // The check reads the loaded state, so it has to run before the unload clears it.
        if (loaded && c.check) c.check();
        UnloadAndExpectNothingLeft();
    }
}

// A failed load does not clean up after itself: what the earlier steps made stays in the scenario,
// and the caller still has to unload.
TEST_F(TerrainLoadTest, ALoadFailingAtTheTablesLeavesTheMeshAndShadowToTheUnload) {
    TerrainScenario t;
    t.terrain.qad.headerFields[4] = 5;  // quads other than GX x GZ
    Write(t);
    EXPECT_FALSE(Load("T"));
    EXPECT_NE(Scenario.TerrainChunks[0].buffer, nullptr);
    EXPECT_NE(Scenario.ShadowGeo.indexBuffer, nullptr);
    EXPECT_FALSE(Scenario.ShadowMap.StaticShadowGrid.empty());
    // More registered resources than at the start prove that there is something for the unload to
    // release; without this the last check could pass on an empty scenario.
    EXPECT_GT(device_->registered_count(), registeredAtStart_);
    UnloadAndExpectNothingLeft();
}

}  // namespace
}  // namespace bm
