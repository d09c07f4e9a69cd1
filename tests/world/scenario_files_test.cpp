// The sky table, the level file and the colour masks.
#include "world/scenario_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/byte_source.h"
#include "platform/gamma.h"
#include "tests/support/mutations.h"
#include "tests/support/texture_writers.h"
#include "tests/world/world_fixture.h"

namespace bm {
namespace {

using test::LevelFileData;
using test::SkyTableText;
using test::WriteLevelFile;

// Checks the readers of a scenario's sky table, level file and colour masks by what they leave in
// the globals Scenario, Lighting and RaceViews. The sky tests write a text file, load it and look
// at the fog colour alone. The level tests mostly feed bytes through a MemorySource, so that sizes
// and damage can be set exactly, and the mask tests follow the count of loaded textures to see
// that old ones are released. Some globals have to be primed before a load, since the result
// depends on them, such as SkyRandom and SunLevel.
class SkyTableTest : public test::WorldTest {
protected:
    // 0xDEAD marks a colour from before the load, so getting it back would mean that the load set
    // neither the file's colour nor the default. Each FogCol line that applies overwrites the one
    // before, so the return value shows the last of them.
    uint32_t FogAfter(const std::string& text, uint32_t skyRandom = 0) {
        dir.Write("Test.sky", text);
        Scenario.SkyRandom = skyRandom;
        Scenario.FogColour = 0xDEAD;
        LoadSkyTable("Test.sky");
        return Scenario.FogColour;
    }
};

TEST_F(SkyTableTest, WithoutSectionsEveryLineAppliesInOrder) {
    EXPECT_EQ(FogAfter(SkyTableText({"FogCol 0x111111", "SkyTex clouds", "FogCol 0x222222"})), 0x222222u);
}

TEST_F(SkyTableTest, OneSectionIsSectionZeroAndAlwaysApplies) {
    // With one section, 7 mod 1 = 0, so no random value can skip it.
    EXPECT_EQ(FogAfter(SkyTableText({"FogCol 0x111111", "# only", "FogCol 0x222222"}), 7), 0x222222u);
}

TEST_F(SkyTableTest, TheRandomValuePicksTheSectionAfterSectionZero) {
    // A # line opens a section: 0x0000AA stands before them all, 0x0000BB in section 0 and
    // 0x0000CC in section 1. With 5 the lines before, section 0 and section 2 apply, so 0x0000BB
    // is the last colour set.
    const std::string withoutFogInTwo = SkyTableText({"FogCol 0x0000AA", "# zero", "FogCol 0x0000BB", "# one",
                                                      "FogCol 0x0000CC", "# two", "SkyTex night"});
    EXPECT_EQ(FogAfter(withoutFogInTwo, 5), 0x0000BBu) << "5 mod 3 is section 2, which sets no fog";
    EXPECT_EQ(FogAfter(withoutFogInTwo, 4), 0x0000CCu) << "4 mod 3 is section 1";
    EXPECT_EQ(FogAfter(withoutFogInTwo, 3), 0x0000BBu) << "3 mod 3 is section 0 alone";

    const std::string fogInEach = SkyTableText({"FogCol 0x0000AA", "# zero", "FogCol 0x0000BB", "# one",
                                                "FogCol 0x0000CC", "# two", "FogCol 0x0000DD"});
    EXPECT_EQ(FogAfter(fogInEach, 5), 0x0000DDu);
    // Lines before the first section apply as well.
    EXPECT_EQ(FogAfter(SkyTableText({"FogCol 0x0000AA", "# zero", "SkyTex a", "# one", "SkyTex b"}), 1),
              0x0000AAu);
}

TEST_F(SkyTableTest, KeysMatchInAnyCaseAndColoursWithOrWithoutPrefix) {
    struct Case {
        const char* line;
        uint32_t fog;
    };
    // A comma separates like a space, digits are read up to the first character that is not
    // hexadecimal (12zz gives 0x12), and a prefix without digits gives 0.
    const Case cases[] = {
        {"FogCol 0x102030", 0x102030},
        {"FogCol 102030", 0x102030},
        {"FOGCOL 0X102030", 0x102030},
        {"fogcol,a0b0c0", 0xA0B0C0},
        {"FogCol 0x", 0},
        {"FogCol 12zz", 0x12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FogAfter(SkyTableText({c.line})), c.fog) << c.line;
}

TEST_F(SkyTableTest, OtherKeysAndAMissingFileKeepTheDefault) {
    EXPECT_EQ(FogAfter(SkyTableText({"; comment", "SkyTex a", "FogTab b", "SunCol 0x123456", "AmbCol 1",
                                     "WlkAmb 2", "WlkSun 3", "CarShd 4", "Unknown 0x654321"})),
              kDefaultFogColour);
    Scenario.FogColour = 0xDEAD;
    LoadSkyTable("Missing.sky");
    EXPECT_EQ(Scenario.FogColour, kDefaultFogColour);
}

TEST(SkyColourTest, ReadsHexadecimalDigitsAfterAnOptionalPrefix) {
    EXPECT_EQ(ParseSkyColour("0xff00FF"), 0xFF00FFu);
    EXPECT_EQ(ParseSkyColour("ff"), 0xFFu);
    EXPECT_EQ(ParseSkyColour("x12"), 0u);
    EXPECT_EQ(ParseSkyColour(""), 0u);
}

class LevelFileTest : public test::WorldTest {
protected:
    static bool Read(const std::vector<uint8_t>& bytes) {
        MemorySource source(bytes);
        return ReadLevelFile(source);
    }
    // Cuts a valid file to the size, or fills it up with zeros, so a failure comes from the length
    // and not from the content.
    static std::vector<uint8_t> Sized(size_t size) {
        LevelFileData data;
        std::vector<uint8_t> bytes = WriteLevelFile(data);
        bytes.resize(size, 0);
        return bytes;
    }
};

TEST_F(LevelFileTest, TheSizeDecidesWhatIsRead) {
    const LightingValues builtIn;
    struct Case {
        size_t size;
        bool loads;
        bool colours;
    };
    // The file is made of 64-byte blocks. One block loads and leaves the colours built in, two
    // also set them, and a length between fails without touching the colours.
    const Case cases[] = {{0, false, false},  {63, false, false},  {64, true, false},
                          {65, false, false}, {127, false, false}, {128, true, true}};
    for (const Case& c : cases) {
        Lighting = LightingValues{};
        EXPECT_EQ(Read(Sized(c.size)), c.loads) << c.size;
        float sun[3];
        ColorToLinear(LevelFileData{}.sunColour, sun);
        if (c.colours) {
            EXPECT_EQ(Lighting.SunColR, sun[0]) << c.size;
            EXPECT_EQ(Lighting.SunColB, sun[2]) << c.size;
        } else {
            EXPECT_EQ(Lighting.SunColR, builtIn.SunColR) << c.size;
            EXPECT_EQ(Lighting.FogColB, builtIn.FogColB) << c.size;
        }
    }
}

TEST_F(LevelFileTest, TheSecondBlockSetsTheColoursAndTheGrassSun) {
    LevelFileData data;
    data.sunColour = 0xFF8000;
    data.skyColour1 = 0x00FF00;
    data.skyColour2 = 0x0000FF;
    data.fogColour = 0x808080;
    // Has to be set before the read, which copies it into GrassSun.
    Lighting.SunLevel = 1.25f;
    ASSERT_TRUE(Read(WriteLevelFile(data)));
    float v[3];
    ColorToLinear(0xFF8000, v);
    EXPECT_EQ(Lighting.SunColR, 1.0f);
    EXPECT_EQ(Lighting.SunColG, v[1]);
    EXPECT_EQ(Lighting.SunColB, 0.0f);
    EXPECT_EQ(Lighting.SkyCol1G, 1.0f);
    EXPECT_EQ(Lighting.SkyCol1R, 0.0f);
    EXPECT_EQ(Lighting.SkyCol2B, 1.0f);
    ColorToLinear(0x808080, v);
    EXPECT_EQ(Lighting.FogColR, v[0]);
    EXPECT_EQ(Lighting.FogColB, v[2]);
    EXPECT_EQ(Lighting.GrsSunR, Lighting.SunColR);
    EXPECT_EQ(Lighting.GrsSunG, Lighting.SunColG);
    EXPECT_EQ(Lighting.GrsSunB, Lighting.SunColB);
    EXPECT_EQ(Lighting.GrassSun, 1.25f);
}

TEST_F(LevelFileTest, TheStartViewGoesIntoTheFirstRaceView) {
    LevelFileData data;
    const float position[3] = {10.0f, 20.0f, 30.0f};
    // Not symmetric: 1 stands third and -1 seventh, so a transposed copy would be noticed.
    const float rotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy(std::begin(position), std::end(position), data.cameraPosition);
    std::copy(std::begin(rotation), std::end(rotation), data.cameraRotation);
    ASSERT_TRUE(Read(WriteLevelFile(data)));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Scenario.StartCamera[i], position[i]);
        EXPECT_EQ(RaceViews[0].position[i], position[i]);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(Scenario.StartCamera[3 + i], rotation[i]);
        EXPECT_EQ(RaceViews[0].orientation[i], rotation[i]);
    }
}

TEST_F(LevelFileTest, TheSunPointsUpwardsWithUnitLength) {
    struct Case {
        float in[3];
        float out[3];
    };
    // Only the sign of y is turned: (3, -4, 0) has length 5 and gives (0.6, 0.8, 0), with x kept.
    // In float, 1e-30 squared underflows to 0 and 3e38 squared overflows to infinity, so a plain
    // length would lose both directions.
    const Case cases[] = {
        {{0, -1, 0}, {0, 1, 0}},       {{0, 0, 0}, {0, 1, 0}},  // no direction at all: straight up
        {{3, -4, 0}, {0.6f, 0.8f, 0}}, {{0, 0, 2}, {0, 0, 1}},
        {{1e-30f, 0, 0}, {1, 0, 0}},   {{3e38f, 3e38f, 0}, {0.70710677f, 0.70710677f, 0}},
        {{NAN, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        LevelFileData data;
        std::copy(std::begin(c.in), std::end(c.in), data.sunDirection);
        ASSERT_TRUE(Read(WriteLevelFile(data)));
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(Scenario.SunDirection[k], c.out[k])
                << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

TEST_F(LevelFileTest, FilesLoadThroughTheReader) {
    dir.Write("Level.lvl", WriteLevelFile({}));
    EXPECT_TRUE(LoadLevelFile("Level.lvl"));
    EXPECT_FALSE(LoadLevelFile("Missing.lvl"));
    dir.Write("Short.lvl", Sized(100));
    EXPECT_FALSE(LoadLevelFile("Short.lvl"));
}

// Every cut and single-byte overwrite of a valid file is read without
// reading past its end; a cut file fails unless it ends at a block.
TEST_F(LevelFileTest, DamagedFilesAreReadSafely) {
    test::ForEachMutation(WriteLevelFile({}), [](std::span<const uint8_t> bytes) {
        MemorySource source(bytes);
        // An overwrite keeps the length at 128, so the file must still load whatever the byte is.
        EXPECT_EQ(ReadLevelFile(source), bytes.size() == 64 || bytes.size() == 128) << bytes.size();
        // This comparison is false for NaN too, so a damaged direction must not leave one here.
        EXPECT_GE(Scenario.SunDirection[1], 0.0f);
    });
}

class ColorMaskTest : public test::WorldTest {};

TEST_F(ColorMaskTest, MasksLoadFromTheirPtxFilesAndReplaceTheOldOnes) {
    // The caller names a .TGA with backslashes, while the file found is the .PTX of the same name.
    dir.Write("Extra/ColorMask.PTX", test::MakePtx(32, false, 16, 16, 1));
    const int32_t before = LoadedTextureCount();
    LoadColorMasks("Extra\\ColorMask.TGA", "Extra\\ColorMask_Map.TGA");
    ASSERT_NE(Scenario.ColorMaskTexture, nullptr);
    EXPECT_EQ(Scenario.ColorMaskMapTexture, nullptr) << "a missing mask stays null";
    EXPECT_EQ(LoadedTextureCount(), before + 1);

    dir.Write("Extra/ColorMask_Map.PTX", test::MakePtx(32, false, 8, 8, 1));
    // Both loads ask for the first mask; without the release the count would reach before + 3.
    LoadColorMasks("Extra\\ColorMask.TGA", "Extra\\ColorMask_Map.TGA");
    EXPECT_NE(Scenario.ColorMaskTexture, nullptr);
    EXPECT_NE(Scenario.ColorMaskMapTexture, nullptr);
    EXPECT_EQ(LoadedTextureCount(), before + 2) << "the first mask was released before the reload";

    ReleaseColorMasks();
    EXPECT_EQ(Scenario.ColorMaskTexture, nullptr);
    EXPECT_EQ(LoadedTextureCount(), before);
}

}  // namespace
}  // namespace bm
