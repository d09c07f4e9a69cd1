// The lighting parameters: the table, the parameter files, save and restore,
// and the final picture adjustment.
#include "world/light_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx/shader_code.h"
#include "gfx/shaders.h"
#include "platform/byte_source.h"
#include "tests/world/world_fixture.h"

namespace bm {
namespace {

using test::PrcRecord;
using test::WritePrc;

// Feeds parameter records, from memory or from files in a scenario folder, through the table in
// LightParams and checks what lands in Lighting. Both are globals, and the tests expect to start
// from the built-in values. LoadLightParams captures the defaults on its first call, even without
// a file, so what is in Lighting by then is what later files and ResetLightParams go back to. The
// last two tests follow four picture settings into the FinalBright values and on into a pixel
// shader constant.
class LightParamsTest : public test::WorldTest {
protected:
    // A parameter file of the scenario "Prc", variant 1.
    void WritePrcFile(int number, const std::vector<uint8_t>& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "Prc_%02d.prc", number);
        dir.Write(VariantFolder("Prc", 1) + name, bytes);
    }
    // The name and variant must match the folder WritePrcFile writes to, or LoadLightParams finds
    // no file.
    void SelectScenario() {
        std::strcpy(Scenario.ScenarioName, "Prc");
        Scenario.ScenarioVariant = 1;
    }
    // Reads the records straight from memory, so no scenario has to be selected first.
    static void Apply(const std::vector<uint8_t>& bytes) {
        MemorySource source(bytes);
        ReadLightParams(source);
    }
};

TEST_F(LightParamsTest, TheTableHoldsSixtyTwoNamesOfEightCharacters) {
    // A repeated name would leave the set smaller than 62. Shorter names carry leading blanks to
    // reach eight characters, and those blanks count in the matching.
    std::set<std::string> names;
    int integers = 0;
    for (const LightParam& param : LightParams.params) {
        EXPECT_EQ(std::strlen(param.name), 8u) << param.name;
        names.insert(param.name);
        if (param.type == LightParamType::Integer) ++integers;
    }
    EXPECT_EQ(names.size(), 62u);
    EXPECT_EQ(integers, 2);
    EXPECT_STREQ(LightParams.params[0].name, "Exposure");
    EXPECT_STREQ(LightParams.params[2].name, " ExpoFin");
    EXPECT_STREQ(LightParams.params[61].name, "     Sun");
    EXPECT_EQ(LightParams.params[61].target, &Lighting.Sun);
    EXPECT_EQ(LightParams.params[4].target, &Lighting.Compress);
    EXPECT_EQ(Lighting.Sun, 40.0f);
    EXPECT_EQ(Lighting.TexDeCol, 20);
}

TEST_F(LightParamsTest, RecordsMatchByFullNameWithoutRegardToCase) {
    Apply(WritePrc({PrcRecord::Float("Bloom", 5.0f),  // without its blanks: no parameter
                    PrcRecord::Float("sunlevel", 3.0f), PrcRecord::Float("   BLOOM", 0.25f),
                    PrcRecord::Integer("TexDeCol", -7), PrcRecord::Float("Unknown", 9.0f),
                    PrcRecord::Float("ExpLevel", 0.5f)}));
    EXPECT_EQ(Lighting.SunLevel, 3.0f);
    EXPECT_EQ(Lighting.Bloom, 0.25f);
    EXPECT_EQ(Lighting.TexDeCol, -7);
    EXPECT_EQ(Lighting.ExpLevel, 0.5f) << "the record after an unknown one is read in step";
}

TEST_F(LightParamsTest, ANameWithoutTerminatorMatchesNothing) {
    std::vector<uint8_t> bytes = WritePrc({PrcRecord::Float("Exposure", 2.0f)});
    // The name field is 32 bytes, so this fills the whole rest of it, and the value bytes follow
    // directly.
    std::memset(bytes.data() + 8, ' ', 24);  // "Exposure" and 24 blanks, no zero byte
    Apply(bytes);
    EXPECT_EQ(Lighting.Exposure, LightingValues{}.Exposure);
}

TEST_F(LightParamsTest, AFileEndingInsideARecordStopsThere) {
    // 40 bytes: one record and 4 bytes of the next name.
    std::vector<uint8_t> forty =
        WritePrc({PrcRecord::Float("Exposure", 2.0f), PrcRecord::Float("Contrast", 3.0f)});
    // A record is 36 bytes, 32 of name and 4 of value.
    forty.resize(40);
    Apply(forty);
    EXPECT_EQ(Lighting.Exposure, 2.0f);
    EXPECT_EQ(Lighting.Contrast, LightingValues{}.Contrast);

    // A value cut off after two of its bytes changes nothing.
    std::vector<uint8_t> cutValue = WritePrc({PrcRecord::Float("Contrast", 3.0f)});
    cutValue.resize(34);
    Apply(cutValue);
    EXPECT_EQ(Lighting.Contrast, LightingValues{}.Contrast);
}

TEST_F(LightParamsTest, TheFileResetsToTheDefaultsCapturedAtTheFirstCall) {
    SelectScenario();
    // What the first scenario's level file wrote before the first call
    // becomes the default of the run.
    Lighting.SunColR = 0.5f;
    Lighting.Exposure = 0.7f;
    EXPECT_FALSE(LoadLightParams(0)) << "no file";
    EXPECT_TRUE(LightParams.defaultsCaptured);
    EXPECT_EQ(Lighting.SunColR, 0.5f) << "without a file nothing changes";

    // A later scenario's colours stay without a file...
    Lighting.SunColR = 0.9f;
    EXPECT_FALSE(LoadLightParams(0));
    EXPECT_EQ(Lighting.SunColR, 0.9f);

    // ... and give way to the first one's with a file.
    WritePrcFile(0, WritePrc({PrcRecord::Float("Contrast", 2.5f)}));
    // With a file, the captured defaults go in first and the records on top: SunColR falls from
    // 0.9 back to 0.5, while Contrast takes 2.5 from the file.
    EXPECT_TRUE(LoadLightParams(0));
    EXPECT_EQ(Lighting.SunColR, 0.5f);
    EXPECT_EQ(Lighting.Exposure, 0.7f);
    EXPECT_EQ(Lighting.Contrast, 2.5f);
}

TEST_F(LightParamsTest, SaveResetAndRestore) {
    SelectScenario();
    EXPECT_FALSE(LoadLightParams(3)) << "no file; the built-in values are captured all the same";
    Lighting.Exposure = 0.1f;
    Lighting.Compress = 9;
    SaveLightParams();
    // The reset must leave the saved copy alone, or the restore below would bring back the
    // defaults.
    ResetLightParams();
    EXPECT_EQ(Lighting.Exposure, LightingValues{}.Exposure);
    EXPECT_EQ(Lighting.Compress, 1);
    RestoreLightParams();
    EXPECT_EQ(Lighting.Exposure, 0.1f);
    EXPECT_EQ(Lighting.Compress, 9);
}

// A cut file applies the records before the cut (the fuzz replay of the
// format runs every cut and overwrite under the sanitizers).
TEST_F(LightParamsTest, CutFilesApplyTheWholeRecordsBeforeTheCut) {
    const std::vector<uint8_t> valid =
        WritePrc({PrcRecord::Float("Exposure", 2.0f), PrcRecord::Integer("Compress", 3),
                  PrcRecord::Float("     Sun", 8.0f)});
    // The records end at 36, 72 and 108 bytes, so Exposure changes from size 36 on and Sun at the
    // last size alone.
    for (size_t size = 0; size <= valid.size(); ++size) {
        // Without this, a value left from the size before would hide a record that was not
        // applied.
        Lighting = LightingValues{};
        Apply(std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(size)));
        EXPECT_EQ(Lighting.Exposure, size >= 36 ? 2.0f : LightingValues{}.Exposure) << size;
        EXPECT_EQ(Lighting.Sun, size >= 108 ? 8.0f : 40.0f) << size;
    }
}

