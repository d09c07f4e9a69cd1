#include "platform/config.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/units.h"

namespace bm {

ConfigSettings Config;
SampleVolumesSettings SampleVolumes;
OptionSwitches Switches;
SoundLevelSettings SoundLevels;

namespace {

constexpr float kDegToRad = 0.017453292f;

// ---- The setting declarations of "Config.ini" -------------------------------
// One line per key, in reading order. A read gives the key's value limited
// to [min, max] (the INI layer parses it as a signed 32-bit number), or the
// default when the key is missing.

// How a read integer becomes the setting.
enum class Store {
    Value,       // the value itself
    ThreeMinus,  // 3 - value (in 64 bits), then limited: "ViewDist" -> ViewDistLevel
};

// Where the default of a missing key comes from.
enum class Fallback {
    Declared,         // the declared default
    CurrentXres,      // the current Xres ("WinXres")
    CurrentValue,     // the setting's current value (the sizes the options page writes)
    RewindAtLeast20,  // the value read for "Rewind", at least 20 ("RewMax")
};

struct IntSetting {
    const char* section;
    const char* key;
    int32_t defaultValue;
    int32_t min;
    int32_t max;
    int32_t ConfigSettings::*field;
    Store store = Store::Value;
    Fallback fallback = Fallback::Declared;
};

// A flag is (value != 0); "FullScreen" stores the inverse into Windowed.
struct FlagSetting {
    const char* section;
    const char* key;
    int32_t defaultValue;
    bool ConfigSettings::*field;
    bool inverted = false;
};

// A projection value is read as text (see ConfigSettings) and scaled.
struct FloatSetting {
    const char* section;
    const char* key;
    float defaultValue;  // already scaled
    float factor;
    float ConfigSettings::*field;
    bool positive = false;  // a projection distance: a value not above 0 takes the default
};

constexpr int32_t kNoLimit = INT32_MAX;
constexpr int32_t kNoLowLimit = INT32_MIN;

using C = ConfigSettings;
constexpr IntSetting kIntSettings[] = {
    {"Resolution", "Xres", 800, kMinScreenWidth, kMaxScreenSize, &C::Xres},
    {"Resolution", "Yres", 600, kMinScreenHeight, kMaxScreenSize, &C::Yres},
    {"Resolution", "ForceSafeArea", 100, 0, 100, &C::ForceSafeArea},
    {"Resolution", "ColorMode", 22, kNoLowLimit, kNoLimit, &C::ColorMode},
    {"Resolution", "TexRes", 1, 0, 1, &C::TexRes},
    {"Resolution", "EnvMode", 1, 0, 2, &C::EnvMode},
    {"Resolution", "ViewDist", 0, 0, 2, &C::ViewDistLevel, Store::ThreeMinus},
    {"Resolution", "GrassDetail", 2, 0, 4, &C::GrassDetail},
    {"Resolution", "ParticleDetail", 1, 0, 3, &C::ParticleDetail},
    {"Resolution", "CarShadow3D", 1, 0, 2, &C::CarShadow3D},
    {"Resolution", "WinXres", 800, kMinScreenWidth, kMaxScreenSize, &C::WinXres, Store::Value,
     Fallback::CurrentXres},
    {"Resolution", "AntiAlias", 0, 0, kMaxAntiAlias, &C::AntiAlias},
    {"Resolution", "ShadowMapSize", 2048, kMinShadowMapSize, kMaxShadowMapSize, &C::ShadowMapSize,
     Store::Value, Fallback::CurrentValue},
    {"Resolution", "CubeMapSize", 256, kMinCubeMapSize, kMaxCubeMapSize, &C::CubeMapSize, Store::Value,
     Fallback::CurrentValue},
    {"Sound", "SampleRate", 48000, kMinSampleRate, kMaxSampleRate, &C::SampleRate},
    {"Replay", "Rewind", 10, kNoLowLimit, kNoLimit, &C::Rewind},
    {"Replay", "RewMax", 20, kMinRewindSeconds, kMaxRewindSeconds, &C::RewMax, Store::Value,
     Fallback::RewindAtLeast20},
    {"Replay", "DentMemory", 12, 0, kMaxDentMemoryMegabytes, &C::DentMemory},
};

// The detail a renderer that draws on the processor starts with, as the
// values written in the file. Each costs little to see and much to draw on
// such a renderer: no environment cube drawn every frame (EnvMode 0), the
// nearest view distance, the grass planted at its lowest density that still
// grows beside the road, the shadow map at a quarter of its texels, no
// motion blur, the default particles.
struct SoftwareDetail {
    const char* key;
    int32_t value;
};
constexpr SoftwareDetail kSoftwareRendererDetail[] = {
    {"EnvMode", 0},        {"ViewDist", 0},         {"GrassDetail", 1},
    {"ParticleDetail", 1}, {"ShadowMapSize", 1024}, {"MotionBlur", 0},
};

const SoftwareDetail* SoftwareDetailOf(const char* key) {
    for (const SoftwareDetail& d : kSoftwareRendererDetail)
        if (std::string_view(d.key) == key) return &d;
    return nullptr;
}

// The default of a key missing from the file: the software renderer's when
// it applies.
int32_t MissingKeyDefault(const ConfigSettings& c, const char* key, int32_t fallback) {
    if (!c.SoftwareRendererDefaults) return fallback;
    const SoftwareDetail* d = SoftwareDetailOf(key);
    return d != nullptr ? d->value : fallback;
}

// Whether the file gives the key a value (an empty value gives none).
bool HasValue(const IniFile& ini, const char* section, const char* key) {
    char text[4];
    ini.GetString(section, key, "", text, sizeof text);
    return text[0] != 0;
}

constexpr FlagSetting kFlagSettings[] = {
    {"Resolution", "FullScreen", 1, &C::Windowed, true},
    {"Resolution", "WideWindow", 0, &C::WideWindow},  // read only in windowed mode
    {"Resolution", "MotionBlur", 0, &C::MotionBlur},
    {"Resolution", "DoCenterWindow", 1, &C::DoCenterWindow},
    {"Sound", "QuadroOut", 0, &C::QuadroOut},
    {"Sound", "SoundEnable", 1, &C::SoundEnable},
    {"Sound", "MusicEnable", 1, &C::MusicEnable},
    {"Videos", "PlayVideos", 1, &C::PlayVideos},
    {"Debug", "KeyEnabled", 0, &C::KeyEnabled},
    {"Debug", "NoSteerAid", 0, &C::NoSteerAid},
};

constexpr float kStartEndSpeed = 300.0f * kKmhToMs;
constexpr FloatSetting kFloatSettings[] = {
    {"Projection", "StartProj", 2.0f, 1.0f, &C::StartProj, true},
    {"Projection", "StartSpeed", 0.0f, kKmhToMs, &C::StartSpeed},
    {"Projection", "EndProj", 1.0f, 1.0f, &C::EndProj, true},
    {"Projection", "EndSpeed", kStartEndSpeed, kKmhToMs, &C::EndSpeed},
    {"Projection", "StartProjH", 1.25f, 1.0f, &C::StartProjH, true},
    {"Projection", "StartSpeedH", 0.0f, kKmhToMs, &C::StartSpeedH},
    {"Projection", "EndProjH", 1.0f, 1.0f, &C::EndProjH, true},
    {"Projection", "EndSpeedH", kStartEndSpeed, kKmhToMs, &C::EndSpeedH},
    {"Projection", "CamDown", 0.0f, kDegToRad, &C::CamDown},
};

// ---- The setting declarations of "SampleVolumes.ini" --------------------------
// Percentages; the value kept is percent x 0.01.
template <typename Record>
struct PercentSetting {
    const char* section;
    const char* key;
    int32_t percent;
    float Record::*field;
};

using V = SampleVolumeSettings;
constexpr PercentSetting<V> kVolumeSettings[] = {
    {"Volumes", "Master", 100, &V::Master},
    {"Volumes", "KollAutoLandschaft", 100, &V::KollAutoLandschaft},
    {"Volumes", "FahrGeraeusch", 40, &V::FahrGeraeusch},
    {"Volumes", "LastGeraeusch", 50, &V::LastGeraeusch},
    {"Volumes", "ReifenQuietschen", 75, &V::ReifenQuietschen},
    {"Volumes", "SpielerMotor", 30, &V::SpielerMotor},
    {"Volumes", "GegnerMotor", 20, &V::GegnerMotor},
    {"Volumes", "PyloneKicksound", 100, &V::PyloneKicksound},
    {"Volumes", "PyloneBouncing", 100, &V::PyloneBouncing},
    {"Volumes", "KollAutoAuto", 100, &V::KollAutoAuto},
    {"Volumes", "Explosion", 100, &V::Explosion},
    {"Volumes", "Sirene", 50, &V::Sirene},
    {"Volumes", "Trains", 50, &V::Trains},
    {"Volumes", "TrMot", 40, &V::TrMot},
    {"Volumes", "TrHonk", 60, &V::TrHonk},
    {"Volumes", "Ambient", 100, &V::Ambient},
    {"Volumes", "Heli", 100, &V::Heli},
    {"Volumes", "Signal", 100, &V::Signal},
    {"Volumes", "Shatter", 100, &V::Shatter},
    {"Volumes", "Abroll", 50, &V::Abroll},
    {"Volumes", "SpielerHupe", 100, &V::SpielerHupe},
    {"Volumes", "Nitro", 30, &V::Nitro},
    {"Volumes", "Shoot", 75, &V::Shoot},
};
constexpr PercentSetting<LastGerSettings> kLastGerSettings[] = {
    {"LastGer", "Threshold1", 30, &LastGerSettings::Threshold1},
    {"LastGer", "Threshold2", 60, &LastGerSettings::Threshold2},
    {"LastGer", "Curve", 150, &LastGerSettings::Curve},
    {"LastGer", "LastVol", 50, &LastGerSettings::LastVol},
    {"LastGer", "ApVol", 60, &LastGerSettings::ApVol},
};
constexpr PercentSetting<SaugSettings> kSaugSettings[] = {
    {"Saug", "Threshold", 50, &SaugSettings::Threshold},
    {"Saug", "Curve", 200, &SaugSettings::Curve},
    {"Saug", "Vol", 100, &SaugSettings::Vol},
};

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return static_cast<int32_t>(value);
}

int32_t StoredValue(const IntSetting& s, int64_t value) {
    if (s.store == Store::ThreeMinus) value = 3 - value;  // in 64 bits: 3 - INT32_MIN must not overflow
    return Clamp(value, s.min, s.max);
}

// A projection key: its text when it is there and neither empty nor "?...",
// converted as a C float text and multiplied by factor; otherwise the value
// stays. A text that is no number gives 0; so does one whose value is no
// finite float ("inf", "nan", "1e300"), which no camera can use.
void ReadFloatSetting(const IniFile& ini, const FloatSetting& s, float& value) {
    char text[80];
    ini.GetString(s.section, s.key, "?", text, sizeof text);
    if (text[0] == 0 || text[0] == '?') return;
    double number = std::strtod(text, nullptr);
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(FLT_MAX)) number = 0.0;
    value = static_cast<float>(number) * s.factor;
    // The cameras divide by a projection distance: one that is not above 0
    // would give an infinite or negative picture.
    if (s.positive && !(value > 0.0f)) {
        LogLine("Config.ini: [%s] %s = \"%s\" is no projection distance; %g is used\n", s.section, s.key,
                text, static_cast<double>(s.defaultValue));
        value = s.defaultValue;
    }
}

