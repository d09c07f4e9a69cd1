// The scenario loading sequence and the unload.
#include "world/scenario_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/cube_maps.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "tests/support/texture_writers.h"
#include "tests/world/world_fixture.h"
#include "world/model_table.h"

namespace bm {
namespace {

using test::LevelFileData;
using test::PrcRecord;

// The names of the steps, with a mark for those that run.
class RecordSteps final : public StepObserver {
public:
    // Both lists grow by one entry per call, so running[i] belongs to names[i]. Steps that are
    // skipped are recorded too, which lets a test tell a skipped step from one never reached.
    void OnStep(const char* name, bool runs) override {
        names.emplace_back(name);
        running.push_back(runs);
    }
    std::vector<std::string> names;
    std::vector<bool> running;
};

class ScenarioLoaderTest : public test::WorldTest {
protected:
    // Looks at the scenario's name, flag and tables only. The fog colour, sun direction and colour
    // masks are not part of it, since they stay after an unload.
    void ExpectUnloaded() {
        EXPECT_STREQ(Scenario.ScenarioName, "nix");
        EXPECT_FALSE(Scenario.ScenarioLoaded);
        EXPECT_TRUE(Scenario.Quads.empty());
        EXPECT_TRUE(Scenario.ObjectDefs.empty());
        EXPECT_TRUE(Scenario.SceneObjects.empty());
        EXPECT_TRUE(Scenario.Dummies.empty());
        EXPECT_EQ(Scenario.GX, 0);
    }
    // Tables as the terrain file would leave them.
    static void FillTables() {
        // The sizes only have to be other than zero: without them ExpectUnloaded could pass on
        // tables that were never filled.
        Scenario.GX = 2;
        Scenario.GZ = 2;
        Scenario.Quads.resize(4);
        Scenario.ObjectDefs.resize(3);
        Scenario.SceneObjects.resize(5);
        Scenario.Dummies.resize(2);
    }
};

TEST(SelectScenarioVariantTest, TheRaceChoosesTheVariant) {
    struct Case {
        int32_t forced;
        int32_t dayTime;
        int32_t variant;
        bool night;
    };
    // A forced variant from 1 to 3 is taken at any hour; other values, here 0, -1 and 4, go by the
    // hour: 8 to 18 gives variant 1, the rest variant 2. Night follows the variant and not the
    // clock, so variant 2 is night at 12 and variant 1 is not at 3.
    const Case cases[] = {
        {1, 3, 1, false}, {2, 12, 2, true},  {3, 3, 3, false}, {0, 7, 2, true},
        {0, 8, 1, false}, {0, 18, 1, false}, {0, 19, 2, true}, {-1, 12, 1, false},
        {-1, 0, 2, true}, {4, 12, 1, false}, {4, 23, 2, true},
    };
    // RaceInfo gets its old content back at the end, while Scenario goes back to its defaults, so
    // the last case does not leak into other tests.
    const RaceInfoBlock saved = RaceInfo;
    for (const Case& c : cases) {
        RaceInfo.ScenarioVariant = c.forced;
        RaceInfo.DayTime = c.dayTime;
        SelectScenarioVariant();
        EXPECT_EQ(Scenario.ScenarioVariant, c.variant) << c.forced << " " << c.dayTime;
        EXPECT_EQ(Scenario.NightFlag, c.night) << c.forced << " " << c.dayTime;
    }
    RaceInfo = saved;
    Scenario = ScenarioState{};
}

TEST(LoadTimeTest, TheLineGivesBothSpansInSecondsAndMovesTheMark) {
    std::vector<std::string> lines;
    test::LogToVector capture(lines);
    SetLogObserver(&capture);
    // Across the wrap of the 32-bit clock.
    SetMillisecondClockOffsetForTesting(0u - MillisecondClock() - 100u);
    const uint32_t now = MillisecondClock();
    uint32_t mark = now - 250;
    // The mark lies 250 ms and the start 1500 ms back, so the line must read at least 0.25 and 1.5
    // seconds. The clock runs on during the call, hence the upper bounds 0.1 higher.
    LogLoadTime(mark, now - 1500);
    // Taken off before the first ASSERT, which returns from the test when it fails: capture is a
    // local object, and the log must not keep a pointer to it.
    SetLogObserver(nullptr);
    SetMillisecondClockOffsetForTesting(0);
    ASSERT_EQ(lines.size(), 1u);
    double total = 0;
    double last = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "+++ TimeTotal: %lf Last: %lf", &total, &last), 2) << lines[0];
    EXPECT_GE(total, 1.5);
    EXPECT_LT(total, 1.6);
    EXPECT_GE(last, 0.25);
    EXPECT_LT(last, 0.35);
    EXPECT_EQ(lines[0].back(), '\n');
    EXPECT_GE(mark - now, 0u);
    // Unsigned difference: had the mark stayed at now - 250, it would wrap to 4294967046 and fail
    // here.
    EXPECT_LT(mark - now, 100u);
}

