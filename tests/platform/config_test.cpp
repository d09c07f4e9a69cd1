/*
 * Checks how ini text becomes the global Config and SampleVolumes settings: defaults, limits,
 * derived sizes and what survives a second read. The usual path is text written to
 * ConfigIniPath(), a ReadConfig call that fills the globals, then expectations on them. A second
 * read starts from the values the first one left, and several tests depend on that, so the order
 * of reads and resets matters. The renderer tests add a step after the read: ApplyRendererDefaults
 * takes the settings and a separate parse of the file and picks detail values for keys the file
 * lacks.
 */
#include "platform/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Gives a test its own data folder and its own current directory, because Config.ini is found
// through the data folder while SampleVolumes.ini is a bare relative name. The settings are
// globals that outlive a test, so they are reset on both sides of it. GoogleTest builds the
// members before SetUp and destroys them after TearDown, so both resets run while the temporary
// folders are in place.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ResetConfigForTesting(); }
    void TearDown() override { ResetConfigForTesting(); }

    // Binary mode keeps the line ends exactly as the test spells them, and truncation drops the
    // text of the previous case. The stream is a temporary that closes at the end of its
    // statement, so the text is written out before the path cache is dropped. The cache has to go
    // because the file may not have existed at the last lookup.
    void WriteConfig(const std::string& text) {
        std::ofstream(ConfigIniPath(), std::ios::binary | std::ios::trunc) << text;
        InvalidatePathCache();
    }
    // Replaces the whole file but does not reset Config. Settings that keep their current value
    // when their key is missing therefore carry over from one call to the next; a test that does
    // not want this calls ResetConfigForTesting first.
    void ReadConfigFrom(const std::string& text) {
        WriteConfig(text);
        ReadConfig();
    }

    test::ScopedDataHome dataHome;
    test::TempDir workFolder;
    // Must stay declared after workFolder, whose path it takes. Destruction runs in reverse, so
    // this object goes before the folder it points into.
    test::ScopedCurrentDir inWorkFolder{workFolder.path()};
};

TEST_F(ConfigTest, FileLocations) {
    EXPECT_EQ(ConfigIniPath(), dataHome.home().path() + "/Korvane/BrindleMarch/Config.ini");
    EXPECT_EQ(SampleVolumesIniPath(), "SampleVolumes.ini");
}

TEST_F(ConfigTest, DefaultsWithoutConfigIni) {
    // Values from an earlier read must not survive (except the keys whose
    // default is the current value).
    Config.Xres = 1;
    // The values set here differ from the defaults expected below, so a setting that the read left
    // alone would show up.
    Config.Yres = 2;
    Config.Windowed = true;
    Config.TexRes = 0;
    Config.EnvMode = 0;
    Config.ViewDistLevel = 0;
    Config.GrassDetail = 0;
    Config.ParticleDetail = 0;
    Config.CarShadow3D = 0;
    Config.SampleRate = 1;
    Config.SoundEnable = Config.MusicEnable = Config.PlayVideos = false;
    Config.KeyEnabled = true;
    SampleVolumes.Volumes.FahrGeraeusch = 9.0f;

    // Nothing has written a Config.ini, so a missing file counts as a successful read.
    EXPECT_TRUE(ReadConfig());
    EXPECT_EQ(Config.Xres, 800);
    EXPECT_EQ(Config.Yres, 600);
    EXPECT_FALSE(Config.Windowed);
    EXPECT_FALSE(Config.WideWindow);
    EXPECT_EQ(Config.TexRes, 1);
    EXPECT_EQ(Config.EnvMode, 1);
    EXPECT_EQ(Config.ViewDistLevel, 2);
    EXPECT_EQ(Config.GrassDetail, 2);
    EXPECT_EQ(Config.ParticleDetail, 1);
    EXPECT_EQ(Config.CarShadow3D, 1);
    EXPECT_EQ(Config.SampleRate, 48000);
    EXPECT_TRUE(Config.SoundEnable);
    EXPECT_TRUE(Config.MusicEnable);
    EXPECT_TRUE(Config.PlayVideos);
    EXPECT_FALSE(Config.KeyEnabled);
    EXPECT_EQ(Config.ForceSafeArea, 100);
    EXPECT_EQ(Config.ColorMode, 22);
    EXPECT_TRUE(Config.DoCenterWindow);
    // No window width is given, so it follows Xres: 800, and the height is 800 * 3 / 4 = 600.
    EXPECT_EQ(Config.WinXres, 800);
    EXPECT_EQ(Config.WinYres, 600);
    EXPECT_EQ(Config.ShadowMapSize, 2048);
    EXPECT_EQ(Config.CubeMapSize, 256);
    EXPECT_FLOAT_EQ(Config.StartProj, 2.0f);
    // This is 300 / 3.6 as a float: speeds are held divided by 3.6, as ProjectionKeys shows for
    // values that come from the file.
    EXPECT_EQ(Config.EndSpeed, 83.333336f);
    EXPECT_FLOAT_EQ(Config.StartProjH, 1.25f);
    EXPECT_EQ(SampleVolumes.Volumes.FahrGeraeusch, 0.4f) << "SampleVolumes.ini is read too";
    EXPECT_EQ(SampleVolumes.LastGer.Curve, 1.5f);
}

