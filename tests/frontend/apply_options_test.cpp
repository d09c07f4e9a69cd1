/*
 * Checks how the player's option record becomes the sound levels, switches and race values that
 * the game reads while it runs. Each test edits the option arrays or the race setup, calls
 * ApplyVolumeOptions or ApplyOptions, and then reads the results from globals such as SoundLevels,
 * Switches, SampleVolumes and RaceInfo. The volume tests depend on call order, because a mute
 * outlasts later fades until a call with a negative fade sets the full levels again. Those globals
 * outlive a test, so state is reset around them.
 */
#include "frontend/apply_options.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/paths.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Runs in a temporary working folder, so a sample volume file written by a test is the one found
// through a relative path.
class ApplyOptionsTest : public ::testing::Test {
protected:
    // The code under test writes globals, so the reset runs before the test as well as after it; a
    // level left by one test would otherwise show up in the next one's comparison.
    void SetUp() override { ResetConfigForTesting(); }
    void TearDown() override { ResetConfigForTesting(); }

    // Every level the volume rules make, in one line for comparisons.
    static std::string Levels() {
        // The levels are atomics and need load() before they go through snprintf's variable
        // arguments. Rounding to two or three decimals lets tests compare the text exactly despite
        // small float errors.
        const SoundLevelSettings& l = SoundLevels;
        char text[200];
        std::snprintf(text, sizeof text,
                      "music %.3f effects %.3f world %.3f speakers %d hud %d stream %d ui %.2f",
                      static_cast<double>(l.MusicLevel.load()), static_cast<double>(l.EffectLevel.load()),
                      static_cast<double>(l.WorldSoundLevel.load()), l.SpeakerMillibels.load(),
                      l.HudSoundMillibels.load(), l.StreamMillibels.load(),
                      static_cast<double>(l.InterfaceSoundLevel.load()));
        return text;
    }

    // Declaration order matters from here on: inWorkFolder needs workFolder's path and setup needs
    // database, so each must come after what it uses. Destruction runs the other way round, which
    // ends the use of the folder before the folder itself goes.
    test::ScopedDataHome dataHome;
    test::TempDir workFolder;
    test::ScopedCurrentDir inWorkFolder{workFolder.path()};
    GameOptions options;
    TextDatabase database;
    RaceSetup setup{database};
};

TEST_F(ApplyOptionsTest, SpeakerMillibels) {
    // Percent turns into hundredths of a decibel: 50 gives 2000 * log10(0.5) = -602.06, cut to
    // -602. Zero has no logarithm and takes the floor of -10000. Values outside 0 to 100 are
    // clamped, so -20 acts like 0 and 200 like 100.
    const std::pair<int32_t, int32_t> cases[] = {{0, -10000}, {50, -602}, {100, 0}, {-20, -10000}, {200, 0}};
    for (const auto& [percent, millibels] : cases) {
        options.GameValues[kGameOptSpeakerVolume] = percent;
        ApplyVolumeOptions(options, -1.0f);
        EXPECT_EQ(SoundLevels.SpeakerMillibels.load(), millibels) << percent;
    }
}

TEST_F(ApplyOptionsTest, FullLevelAndFade) {
    ApplyVolumeOptions(options, -1.0f);
    // The default record's levels, with -1 asking for no fade. The HUD's -309 matches a level of
    // 0.7: 2000 * log10(0.7) = -309.8, cut toward zero.
    EXPECT_EQ(Levels(), "music 0.500 effects 0.600 world 0.200 speakers 0 hud -309 stream 0 ui 0.60");

    // A fade scales everything but the speakers and the interface by fade^2.
    ApplyVolumeOptions(options, 0.5f);
    // The factor is 0.5 * 0.5 = 0.25, so music goes from 0.5 to 0.125. The HUD's 0.7 becomes
    // 0.175, and 2000 * log10(0.175) = -1513.9 is cut to -1513.
    EXPECT_EQ(Levels(), "music 0.125 effects 0.150 world 0.050 speakers 0 hud -1513 stream 0 ui 0.60");

    // With the speakers option at 0 the fade does not apply at all.
    options.GameValues[kGameOptSpeakerVolume] = 0;
    ApplyVolumeOptions(options, 0.5f);
    EXPECT_FLOAT_EQ(SoundLevels.EffectLevel.load(), 0.6f);
    EXPECT_FLOAT_EQ(SoundLevels.MusicLevel.load(), 0.5f);

    // A negative option is no negative level.
    options.GameValues[kGameOptEffectsVolume] = -40;
    ApplyVolumeOptions(options, -1.0f);
    EXPECT_EQ(SoundLevels.EffectLevel.load(), 0.0f);
}