// A percentage as a factor. The percentage is read as an unsigned 32-bit
// number; a negative one (which would become a level of tens of millions) is
// read as 0.
float PercentToFactor(int32_t percent) {
    if (percent < 0) percent = 0;
    const float asFloat = static_cast<float>(static_cast<uint32_t>(percent));
    return static_cast<float>(static_cast<double>(asFloat) * 0.01);
}

template <typename Record, size_t N>
void DefaultPercents(const PercentSetting<Record> (&table)[N], Record& record) {
    for (const auto& s : table)
        record.*s.field = PercentToFactor(s.percent);
}

template <typename Record, size_t N>
void ReadPercents(const IniFile& ini, const PercentSetting<Record> (&table)[N], Record& record) {
    for (const auto& s : table)
        record.*s.field = PercentToFactor(ini.GetInt(s.section, s.key, s.percent));
}

// The derived values of a read: WinYres (also in full screen) and, in
// windowed mode, the screen size from the window size.
void DeriveWindowSize(ConfigSettings& c) {
    c.WinYres = c.WideWindow ? c.WinXres * 9 / 16 : c.WinXres * 3 / 4;
    if (c.Windowed) {
        c.Xres = c.WinXres;
        c.Yres = c.WinYres;
    }
}

}  // namespace

ConfigSettings::ConfigSettings() {
    for (const IntSetting& s : kIntSettings)
        this->*s.field = StoredValue(s, s.defaultValue);
    for (const FlagSetting& s : kFlagSettings)
        this->*s.field = (s.defaultValue != 0) != s.inverted;
    for (const FloatSetting& s : kFloatSettings)
        this->*s.field = s.defaultValue;
    MotionBlurActive = MotionBlur;
    DeriveWindowSize(*this);
}