TEST_F(ScenarioLoaderTest, AnObserverSeesTheStepsInOrder) {
    WriteMinimalScenario("Demo", 1);
    // Forces variant 1, the folder just written; with 0 the hour would choose.
    RaceInfo.ScenarioVariant = 1;
    RecordSteps steps;
    ASSERT_TRUE(Load("Demo", 0, &steps));
    // The order carries dependencies: the variant, for one, is selected before the first file step
    // because it is part of the folder name, as in Scenarios\Plain\V2.
    const std::vector<std::string> expected = {
        "StartScenarioLoad",    "SelectScenarioVariant", "LoadSkyTable",
        "LoadClouds",           "BuildLevelPath",        "LoadStaticShadowMap",
        "LoadShadowGeometry",   "LoadLevelFile",         "LoadCrossCubeMap",
        "LoadColorMasks",       "LoadTerrainGeometry",   "LoadTerrainTables",
        "LoadScenarioTextures", "LoadPathObjects",       "ComputeTerrainFaceNormals",
        "LoadScenarioObjects",  "FreeQadNameTables",     "CopyQuadChunkNumbers",
        "LoadPlanting",         "LoadScenarioRoads",     "ClearModelDrawList",
        "LoadLightParams",      "FinishScenarioLoad",
    };
    EXPECT_EQ(steps.names, expected);
    ASSERT_EQ(steps.running.size(), 23u);
    EXPECT_FALSE(steps.running[3]) << "the clouds wait for the sky renderer";
    EXPECT_TRUE(steps.running[19]);
}

TEST_F(ScenarioLoaderTest, AFolderWithOnlyTheRequiredFilesLoadsWithTheDefaults) {
    LevelFileData level;
    level.sunDirection[0] = 0.0f;
    level.sunDirection[1] = -2.0f;
    level.sunDirection[2] = 0.0f;
    WriteMinimalScenario("Plain", 2, level);
    // Variant 0 leaves the choice to the hour, and 22 gives variant 2, the only folder written.
    RaceInfo.ScenarioVariant = 0;
    RaceInfo.DayTime = 22;
    // Differs from the default, so the check below proves that a load without a sky file resets
    // the colour.
    Scenario.FogColour = 0x010203;
    SimpleRandomState().store(12345);
    ASSERT_TRUE(Load("Plain", 0));

    EXPECT_STREQ(Scenario.ScenarioName, "Plain");
    EXPECT_EQ(Scenario.ScenarioVariant, 2);
    EXPECT_TRUE(Scenario.NightFlag);
    EXPECT_TRUE(Scenario.ScenarioLoaded);
    // 12345 x 52137 = 643631265, and shifted right by 8 that is 2514184. The fixed seed makes the
    // value predictable as long as the load draws nothing from this generator first.
    EXPECT_EQ(Scenario.SkyRandom, (12345u * 52137u) >> 8);
    EXPECT_EQ(Scenario.FogColour, kDefaultFogColour);
    EXPECT_EQ(Scenario.SunDirection[1], 1.0f);
    EXPECT_EQ(EnvironmentCube, nullptr);
    EXPECT_EQ(Scenario.ColorMaskTexture, nullptr);
    EXPECT_EQ(Scenario.ColorMaskMapTexture, nullptr);
    EXPECT_EQ(Lighting.Exposure, LightingValues{}.Exposure);
    // The road files come from the variant's folder, and the calls follow in the order network,
    // waypoints, track; the last gets the name and the track number.
    EXPECT_EQ(roads.calls, (std::vector<std::string>{"LoadRoadNet Scenarios\\Plain\\V2\\Tracks\\Roads.net",
                                                     "LoadWaypointFile Scenarios\\Plain\\V2\\Plain.wyp",
                                                     "LoadTrackFiles Plain 0"}));
    EXPECT_TRUE(Logged("Loading Scenario \"Plain\""));
    EXPECT_TRUE(Logged("+++ TimeTotal: "));
    EXPECT_TRUE(Logged("--- ScenarioMemory: "));
    EXPECT_EQ(DrawList.Models, &LoadedModelSlots()) << "the draw list sees the model table";
    EXPECT_EQ(DrawList.Count, 0);
    DrawList.Models = nullptr;
}

