#include "platform/config.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "frontend/game_options.h"
#include "platform/data_folder.h"
#include "platform/ini_file.h"

namespace bm {

// Start values: the compiled-in defaults, before any file is read.
int32_t Xres = 800;
int32_t Yres = 600;
int32_t ForceSafeArea = 100;
int32_t ColorMode = 22;
int32_t TexRes = 1;
int32_t EnvMode = 1;
int32_t ViewDistLevel = 2;
int32_t GrassDetail = 2;
int32_t ParticleDetail = 1;
int32_t CarShadow3D = 1;
int32_t WinXres = 800;
int32_t WinYres = 600;
bool Windowed = false;
bool WideWindow = false;
int32_t AntiAlias = 0;
bool MotionBlur = false;
bool MotionBlurActive = false;
bool DoCenterWindow = true;
int32_t ShadowMapSize = 2048;
int32_t CubeMapSize = 256;

bool QuadroOut = false;
int32_t SampleRate = 48000;
bool SoundEnable = true;
bool MusicEnable = true;
bool PlayVideos = true;
bool KeyEnabled = false;
bool NoSteerAid = false;

namespace {
// Conversions in single precision: 300 km/h is 83.333336 m/s.
constexpr float kKmhToMs = 0.2777778f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kStartEndSpeed = 300.0f * kKmhToMs;
}  // namespace

float StartProj = 2.0f;
float StartSpeed = 0.0f;
float EndProj = 1.0f;
float EndSpeed = kStartEndSpeed;
float StartProjH = 1.25f;
float StartSpeedH = 0.0f;
float EndProjH = 1.0f;
float EndSpeedH = kStartEndSpeed;
float CamDown = 0.0f;

SampleVolumeSettings Volumes;
LastGerSettings LastGer;
SaugSettings Saug;

bool MirrorEnabled = false;
bool MinimapEnabled = true;
bool SpeedInMph = false;
int32_t OptionLevel = 0;
bool DrivingLineShown = true;
int32_t DrivingLineMode = 2;
bool DamageEnabled = true;
bool RaceEffectsEnabled = false;
bool ActionReplayEnabled = false;

std::atomic<float> EffectLevel{1.0f};
std::atomic<float> MusicLevel{1.0f};
std::atomic<float> WorldSoundLevel{1.0f};
std::atomic<int32_t> SpeakerMillibels{0};
std::atomic<bool> MusicMuted{false};
std::atomic<bool> SoundMuted{false};

ConfigHooks OptionHooks;

namespace {

constexpr const char* kResolution = "Resolution";
constexpr const char* kProjection = "Projection";
constexpr int32_t kSilentMillibels = -10000;

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int32_t>(value);
}

// A projection key: its text when it is there and neither empty nor "?...",
// converted as a C float text and multiplied by factor; otherwise the value
// stays. A text that is no number gives 0; so does one whose value is no
// finite float ("inf", "nan", "1e300"), which no camera can use.
void ReadProjectionValue(const IniFile& ini, const char* key, float factor, float& value) {
    char text[80];
    ini.GetString(kProjection, key, "?", text, sizeof text);
    if (text[0] == 0 || text[0] == '?') return;
    double number = std::strtod(text, nullptr);
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(FLT_MAX)) number = 0.0;
    value = static_cast<float>(number) * factor;
}

// A percentage of "SampleVolumes.ini" as a factor. The percentage is read as
// an unsigned 32-bit number; a negative one (which would become a level of
// tens of millions) is read as 0.
float ReadPercentage(const IniFile& ini, const char* section, const char* key, int32_t defaultValue) {
    int32_t percent = ini.GetInt(section, key, defaultValue);
    if (percent < 0) percent = 0;
    const float asFloat = static_cast<float>(static_cast<uint32_t>(percent));
    return static_cast<float>(static_cast<double>(asFloat) * 0.01);
}

// A volume option in percent; a negative one counts as 0.
float OptionPercent(int32_t value) {
    return static_cast<float>(value < 0 ? 0 : value);
}

// Level v (0 to 1) in millibels: 1000 x log10(v^2) truncated toward zero,
// limited to -10000 ... 0; v below 0.000001 counts as 0.000001.
int32_t LevelToMillibels(float v) {
    if (!(v > 0.000001f)) v = 0.000001f;
    float mb = std::trunc(1000.0f * std::log10(v * v));
    if (mb > 0.0f) mb = 0.0f;
    if (mb < static_cast<float>(kSilentMillibels)) mb = static_cast<float>(kSilentMillibels);
    return static_cast<int32_t>(mb);
}