SampleVolumesSettings::SampleVolumesSettings() {
    DefaultPercents(kVolumeSettings, Volumes);
    DefaultPercents(kLastGerSettings, LastGer);
    DefaultPercents(kSaugSettings, Saug);
}

void SoundLevelSettings::Reset() {
    EffectLevel.store(1.0f);
    MusicLevel.store(1.0f);
    WorldSoundLevel.store(1.0f);
    SpeakerMillibels.store(0);
    HudSoundMillibels.store(0);
    StreamMillibels.store(0);
    InterfaceSoundLevel.store(1.0f);
    MusicMuted.store(false);
    SoundMuted.store(false);
}

std::string ConfigIniPath() {
    return GetDataFolder() + "/Config.ini";
}

std::string SampleVolumesIniPath() {
    return "SampleVolumes.ini";
}

bool ReadConfig() {
    const IniFile ini = IniFile::Read(ConfigIniPath());
    ConfigSettings& c = Config;

    for (const IntSetting& s : kIntSettings) {
        int32_t fallback = s.defaultValue;
        if (s.fallback == Fallback::CurrentXres) fallback = c.Xres;
        if (s.fallback == Fallback::CurrentValue) fallback = c.*s.field;
        if (s.fallback == Fallback::RewindAtLeast20) fallback = c.Rewind > 20 ? c.Rewind : 20;
        if (s.fallback == Fallback::Declared) fallback = MissingKeyDefault(c, s.key, fallback);
        c.*s.field = StoredValue(s, ini.GetInt(s.section, s.key, fallback));
    }
    for (const FlagSetting& s : kFlagSettings) {
        const int32_t fallback = MissingKeyDefault(c, s.key, s.defaultValue);
        c.*s.field = (ini.GetInt(s.section, s.key, fallback) != 0) != s.inverted;
    }
    for (const FloatSetting& s : kFloatSettings)
        ReadFloatSetting(ini, s, c.*s.field);
    // "NoVarProj" counts when it is there with any text.
    char noVarProj[8];
    ini.GetString("Debug", "NoVarProj", "", noVarProj, sizeof noVarProj);
    c.NoVarProj = noVarProj[0] != 0;

    // The rules between keys.
    c.WideWindow = c.WideWindow && c.Windowed;
    c.MotionBlurActive = c.MotionBlur;

    ReadSampleVolumes();
    DeriveWindowSize(c);
    return true;
}