// The level is 3 minus the file's value, held within 0 to 2: 2 gives 1, 5 gives -2 and so 0, 0
// gives 3 and so 2. The two extreme values guard the subtraction, since 3 - (-2147483648) does not
// fit in 32 bits and must still end at 2.
TEST_F(ConfigTest, ViewDistLevelIsThreeMinusValueLimited) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 2}, {"1", 2}, {"2", 1}, {"3", 0}, {"5", 0}, {"-4", 2}, {"-2147483648", 2}, {"2147483647", 0},
    };
    for (const auto& [value, level] : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\nViewDist=") + value + "\r\n");
        EXPECT_EQ(Config.ViewDistLevel, level) << "ViewDist " << value;
    }
}

// In a window the width comes from WinXres and the height is derived from it, 3/4 of the width or
// 9/16 with WideWindow; a Yres key plays no part. The division drops the fraction: 1366 * 3 / 4 =
// 1024.5 gives 1024, and 1366 * 9 / 16 = 768.375 gives 768.
TEST_F(ConfigTest, WindowSizes) {
    struct Case {
        const char* ini;
        int32_t xres, yres, winYres;
        bool windowed, wide;
    };
    const Case cases[] = {
        {"FullScreen=0\r\nWinXres=1024\r\n", 1024, 768, 768, true, false},
        {"FullScreen=0\r\nWinXres=1024\r\nWideWindow=1\r\n", 1024, 576, 576, true, true},
        {"FullScreen=0\r\nWinXres=1366\r\nWideWindow=1\r\n", 1366, 768, 768, true, true},
        {"FullScreen=0\r\nWinXres=1366\r\n", 1366, 1024, 1024, true, false},
        // Full screen: Config.WideWindow is not read; Config.WinYres is still derived.
        {"FullScreen=1\r\nWideWindow=1\r\nXres=1280\r\nYres=1024\r\nWinXres=1024\r\n", 1280, 1024, 768, false,
         false},
        // Config.WinXres defaults to Config.Xres.
        {"FullScreen=0\r\nXres=1280\r\n", 1280, 960, 960, true, false},
        {"Xres=1280\r\nYres=720\r\n", 1280, 720, 960, false, false},
    };
    // There is no reset between cases, so a missing key must fall back to its default here. The
    // last case has no FullScreen key and follows a windowed one, yet expects full screen.
    for (const Case& c : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\n") + c.ini);
        EXPECT_EQ(Config.Xres, c.xres) << c.ini;
        EXPECT_EQ(Config.Yres, c.yres) << c.ini;
        EXPECT_EQ(Config.WinYres, c.winYres) << c.ini;
        EXPECT_EQ(Config.Windowed, c.windowed) << c.ini;
        EXPECT_EQ(Config.WideWindow, c.wide) << c.ini;
    }
    // Sections and keys match without regard to case.
    ReadConfigFrom("[resolution]\nfullscreen = 0\nWINXRES=640\n");
    // This file also has LF line ends and blanks around one "=". The height is 640 * 3 / 4 = 480.
    EXPECT_TRUE(Config.Windowed);
    EXPECT_EQ(Config.Xres, 640);
    EXPECT_EQ(Config.Yres, 480);
}

