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
#include <utility>
#include <vector>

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

// The first level of one of the pack's stdstuff pictures, as 32-bit texels
// (blue, green, red, alpha bytes).
PtxImage PackPicture(const test::TempDir& dir, const char* name) {
    PtxImage image;
    EXPECT_TRUE(ReadPtxImage((fs::path(dir.path()) / "stdstuff" / name).string(), false, 0, &image)) << name;
    EXPECT_GT(image.levels.size(), 1u) << name << " has its mip levels";
    if (!image.levels.empty()) {
        EXPECT_EQ(image.levels[0].size, image.width * image.height * 4) << name;
    }
    return image;
}

TEST(DataPackTest, TheCarShadowIsASoftBlobClearAtTheQuadsEdges) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const PtxImage image = PackPicture(dir, "carshdw.PTX");
    ASSERT_FALSE(image.levels.empty());
    ASSERT_EQ(image.levels[0].size, image.width * image.height * 4);
    const PtxLevel& level = image.levels[0];
    const uint32_t w = image.width, h = image.height;
    const auto at = [&](uint32_t x, uint32_t y, int k) { return level.pixels[(y * w + x) * 4 + k]; };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            ASSERT_EQ(at(x, y, 0) | at(x, y, 1) | at(x, y, 2), 0) << "black at " << x << ", " << y;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                ASSERT_EQ(at(x, y, 3), 0) << "clear edge at " << x << ", " << y;
            }
        }
    const uint8_t middle = at(w / 2, h / 2, 3);
    EXPECT_GT(middle, 120) << "dark under the car";
    EXPECT_LT(middle, 230) << "not a black hole";
    EXPECT_EQ(at(w / 2 + w / 8, h / 2, 3), middle) << "evenly dark over the middle";
    // Soft: from the middle to each side the alpha falls without steps.
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
        int32_t x = static_cast<int32_t>(w / 2), y = static_cast<int32_t>(h / 2);
        uint8_t last = middle;
        while (x > 0 && y > 0 && x < static_cast<int32_t>(w) - 1 && y < static_cast<int32_t>(h) - 1) {
            x += dx;
            y += dy;
            const uint8_t a = at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 3);
            EXPECT_LE(a, last) << "falling towards " << x << ", " << y;
            EXPECT_LE(last - a, 40) << "no hard edge at " << x << ", " << y;
            last = a;
        }
    }
    // Round: a quarter of the way in along the diagonal is already clear,
    // while as far in from the side's middle is still shaded.
    EXPECT_EQ(at(w / 8, h / 8, 3), 0) << "the corner stays clear";
    EXPECT_GT(at(w / 8, h / 2, 3), 20) << "the side is shaded";
}

// The traffic's shared dirt and scratches, as the dirt overlay blends them
// over a body: the dirt a mottled brown film that never hides the paint
// fully nor leaves it bare, tiling without a seam; the scratches thin
// bright strokes with bare paint between them.
TEST(DataPackTest, TheTrafficsDirtIsAMottledFilmAndItsScratchesThinStrokes) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    struct Picture {
        PtxImage image;
        std::vector<int32_t> alpha;
    };
    const auto read = [&](const char* name) {
        Picture p;
        EXPECT_TRUE(ReadPtxImage((fs::path(dir.path()) / "Traffic" / name).string(), false, 0, &p.image))
            << name;
        EXPECT_GT(p.image.levels.size(), 1u) << name << " has its mip levels";
        return p;
    };
    for (const char* name : {"Dirt.PTX", "Scratch.PTX"}) {
        SCOPED_TRACE(name);
        Picture p = read(name);
        ASSERT_FALSE(p.image.levels.empty());
        const PtxLevel& level = p.image.levels[0];
        const uint32_t w = p.image.width, h = p.image.height;
        ASSERT_EQ(w, 128u);
        ASSERT_EQ(h, 128u);
        ASSERT_EQ(level.size, w * h * 4);
        const auto at = [&](uint32_t x, uint32_t y, int k) {
            return int32_t{level.pixels[(y * w + x) * 4 + k]};
        };
        const bool dirt = std::strcmp(name, "Dirt.PTX") == 0;
        int64_t sum = 0;
        int32_t low = 255, high = 0, covered = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const int32_t a = at(x, y, 3);
                sum += a;
                low = std::min(low, a);
                high = std::max(high, a);
                covered += a > 128 ? 1 : 0;
                if (dirt) {
                    ASSERT_GT(at(x, y, 2), at(x, y, 1)) << "brown: red over green at " << x << ", " << y;
                    ASSERT_GT(at(x, y, 1), at(x, y, 0)) << "brown: green over blue at " << x << ", " << y;
                } else if (a > 0) {
                    ASSERT_GE(std::min({at(x, y, 0), at(x, y, 1), at(x, y, 2)}), 200) << "bare metal";
                }
            }
        const double mean = static_cast<double>(sum) / (w * h);
        if (dirt) {
            EXPECT_GE(low, 40) << "no bare spot";
            EXPECT_LE(high, 235) << "never hides the paint fully";
            EXPECT_GT(high - low, 100) << "mottled, not an even film";
            EXPECT_GT(mean, 90.0);
            EXPECT_LT(mean, 180.0);
            // It tiles: the last column meets the first as any two
            // neighbouring columns meet.
            int32_t seam = 0, inside = 0;
            for (uint32_t y = 0; y < h; ++y) {
                seam = std::max(seam, std::abs(at(w - 1, y, 3) - at(0, y, 3)));
                inside = std::max(inside, std::abs(at(w / 2, y, 3) - at(w / 2 + 1, y, 3)));
            }
            EXPECT_LE(seam, inside + 8);
        } else {
            EXPECT_EQ(low, 0) << "bare paint between the strokes";
            EXPECT_GT(covered, static_cast<int32_t>(w * h / 25)) << "strokes enough to see";
            EXPECT_LT(covered, static_cast<int32_t>(w * h / 3)) << "not a sheet of metal";
            // Thin: no column crosses more than three opaque texels of one
            // stroke.
            for (uint32_t x = 0; x < w; ++x) {
                int32_t run = 0;
                for (uint32_t y = 0; y < h; ++y) {
                    run = at(x, y, 3) > 128 ? run + 1 : 0;
                    ASSERT_LE(run, 3) << "column " << x << ", row " << y;
                }
            }
        }
    }
}