TEST_F(ScenarioLoaderTest, TheVariantFolderProvidesSkyCubeMasksAndLighting) {
    WriteMinimalScenario("Full", 1);
    // The load below asks for track 3, which needs road files of its own.
    WriteRoadFiles("Full", 1, 3);
    const std::string folder = VariantFolder("Full", 1);
    dir.Write(folder + "Full.sky", test::SkyTableText({"FogCol 0x203040"}));
    // A cross of 64-pixel faces is three faces wide and four high: 192 x 256.
    dir.Write(folder + "Extra/Env_Cube.TGA",
              test::WriteTga32(
                  192, 256, test::MakeCrossImage(64, [](int, uint32_t, uint32_t) { return 0xFF8090A0u; })));
    dir.Write(folder + "Extra/ColorMask.PTX", test::MakePtx(32, false, 8, 8, 1));
    dir.Write(folder + "Extra/ColorMask_Map.PTX", test::MakePtx(32, false, 8, 8, 1));
    dir.Write(folder + "Full_00.prc", test::WritePrc({PrcRecord::Float("Exposure", 0.25f)}));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("Full", 3));
    EXPECT_EQ(Scenario.FogColour, 0x203040u);
    EXPECT_NE(EnvironmentCube, nullptr);
    EXPECT_NE(Scenario.ColorMaskTexture, nullptr);
    EXPECT_NE(Scenario.ColorMaskMapTexture, nullptr);
    EXPECT_EQ(Lighting.Exposure, 0.25f) << "SkyVariant -1 has no file: the set 00";
    EXPECT_EQ(Scenario.TrackNumber, 3);
}

TEST_F(ScenarioLoaderTest, TheSkyVariantChoosesTheLightingSetWithSetZeroAsFallback) {
    WriteMinimalScenario("Sky", 1);
    const std::string folder = VariantFolder("Sky", 1);
    dir.Write(folder + "Sky_00.prc", test::WritePrc({PrcRecord::Float("Exposure", 0.25f)}));
    dir.Write(folder + "Sky_01.prc", test::WritePrc({PrcRecord::Float("Exposure", 0.75f)}));
    RaceInfo.ScenarioVariant = 1;
    struct Case {
        int32_t skyVariant;
        float exposure;
    };
    // Variant 2 has no file and falls back to set 00. Running 1 between 2 and 0 changes the
    // exposure to 0.75, so the last case shows that set 00 was really read again.
    for (const Case c : {Case{2, 0.25f}, Case{1, 0.75f}, Case{0, 0.25f}}) {
        Scenario.SkyVariant = c.skyVariant;
        ASSERT_TRUE(Load("Sky"));
        EXPECT_EQ(Lighting.Exposure, c.exposure) << c.skyVariant;
        UnloadScenario(false, roads);
    }
}

