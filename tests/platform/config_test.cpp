#include "platform/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frontend/game_options.h"
#include "platform/data_folder.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// What the hooks saw, in call order.
std::vector<std::string> g_calls;
int32_t g_raceSetupMode = 0;

void Record(const std::string& call) {
    g_calls.push_back(call);
}

ConfigHooks RecordingHooks(GameOptions* options) {
    ConfigHooks h;
    h.options = options;
    h.firstSlotAutoReverse = [] {
        Record("readAutoReverse");
        return int32_t{1};
    };
    h.setPlayerAutoReverse = [](bool on) { Record(StrFormat("autoReverse %d", on)); };
    h.setHudDisplay = [](bool on) { Record(StrFormat("hud %d", on)); };
    h.fillBindingTexts = [] { Record("bindingTexts"); };
    h.setFirstPlayerCameraMode = [](int32_t mode) { Record(StrFormat("camera %d", mode)); };
    h.setIdealLine = [](bool on) { Record(StrFormat("idealLine %d", on)); };
    // The limits are converted with the speed unit set just before.
    h.applyRaceLimits = [] { Record(StrFormat("raceLimits mph %d", SpeedInMph)); };
    h.setPlayerAllWheel = [](bool on) { Record(StrFormat("allWheel %d", on)); };
    h.copyRaceSetupValues = [] { Record("copyRaceSetup"); };
    h.setPlayerAutomaticGearbox = [](bool on) { Record(StrFormat("automatic %d", on)); };
    h.raceSetupMode = [] {
        Record("raceSetupMode");
        return g_raceSetupMode;
    };
    h.applySpeakerVolume = [](int32_t mb) { Record(StrFormat("speakers %d", mb)); };
    h.setHudSoundVolume = [](int32_t mb) { Record(StrFormat("hudSound %d", mb)); };
    h.setStreamBufferVolume = [](int32_t mb) { Record(StrFormat("stream %d", mb)); };
    h.setInterfaceSoundLevel = [](float level) {
        Record(StrFormat("interface %.2f", static_cast<double>(level)));
    };
    return h;
}

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
        ResetDataFolderForTesting();
        ResetConfigForTesting();
        OptionHooks = ConfigHooks{};
        g_calls.clear();
        g_raceSetupMode = 0;
    }
    void TearDown() override {
        OptionHooks = ConfigHooks{};
        ResetConfigForTesting();
        if (oldDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        ResetDataFolderForTesting();
    }

    void WriteConfig(const std::string& text) {
        std::ofstream(ConfigIniPath(), std::ios::binary | std::ios::trunc) << text;
        InvalidatePathCache();
    }
    void ReadConfigFrom(const std::string& text) {
        WriteConfig(text);
        ReadConfig();
    }

    test::TempDir dataHome;
    test::TempDir workFolder;
    test::ScopedCurrentDir inWorkFolder{workFolder.path()};

private:
    std::optional<std::string> oldDataHome_;
};

TEST_F(ConfigTest, FileLocations) {
    EXPECT_EQ(ConfigIniPath(), dataHome.path() + "/Korvane/BrindleMarch/Config.ini");
    EXPECT_EQ(SampleVolumesIniPath(), "SampleVolumes.ini");
}

TEST_F(ConfigTest, DefaultsWithoutConfigIni) {
    // Values from an earlier read must not survive (except the keys whose
    // default is the current value).
    Xres = 1;
    Yres = 2;
    Windowed = true;
    TexRes = 0;
    EnvMode = 0;
    ViewDistLevel = 0;
    GrassDetail = 0;
    ParticleDetail = 0;
    CarShadow3D = 0;
    SampleRate = 1;
    SoundEnable = MusicEnable = PlayVideos = false;
    KeyEnabled = true;
    Volumes.FahrGeraeusch = 9.0f;

    EXPECT_TRUE(ReadConfig());
    EXPECT_EQ(Xres, 800);
    EXPECT_EQ(Yres, 600);
    EXPECT_FALSE(Windowed);
    EXPECT_FALSE(WideWindow);
    EXPECT_EQ(TexRes, 1);
    EXPECT_EQ(EnvMode, 1);
    EXPECT_EQ(ViewDistLevel, 2);
    EXPECT_EQ(GrassDetail, 2);
    EXPECT_EQ(ParticleDetail, 1);
    EXPECT_EQ(CarShadow3D, 1);
    EXPECT_EQ(SampleRate, 48000);
    EXPECT_TRUE(SoundEnable);
    EXPECT_TRUE(MusicEnable);
    EXPECT_TRUE(PlayVideos);
    EXPECT_FALSE(KeyEnabled);
    EXPECT_EQ(ForceSafeArea, 100);
    EXPECT_EQ(ColorMode, 22);
    EXPECT_TRUE(DoCenterWindow);
    EXPECT_EQ(WinXres, 800);
    EXPECT_EQ(WinYres, 600);
    EXPECT_EQ(ShadowMapSize, 2048);
    EXPECT_EQ(CubeMapSize, 256);
    EXPECT_FLOAT_EQ(StartProj, 2.0f);
    EXPECT_EQ(EndSpeed, 83.333336f);
    EXPECT_FLOAT_EQ(StartProjH, 1.25f);
    EXPECT_EQ(Volumes.FahrGeraeusch, 0.4f) << "SampleVolumes.ini is read too";
    EXPECT_EQ(LastGer.Curve, 1.5f);
}