TEST(FinalBrightTest, ThePictureSettingsGiveTheFourValues) {
    // A plain TEST has no fixture to reset the globals, and the gains below need ExpoFin at its
    // built-in value.
    ResetLightParamsForTesting();
    struct Case {
        int32_t p[4];
        float out[4];
    };
    // The second value fits -p[1] / 256, so 128 gives -0.5. The third fits 10 / (20 + p[2]) with
    // p[2] held between -10 and 10, so 30 counts as 10 and gives 1/3. The fourth fits 1 + p[3] /
    // 20 for positive settings, 4 giving 1.2, but not for negative ones, where -5 gives about
    // 0.707 instead of 0.75.
    const Case cases[] = {
        {{0, 0, 0, 0}, {1.0f, 0.0f, 0.5f, 1.0f}},
        {{0, 0, 0, -20}, {1.0f, 0.0f, 0.5f, 0.0f}},
        {{0, 0, 0, -5}, {1.0f, 0.0f, 0.5f, std::sqrt(0.5f)}},
        {{-16, 0, 0, 0}, {0.0f, 0.0f, 0.5f, 1.0f}},
        {{10, 128, 10, 10}, {2.0f, -0.5f, 1.0f / 3.0f, 1.5f}},
        {{-8, -256, -10, 4}, {0.5f, 1.0f, 1.0f, 1.2f}},
        // The contrast setting is kept to its range: -20 would divide by zero.
        {{0, 0, -20, 0}, {1.0f, 0.0f, 1.0f, 1.0f}},
        {{0, 0, 30, 0}, {1.0f, 0.0f, 1.0f / 3.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        float out[4];
        ComputeFinalBright(c.p[0], c.p[1], c.p[2], c.p[3], out);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(out[k], c.out[k]) << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
    }
    Lighting.ExpoFin = 2.0f;
    float out[4];
    ComputeFinalBright(0, 0, 0, 0, out);
    EXPECT_EQ(out[0], 2.0f) << "the gain scales \" ExpoFin\"";
    // Lighting outlives this test, so the changed ExpoFin must not reach the next one.
    ResetLightParamsForTesting();
}

TEST_F(LightParamsTest, FinalBrightIsSetAsAPixelConstant) {
    ShaderConstantDesc constant;
    constant.name = "FinalBright";
    ShaderCode code;
    code.stage = ShaderStage::Pixel;
    code.source = "void main() {}";
    code.constants = &constant;
    code.constantCount = 1;
    // Creating the shader makes its constant known under its name, which the lookup below goes by,
    // so this comes before SetFinalBright.
    PixelShader* shader = device_->CreatePixelShader(code);
    ASSERT_NE(shader, nullptr);
    // These settings are also a row of the table in the test above, so the four results are the
    // same.
    SetFinalBright(10, 128, 10, 10);
    ShaderConstant* finalBright = FindPixelShaderConstant("FinalBright");
    ASSERT_NE(finalBright, nullptr);
    EXPECT_FLOAT_EQ(finalBright->values[0], 2.0f);
    EXPECT_FLOAT_EQ(finalBright->values[1], -0.5f);
    EXPECT_FLOAT_EQ(finalBright->values[2], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(finalBright->values[3], 1.5f);
    RefCounted::Release(shader);
}

}  // namespace
}  // namespace bm