// The headlight beam as the world lighting reads it: red at u right of the
// lamps and v down from the top, the horizon on the middle row.
TEST(DataPackTest, TheHeadlightBeamsLightTheRoadAheadAndTheDippedBeamIsCutOff) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    struct Case {
        const char* name;
        bool fullBeam;
    };
    uint8_t peaks[2] = {};
    for (const Case c : {Case{"ScheinWerf.PTX", false}, Case{"ScheinWerf2.PTX", true}}) {
        SCOPED_TRACE(c.name);
        const PtxImage image = PackPicture(dir, c.name);
        ASSERT_FALSE(image.levels.empty());
        ASSERT_EQ(image.levels[0].size, image.width * image.height * 4);
        const PtxLevel& level = image.levels[0];
        const uint32_t w = image.width, h = image.height;
        const auto red = [&](uint32_t x, uint32_t y) { return level.pixels[(y * w + x) * 4 + 2]; };
        uint32_t bestX = 0, bestY = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                    ASSERT_EQ(red(x, y), 0) << "dark edge at " << x << ", " << y;
                }
                ASSERT_EQ(level.pixels[(y * w + x) * 4 + 3], 255) << "opaque at " << x << ", " << y;
                if (red(x, y) > red(bestX, bestY)) {
                    bestX = x;
                    bestY = y;
                }
            }
        peaks[c.fullBeam ? 1 : 0] = red(bestX, bestY);
        EXPECT_GT(red(bestX, bestY), 200) << "a bright spot";
        EXPECT_GE(bestX, w / 2 - w / 16) << "ahead of the car";
        EXPECT_LE(bestX, w / 2 + w / 8) << "ahead of the car";
        // The road 10 to 40 units ahead of lamps at about 6 units up lies
        // 0.2 to 0.5 below the horizon in the beam's own scale.
        const uint32_t road = h / 2 + h * 3 / 20;
        EXPECT_GT(red(w / 2, road), 100) << "the road ahead is lit";
        EXPECT_GT(red(w / 2 - w / 5, road), 60) << "and to the left of the car";
        EXPECT_GT(red(w / 2 + w / 5, road), 60) << "and to the right";
        const uint32_t above = h / 2 - h / 10;
        if (c.fullBeam) {
            EXPECT_LE(bestY, h / 2 + h / 32) << "on the horizon";
            EXPECT_GE(bestY + h / 32, h / 2) << "on the horizon";
            EXPECT_GT(red(w / 2, above), 60) << "lighting above the horizon";
        } else {
            EXPECT_GT(bestY, h / 2) << "below the horizon";
            EXPECT_LT(bestY, h / 2 + h / 8) << "just below the cut-off";
            EXPECT_EQ(red(w / 2 - w / 8, above), 0) << "nothing above the cut-off";
            EXPECT_EQ(red(w / 2 - w / 8, h / 2), 0) << "the horizon on the left stays dark";
            EXPECT_GT(red(w / 2 + w / 5, h / 2), 40) << "the cut-off steps up on the right";
            EXPECT_GT(red(w / 2 - w / 8, h / 2 + h / 20), 100) << "a sharp cut-off";
        }
    }
    EXPECT_GE(peaks[1], peaks[0]) << "the full beam is at least as bright";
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