bool IsSoftwareRenderer(std::string_view renderer) {
    for (const std::string_view name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

std::string ApplyRendererDefaults(ConfigSettings& c, std::string_view renderer, const IniFile& ini) {
    if (!IsSoftwareRenderer(renderer)) return {};
    c.SoftwareRendererDefaults = true;
    std::string chosen;
    std::string kept;
    const auto append = [](std::string& list, const std::string& item) {
        list += list.empty() ? item : ", " + item;
    };
    for (const SoftwareDetail& d : kSoftwareRendererDetail) {
        if (HasValue(ini, "Resolution", d.key)) {
            append(kept, d.key);
            continue;
        }
        append(chosen, std::string(d.key) + " " + std::to_string(d.value));
        for (const IntSetting& s : kIntSettings)
            if (std::string_view(s.key) == d.key) c.*s.field = StoredValue(s, d.value);
        for (const FlagSetting& s : kFlagSettings)
            if (std::string_view(s.key) == d.key) c.*s.field = (d.value != 0) != s.inverted;
    }
    c.MotionBlurActive = c.MotionBlur;
    std::string text = "detail for a software renderer: ";
    text += chosen.empty() ? "none" : chosen;
    if (!kept.empty()) text += "; kept from Config.ini: " + kept;
    return text;
}

void ReadSampleVolumes() {
    const IniFile ini = IniFile::Read(SampleVolumesIniPath());
    ReadPercents(ini, kVolumeSettings, SampleVolumes.Volumes);
    ReadPercents(ini, kLastGerSettings, SampleVolumes.LastGer);
    ReadPercents(ini, kSaugSettings, SampleVolumes.Saug);
}

void ResetConfigForTesting() {
    Config = ConfigSettings{};
    SampleVolumes = SampleVolumesSettings{};
    Switches = OptionSwitches{};
    SoundLevels.Reset();
}

}  // namespace bm
