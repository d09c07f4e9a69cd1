#pragma once
// The two settings files of the game and the runtime settings made from them
// and from the player's menu options.
//
//  - "Config.ini" in the data folder: display, detail, sound, video, debug and
//    projection settings (ReadConfig).
//  - "SampleVolumes.ini" in the working folder: the volume of every sound
//    category and the engine sound curves (ReadSampleVolumes).
//  - ApplyOptions, ApplyVolumeOptions and MuteAllSound turn the front end's
//    option record (GameOptions) into the runtime settings and sound levels.
//
// The runtime settings are process-wide variables named after their keys;
// every subsystem reads them directly. A missing file or key gives the
// compiled-in default; nothing here reports a failure.
//
// Ranges: the keys keep their documented rules (ViewDistLevel = 3 - "ViewDist"
// limited to 0..2, the detail levels limited to their ranges, WinYres derived
// from WinXres). In addition, values that size allocations or index tables
// are limited to sane ranges, so that a damaged or hand-edited file cannot
// make the game allocate nothing or everything: the screen and window sizes,
// ShadowMapSize, CubeMapSize, SampleRate, AntiAlias and negative volumes
// (see the limits below).
//
// Threads: ReadConfig, ApplyVolumeOptions and MuteAllSound run on the main
// thread; ApplyOptions also runs on the race loading thread while the main
// thread only shows the loading page. The sound levels, which the main
// thread's per-frame fade may write at the same time, are atomics; the other
// settings are plain variables handed over by the loader's own flags.

#include <atomic>
#include <cstdint>
#include <string>