TEST_F(ApplyOptionsTest, MuteAndFadeSequence) {
    ApplyVolumeOptions(options, -1.0f);

    // The mute leaves the interface level alone, which is why ui stays at 0.60 in the expected
    // text.
    MuteAllSound(true);
    EXPECT_EQ(Levels(),
              "music 0.500 effects 0.000 world 0.000 speakers -10000 hud -10000 stream -10000 ui 0.60")
        << "keepMusic keeps the music";

    // The per-frame fade leaves the muted levels silent; the music follows it,
    // and the interface level is set again.
    SoundLevels.InterfaceSoundLevel.store(0.0f);
    // The zero stored just before proves that this call writes the interface level itself; without
    // it an untouched 0.60 would pass too.
    ApplyVolumeOptions(options, 0.5f);
    EXPECT_EQ(Levels(),
              "music 0.125 effects 0.000 world 0.000 speakers -10000 hud -10000 stream -10000 ui 0.60");

    // A negative fade ends the mute: each level is computed from the options again, so nothing has
    // to be saved when muting.
    ApplyVolumeOptions(options, -1.0f);
    EXPECT_EQ(Levels(), "music 0.500 effects 0.600 world 0.200 speakers 0 hud -309 stream 0 ui 0.60");

    // Muting the music too: fades keep it silent until a full-level call.
    MuteAllSound(false);
    EXPECT_EQ(SoundLevels.MusicLevel.load(), 0.0f);
    ApplyVolumeOptions(options, 0.5f);
    EXPECT_EQ(SoundLevels.MusicLevel.load(), 0.0f);
    EXPECT_EQ(SoundLevels.EffectLevel.load(), 0.0f);
    ApplyVolumeOptions(options, -1.0f);
    EXPECT_FLOAT_EQ(SoundLevels.MusicLevel.load(), 0.5f);
    EXPECT_FLOAT_EQ(SoundLevels.EffectLevel.load(), 0.6f);
}

TEST_F(ApplyOptionsTest, OptionsBecomeTheRuntimeSwitches) {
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
    // Percent in the file becomes a factor, 70 giving 0.7. The file must exist before ApplyOptions
    // runs, as that call reads it.
    workFolder.Write("SampleVolumes.ini", "[Volumes]\r\nMaster=70\r\n");

    ApplyOptions(options, setup, false);
    EXPECT_TRUE(Switches.MirrorEnabled);
    EXPECT_FALSE(Switches.MinimapEnabled);
    EXPECT_TRUE(Switches.SpeedInMph);
    EXPECT_EQ(Switches.OptionLevel, 2);
    EXPECT_FALSE(Switches.DrivingLineShown);
    EXPECT_EQ(Switches.DrivingLineMode, 0);
    EXPECT_TRUE(Switches.RaceEffectsEnabled);
    EXPECT_TRUE(Switches.ActionReplayEnabled);
    EXPECT_EQ(Levels(), "music 0.500 effects 0.600 world 0.200 speakers 0 hud -309 stream 0 ui 0.60");
    EXPECT_EQ(SampleVolumes.Volumes.Master, 0.7f) << "the sample volumes are read again";

    // skipSound leaves the levels and the sample volumes alone.
    MuteAllSound(false);
    // A different master value makes an unwanted second read visible: the factor would change from
    // 0.7 to 0.2.
    workFolder.Write("SampleVolumes.ini", "[Volumes]\r\nMaster=20\r\n");
    options.GameValues[kGameOptDrivingLine] = 1;
    ApplyOptions(options, setup, true);
    EXPECT_EQ(SoundLevels.EffectLevel.load(), 0.0f);
    EXPECT_EQ(SampleVolumes.Volumes.Master, 0.7f);
    EXPECT_TRUE(Switches.DrivingLineShown);
    EXPECT_EQ(Switches.DrivingLineMode, 2);
}