// A value outside its range moves to the nearest limit and does not fall back to the default:
// GrassDetail=9 gives 4, not 2. ColorMode has no such limit here, and -7 comes through unchanged.
TEST_F(ConfigTest, DocumentedRanges) {
    struct Case {
        const char* key;
        const char* value;
        // Points into the global Config, so the table can be built before the reads and still see
        // the value that the latest read stored.
        const int32_t* setting;
        int32_t expected;
    };
    const Case cases[] = {
        {"ForceSafeArea", "150", &Config.ForceSafeArea, 100},
        {"ForceSafeArea", "-5", &Config.ForceSafeArea, 0},
        {"ForceSafeArea", "40", &Config.ForceSafeArea, 40},
        {"TexRes", "5", &Config.TexRes, 1},
        {"TexRes", "-1", &Config.TexRes, 0},
        {"EnvMode", "3", &Config.EnvMode, 2},
        {"GrassDetail", "9", &Config.GrassDetail, 4},
        {"GrassDetail", "-9", &Config.GrassDetail, 0},
        {"ParticleDetail", "7", &Config.ParticleDetail, 3},
        {"CarShadow3D", "3", &Config.CarShadow3D, 2},
        {"ColorMode", "-7", &Config.ColorMode, -7},
    };
    for (const Case& c : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\n") + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(*c.setting, c.expected) << c.key << "=" << c.value;
    }
}

// The window cases show that the width is limited before the height is derived: WinXres=-1 gives
// 3/4 of the minimum width. For WinXres=2147483647 that order also keeps the multiplication by 3
// within 32 bits. ShadowMapSize=3072 passes unchanged, so a size inside the range is not rounded
// to a power of two.
TEST_F(ConfigTest, SizesAndIndicesAreLimitedToSaneRanges) {
    struct Case {
        const char* ini;
        const int32_t* setting;
        int32_t expected;
    };
    const Case cases[] = {
        {"[Resolution]\r\nXres=0\r\n", &Config.Xres, kMinScreenWidth},
        {"[Resolution]\r\nXres=-800\r\n", &Config.Xres, kMinScreenWidth},
        {"[Resolution]\r\nXres=999999\r\n", &Config.Xres, kMaxScreenSize},
        {"[Resolution]\r\nYres=0\r\n", &Config.Yres, kMinScreenHeight},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=0\r\n", &Config.Xres, kMinScreenWidth},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=-1\r\n", &Config.Yres, kMinScreenWidth * 3 / 4},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=2147483647\r\n", &Config.Yres, kMaxScreenSize * 3 / 4},
        {"[Resolution]\r\nShadowMapSize=0\r\n", &Config.ShadowMapSize, kMinShadowMapSize},
        {"[Resolution]\r\nShadowMapSize=100000\r\n", &Config.ShadowMapSize, kMaxShadowMapSize},
        {"[Resolution]\r\nShadowMapSize=3072\r\n", &Config.ShadowMapSize, 3072},
        {"[Resolution]\r\nCubeMapSize=-1\r\n", &Config.CubeMapSize, kMinCubeMapSize},
        {"[Resolution]\r\nCubeMapSize=1048576\r\n", &Config.CubeMapSize, kMaxCubeMapSize},
        {"[Resolution]\r\nAntiAlias=-3\r\n", &Config.AntiAlias, 0},
        {"[Resolution]\r\nAntiAlias=99\r\n", &Config.AntiAlias, kMaxAntiAlias},
        {"[Resolution]\r\nAntiAlias=4\r\n", &Config.AntiAlias, 4},
        {"[Sound]\r\nSampleRate=0\r\n", &Config.SampleRate, kMinSampleRate},
        {"[Sound]\r\nSampleRate=10000000\r\n", &Config.SampleRate, kMaxSampleRate},
        {"[Sound]\r\nSampleRate=44100\r\n", &Config.SampleRate, 44100},
    };
    for (const Case& c : cases) {
        // The map sizes keep their current value when their key is missing, so without this reset
        // one case would start from the sizes of the one before.
        ResetConfigForTesting();
        ReadConfigFrom(c.ini);
        EXPECT_EQ(*c.setting, c.expected) << c.ini;
    }
}

// Rewind is stored as written, even -3 or 5000; the limits apply to RewMax. Without a RewMax key
// the larger of 20 and Rewind is used and then limited, so Rewind=45 gives 45 and Rewind=5 gives
// 20. A RewMax in the file is not raised to Rewind: RewMax=7 stays 7 beside a Rewind of 10.
TEST_F(ConfigTest, RewindRingSecondsAreLimited) {
    struct Case {
        const char* ini;
        int32_t rewind;
        int32_t rewMax;
    };
    const Case cases[] = {
        {"", 10, 20},
        {"[Replay]\r\nRewind=5\r\n", 5, 20},
        {"[Replay]\r\nRewind=45\r\n", 45, 45},
        {"[Replay]\r\nRewind=-3\r\n", -3, 20},
        {"[Replay]\r\nRewind=5000\r\n", 5000, kMaxRewindSeconds},
        {"[Replay]\r\nRewMax=0\r\n", 10, kMinRewindSeconds},
        {"[Replay]\r\nRewMax=-5\r\n", 10, kMinRewindSeconds},
        {"[Replay]\r\nRewMax=7\r\n", 10, 7},
        {"[Replay]\r\nRewMax=100000\r\n", 10, kMaxRewindSeconds},
    };
    for (const Case& c : cases) {
        ResetConfigForTesting();
        ReadConfigFrom(c.ini);
        EXPECT_EQ(Config.Rewind, c.rewind) << c.ini;
        EXPECT_EQ(Config.RewMax, c.rewMax) << c.ini;
    }
}