template <typename Fn, typename... Args>
void Call(Fn* hook, Args... args) {
    if (hook != nullptr) hook(args...);
}

}  // namespace

std::string ConfigIniPath() {
    return GetDataFolder() + "/Config.ini";
}

std::string SampleVolumesIniPath() {
    return "SampleVolumes.ini";
}

bool ReadConfig() {
    const IniFile ini = IniFile::Read(ConfigIniPath());
    auto resolution = [&](const char* key, int32_t defaultValue) {
        return ini.GetInt(kResolution, key, defaultValue);
    };

    Xres = Clamp(resolution("Xres", 800), kMinScreenWidth, kMaxScreenSize);
    Yres = Clamp(resolution("Yres", 600), kMinScreenHeight, kMaxScreenSize);
    ForceSafeArea = Clamp(resolution("ForceSafeArea", 100), 0, 100);
    ColorMode = resolution("ColorMode", 22);
    TexRes = Clamp(resolution("TexRes", 1), 0, 1);
    EnvMode = Clamp(resolution("EnvMode", 1), 0, 2);
    // In 64 bits: 3 - INT32_MIN must not overflow.
    ViewDistLevel = Clamp(3 - static_cast<int64_t>(resolution("ViewDist", 0)), 0, 2);
    GrassDetail = Clamp(resolution("GrassDetail", 2), 0, 4);
    ParticleDetail = Clamp(resolution("ParticleDetail", 1), 0, 3);
    CarShadow3D = Clamp(resolution("CarShadow3D", 1), 0, 2);
    WinXres = Clamp(resolution("WinXres", Xres), kMinScreenWidth, kMaxScreenSize);
    Windowed = resolution("FullScreen", 1) == 0;
    WideWindow = Windowed && resolution("WideWindow", 0) != 0;
    AntiAlias = Clamp(resolution("AntiAlias", 0), 0, kMaxAntiAlias);
    MotionBlur = resolution("MotionBlur", 0) != 0;
    MotionBlurActive = MotionBlur;
    DoCenterWindow = resolution("DoCenterWindow", 1) != 0;
    ShadowMapSize = Clamp(resolution("ShadowMapSize", ShadowMapSize), kMinShadowMapSize, kMaxShadowMapSize);
    CubeMapSize = Clamp(resolution("CubeMapSize", CubeMapSize), kMinCubeMapSize, kMaxCubeMapSize);

    QuadroOut = ini.GetInt("Sound", "QuadroOut", 0) != 0;
    SampleRate = Clamp(ini.GetInt("Sound", "SampleRate", 48000), kMinSampleRate, kMaxSampleRate);
    SoundEnable = ini.GetInt("Sound", "SoundEnable", 1) != 0;
    MusicEnable = ini.GetInt("Sound", "MusicEnable", 1) != 0;

    PlayVideos = ini.GetInt("Videos", "PlayVideos", 1) != 0;

    KeyEnabled = ini.GetInt("Debug", "KeyEnabled", 0) != 0;
    NoSteerAid = ini.GetInt("Debug", "NoSteerAid", 0) != 0;

    ReadProjectionValue(ini, "StartProj", 1.0f, StartProj);
    ReadProjectionValue(ini, "StartSpeed", kKmhToMs, StartSpeed);
    ReadProjectionValue(ini, "EndProj", 1.0f, EndProj);
    ReadProjectionValue(ini, "EndSpeed", kKmhToMs, EndSpeed);
    ReadProjectionValue(ini, "StartProjH", 1.0f, StartProjH);
    ReadProjectionValue(ini, "StartSpeedH", kKmhToMs, StartSpeedH);
    ReadProjectionValue(ini, "EndProjH", 1.0f, EndProjH);
    ReadProjectionValue(ini, "EndSpeedH", kKmhToMs, EndSpeedH);
    ReadProjectionValue(ini, "CamDown", kDegToRad, CamDown);

    ReadSampleVolumes();

    // Derived after every read, also in full screen.
    WinYres = WideWindow ? WinXres * 9 / 16 : WinXres * 3 / 4;
    if (Windowed) {
        Xres = WinXres;
        Yres = WinYres;
    }
    return true;
}

