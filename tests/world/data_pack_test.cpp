// The generated data pack: the same bytes on every run, the rule of the play
// command, and its scenario loaded on a loader thread as a race load does.
#include "tools/datapack/data_pack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "gfx/cube_maps.h"
#include "gfx/ptx_file.h"
#include "platform/clock.h"
#include "race/race_loader.h"
#include "tests/world/world_fixture.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes, by relative path.
std::map<std::string, std::string> ReadTree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).string()] = test::ReadFileText(entry.path().string());
    }
    return files;
}

TEST(DataPackTest, TwoRunsWriteTheSameBytes) {
    test::TempDir first;
    test::TempDir second;
    ASSERT_TRUE(datapack::WriteDataPack(first.path()));
    ASSERT_TRUE(datapack::WriteDataPack(second.path()));
    const auto a = ReadTree(first.path());
    const auto b = ReadTree(second.path());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), datapack::BuildDataPack().size() + 1) << "the pack's files and the stamp";
    EXPECT_EQ(a.at("stdstuff/DataPack.txt"), datapack::StampText(datapack::kDataPackVersion));
    EXPECT_EQ(a.count("Scenarios/Demo/V2/Demo.lvl"), 1u);
    // The sky tables end their lines with carriage returns and line feeds.
    EXPECT_NE(a.at("Scenarios/Demo/V1/Demo.sky").find("\r\n"), std::string::npos);
}

TEST(DataPackTest, ThePlayRuleWritesOnlyWhatThePackOwns) {
    using datapack::UpdateResult;
    {
        test::TempDir empty;
        EXPECT_EQ(datapack::UpdateDataPack(empty.path()), UpdateResult::Written);
        EXPECT_EQ(datapack::ReadStamp(empty.path()), datapack::kDataPackVersion);
        EXPECT_EQ(datapack::UpdateDataPack(empty.path()), UpdateResult::UpToDate);
    }
    {
        // An older (or unfinished) pack is replaced.
        test::TempDir older;
        ASSERT_TRUE(datapack::WriteDataPack(older.path()));
        older.Write("stdstuff/DataPack.txt", datapack::StampText(0));
        older.Write("Scenarios/Demo/V1/Demo.sky", std::string("stale"));
        EXPECT_EQ(datapack::UpdateDataPack(older.path()), UpdateResult::Written);
        EXPECT_NE(test::ReadFileText(older / "Scenarios/Demo/V1/Demo.sky"), "stale");
    }
    {
        // Game data of someone else is left alone.
        test::TempDir foreign;
        foreign.Write("STDSTUFF/ObjViewDists.lc", std::string("theirs"));
        EXPECT_EQ(datapack::UpdateDataPack(foreign.path()), UpdateResult::NotOurs);
        EXPECT_EQ(test::ReadFileText(foreign / "STDSTUFF/ObjViewDists.lc"), "theirs");
        EXPECT_FALSE(datapack::ReadStamp(foreign.path()).has_value());

        test::TempDir scenarioOnly;
        scenarioOnly.Write("scenarios/demo/v1/demo.lvl", std::string("theirs"));
        EXPECT_EQ(datapack::UpdateDataPack(scenarioOnly.path()), UpdateResult::NotOurs);
        EXPECT_EQ(test::ReadFileText(scenarioOnly / "scenarios/demo/v1/demo.lvl"), "theirs");
    }
    {
        // A pack written over folders of another letter case uses them.
        test::TempDir cased;
        cased.MakeDir("SCENARIOS/demo");
        ASSERT_TRUE(datapack::WriteDataPack(cased.path()));
        EXPECT_TRUE(fs::exists(cased / "SCENARIOS/demo/V1/Demo.lvl"));
        EXPECT_FALSE(fs::exists(cased / "Scenarios"));
    }
}

// The final composite pulls a pixel towards the colour mask's colour times
// the pixel's luminance by the mask's alpha; the demo is not tinted, so its
// masks are transparent everywhere (an opaque mask turns the picture grey).
TEST(DataPackTest, TheColourMasksLeaveThePicturesColours) {
    test::TempDir dir;
    ASSERT_TRUE(datapack::WriteDataPack(dir.path()));
    for (const char* variant : {"V1", "V2"}) {
        for (const char* mask : {"ColorMask.PTX", "ColorMask_Map.PTX"}) {
            SCOPED_TRACE(std::string(variant) + "/" + mask);
            const fs::path path = fs::path(dir.path()) / "Scenarios" / "Demo" / variant / "Extra" / mask;
            PtxImage image;
            ASSERT_TRUE(ReadPtxImage(path.string(), false, 0, &image));
            ASSERT_FALSE(image.levels.empty());
            const PtxLevel& level = image.levels[0];
            ASSERT_EQ(level.size, image.width * image.height * 4);
            for (uint32_t i = 0; i < level.size; i += 4)
                ASSERT_EQ(level.pixels[i + 3], 0) << "alpha of pixel " << i / 4;
        }
    }
}