// Without the key the value is a fixed 12. A written 0 is a valid choice and does not turn into
// that default, and a negative value becomes 0.
TEST_F(ConfigTest, DentMemoryIsTheSameOnEveryMachineAndLimited) {
    const std::pair<const char*, int32_t> cases[] = {
        {"", 12},
        {"[Replay]\r\nDentMemory=40\r\n", 40},
        {"[Replay]\r\nDentMemory=0\r\n", 0},
        {"[Replay]\r\nDentMemory=-4\r\n", 0},
        {"[Replay]\r\nDentMemory=99999\r\n", kMaxDentMemoryMegabytes},
    };
    for (const auto& [ini, megabytes] : cases) {
        ResetConfigForTesting();
        ReadConfigFrom(ini);
        EXPECT_EQ(Config.DentMemory, megabytes) << ini;
    }
}

TEST_F(ConfigTest, SizesWithoutKeyKeepTheirCurrentValue) {
    ReadConfigFrom("[Resolution]\r\nShadowMapSize=4096\r\nCubeMapSize=512\r\n");
    EXPECT_EQ(Config.ShadowMapSize, 4096);
    // The file is replaced and no longer names the two sizes. With no reset in between, their
    // values can only come from the settings already in memory.
    ReadConfigFrom("[Resolution]\r\nXres=1024\r\n");
    EXPECT_EQ(Config.ShadowMapSize, 4096);
    EXPECT_EQ(Config.CubeMapSize, 512);
}

// A flag is on for a number other than 0, so MotionBlur=2 and KeyEnabled=-1 both count as on.
TEST_F(ConfigTest, FlagsAndSwitches) {
    ReadConfigFrom(
        "[Resolution]\r\nMotionBlur=2\r\nDoCenterWindow=0\r\n[Sound]\r\nQuadroOut=1\r\nSoundEnable=0\r\n"
        "MusicEnable=0\r\n[Videos]\r\nPlayVideos=0\r\n[Debug]\r\nKeyEnabled=-1\r\nNoSteerAid=1\r\n");
    EXPECT_TRUE(Config.MotionBlur);
    EXPECT_TRUE(Config.MotionBlurActive);
    EXPECT_FALSE(Config.DoCenterWindow);
    EXPECT_TRUE(Config.QuadroOut);
    EXPECT_FALSE(Config.SoundEnable);
    EXPECT_FALSE(Config.MusicEnable);
    EXPECT_FALSE(Config.PlayVideos);
    EXPECT_TRUE(Config.KeyEnabled);
    EXPECT_TRUE(Config.NoSteerAid);
    // The renderer may switch the effect off; the next read copies it again.
    Config.MotionBlurActive = false;
    // The file still holds MotionBlur=2, so this read restores the active flag from it.
    ReadConfig();
    EXPECT_TRUE(Config.MotionBlurActive);
}