TEST_F(ConfigTest, ViewDistLevelIsThreeMinusValueLimited) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 2}, {"1", 2}, {"2", 1}, {"3", 0}, {"5", 0}, {"-4", 2}, {"-2147483648", 2}, {"2147483647", 0},
    };
    for (const auto& [value, level] : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\nViewDist=") + value + "\r\n");
        EXPECT_EQ(ViewDistLevel, level) << "ViewDist " << value;
    }
}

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
        // Full screen: WideWindow is not read; WinYres is still derived.
        {"FullScreen=1\r\nWideWindow=1\r\nXres=1280\r\nYres=1024\r\nWinXres=1024\r\n", 1280, 1024, 768, false,
         false},
        // WinXres defaults to Xres.
        {"FullScreen=0\r\nXres=1280\r\n", 1280, 960, 960, true, false},
        {"Xres=1280\r\nYres=720\r\n", 1280, 720, 960, false, false},
    };
    for (const Case& c : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\n") + c.ini);
        EXPECT_EQ(Xres, c.xres) << c.ini;
        EXPECT_EQ(Yres, c.yres) << c.ini;
        EXPECT_EQ(WinYres, c.winYres) << c.ini;
        EXPECT_EQ(Windowed, c.windowed) << c.ini;
        EXPECT_EQ(WideWindow, c.wide) << c.ini;
    }
    // Sections and keys match without regard to case.
    ReadConfigFrom("[resolution]\nfullscreen = 0\nWINXRES=640\n");
    EXPECT_TRUE(Windowed);
    EXPECT_EQ(Xres, 640);
    EXPECT_EQ(Yres, 480);
}

TEST_F(ConfigTest, DocumentedRanges) {
    struct Case {
        const char* key;
        const char* value;
        const int32_t* setting;
        int32_t expected;
    };
    const Case cases[] = {
        {"ForceSafeArea", "150", &ForceSafeArea, 100},
        {"ForceSafeArea", "-5", &ForceSafeArea, 0},
        {"ForceSafeArea", "40", &ForceSafeArea, 40},
        {"TexRes", "5", &TexRes, 1},
        {"TexRes", "-1", &TexRes, 0},
        {"EnvMode", "3", &EnvMode, 2},
        {"GrassDetail", "9", &GrassDetail, 4},
        {"GrassDetail", "-9", &GrassDetail, 0},
        {"ParticleDetail", "7", &ParticleDetail, 3},
        {"CarShadow3D", "3", &CarShadow3D, 2},
        {"ColorMode", "-7", &ColorMode, -7},
    };
    for (const Case& c : cases) {
        ReadConfigFrom(std::string("[Resolution]\r\n") + c.key + "=" + c.value + "\r\n");
        EXPECT_EQ(*c.setting, c.expected) << c.key << "=" << c.value;
    }
}

