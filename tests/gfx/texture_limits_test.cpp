/*
 * Checks the size limits that a folder's TexLimits.lc script sets for its textures. A test writes
 * scripts into a temporary folder and asks GetTextureSizeLimit for a path; the script of that
 * folder runs when needed, and the answer is the table column chosen by the resolution setting, or
 * 0 for no limit. The limits of one folder at a time are kept in state shared by the whole
 * program, so the fixture clears them before and after a test. Log messages are captured to tell a
 * missing script from a faulty one.
 */
#include "gfx/texture_limits.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/log.h"
#include "tests/support/lua_chunk_writer.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

std::vector<std::string> g_limitsLog;
// Holds a reference to the vector above, which therefore has to be declared first.
test::LogToVector g_limitsLogCapture{g_limitsLog};

class TextureLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTexLimits();
        g_limitsLog.clear();
        SetLogObserver(&g_limitsLogCapture);
    }
    void TearDown() override {
        SetLogObserver(nullptr);
        ClearTexLimits();
    }

    // Writes a folder's limits script as source text in its "lc" file.
    void WriteLimits(const char* folder, const std::string& source) {
        dir.Write(std::string(folder) + "/TexLimits.lc", source);
    }
    std::string Texture(const char* folder, const char* name) const {
        return dir.path() + "\\" + folder + "\\" + name;
    }
    uint32_t Limit(const char* folder, const char* name, int texRes = 0) {
        return GetTextureSizeLimit(Texture(folder, name), texRes);
    }

    test::TempDir dir;
};

TEST_F(TextureLimitsTest, TableEntriesGiveOneLimitPerSetting) {
    WriteLimits("Tex", R"(
tires = { 256, 512 }
Body = { 128 }
Glass = { 0, 0 }
Rims = { "64", "32.9" }
Odd = { "wide", {} }
Number = 5
_G[7] = { 16, 16 }
Chrome = { 2^9 + 0.5, -3 }
)");
    // Names compare without case and without the last extension, so "Tires.x.tga" looks for
    // "tires.x" and finds nothing. Numeric strings count as numbers and fractions are cut: "32.9"
    // gives 32 and 2^9 + 0.5 gives 512. The negative -3 gives 0.
    struct Case {
        const char* name;
        uint32_t low;
        uint32_t high;
    } cases[] = {
        {"Tires.tga", 256, 512}, {"TIRES.PTX", 256, 512}, {"tires", 256, 512}, {"Body.tga", 128, 0},
        {"Glass.tga", 0, 0},     {"Rims.tga", 64, 32},    {"Odd.tga", 0, 0},   {"Number.tga", 0, 0},
        {"7.tga", 0, 0},         {"Chrome.tga", 512, 0},  {"Other.tga", 0, 0}, {"Tires.x.tga", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Limit("Tex", c.name, 0), c.low) << c.name;
        EXPECT_EQ(Limit("Tex", c.name, 1), c.high) << c.name;
    }
    // Glass and Odd come to 0 in both columns, Number is not a table and 7 is not a string key, so
    // none of them is stored.
    EXPECT_EQ(TexLimitCount(), 4u) << "tires, body, rims, chrome";
    EXPECT_TRUE(g_limitsLog.empty());
}

TEST_F(TextureLimitsTest, TheResolutionSettingPicksTheColumn) {
    WriteLimits("Tex", "Tires = { 256, 512 }\n");
    // The calls below leave out the setting, so it is read from the global Config. The old value
    // is put back for later tests.
    const int32_t saved = Config.TexRes;
    Config.TexRes = 0;
    EXPECT_EQ(GetTextureSizeLimit(Texture("Tex", "Tires.tga")), 256u);
    Config.TexRes = 1;
    EXPECT_EQ(GetTextureSizeLimit(Texture("Tex", "Tires.tga")), 512u);
    Config.TexRes = saved;
}

TEST_F(TextureLimitsTest, LongNamesCompareOnTheirFirst47Characters) {
    const std::string name47(47, 'n');
    // Script name and file name are both 50 characters long and differ from the 48th on, so they
    // match. The 46-character name below is one short of the kept part and does not.
    WriteLimits("Tex", name47 + "abc = { 100, 100 }\n");
    EXPECT_EQ(Limit("Tex", (name47 + "xyz.tga").c_str()), 100u);
    EXPECT_EQ(Limit("Tex", (name47.substr(0, 46) + ".tga").c_str()), 0u);
}

TEST_F(TextureLimitsTest, PathWithoutFolderIsNeverLimited) {
    WriteLimits("Tex", "Tires = { 256, 512 }\n");
    // Loads the table first, so the zeros below show that a bare name is refused and not merely
    // that nothing was loaded.
    EXPECT_EQ(Limit("Tex", "Tires.tga"), 256u);
    EXPECT_EQ(GetTextureSizeLimit("Tires.tga", 0), 0u);
    EXPECT_EQ(GetTextureSizeLimit("", 0), 0u);
}