namespace bm {

struct GameOptions;

// ---- Limits applied beyond the documented ranges ----------------------------
inline constexpr int32_t kMinScreenWidth = 320;
inline constexpr int32_t kMinScreenHeight = 240;
inline constexpr int32_t kMaxScreenSize = 16384;
inline constexpr int32_t kMinShadowMapSize = 256;
inline constexpr int32_t kMaxShadowMapSize = 8192;
inline constexpr int32_t kMinCubeMapSize = 16;
inline constexpr int32_t kMaxCubeMapSize = 2048;
inline constexpr int32_t kMinSampleRate = 8000;
inline constexpr int32_t kMaxSampleRate = 192000;
inline constexpr int32_t kMaxAntiAlias = 16;  // multisample types 0 ... 16

// ---- "Config.ini" [Resolution] ------------------------------------------------
extern int32_t Xres;            // screen width ("Xres", 800; WinXres in windowed mode)
extern int32_t Yres;            // screen height ("Yres", 600; WinYres in windowed mode)
extern int32_t ForceSafeArea;   // safe-area percentage, 0..100 (100)
extern int32_t ColorMode;       // display format kept for the options page (22)
extern int32_t TexRes;          // texture size-limit column, 0..1 (1)
extern int32_t EnvMode;         // environment reflection mode, 0..2 (1)
extern int32_t ViewDistLevel;   // 3 - "ViewDist" limited to 0..2 ("ViewDist" 0)
extern int32_t GrassDetail;     // 0..4 (2)
extern int32_t ParticleDetail;  // 0..3 (1)
extern int32_t CarShadow3D;     // car shadow mode, 0..2 (1)
extern int32_t WinXres;         // window client width ("WinXres", default the current Xres)
extern int32_t WinYres;         // WinXres * 9 / 16 with WideWindow, else WinXres * 3 / 4
extern bool Windowed;           // "FullScreen" is 0
extern bool WideWindow;         // 16:9 window; only in windowed mode
extern int32_t AntiAlias;       // multisample choice of the scene targets, 0..16 (0)
extern bool MotionBlur;         // "MotionBlur" (0)
extern bool MotionBlurActive;   // post-effect switch: a copy of MotionBlur made at every read,
                                // which the renderer clears when it cannot make its target
extern bool DoCenterWindow;     // centre the window (1)
extern int32_t ShadowMapSize;   // shadow map edge in texels (default the current value, 2048 at start)
extern int32_t CubeMapSize;     // environment cube edge (default the current value, 256 at start)

// ---- [Sound], [Videos], [Debug] --------------------------------------------
extern bool QuadroOut;      // four-speaker output (0)
extern int32_t SampleRate;  // requested output rate (48000)
extern bool SoundEnable;    // (1); the sound output clears it when no device opens
extern bool MusicEnable;    // (1)
extern bool PlayVideos;     // (1)
extern bool KeyEnabled;     // race debug key (0)
extern bool NoSteerAid;     // the player's car steers without the steering aid (0)

// ---- [Projection] -----------------------------------------------------------
// Speeds are written in km/h and kept in m/s (x 0.2777778); "CamDown" is
// written in degrees and kept in radians (x 0.017453292). A missing key, an
// empty text or one that begins with "?" keeps the current value; any other
// text is converted as a C float text (no number gives 0).
extern float StartProj;    // 2.0
extern float StartSpeed;   // 0 km/h
extern float EndProj;      // 1.0
extern float EndSpeed;     // 300 km/h
extern float StartProjH;   // 1.25
extern float StartSpeedH;  // 0 km/h
extern float EndProjH;     // 1.0
extern float EndSpeedH;    // 300 km/h
extern float CamDown;      // 0 degrees

// ---- "SampleVolumes.ini" ----------------------------------------------------
// Every key is a percentage stored x 0.01 (so "Curve" 150 is 1.5). A negative
// percentage is read as 0.
struct SampleVolumeSettings {  // section "Volumes"
    float Master = 1.0f;
    float KollAutoLandschaft = 1.0f;
    float FahrGeraeusch = 0.4f;
    float LastGeraeusch = 0.5f;
    float ReifenQuietschen = 0.75f;
    float SpielerMotor = 0.3f;
    float GegnerMotor = 0.2f;
    float PyloneKicksound = 1.0f;
    float PyloneBouncing = 1.0f;
    float KollAutoAuto = 1.0f;
    float Explosion = 1.0f;
    float Sirene = 0.5f;
    float Trains = 0.5f;
    float TrMot = 0.4f;
    float TrHonk = 0.6f;
    float Ambient = 1.0f;
    float Heli = 1.0f;
    float Signal = 1.0f;
    float Shatter = 1.0f;
    float Abroll = 0.5f;
    float SpielerHupe = 1.0f;
    float Nitro = 0.3f;
    float Shoot = 0.75f;
};
struct LastGerSettings {  // section "LastGer": engine load sound
    float Threshold1 = 0.3f;
    float Threshold2 = 0.6f;
    float Curve = 1.5f;
    float LastVol = 0.5f;
    float ApVol = 0.6f;
};
struct SaugSettings {  // section "Saug": intake sound
    float Threshold = 0.5f;
    float Curve = 2.0f;
    float Vol = 1.0f;
};
extern SampleVolumeSettings Volumes;
extern LastGerSettings LastGer;
extern SaugSettings Saug;

// ---- Settings made by ApplyOptions ------------------------------------------
// Start values follow the default option record until ApplyOptions runs.
extern bool MirrorEnabled;        // rear-view mirror element
extern bool MinimapEnabled;       // minimap element
extern bool SpeedInMph;           // speeds shown and converted in mph
extern int32_t OptionLevel;       // level value read by the simulation step and the AI speed control
extern bool DrivingLineShown;     // driving-line flag of the race HUD and the waypoint preview
extern int32_t DrivingLineMode;   // 2 when the driving line is on, else 0
extern bool DamageEnabled;        // damage model switch
extern bool RaceEffectsEnabled;   // the race frame's option flag
extern bool ActionReplayEnabled;  // automatic action replays

// ---- Sound levels made by ApplyVolumeOptions and MuteAllSound ----------------
// Linear levels, 0 to 1 for options up to 100 (1.0 until the first apply).
extern std::atomic<float> EffectLevel;
extern std::atomic<float> MusicLevel;
extern std::atomic<float> WorldSoundLevel;
extern std::atomic<int32_t> SpeakerMillibels;  // -10000 ... 0
extern std::atomic<bool> MusicMuted;
extern std::atomic<bool> SoundMuted;  // every level but the music

// ---- Links to the subsystems that receive the options -----------------------
// ApplyOptions, ApplyVolumeOptions and MuteAllSound reach the front end's
// option record and the targets owned by other subsystems (player car, HUD,
// race setup, input bindings, sound output, UI root) through this table. Each
// subsystem sets its entries when it starts and clears them when it ends; an
// empty entry skips that step. The hooks run on the thread that called the
// apply (ApplyOptions: possibly the race loading thread).
struct ConfigHooks {
    // The front end's option record; while it is null ApplyOptions and
    // ApplyVolumeOptions do nothing.
    GameOptions* options = nullptr;