void ReadSampleVolumes() {
    const IniFile ini = IniFile::Read(SampleVolumesIniPath());
    struct Key {
        const char* name;
        int32_t percent;
        float SampleVolumeSettings::*field;
    };
    static constexpr Key kVolumes[] = {
        {"Master", 100, &SampleVolumeSettings::Master},
        {"KollAutoLandschaft", 100, &SampleVolumeSettings::KollAutoLandschaft},
        {"FahrGeraeusch", 40, &SampleVolumeSettings::FahrGeraeusch},
        {"LastGeraeusch", 50, &SampleVolumeSettings::LastGeraeusch},
        {"ReifenQuietschen", 75, &SampleVolumeSettings::ReifenQuietschen},
        {"SpielerMotor", 30, &SampleVolumeSettings::SpielerMotor},
        {"GegnerMotor", 20, &SampleVolumeSettings::GegnerMotor},
        {"PyloneKicksound", 100, &SampleVolumeSettings::PyloneKicksound},
        {"PyloneBouncing", 100, &SampleVolumeSettings::PyloneBouncing},
        {"KollAutoAuto", 100, &SampleVolumeSettings::KollAutoAuto},
        {"Explosion", 100, &SampleVolumeSettings::Explosion},
        {"Sirene", 50, &SampleVolumeSettings::Sirene},
        {"Trains", 50, &SampleVolumeSettings::Trains},
        {"TrMot", 40, &SampleVolumeSettings::TrMot},
        {"TrHonk", 60, &SampleVolumeSettings::TrHonk},
        {"Ambient", 100, &SampleVolumeSettings::Ambient},
        {"Heli", 100, &SampleVolumeSettings::Heli},
        {"Signal", 100, &SampleVolumeSettings::Signal},
        {"Shatter", 100, &SampleVolumeSettings::Shatter},
        {"Abroll", 50, &SampleVolumeSettings::Abroll},
        {"SpielerHupe", 100, &SampleVolumeSettings::SpielerHupe},
        {"Nitro", 30, &SampleVolumeSettings::Nitro},
        {"Shoot", 75, &SampleVolumeSettings::Shoot},
    };
    for (const Key& k : kVolumes)
        Volumes.*k.field = ReadPercentage(ini, "Volumes", k.name, k.percent);

    LastGer.Threshold1 = ReadPercentage(ini, "LastGer", "Threshold1", 30);
    LastGer.Threshold2 = ReadPercentage(ini, "LastGer", "Threshold2", 60);
    LastGer.Curve = ReadPercentage(ini, "LastGer", "Curve", 150);
    LastGer.LastVol = ReadPercentage(ini, "LastGer", "LastVol", 50);
    LastGer.ApVol = ReadPercentage(ini, "LastGer", "ApVol", 60);

    Saug.Threshold = ReadPercentage(ini, "Saug", "Threshold", 50);
    Saug.Curve = ReadPercentage(ini, "Saug", "Curve", 200);
    Saug.Vol = ReadPercentage(ini, "Saug", "Vol", 100);
}

void ApplyOptions(bool skipSound) {
    const ConfigHooks& h = OptionHooks;
    const GameOptions* options = h.options;
    if (options == nullptr) return;
    const int32_t* game = options->GameValues;

    // 1. Automatic reverse of the player's car from controller slot 0.
    if (h.firstSlotAutoReverse != nullptr) Call(h.setPlayerAutoReverse, h.firstSlotAutoReverse() != 0);
    // 2. HUD display flag.
    Call(h.setHudDisplay, game[kGameOptHudDisplay] != 0);
    // 3. Binding texts.
    Call(h.fillBindingTexts);
    // 4. Camera mode of the first player.
    Call(h.setFirstPlayerCameraMode, game[kGameOptViewMode]);
    // 5. Mirror, minimap and speed unit.
    MirrorEnabled = game[kGameOptMirror] != 0;
    MinimapEnabled = game[kGameOptMinimap] != 0;
    SpeedInMph = game[kGameOptSpeedUnit] != 0;
    // 6. Ideal line into the race setup and the race parameters.
    Call(h.setIdealLine, game[kGameOptIdealLine] != 0);
    // 7. Race limits (they depend on the speed unit).
    Call(h.applyRaceLimits);
    // 8. Level value; all-wheel drivetrain flag of the player's car.
    OptionLevel = game[kGameOptLevel];
    Call(h.setPlayerAllWheel, game[kGameOptAllWheel] != 0);
    // 9. Three race setup values into the race parameters.
    Call(h.copyRaceSetupValues);
    // 10. Driving line: flag and mode.
    DrivingLineShown = game[kGameOptDrivingLine] != 0;
    DrivingLineMode = DrivingLineShown ? 2 : 0;
    // 11. Automatic gearbox: on when the gearbox choice is 0.
    Call(h.setPlayerAutomaticGearbox, game[kGameOptGearbox] == 0);
    // 12. Damage: the option counts only in race modes above 1.
    const int32_t mode = h.raceSetupMode != nullptr ? h.raceSetupMode() : 0;
    DamageEnabled = mode > 1 ? options->RaceOptions[kRaceOptDamage] != 0 : true;
    // 13. Race frame option and action replays.
    RaceEffectsEnabled = options->RaceOptions[kRaceOptEffectLevel] != 0;
    ActionReplayEnabled = game[kGameOptActionReplay] != 0;
    // 14. Volumes at full level and the sample volumes.
    if (!skipSound) {
        ApplyVolumeOptions(-1.0f);
        ReadSampleVolumes();
    }
}