// One folder is remembered, not a history of folders: asking for A, B and A again runs three
// scripts and gives 256, 64 and then the changed 128.
TEST_F(TextureLimitsTest, ScriptRunsOncePerRunOfAFolder) {
    WriteLimits("A", "Tires = { 256, 256 }\n");
    WriteLimits("B", "Tires = { 64, 64 }\n");
    EXPECT_EQ(Limit("A", "Tires.tga"), 256u);
    // Changing the script does not matter while textures come from A...
    WriteLimits("A", "Tires = { 128, 128 }\n");
    EXPECT_EQ(Limit("a", "tires.tga"), 256u) << "the folder compares without regard to case";
    // ...but the script of A runs again after a texture of B.
    EXPECT_EQ(Limit("B", "Tires.tga"), 64u);
    EXPECT_EQ(Limit("A", "Tires.tga"), 128u);
    // Clearing forgets the folder: the same folder loads again.
    WriteLimits("A", "Tires = { 32, 32 }\n");
    ClearTexLimits();
    EXPECT_EQ(TexLimitCount(), 0u);
    EXPECT_EQ(Limit("A", "Tires.tga"), 32u);
}

TEST_F(TextureLimitsTest, FolderWithoutScriptHasNoLimits) {
    WriteLimits("A", "Tires = { 256, 256 }\n");
    dir.MakeDir("Plain");
    // Fills the table with a limit for the same name, so a leftover from folder A would show up as
    // 256 in the next check.
    EXPECT_EQ(Limit("A", "Tires.tga"), 256u);
    EXPECT_EQ(Limit("Plain", "Tires.tga"), 0u);
    EXPECT_EQ(TexLimitCount(), 0u);
    EXPECT_TRUE(g_limitsLog.empty());
}

TEST_F(TextureLimitsTest, ErrorsAreLoggedAndEarlierEntriesKept) {
    // The second line calls through a nil value and stops the script. First is already stored by
    // then, and Last is never reached.
    WriteLimits("Run", "First = { 100, 200 }\nmissing.call()\nLast = { 1, 1 }\n");
    EXPECT_EQ(Limit("Run", "First.tga", 1), 200u);
    EXPECT_EQ(Limit("Run", "Last.tga"), 0u);
    ASSERT_EQ(g_limitsLog.size(), 1u);
    EXPECT_NE(g_limitsLog[0].find("TexLimits.lua:2:"), std::string::npos) << g_limitsLog[0];

    g_limitsLog.clear();
    // The brace is never closed, so the script does not compile, nothing in it runs and no entry
    // is kept. One message is logged.
    WriteLimits("Syntax", "First = { 100, 200 \n");
    EXPECT_EQ(Limit("Syntax", "First.tga"), 0u);
    EXPECT_EQ(g_limitsLog.size(), 1u);
}

TEST_F(TextureLimitsTest, ScriptsSeeOnlyTheirEnvironmentAndMath) {
    // In the script, _G is its own environment, so a value set through it is an entry like the
    // others. NoBase exists only if print and string are both nil, which makes its limit of 1 the
    // proof that they are absent.
    WriteLimits("Env", R"(
Wide = { math.floor(300.7), math.max(2, 40) }
_G.Viaglobal = { 50, 60 }
TexDim = { 70, 80 }
if print == nil and string == nil then NoBase = { 1, 1 } end
)");
    EXPECT_EQ(Limit("Env", "Wide.tga", 0), 300u);
    EXPECT_EQ(Limit("Env", "Wide.tga", 1), 40u);
    EXPECT_EQ(Limit("Env", "viaglobal.tga", 1), 60u);
    // The table is published as the global "TexDim" outside the script; inside,
    // that name is just another entry.
    EXPECT_EQ(Limit("Env", "TexDim.tga", 0), 70u);
    EXPECT_EQ(Limit("Env", "NoBase.tga", 0), 1u);
}

TEST_F(TextureLimitsTest, ThirtyTwoBitPrecompiledScriptsLoad) {
    // The same file name may hold source text or a compiled chunk. This one is written in the
    // 32-bit layout, so the loader has to convert it.
    dir.Write("Old/TexLimits.lc",
              test::CompileLuaChunk("Road = { 512, 1024 }", test::LuaChunkLayout::Legacy32,
                                    "@stdstuff\\TexLimits.lua"));
    EXPECT_EQ(Limit("Old", "Road.tga", 0), 512u);
    EXPECT_EQ(Limit("Old", "Road.tga", 1), 1024u);
}

}  // namespace
}  // namespace bm