class DataPackLoadTest : public test::WorldTest {};

// The race load's way: a loader thread runs LoadScenario and reports through
// the loader flags, which the main thread polls before it reads the tables.
TEST_F(DataPackLoadTest, ThePackScenarioLoadsOnALoaderThread) {
    ASSERT_TRUE(datapack::WriteDataPack(dir.path()));
    struct Case {
        int32_t dayTime;
        int32_t variant;
        bool night;
    };
    for (const Case c : {Case{12, 1, false}, Case{22, 2, true}}) {
        RaceInfo.ScenarioVariant = -1;
        RaceInfo.DayTime = c.dayTime;
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.Track = 0;
        Scenario.SkyVariant = 1;  // no set 01: the set 00

        LoadFailed = 0;
        RaceReady = 0;
        LoaderBusy = 1;
        std::thread loader([this] {
            const bool loaded = LoadScenario(RaceInfo.ScenarioName, RaceInfo.Track, roads);
            if (loaded) {
                RaceReady = 1;
            } else {
                LoadFailed = 1;
            }
            LoaderBusy = 0;
        });
        while (LoaderBusy.load() != 0)
            SleepMilliseconds(1);
        loader.join();

        ASSERT_EQ(LoadFailed.load(), 0);
        ASSERT_EQ(RaceReady.load(), 1);
        EXPECT_TRUE(Scenario.ScenarioLoaded);
        EXPECT_EQ(Scenario.ScenarioVariant, c.variant);
        EXPECT_EQ(Scenario.NightFlag, c.night);
        EXPECT_NE(Scenario.FogColour, kDefaultFogColour);
        EXPECT_NE(EnvironmentCube, nullptr);
        EXPECT_NE(Scenario.ColorMaskTexture, nullptr);
        EXPECT_NE(Scenario.ColorMaskMapTexture, nullptr);
        EXPECT_NE(Lighting.Exposure, LightingValues{}.Exposure) << "the set 00 of the variant";
        EXPECT_EQ(RaceViews[0].position[2], -400.0f);
        // The terrain: 2 x 2 cells with their textures, objects and shadow.
        EXPECT_EQ(Scenario.Quads.size(), 4u);
        EXPECT_NE(Scenario.TerrainChunks[3].buffer, nullptr);
        EXPECT_EQ(Scenario.ScenarioTextures.size(), 3u);
        // Every ground vertex faces the sky, is lit (baked shade 1), open
        // (occlusion 1) and untinted: the ground is not drawn black.
        uint32_t groundVertices = 0;
        for (const TerrainChunk& chunk : Scenario.TerrainChunks) {
            for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
                const uint8_t* a = chunk.vertices[i].attributes;
                const float normalY = static_cast<float>(a[1]) / 127.5f - 1.0f;  // bytes b, g, r, a
                EXPECT_GT(normalY, 0.9f) << i;
                EXPECT_EQ(a[23], 255) << "baked sun shade of vertex " << i;
                EXPECT_EQ(a[24] & a[25] & a[26] & a[27], 255) << "white tint, occlusion 1 of vertex " << i;
                ++groundVertices;
            }
        }
        EXPECT_EQ(groundVertices, 36u);
        EXPECT_EQ(Scenario.Surfaces.size(), 2u);
        EXPECT_EQ(Scenario.SceneObjects.size(), 9u);
        EXPECT_EQ(Scenario.Dummies.size(), 2u);
        EXPECT_EQ(Scenario.AmbientEmitters.size(), 1u);
        EXPECT_EQ(Scenario.NamedObjects.size(), 1u);
        EXPECT_FALSE(Scenario.ShadowMap.StaticShadowGrid.empty());
        EXPECT_EQ(Scenario.ShadowGeo.cellCount, 4u);
        LightDummyHit hit;
        EXPECT_TRUE(FindNearestLightDummy(0.0f, 0.0f, 0.0f, &hit)) << "the pack's lights are found";
        // Its planting: the grass is set up, and the start view's cells get
        // plants.
        ASSERT_TRUE(Grass.SetUp);
        EXPECT_EQ(Planting.CellCount, 16u);
        ASSERT_FALSE(Grass.TexSets.empty());
        EXPECT_NE(Grass.TexSets[0].Tex, nullptr);
        const RenderView* views[] = {&RaceViews[0]};
        CullPlanting(views, 1, 1536.0f);
        ASSERT_GE(Grass.Cache[0].Cell, 0);
        EXPECT_GT(Grass.Cache[0].BatchCount, 0);

        RaceReady = 0;
        UnloadScenario(false, roads);
    }
    // The pack's view distances load too.
    ASSERT_TRUE(AddObjViewDist("unused", {1.0f, 1.0f}));
    FreeViewDistances();
    LoadObjViewDists();
    const ObjViewDist* lamp = FindObjViewDist("Laterne");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FLOAT_EQ(lamp->farDistance, 3500.0f);
}

}  // namespace
}  // namespace bm