TEST_F(ConfigTest, ProjectionKeys) {
    ReadConfigFrom(
        "[Projection]\r\nStartSpeed=100\r\nCamDown=10\r\nStartProj=?\r\nEndProj=\r\nStartProjH=1.5\r\n"
        "EndProjH=abc\r\nEndSpeedH=nan\r\nStartSpeedH=\"36\"\r\n");
    // Speeds are divided by 3.6 and angles go from degrees to radians: 100 / 3.6 = 27.77778, and
    // 10 * pi / 180 = 0.17453292. The quoted "36" below loses its quotes first and gives 10.
    EXPECT_FLOAT_EQ(Config.StartSpeed, 27.77778f);
    EXPECT_FLOAT_EQ(Config.CamDown, 0.17453292f);
    EXPECT_EQ(Config.StartProj, 2.0f) << "\"?\" keeps the value";
    EXPECT_EQ(Config.EndProj, 1.0f) << "an empty text keeps the value";
    EXPECT_EQ(Config.StartProjH, 1.5f);
    EXPECT_EQ(Config.EndProjH, 1.0f) << "no number gives 0, which no projection distance may be: the default";
    EXPECT_EQ(Config.EndSpeedH, 0.0f) << "a value that is not finite gives 0";
    EXPECT_FLOAT_EQ(Config.StartSpeedH, 10.0f);
    EXPECT_EQ(Config.EndSpeed, 83.333336f) << "a missing key keeps the value";

    // A re-read without the keys keeps every value exactly.
    const float startSpeed = Config.StartSpeed;
    const float camDown = Config.CamDown;
    ReadConfigFrom("[Projection]\r\nStartProj=?3\r\n");
    // Compared exactly and not with EXPECT_FLOAT_EQ: the stored value is already converted, and a
    // trip back through the file's unit could change its last bits on each read.
    EXPECT_EQ(Config.StartSpeed, startSpeed);
    EXPECT_EQ(Config.CamDown, camDown);
    // The text was "?3", so a leading "?" is enough to keep the value, whatever follows it.
    EXPECT_EQ(Config.StartProj, 2.0f);

    // Beyond the float range counts like no number; a projection distance
    // that is not above 0 takes its default.
    ReadConfigFrom("[Projection]\r\nEndProj=1e300\r\nStartProjH=-1e39\r\nEndSpeed=1e300\r\n");
    EXPECT_EQ(Config.EndProj, 1.0f);
    // StartProjH was 1.5 before this read, so 1.25 shows that a rejected distance takes its
    // default and does not keep the current value.
    EXPECT_EQ(Config.StartProjH, 1.25f);
    EXPECT_EQ(Config.EndSpeed, 0.0f) << "a speed may be 0";
    ReadConfigFrom("[Projection]\r\nStartProj=0\r\nEndProj=-2\r\nEndProjH=0.5\r\n");
    EXPECT_EQ(Config.StartProj, 2.0f);
    EXPECT_EQ(Config.EndProj, 1.0f);
    // A distance below 1 is accepted; the bound is only that it lies above 0.
    EXPECT_EQ(Config.EndProjH, 0.5f);
}

// The key is tested for text, not for a number, so NoVarProj=0 switches it on just like "yes".
// Only a missing key or an empty value leaves it off.
TEST_F(ConfigTest, NoVarProjCountsWhenItHasAnyText) {
    struct Case {
        const char* text;
        bool set;
    } cases[] = {{"", false},
                 {"[Debug]\r\nNoVarProj=\r\n", false},
                 {"[Debug]\r\nNoVarProj=0\r\n", true},
                 {"[Debug]\r\nNoVarProj=yes\r\n", true}};
    for (const Case& c : cases) {
        ReadConfigFrom(c.text);
        EXPECT_EQ(Config.NoVarProj, c.set) << c.text;
    }
}

// The name may stand anywhere in the text, as in "Mesa X11 swrast". The word LLVM alone decides
// nothing, and an empty renderer text counts as hardware, which leaves the detail settings alone.
TEST_F(ConfigTest, SoftwareRenderersAreKnownByTheirNames) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"llvmpipe (LLVM 19.1.7, 128 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        // Hardware drivers, also those built with LLVM.
        {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& [renderer, software] : cases)
        EXPECT_EQ(IsSoftwareRenderer(renderer), software) << renderer;
}