TEST_F(ConfigTest, SizesAndIndicesAreLimitedToSaneRanges) {
    struct Case {
        const char* ini;
        const int32_t* setting;
        int32_t expected;
    };
    const Case cases[] = {
        {"[Resolution]\r\nXres=0\r\n", &Xres, kMinScreenWidth},
        {"[Resolution]\r\nXres=-800\r\n", &Xres, kMinScreenWidth},
        {"[Resolution]\r\nXres=999999\r\n", &Xres, kMaxScreenSize},
        {"[Resolution]\r\nYres=0\r\n", &Yres, kMinScreenHeight},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=0\r\n", &Xres, kMinScreenWidth},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=-1\r\n", &Yres, kMinScreenWidth * 3 / 4},
        {"[Resolution]\r\nFullScreen=0\r\nWinXres=2147483647\r\n", &Yres, kMaxScreenSize * 3 / 4},
        {"[Resolution]\r\nShadowMapSize=0\r\n", &ShadowMapSize, kMinShadowMapSize},
        {"[Resolution]\r\nShadowMapSize=100000\r\n", &ShadowMapSize, kMaxShadowMapSize},
        {"[Resolution]\r\nShadowMapSize=3072\r\n", &ShadowMapSize, 3072},
        {"[Resolution]\r\nCubeMapSize=-1\r\n", &CubeMapSize, kMinCubeMapSize},
        {"[Resolution]\r\nCubeMapSize=1048576\r\n", &CubeMapSize, kMaxCubeMapSize},
        {"[Resolution]\r\nAntiAlias=-3\r\n", &AntiAlias, 0},
        {"[Resolution]\r\nAntiAlias=99\r\n", &AntiAlias, kMaxAntiAlias},
        {"[Resolution]\r\nAntiAlias=4\r\n", &AntiAlias, 4},
        {"[Sound]\r\nSampleRate=0\r\n", &SampleRate, kMinSampleRate},
        {"[Sound]\r\nSampleRate=10000000\r\n", &SampleRate, kMaxSampleRate},
        {"[Sound]\r\nSampleRate=44100\r\n", &SampleRate, 44100},
    };
    for (const Case& c : cases) {
        ResetConfigForTesting();
        ReadConfigFrom(c.ini);
        EXPECT_EQ(*c.setting, c.expected) << c.ini;
    }
}

TEST_F(ConfigTest, SizesWithoutKeyKeepTheirCurrentValue) {
    ReadConfigFrom("[Resolution]\r\nShadowMapSize=4096\r\nCubeMapSize=512\r\n");
    EXPECT_EQ(ShadowMapSize, 4096);
    ReadConfigFrom("[Resolution]\r\nXres=1024\r\n");
    EXPECT_EQ(ShadowMapSize, 4096);
    EXPECT_EQ(CubeMapSize, 512);
}

TEST_F(ConfigTest, FlagsAndSwitches) {
    ReadConfigFrom(
        "[Resolution]\r\nMotionBlur=2\r\nDoCenterWindow=0\r\n[Sound]\r\nQuadroOut=1\r\nSoundEnable=0\r\n"
        "MusicEnable=0\r\n[Videos]\r\nPlayVideos=0\r\n[Debug]\r\nKeyEnabled=-1\r\nNoSteerAid=1\r\n");
    EXPECT_TRUE(MotionBlur);
    EXPECT_TRUE(MotionBlurActive);
    EXPECT_FALSE(DoCenterWindow);
    EXPECT_TRUE(QuadroOut);
    EXPECT_FALSE(SoundEnable);
    EXPECT_FALSE(MusicEnable);
    EXPECT_FALSE(PlayVideos);
    EXPECT_TRUE(KeyEnabled);
    EXPECT_TRUE(NoSteerAid);
    // The renderer may switch the effect off; the next read copies it again.
    MotionBlurActive = false;
    ReadConfig();
    EXPECT_TRUE(MotionBlurActive);
}

TEST_F(ConfigTest, ProjectionKeys) {
    ReadConfigFrom(
        "[Projection]\r\nStartSpeed=100\r\nCamDown=10\r\nStartProj=?\r\nEndProj=\r\nStartProjH=1.5\r\n"
        "EndProjH=abc\r\nEndSpeedH=nan\r\nStartSpeedH=\"36\"\r\n");
    EXPECT_FLOAT_EQ(StartSpeed, 27.77778f);
    EXPECT_FLOAT_EQ(CamDown, 0.17453292f);
    EXPECT_EQ(StartProj, 2.0f) << "\"?\" keeps the value";
    EXPECT_EQ(EndProj, 1.0f) << "an empty text keeps the value";
    EXPECT_EQ(StartProjH, 1.5f);
    EXPECT_EQ(EndProjH, 0.0f) << "no number gives 0";
    EXPECT_EQ(EndSpeedH, 0.0f) << "a value that is not finite gives 0";
    EXPECT_FLOAT_EQ(StartSpeedH, 10.0f);
    EXPECT_EQ(EndSpeed, 83.333336f) << "a missing key keeps the value";

    // A re-read without the keys keeps every value exactly.
    const float startSpeed = StartSpeed;
    const float camDown = CamDown;
    ReadConfigFrom("[Projection]\r\nStartProj=?3\r\n");
    EXPECT_EQ(StartSpeed, startSpeed);
    EXPECT_EQ(CamDown, camDown);
    EXPECT_EQ(StartProj, 2.0f);

    // Beyond the float range counts like no number.
    ReadConfigFrom("[Projection]\r\nEndProj=1e300\r\nStartProjH=-1e39\r\n");
    EXPECT_EQ(EndProj, 0.0f);
    EXPECT_EQ(StartProjH, 0.0f);
}