TEST_F(ScenarioLoaderTest, RequiredFilesAndTheNameDecide) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the folder as an
        // argument.
        void (*damage)(const test::TempDir& dir);
        const char* name;
        int stepsSeen;        // steps the observer saw before the load stopped
        const char* failure;  // the file to blame and why, as LastScenarioLoadFailure gives them
    };
    // Starts with a space because a refused name has no file to blame: the test joins file, space
    // and reason.
    constexpr char kRefused[] = " the scenario's name was refused";
    // The counts follow the step order: LoadLevelFile is eighth, LoadTerrainGeometry eleventh,
    // LoadTerrainTables twelfth and LoadScenarioRoads twentieth. The step that fails is counted
    // too, so a refused name, which stops the load in the first step, gives 1.
    const Case cases[] = {
        {"missing level file",
         [](const test::TempDir& d) { std::remove((d / "Scenarios/S/V1/S.lvl").c_str()); }, "S", 8,
         "Scenarios\\S\\V1\\S.lvl is missing"},
        {"level file of 63 bytes",
         [](const test::TempDir& d) { d.Write("Scenarios/S/V1/S.lvl", std::vector<uint8_t>(63, 0)); }, "S", 8,
         "Scenarios\\S\\V1\\S.lvl is damaged"},
        {"level file of 100 bytes",
         [](const test::TempDir& d) { d.Write("Scenarios/S/V1/S.lvl", std::vector<uint8_t>(100, 0)); }, "S",
         8, "Scenarios\\S\\V1\\S.lvl is damaged"},
        {"missing terrain mesh",
         [](const test::TempDir& d) { std::remove((d / "Scenarios/S/V1/S.geo").c_str()); }, "S", 11,
         "Scenarios\\S\\V1\\S.geo is missing"},
        {"terrain mesh of the wrong magic",
         [](const test::TempDir& d) {
             test::GeoFileData geo;
             // Everything else in the mesh stays as GeoFileData makes it, so the magic alone is
             // what the loader can blame.
             geo.magic = "GEOM";
             d.Write("Scenarios/S/V1/S.geo", test::WriteGeo(geo));
         },
         "S", 11, "Scenarios\\S\\V1\\S.geo is damaged"},
        {"missing terrain tables",
         [](const test::TempDir& d) { std::remove((d / "Scenarios/S/V1/S.qad").c_str()); }, "S", 12,
         "Scenarios\\S\\V1\\S.qad is missing"},
        {"terrain tables of 63 bytes",
         [](const test::TempDir& d) { d.Write("Scenarios/S/V1/S.qad", std::vector<uint8_t>(63, 0)); }, "S",
         12, "Scenarios\\S\\V1\\S.qad is damaged"},
        {"missing road network",
         [](const test::TempDir& d) { std::remove((d / "Scenarios/S/V1/Tracks/Roads.net").c_str()); }, "S",
         20, "Scenarios\\S\\V1\\Tracks\\Roads.net is missing"},
        {"missing track roads",
         [](const test::TempDir& d) { std::remove((d / "Scenarios/S/V1/Tracks/S_00.trk").c_str()); }, "S", 20,
         "Scenarios\\S\\V1\\Tracks\\S_00.trk is missing"},
        {"name of 64 characters", [](const test::TempDir&) {}, nullptr, 1, kRefused},
        {"name with a backslash", [](const test::TempDir&) {}, "S\\V1", 1, kRefused},
        {"name with a slash", [](const test::TempDir&) {}, "../S", 1, kRefused},
        {"name with a colon", [](const test::TempDir&) {}, "C:S", 1, kRefused},
    };
    const std::string longName(64, 'n');
    RaceInfo.ScenarioVariant = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the whole folder again, which undoes the damage of the case before.
        WriteMinimalScenario("S", 1);
        c.damage(dir);
        roads.calls.clear();
        RecordSteps steps;
        EXPECT_FALSE(Load(c.name != nullptr ? c.name : longName.c_str(), 0, &steps));
        EXPECT_EQ(static_cast<int>(steps.names.size()), c.stepsSeen);
        EXPECT_FALSE(Scenario.ScenarioLoaded);
        const ScenarioLoadFailure failure = LastScenarioLoadFailure();
        EXPECT_EQ(failure.file + " " + failure.reason, c.failure);
        if (c.stepsSeen == 1) {
            EXPECT_STREQ(Scenario.ScenarioName, "nix") << "a refused name is not taken";
            EXPECT_TRUE(roads.calls.empty());
        }
        // A load that stops early may leave tables partly filled; the unload must clear them
        // although ScenarioLoaded is false.
        FillTables();
        UnloadScenario(false, roads);
        ExpectUnloaded();
    }
    // A name of 63 characters is fine.
    const std::string name63(63, 'm');
    WriteMinimalScenario(name63, 1);
    EXPECT_TRUE(Load(name63.c_str()));
    EXPECT_STREQ(Scenario.ScenarioName, name63.c_str());
    // The loop ended on a refused name, so empty strings here show that a good load clears the old
    // failure.
    EXPECT_TRUE(LastScenarioLoadFailure().file.empty());
    EXPECT_TRUE(LastScenarioLoadFailure().reason.empty());
}