TEST_F(ConfigTest, SoftwareRendererDefaultsFillOnlyTheKeysTheFileLacks) {
    // The player chose the grass and the shadow map; the rest is missing.
    ReadConfigFrom("[Resolution]\nGrassDetail=3\nShadowMapSize=4096\nEnvMode=\n");
    // The parsed file is passed beside Config because the settings alone cannot tell a value the
    // player wrote from a default that happens to be equal.
    const std::string chosen =
        ApplyRendererDefaults(Config, "llvmpipe (LLVM 15.0.6, 256 bits)", IniFile::Read(ConfigIniPath()));
    EXPECT_EQ(Config.GrassDetail, 3);
    EXPECT_EQ(Config.ShadowMapSize, 4096);
    EXPECT_EQ(Config.EnvMode, 0);  // an empty value counts as missing
    // The summary below names the file's value and this is the level made from it: ViewDist 0
    // gives 3 - 0, limited to 2.
    EXPECT_EQ(Config.ViewDistLevel, 2);
    EXPECT_EQ(Config.ParticleDetail, 1);
    EXPECT_FALSE(Config.MotionBlur);
    EXPECT_FALSE(Config.MotionBlurActive);
    EXPECT_EQ(chosen,
              "detail for a software renderer: EnvMode 0, ViewDist 0, ParticleDetail 1, MotionBlur 0; "
              "kept from Config.ini: GrassDetail, ShadowMapSize");

    // A later read keeps the choice for the detail keys still missing and
    // takes the file's values for the others; the sizes keep their current
    // value as before.
    ReadConfigFrom("[Resolution]\nEnvMode=2\nMotionBlur=1\n");
    EXPECT_EQ(Config.EnvMode, 2);
    EXPECT_TRUE(Config.MotionBlurActive);
    // The first file's 3 is gone with its key. The fallback is now the software choice of 1, not
    // the declared default of 2.
    EXPECT_EQ(Config.GrassDetail, 1);
    EXPECT_EQ(Config.ParticleDetail, 1);
    EXPECT_EQ(Config.ShadowMapSize, 4096);

    // A fresh file on the software renderer: every detail key chosen.
    ResetConfigForTesting();
    ReadConfigFrom("[Resolution]\nXres=1280\n");
    // The returned summary is searched for the size it chose. After the reset the 4096 of the
    // earlier file is gone and this file has no such key, so the size is open to be chosen.
    EXPECT_NE(
        ApplyRendererDefaults(Config, "softpipe", IniFile::Read(ConfigIniPath())).find("ShadowMapSize 1024"),
        std::string::npos);
    EXPECT_EQ(Config.ShadowMapSize, 1024);
    EXPECT_EQ(Config.GrassDetail, 1);
}

TEST_F(ConfigTest, HardwareRenderersKeepTheDeclaredDefaults) {
    ReadConfigFrom("");
    const ConfigSettings before = Config;
    // An empty IniFile lacks every key, which is when a software renderer would have the most
    // values replaced. Here the summary stays empty and the settings do not change.
    EXPECT_EQ(ApplyRendererDefaults(Config, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", IniFile{}), "");
    EXPECT_FALSE(Config.SoftwareRendererDefaults);
    EXPECT_EQ(Config.EnvMode, before.EnvMode);
    EXPECT_EQ(Config.GrassDetail, before.GrassDetail);
    EXPECT_EQ(Config.ShadowMapSize, before.ShadowMapSize);
    // Reads once more because a software choice would also act on later reads: EnvMode would then
    // be 0 and GrassDetail 1.
    ReadConfigFrom("");
    EXPECT_EQ(Config.EnvMode, 1);
    EXPECT_EQ(Config.GrassDetail, 2);
    EXPECT_EQ(Config.ShadowMapSize, 2048);
}

// Volumes are whole percentages divided by 100: 80 gives 0.8, and the hexadecimal 0x20 is 32 and
// gives 0.32. Keys the file lacks take their defaults.
TEST_F(ConfigTest, SampleVolumesFromTheWorkingFolder) {
    workFolder.Write("SampleVolumes.ini",
                     "[Volumes]\r\nMaster=80\r\nSirene=-5\r\nShoot=250\r\n[LastGer]\r\nCurve=150\r\n"
                     "[saug]\r\nvol=0x20\r\n");
    // The same file name in the data folder is not read.
    std::ofstream(GetDataFolder() + "/SampleVolumes.ini") << "[Volumes]\r\nNitro=90\r\n";
    // These files were not written through WriteConfig, so the path cache has to be dropped by
    // hand before the read.
    InvalidatePathCache();
    ReadConfig();
    EXPECT_EQ(SampleVolumes.Volumes.Master, 0.8f);
    EXPECT_EQ(SampleVolumes.Volumes.Sirene, 0.0f) << "a negative volume reads as 0";
    EXPECT_EQ(SampleVolumes.Volumes.Shoot, 2.5f) << "no upper limit";
    // The default. The 90 in the data folder's file would have given 0.9.
    EXPECT_EQ(SampleVolumes.Volumes.Nitro, 0.3f);
    EXPECT_EQ(SampleVolumes.Volumes.FahrGeraeusch, 0.4f);
    EXPECT_EQ(SampleVolumes.LastGer.Curve, 1.5f);
    EXPECT_EQ(SampleVolumes.LastGer.Threshold2, 0.6f);
    EXPECT_EQ(SampleVolumes.Saug.Vol, 0.32f);
    EXPECT_EQ(SampleVolumes.Saug.Curve, 2.0f);
}

}  // namespace
}  // namespace bm
