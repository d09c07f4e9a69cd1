#include "frontend/apply_options.h"

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/input/control_bindings.h"
#include "race/race_info.h"
#include "race/race_limits.h"

namespace bm {
namespace {

constexpr int32_t kSilentMillibels = -10000;

// A volume option in percent; a negative one counts as 0.
float OptionPercent(int32_t value) {
    return static_cast<float>(value < 0 ? 0 : value);
}

}  // namespace

// The steps name their targets; a target that does not exist yet (the player
// car, the HUD flags) gets its call with its subsystem.
void ApplyOptions(const GameOptions& options, RaceSetup& setup, bool skipSound) {
    const int32_t* game = options.GameValues;
    OptionSwitches& s = Switches;

    // 1. Automatic reverse of the player's car from controller slot 0: with
    //    the player car.
    // 2. HUD display flag: with the HUD.
    // 3. Binding texts.
    FillBindingTexts();
    // 4. Camera mode of the first player, and the camera's look options.
    CameraSetting[0] = game[kGameOptViewMode];
    s.InvertLook = game[kGameOptInvertLook] != 0;
    s.ReverseCamera = game[kGameOptReverseCamera] != 0;
    // 5. Mirror, minimap, the arrows and the speed unit.
    s.MirrorEnabled = game[kGameOptMirror] != 0;
    s.MinimapEnabled = game[kGameOptMinimap] != 0;
    s.ArrowEnabled = game[kGameOptArrow] != 0;
    s.SpeedInMph = game[kGameOptSpeedUnit] != 0;
    // 6. Ideal line into the race setup and from there into the race block.
    setup.IdealLine = game[kGameOptIdealLine] != 0 ? 1 : 0;
    RaceInfo.IdealLine = setup.IdealLine;
    // 7. The race limits in the speed unit.
    ApplyRaceLimits(RaceInfo, s.SpeedInMph);
    // 8. Level value; the all-wheel flag of the player's car comes with it.
    s.OptionLevel = game[kGameOptLevel];
    // 9. Three race setup values into the race block: the opponent strength
    //    in force, the arcade level of the handling and the traffic density.
    RaceInfo.CurrentOppStrength = setup.OppStrength;
    RaceInfo.Arcade = setup.Arcade;
    RaceInfo.TrafficDensity = setup.Traffic;
    // 10. Driving line: flag and mode.
    s.DrivingLineShown = game[kGameOptDrivingLine] != 0;
    s.DrivingLineMode = s.DrivingLineShown ? 2 : 0;
    // 11. Automatic gearbox of the player's car: with the player car.
    // 12. Damage: the option counts only in race modes above 1.
    s.DamageEnabled = setup.Mode > 1 ? options.RaceOptions[kRaceOptDamage] != 0 : true;
    // 13. Race frame option and action replays.
    s.RaceEffectsEnabled = options.RaceOptions[kRaceOptEffectLevel] != 0;
    s.ActionReplayEnabled = game[kGameOptActionReplay] != 0;
    // 14. Volumes at full level and the sample volumes.
    if (!skipSound) {
        ApplyVolumeOptions(options, -1.0f);
        ReadSampleVolumes();
    }
}

void StoreRaceViewSettings(int32_t cameraView, GameOptions& options) {
    int32_t* game = options.GameValues;
    game[kGameOptViewMode] = cameraView;
    game[kGameOptMirror] = Switches.MirrorEnabled ? 1 : 0;
    game[kGameOptMinimap] = Switches.MinimapEnabled ? 1 : 0;
}

bool TakeStoredRaceView(RaceMenuState& menu, GameOptions& options) {
    if (menu.DisplayStored == 0) return false;
    StoreRaceViewSettings(menu.StoredDisplay.CameraView, options);
    menu.DisplayStored = 0;
    return true;
}

void ApplyVolumeOptions(const GameOptions& options, float fade) {
    SoundLevelSettings& l = SoundLevels;
    const float effects = OptionPercent(options.GameValues[kGameOptEffectsVolume]);
    const float music = OptionPercent(options.GameValues[kGameOptMusicVolume]);
    const float world = OptionPercent(options.GameValues[kGameOptEngineVolume]);
    const float speakers = OptionPercent(options.GameValues[kGameOptSpeakerVolume]);
    const bool full = fade < 0.0f;
    const float g = (full || speakers == 0.0f) ? 1.0f : fade * fade;

    // 1. Music.
    if (!l.MusicMuted.load() || full) {
        l.MusicLevel.store(music * g * 0.01f);
        l.MusicMuted.store(false);
    }
    // 2. Muted levels stay muted until a full-level call.
    if (!l.SoundMuted.load() || full) {
        // 3. Effects and world sounds.
        l.EffectLevel.store(effects * g * 0.01f);
        l.WorldSoundLevel.store(world * g * 0.01f);
        l.SoundMuted.store(false);
        // 4. Speakers, without the fade.
        l.SpeakerMillibels.store(LevelToMillibels(speakers * 0.01f));
        // 5. HUD sounds.
        l.HudSoundMillibels.store(LevelToMillibels(speakers * g * 0.007f));
        // 6. The mixed output at full volume.
        l.StreamMillibels.store(0);
    }
    // 7. Interface sounds, without the fade.
    l.InterfaceSoundLevel.store(effects * 0.01f);
}

void MuteAllSound(bool keepMusic) {
    SoundLevelSettings& l = SoundLevels;
    if (!keepMusic) {
        l.MusicMuted.store(true);
        l.MusicLevel.store(0.0f);
    }
    l.SoundMuted.store(true);
    l.EffectLevel.store(0.0f);
    l.WorldSoundLevel.store(0.0f);
    l.SpeakerMillibels.store(kSilentMillibels);
    l.HudSoundMillibels.store(kSilentMillibels);
    l.StreamMillibels.store(kSilentMillibels);
}

}  // namespace bm
