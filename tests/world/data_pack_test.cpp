// The generated data pack's content: the colour masks, the effect sprites
// and sounds, and its scenario loaded on a loader thread as a race load does
// (the writer and the play rule: tests/tools/datapack).
#include "tools/datapack/data_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "audio/sound_system.h"
#include "gfx/cube_maps.h"
#include "gfx/ptx_file.h"
#include "platform/byte_source.h"
#include "platform/clock.h"
#include "race/race_loader.h"
#include "tests/support/shared_data_pack.h"
#include "tests/world/world_fixture.h"
#include "tools/datapack/demo_layout.h"
#include "tools/datapack/pack_objects.h"
#include "world/grass.h"
#include "world/planting_file.h"

namespace bm {
namespace {

namespace fs = std::filesystem;

// The final composite pulls a pixel towards the colour mask's colour times
// the pixel's luminance by the mask's alpha; the demo is not tinted, so its
// masks are transparent everywhere (an opaque mask turns the picture grey).
TEST(DataPackTest, TheColourMasksLeaveThePicturesColours) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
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

// The effect sprites read as textures: each a round sprite, opaque or
// nearly so in the middle and clear in the corners; the explosion sounds
// read as samples of more than a second that start loud and end quietly.
TEST(DataPackTest, TheEffectSpritesAndSoundsRead) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    for (const char* name : {"spark", "wdrop", "stone", "lensflare"}) {
        SCOPED_TRACE(name);
        PtxImage image;
        const fs::path path = fs::path(dir.path()) / "stdstuff" / (std::string(name) + ".PTX");
        ASSERT_TRUE(ReadPtxImage(path.string(), false, 0, &image));
        ASSERT_FALSE(image.levels.empty());
        const PtxLevel& level = image.levels[0];
        ASSERT_EQ(level.size, image.width * image.height * 4);
        const uint32_t centre = ((image.height / 2) * image.width + image.width / 2) * 4;
        EXPECT_GE(level.pixels[centre + 3], 150);
        EXPECT_EQ(level.pixels[3], 0);
        EXPECT_EQ(level.pixels[level.size - 1], 0);
    }
    // The clouds' atlas: each cell a sprite opaque in its middle and clear
    // at its corners (the smoke puff, the fire, the large fire, the embers'
    // cell is mostly clear, a burning part's frame).
    PtxImage atlas;
    ASSERT_TRUE(
        ReadPtxImage((fs::path(dir.path()) / "stdstuff" / "particle3.PTX").string(), false, 0, &atlas));
    ASSERT_EQ(atlas.width, 256u);
    ASSERT_EQ(atlas.height, 128u);
    const auto alphaAt = [&](uint32_t x, uint32_t y) {
        return atlas.levels[0].pixels[(y * 256 + x) * 4 + 3];
    };
    struct Cell {
        uint32_t x, y, size;
    };
    for (const Cell& c : {Cell{224, 64, 32}, Cell{0, 64, 64}, Cell{64, 64, 64}}) {
        SCOPED_TRACE(testing::Message() << "cell at " << c.x << ", " << c.y);
        EXPECT_GE(alphaAt(c.x + c.size / 2, c.y + c.size / 2), 150);
        EXPECT_EQ(alphaAt(c.x, c.y), 0);
        EXPECT_EQ(alphaAt(c.x + c.size - 1, c.y + c.size - 1), 0);
    }
    EXPECT_GE(alphaAt(16, 26), 150) << "the first flame's foot";
    EXPECT_EQ(alphaAt(0, 0), 0);
    PtxImage normals;
    ASSERT_TRUE(
        ReadPtxImage((fs::path(dir.path()) / "stdstuff" / "particle3n.PTX").string(), false, 0, &normals));
    ASSERT_FALSE(normals.levels.empty());
    for (const char* name : {"expl_1", "expl_2", "expl_3", "expl_w"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            test::ReadFileText((fs::path(dir.path()) / "Sounds" / (std::string(name) + ".wav")).string());
        MemorySource source({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        SoundSample sample;
        ASSERT_TRUE(ReadWavSample(source, name, sample, false));
        ASSERT_GT(sample.frames, sample.rate);
        const auto peak = [&](int32_t from, int32_t to) {
            int32_t best = 0;
            for (int32_t i = from; i < to; ++i)
                best = std::max(best, std::abs(static_cast<int32_t>(sample.pcm16[static_cast<size_t>(i)])));
            return best;
        };
        const int32_t tenth = sample.rate / 10;
        EXPECT_GT(peak(0, tenth), 8000);
        EXPECT_LT(peak(sample.frames - tenth, sample.frames), peak(0, tenth) / 8);
    }
}

// The headlights' pool reads as a texture with its mips: nothing at the far
// end (the first row) and at both sides, so the fan on the road shows no
// edge; its brightest texel on the centre line in the half next to the
// lamps (the last rows), and no texel brighter than that.
TEST(DataPackTest, TheLightConeIsBrightestAheadOfTheLampsAndClearAtItsEdges) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    PtxImage image;
    ASSERT_TRUE(
        ReadPtxImage((fs::path(dir.path()) / "stdstuff" / "LightCone.PTX").string(), false, 0, &image));
    ASSERT_GT(image.levels.size(), 1u);
    const PtxLevel& level = image.levels[0];
    ASSERT_EQ(level.size, image.width * image.height * 4);
    const auto alphaAt = [&](uint32_t x, uint32_t y) { return level.pixels[(y * image.width + x) * 4 + 3]; };
    uint32_t bestX = 0, bestY = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        EXPECT_EQ(alphaAt(0, y), 0) << "left side, row " << y;
        EXPECT_EQ(alphaAt(image.width - 1, y), 0) << "right side, row " << y;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (y == 0) {
                EXPECT_EQ(alphaAt(x, y), 0) << "far end, column " << x;
            }
            if (alphaAt(x, y) > alphaAt(bestX, bestY)) {
                bestX = x;
                bestY = y;
            }
        }
    }
    EXPECT_GT(alphaAt(bestX, bestY), 40);
    EXPECT_LT(alphaAt(bestX, bestY), 160) << "a pool of light, not a white sheet";
    EXPECT_GE(bestY, image.height / 2) << "next to the lamps";
    EXPECT_EQ(alphaAt(image.width / 2, bestY), alphaAt(bestX, bestY)) << "on the centre line";
    EXPECT_LT(alphaAt(image.width / 8, bestY), alphaAt(bestX, bestY) / 2) << "fading to the sides";
}

class DataPackLoadTest : public test::WorldTest {};

// The race load's way: a loader thread runs LoadScenario and reports through
// the loader flags, which the main thread polls before it reads the tables.
TEST_F(DataPackLoadTest, ThePackScenarioLoadsOnALoaderThread) {
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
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
        // The start view stands behind the start of the track.
        const datapack::DemoLayout& layout = datapack::DemoLayout::Get();
        const float* start = layout.Track().front().position;
        EXPECT_LT(std::hypot(RaceViews[0].position[0] - start[0], RaceViews[0].position[2] - start[2]),
                  100.0f);
        // The terrain: 6 x 6 cells, each with its vertices, and every
        // texture of the level.
        EXPECT_EQ(Scenario.Quads.size(), 36u);
        for (int k = 0; k < 36; ++k)
            EXPECT_NE(Scenario.TerrainChunks[k].buffer, nullptr) << "chunk " << k;
        EXPECT_EQ(Scenario.ScenarioTextures.size(), 11u);
        // Every level vertex is lit (baked shade 1) and open (occlusion at
        // least 3/4): nothing of the level is drawn black.
        for (const TerrainChunk& chunk : Scenario.TerrainChunks) {
            for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
                const uint8_t* a = chunk.vertices[i].attributes;  // bytes b, g, r, a
                ASSERT_EQ(a[23], 255) << "baked sun shade of vertex " << i;
                ASSERT_GE(a[27], 191) << "occlusion of vertex " << i;
            }
        }
        // The road's textures are asphalt to the wheels, the meadow's grass.
        ASSERT_EQ(Scenario.Surfaces.size(), 5u);
        EXPECT_EQ(Scenario.Surfaces[Scenario.SurfaceByTexture[2]].name, "Asphalt");
        EXPECT_EQ(Scenario.Surfaces[Scenario.SurfaceByTexture[2]].U16(64), 0) << "the asphalt's sound";
        EXPECT_EQ(Scenario.Surfaces[Scenario.SurfaceByTexture[2]].U16(74) & 1, 1) << "sliding wheels mark it";
        EXPECT_EQ(Scenario.Surfaces[Scenario.SurfaceByTexture[0]].name, "Wiese");
        EXPECT_EQ(Scenario.TextureFlags[5], TexFlagBSteig) << "the kerb";
        EXPECT_EQ(Scenario.TextureFlags[6], TexFlagLeitpl) << "the guard rail";
        // The objects: a lamp and its light every 44 m, posts every 24 m,
        // the bus stop, the oaks; the crate is a named object.
        const size_t placed = layout.Lamps().size() + layout.Posts().size() + 3 + layout.Trees().size();
        EXPECT_EQ(Scenario.SceneObjects.size(), placed);
        EXPECT_EQ(Scenario.Dummies.size(), layout.Lamps().size());
        for (const ObjectDef& def : Scenario.ObjectDefs)
            EXPECT_GE(def.modelNumber, 0) << "the model of " << def.name;
        ASSERT_EQ(Scenario.AmbientEmitters.size(), 2u) << "a looping and a one-shot emitter";
        EXPECT_EQ(Scenario.AmbientEmitters[0].flags & 1, 0);
        EXPECT_EQ(Scenario.AmbientEmitters[1].flags & 1, 1);
        EXPECT_EQ(Scenario.NamedObjects.size(), 1u);
        EXPECT_FALSE(Scenario.ShadowMap.StaticShadowGrid.empty());
        EXPECT_EQ(Scenario.ShadowGeo.cellCount, 64u);
        LightDummyHit hit;
        float head[3];
        datapack::LampHead(0, head);
        EXPECT_TRUE(FindNearestLightDummy(head[0], head[1] - 60.0f, head[2], &hit))
            << "a lamp's light is found";
        // Its planting: the grass is set up, and the start view's cells get
        // plants.
        ASSERT_TRUE(Grass.SetUp);
        EXPECT_EQ(Planting.CellCount, 144u);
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