TEST_F(ConfigTest, SampleVolumesFromTheWorkingFolder) {
    workFolder.Write("SampleVolumes.ini",
                     "[Volumes]\r\nMaster=80\r\nSirene=-5\r\nShoot=250\r\n[LastGer]\r\nCurve=150\r\n"
                     "[saug]\r\nvol=0x20\r\n");
    // The same file name in the data folder is not read.
    std::ofstream(GetDataFolder() + "/SampleVolumes.ini") << "[Volumes]\r\nNitro=90\r\n";
    InvalidatePathCache();
    ReadConfig();
    EXPECT_EQ(Volumes.Master, 0.8f);
    EXPECT_EQ(Volumes.Sirene, 0.0f) << "a negative volume reads as 0";
    EXPECT_EQ(Volumes.Shoot, 2.5f) << "no upper limit";
    EXPECT_EQ(Volumes.Nitro, 0.3f);
    EXPECT_EQ(Volumes.FahrGeraeusch, 0.4f);
    EXPECT_EQ(LastGer.Curve, 1.5f);
    EXPECT_EQ(LastGer.Threshold2, 0.6f);
    EXPECT_EQ(Saug.Vol, 0.32f);
    EXPECT_EQ(Saug.Curve, 2.0f);
}

class VolumeTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        OptionHooks = RecordingHooks(&options);
    }
    GameOptions options;
};

TEST_F(VolumeTest, SpeakerMillibels) {
    const std::pair<int32_t, int32_t> cases[] = {{0, -10000}, {50, -602}, {100, 0}, {-20, -10000}, {200, 0}};
    for (const auto& [percent, millibels] : cases) {
        options.GameValues[kGameOptSpeakerVolume] = percent;
        g_calls.clear();
        ApplyVolumeOptions(-1.0f);
        EXPECT_EQ(SpeakerMillibels.load(), millibels) << percent;
        EXPECT_EQ(g_calls.at(0), StrFormat("speakers %d", millibels)) << percent;
    }
}

TEST_F(VolumeTest, FullLevelAndFade) {
    ApplyVolumeOptions(-1.0f);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.6f);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.5f);
    EXPECT_FLOAT_EQ(WorldSoundLevel.load(), 0.2f);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"speakers 0", "hudSound -309", "stream 0", "interface 0.60"}));

    // A fade scales everything but the speakers and the interface by fade^2.
    g_calls.clear();
    ApplyVolumeOptions(0.5f);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.15f);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.125f);
    EXPECT_FLOAT_EQ(WorldSoundLevel.load(), 0.05f);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"speakers 0", "hudSound -1513", "stream 0", "interface 0.60"}));

    // With the speakers option at 0 the fade does not apply at all.
    options.GameValues[kGameOptSpeakerVolume] = 0;
    ApplyVolumeOptions(0.5f);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.6f);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.5f);

    // A negative option is no negative level.
    options.GameValues[kGameOptEffectsVolume] = -40;
    ApplyVolumeOptions(-1.0f);
    EXPECT_EQ(EffectLevel.load(), 0.0f);
}

TEST_F(VolumeTest, MuteAndFadeSequence) {
    ApplyVolumeOptions(-1.0f);
    g_calls.clear();

    MuteAllSound(true);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.5f) << "keepMusic keeps the music";
    EXPECT_EQ(EffectLevel.load(), 0.0f);
    EXPECT_EQ(WorldSoundLevel.load(), 0.0f);
    EXPECT_EQ(SpeakerMillibels.load(), -10000);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"speakers -10000", "hudSound -10000", "stream -10000"}));

    // The per-frame fade leaves the muted levels silent; the music follows it.
    g_calls.clear();
    ApplyVolumeOptions(0.5f);
    EXPECT_EQ(EffectLevel.load(), 0.0f);
    EXPECT_EQ(WorldSoundLevel.load(), 0.0f);
    EXPECT_EQ(SpeakerMillibels.load(), -10000);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.125f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"interface 0.60"}));

    ApplyVolumeOptions(-1.0f);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.6f);
    EXPECT_FLOAT_EQ(WorldSoundLevel.load(), 0.2f);
    EXPECT_EQ(SpeakerMillibels.load(), 0);

    // Muting the music too: fades keep it silent until a full-level call.
    MuteAllSound(false);
    EXPECT_EQ(MusicLevel.load(), 0.0f);
    ApplyVolumeOptions(0.5f);
    EXPECT_EQ(MusicLevel.load(), 0.0f);
    EXPECT_EQ(EffectLevel.load(), 0.0f);
    ApplyVolumeOptions(-1.0f);
    EXPECT_FLOAT_EQ(MusicLevel.load(), 0.5f);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.6f);
}