    int32_t (*firstSlotAutoReverse)() = nullptr;      // "AutoRueck" of controller slot 0
    void (*setPlayerAutoReverse)(bool on) = nullptr;  // player car
    void (*setHudDisplay)(bool on) = nullptr;         // HUD: event messages and race elements
    void (*fillBindingTexts)() = nullptr;             // input bindings
    void (*setFirstPlayerCameraMode)(int32_t mode) = nullptr;
    void (*setIdealLine)(bool on) = nullptr;       // race setup's IdealLine and RaceInfo's
    void (*applyRaceLimits)() = nullptr;           // race limits, in mph when SpeedInMph
    void (*setPlayerAllWheel)(bool on) = nullptr;  // player car drivetrain
    void (*copyRaceSetupValues)() = nullptr;  // race setup -> RaceInfo: Arcade, traffic, opponent strength
    void (*setPlayerAutomaticGearbox)(bool on) = nullptr;        // player car drivetrain
    int32_t (*raceSetupMode)() = nullptr;                        // race setup's mode value (0, 1, 2 or 4)
    void (*applySpeakerVolume)(int32_t millibels) = nullptr;     // script sounds and speakers
    void (*setHudSoundVolume)(int32_t millibels) = nullptr;      // HUD sounds
    void (*setStreamBufferVolume)(int32_t millibels) = nullptr;  // mixer output, when it exists
    void (*setInterfaceSoundLevel)(float level) = nullptr;       // UI root's interface sound level
};
extern ConfigHooks OptionHooks;

// ---- Operations ---------------------------------------------------------------

// Native paths of the two files.
std::string ConfigIniPath();         // data folder + "/Config.ini"
std::string SampleVolumesIniPath();  // "SampleVolumes.ini" in the working folder

// Reads "Config.ini" ([Resolution], [Sound], [Videos], [Debug], [Projection]),
// then "SampleVolumes.ini", then derives WinYres and, in windowed mode, sets
// Xres x Yres to WinXres x WinYres. Always true.
bool ReadConfig();

// Reads "SampleVolumes.ini" into Volumes, LastGer and Saug.
void ReadSampleVolumes();

// Copies the option record into the runtime settings in a fixed order of 14
// steps (see config.cpp); unless skipSound, then ApplyVolumeOptions(-1) and
// ReadSampleVolumes.
void ApplyOptions(bool skipSound);

// Recomputes the sound levels from the four volume options. A negative fade
// means full level and lifts a mute; otherwise the music, effect, world-sound
// and HUD levels are scaled by fade * fade, and muted levels stay muted.
void ApplyVolumeOptions(float fade);

// Silences the game sound for pauses and menus; with keepMusic the music
// level stays.
void MuteAllSound(bool keepMusic);

// Restores every runtime setting to its start value and mute flags to clear
// (tests).
void ResetConfigForTesting();

}  // namespace bm