void ApplyVolumeOptions(float fade) {
    const ConfigHooks& h = OptionHooks;
    const GameOptions* options = h.options;
    if (options == nullptr) return;
    const float effects = OptionPercent(options->GameValues[kGameOptEffectsVolume]);
    const float music = OptionPercent(options->GameValues[kGameOptMusicVolume]);
    const float world = OptionPercent(options->GameValues[kGameOptEngineVolume]);
    const float speakers = OptionPercent(options->GameValues[kGameOptSpeakerVolume]);
    const bool full = fade < 0.0f;
    const float g = (full || speakers == 0.0f) ? 1.0f : fade * fade;

    // 1. Music.
    if (!MusicMuted.load() || full) {
        MusicLevel.store(music * g * 0.01f);
        MusicMuted.store(false);
    }
    // 2. Muted levels stay muted until a full-level call.
    if (!SoundMuted.load() || full) {
        // 3. Effects and world sounds.
        EffectLevel.store(effects * g * 0.01f);
        WorldSoundLevel.store(world * g * 0.01f);
        SoundMuted.store(false);
        // 4. Speakers, without the fade.
        const int32_t speakerMb = LevelToMillibels(speakers * 0.01f);
        SpeakerMillibels.store(speakerMb);
        Call(h.applySpeakerVolume, speakerMb);
        // 5. HUD sounds.
        Call(h.setHudSoundVolume, LevelToMillibels(speakers * g * 0.007f));
        // 6. The mixed output at full volume.
        Call(h.setStreamBufferVolume, 0);
    }
    // 7. Interface sounds, without the fade.
    Call(h.setInterfaceSoundLevel, effects * 0.01f);
}

void MuteAllSound(bool keepMusic) {
    const ConfigHooks& h = OptionHooks;
    if (!keepMusic) {
        MusicMuted.store(true);
        MusicLevel.store(0.0f);
    }
    SoundMuted.store(true);
    EffectLevel.store(0.0f);
    WorldSoundLevel.store(0.0f);
    SpeakerMillibels.store(kSilentMillibels);
    Call(h.applySpeakerVolume, kSilentMillibels);
    Call(h.setHudSoundVolume, kSilentMillibels);
    Call(h.setStreamBufferVolume, kSilentMillibels);
}

void ResetConfigForTesting() {
    Xres = 800;
    Yres = 600;
    ForceSafeArea = 100;
    ColorMode = 22;
    TexRes = 1;
    EnvMode = 1;
    ViewDistLevel = 2;
    GrassDetail = 2;
    ParticleDetail = 1;
    CarShadow3D = 1;
    WinXres = 800;
    WinYres = 600;
    Windowed = false;
    WideWindow = false;
    AntiAlias = 0;
    MotionBlur = false;
    MotionBlurActive = false;
    DoCenterWindow = true;
    ShadowMapSize = 2048;
    CubeMapSize = 256;
    QuadroOut = false;
    SampleRate = 48000;
    SoundEnable = true;
    MusicEnable = true;
    PlayVideos = true;
    KeyEnabled = false;
    NoSteerAid = false;
    StartProj = 2.0f;
    StartSpeed = 0.0f;
    EndProj = 1.0f;
    EndSpeed = kStartEndSpeed;
    StartProjH = 1.25f;
    StartSpeedH = 0.0f;
    EndProjH = 1.0f;
    EndSpeedH = kStartEndSpeed;
    CamDown = 0.0f;
    Volumes = SampleVolumeSettings{};
    LastGer = LastGerSettings{};
    Saug = SaugSettings{};
    MirrorEnabled = false;
    MinimapEnabled = true;
    SpeedInMph = false;
    OptionLevel = 0;
    DrivingLineShown = true;
    DrivingLineMode = 2;
    DamageEnabled = true;
    RaceEffectsEnabled = false;
    ActionReplayEnabled = false;
    EffectLevel.store(1.0f);
    MusicLevel.store(1.0f);
    WorldSoundLevel.store(1.0f);
    SpeakerMillibels.store(0);
    MusicMuted.store(false);
    SoundMuted.store(false);
}

}  // namespace bm