TEST_F(VolumeTest, NothingWithoutOptionRecord) {
    OptionHooks.options = nullptr;
    ApplyVolumeOptions(-1.0f);
    ApplyOptions(false);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(EffectLevel.load(), 1.0f);
    // Muting needs no record.
    MuteAllSound(false);
    EXPECT_EQ(MusicLevel.load(), 0.0f);
}

TEST_F(VolumeTest, ApplyOptionsStepsInOrder) {
    options.GameValues[kGameOptHudDisplay] = 0;
    options.GameValues[kGameOptViewMode] = 4;
    options.GameValues[kGameOptMirror] = 1;
    options.GameValues[kGameOptMinimap] = 0;
    options.GameValues[kGameOptSpeedUnit] = 1;
    options.GameValues[kGameOptIdealLine] = 0;
    options.GameValues[kGameOptLevel] = 2;
    options.GameValues[kGameOptAllWheel] = 1;
    options.GameValues[kGameOptDrivingLine] = 0;
    options.GameValues[kGameOptGearbox] = 1;
    options.GameValues[kGameOptActionReplay] = 1;
    options.RaceOptions[kRaceOptEffectLevel] = 3;
    workFolder.Write("SampleVolumes.ini", "[Volumes]\r\nMaster=70\r\n");

    ApplyOptions(false);
    const std::vector<std::string> expected = {
        "readAutoReverse", "autoReverse 1",    "hud 0",         "bindingTexts",  "camera 4",
        "idealLine 0",     "raceLimits mph 1", "allWheel 1",    "copyRaceSetup", "automatic 0",
        "raceSetupMode",   "speakers 0",       "hudSound -309", "stream 0",      "interface 0.60",
    };
    EXPECT_EQ(g_calls, expected);
    EXPECT_TRUE(MirrorEnabled);
    EXPECT_FALSE(MinimapEnabled);
    EXPECT_TRUE(SpeedInMph);
    EXPECT_EQ(OptionLevel, 2);
    EXPECT_FALSE(DrivingLineShown);
    EXPECT_EQ(DrivingLineMode, 0);
    EXPECT_TRUE(RaceEffectsEnabled);
    EXPECT_TRUE(ActionReplayEnabled);
    EXPECT_FLOAT_EQ(EffectLevel.load(), 0.6f);
    EXPECT_EQ(Volumes.Master, 0.7f) << "the sample volumes are read again";

    // skipSound leaves the levels and the sample volumes alone.
    MuteAllSound(false);
    workFolder.Write("SampleVolumes.ini", "[Volumes]\r\nMaster=20\r\n");
    options.GameValues[kGameOptDrivingLine] = 1;
    g_calls.clear();
    ApplyOptions(true);
    EXPECT_EQ(g_calls.size(), 11u);
    EXPECT_EQ(g_calls.back(), "raceSetupMode");
    EXPECT_EQ(EffectLevel.load(), 0.0f);
    EXPECT_EQ(Volumes.Master, 0.7f);
    EXPECT_TRUE(DrivingLineShown);
    EXPECT_EQ(DrivingLineMode, 2);
}

TEST_F(VolumeTest, DamageFollowsTheOptionOnlyAboveRaceModeOne) {
    struct Case {
        int32_t mode;
        int32_t option;
        bool damage;
    };
    const Case cases[] = {
        {0, 0, true}, {1, 0, true}, {-1, 0, true}, {2, 0, false}, {4, 0, false}, {2, 1, true}, {4, 7, true},
    };
    for (const Case& c : cases) {
        g_raceSetupMode = c.mode;
        options.RaceOptions[kRaceOptDamage] = c.option;
        ApplyOptions(true);
        EXPECT_EQ(DamageEnabled, c.damage) << "mode " << c.mode << " option " << c.option;
    }
    // Without a race setup the mode counts as 0.
    OptionHooks.raceSetupMode = nullptr;
    options.RaceOptions[kRaceOptDamage] = 0;
    ApplyOptions(true);
    EXPECT_TRUE(DamageEnabled);
}

}  // namespace
}  // namespace bm