// The arrows' option: on by default, and the runtime switch follows it both
// ways.
TEST_F(ApplyOptionsTest, TheArrowsFollowTheirOption) {
    // Cleared first, so that a true value afterwards can only come from the call.
    Switches.ArrowEnabled = false;
    ApplyOptions(options, setup, true);
    EXPECT_TRUE(Switches.ArrowEnabled) << "the default record shows the arrows";
    options.GameValues[kGameOptArrow] = 0;
    ApplyOptions(options, setup, true);
    EXPECT_FALSE(Switches.ArrowEnabled);
    options.GameValues[kGameOptArrow] = 3;
    ApplyOptions(options, setup, true);
    EXPECT_TRUE(Switches.ArrowEnabled) << "any value but 0 is on";
}

TEST_F(ApplyOptionsTest, TheRaceBlockTakesTheSetupsValuesAndItsLimits) {
    ClearRaceInfo(RaceInfo);
    setup.OppStrength = 65;
    setup.Arcade = 30;
    setup.Traffic = 70;
    options.GameValues[kGameOptIdealLine] = 1;
    options.GameValues[kGameOptSpeedUnit] = 1;
    // A speed goal of 100 km/h is marked as set, giving the unit conversion below something to
    // work on: 100 / 1.609 = 62.1, stored as 62.
    RaceInfo.GoalSet[kGoalFastDriveSpeed] = 1;
    RaceInfo.GoalValues[kGoalFastDriveSpeed] = 100;
    ApplyOptions(options, setup, true);
    EXPECT_EQ(setup.IdealLine, 1);
    EXPECT_EQ(RaceInfo.IdealLine, 1);
    EXPECT_EQ(RaceInfo.CurrentOppStrength, 65);
    EXPECT_EQ(RaceInfo.Arcade, 30);
    EXPECT_EQ(RaceInfo.TrafficDensity, 70);
    EXPECT_EQ(RaceInfo.FastDriveSpeed, 62) << "the limits in mph";
    options.GameValues[kGameOptSpeedUnit] = 0;
    options.GameValues[kGameOptIdealLine] = 0;
    // The second call must start from the goal value again. Converting the stored 62 back would
    // give about 99.8 and lose the exact 100.
    ApplyOptions(options, setup, true);
    EXPECT_EQ(RaceInfo.FastDriveSpeed, 100) << "and back in km/h";
    EXPECT_EQ(RaceInfo.IdealLine, 0);
    ClearRaceInfo(RaceInfo);
}

TEST_F(ApplyOptionsTest, DamageFollowsTheOptionOnlyAboveRaceModeOne) {
    struct Case {
        int32_t mode;
        int32_t option;
        bool damage;
    };
    // Modes up to 1, negative ones included, have damage even with the option at 0. From mode 2 on
    // the option decides, and any nonzero value such as 7 turns damage on.
    const Case cases[] = {
        {0, 0, true}, {1, 0, true}, {-1, 0, true}, {2, 0, false}, {4, 0, false}, {2, 1, true}, {4, 7, true},
    };
    for (const Case& c : cases) {
        setup.Mode = c.mode;
        options.RaceOptions[kRaceOptDamage] = c.option;
        ApplyOptions(options, setup, true);
        EXPECT_EQ(Switches.DamageEnabled, c.damage) << "mode " << c.mode << " option " << c.option;
    }
}

}  // namespace
}  // namespace bm