TEST_F(ScenarioLoaderTest, AWaypointModesTrackWithoutItsRouteBlamesTheWaypointFile) {
    // In the waypoint modes (free mode among them) track n is route n - 1 of
    // the waypoint file: track 0 names no route, and the track files are
    // not read at all.
    struct Case {
        bool waypointFile;
        int32_t track;
        const char* failure;  // empty: the load succeeds
    };
    const Case cases[] = {
        {true, 0, "Scenarios\\W\\V1\\W.wyp has no route for track 0"},
        {true, 2, "Scenarios\\W\\V1\\W.wyp has no route for track 2"},
        {false, 0, "Scenarios\\W\\V1\\W.wyp is missing"},
        {true, 1, ""},
    };
    RaceInfo.ScenarioVariant = 1;
    // With one route, track 1 is route 0 and loads, while track 2 would be route 1, which does not
    // exist.
    roads.routes = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "track " << c.track << (c.waypointFile ? "" : ", no waypoint file"));
        WriteMinimalScenario("W", 1);
        if (c.waypointFile) {
            // The number of routes comes from roads.routes, not from these bytes.
            dir.Write(VariantFolder("W", 1) + "W.wyp", std::vector<uint8_t>(16, 0));
        } else {
            // An earlier case may have left the file, so it is removed and not just left
            // unwritten.
            std::remove((dir / "Scenarios/W/V1/W.wyp").c_str());
        }
        EXPECT_EQ(Load("W", c.track), *c.failure == '\0');
        const ScenarioLoadFailure failure = LastScenarioLoadFailure();
        EXPECT_EQ(*c.failure == '\0' ? std::string() : failure.file + " " + failure.reason, c.failure);
        UnloadScenario(false, roads);
    }
}

TEST_F(ScenarioLoaderTest, UnloadRunsItsStepsAndMayRunTwice) {
    WriteMinimalScenario("U", 1);
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("U"));
    FillTables();
    // Drops the calls of the load, so that the list below holds those of the unload alone.
    roads.calls.clear();
    RecordSteps steps;
    UnloadScenario(true, roads, &steps);
    const std::vector<std::string> expected = {
        "TriggerSystem::Clear", "ForgetScenario",   "FreeQadNameTables", "ReleaseScenarioTextures",
        "ClearSceneObjects",    "FreeObjectModels", "FreeTrees",         "FreeObjectTables",
        "DeleteUnitBoxShape",   "ReleaseGrass",     "FreeTerrainTables", "ReleaseTerrainBuffers",
        "FreeNamedObjects",     "FreeTrackObjects", "FreeRoadTables",    "FreePathObjects",
        "ReleaseClouds",        "ClearHudElements",
    };
    EXPECT_EQ(steps.names, expected);
    EXPECT_EQ(roads.calls, (std::vector<std::string>{"FreeTrackObjects", "FreeRoads", "FreeRaceWaypoints"}));
    ExpectUnloaded();
    // Runs on tables that are already empty, with no load in between.
    UnloadScenario(false, roads);
    ExpectUnloaded();
}

TEST_F(ScenarioLoaderTest, TheLookAndTheLightingOutliveTheUnload) {
    WriteMinimalScenario("Keep", 1);
    const std::string folder = VariantFolder("Keep", 1);
    dir.Write(folder + "Keep.sky", test::SkyTableText({"FogCol 0x203040"}));
    dir.Write(folder + "Extra/ColorMask.PTX", test::MakePtx(32, false, 8, 8, 1));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("Keep"));
    const float sunX = Scenario.SunDirection[0];
    UnloadScenario(false, roads);
    EXPECT_EQ(Scenario.FogColour, 0x203040u);
    EXPECT_EQ(Scenario.SunDirection[0], sunX);
    EXPECT_NE(Scenario.ColorMaskTexture, nullptr) << "released by the next load";
    // Loading again gives the same state (the mask replaced, not added).
    const int32_t textures = LoadedTextureCount();
    ASSERT_TRUE(Load("Keep"));
    // The first count was taken with the old mask still loaded. The second load releases one and
    // adds one, so the count stays; a mask merely added would raise it by one.
    EXPECT_EQ(LoadedTextureCount(), textures);
    EXPECT_EQ(Scenario.FogColour, 0x203040u);
}

}  // namespace
}  // namespace bm
