#pragma once
// The two settings files of the game and the runtime settings read from them.
//
//  - "Config.ini" in the data folder: display, detail, sound, video, debug and
//    projection settings, read into Config by ReadConfig.
//  - "SampleVolumes.ini" in the working folder: the volume of every sound
//    category and the engine sound curves, read into SampleVolumes by
//    ReadSampleVolumes.
//  - Switches and SoundLevels hold what the front end's option record turns
//    into runtime settings (frontend/apply_options.h).
//
// Every key is declared once, in the setting tables of config.cpp, with its
// file, section, key, default and range; the records' start values, the
// reading and the limits all come from there. A missing file or key gives
// the declared default (or keeps the current value where the table says so);
// nothing here reports a failure.
//
// Ranges: the keys keep their documented rules (ViewDistLevel = 3 - "ViewDist"
// limited to 0..2, the detail levels limited to their ranges, WinYres derived
// from WinXres). In addition, values that size allocations or index tables
// are limited to sane ranges, so that a damaged or hand-edited file cannot
// make the game allocate nothing or everything: the screen and window sizes,
// ShadowMapSize, CubeMapSize, SampleRate, AntiAlias and negative volumes
// (see the limits below).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace bm {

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
// The rewind ring's seconds: every value sizes a ring of at least one frame,
// and the largest one stays within a few hundred megabytes.
inline constexpr int32_t kMinRewindSeconds = 1;
inline constexpr int32_t kMaxRewindSeconds = 300;
// The dent snapshots of a race: at most this many megabytes.
inline constexpr int32_t kMaxDentMemoryMegabytes = 1024;

// ---- "Config.ini" --------------------------------------------------------------
// Written by ReadConfig on the main thread (at start and when the display
// options change) and read by every subsystem. The race loading thread reads
// it while the main thread only shows the loading page. The sound output
// clears SoundEnable when no device opens, the renderer clears
// MotionBlurActive when it cannot make its target; both on the main thread.
struct ConfigSettings {
    ConfigSettings();  // the declared defaults

    // [Resolution]
    int32_t Xres;            // screen width ("Xres"; WinXres in windowed mode)
    int32_t Yres;            // screen height ("Yres"; WinYres in windowed mode)
    int32_t ForceSafeArea;   // safe-area percentage, 0..100
    int32_t ColorMode;       // display format kept for the options page
    int32_t TexRes;          // texture size-limit column, 0..1
    int32_t EnvMode;         // environment reflection mode, 0..2
    int32_t ViewDistLevel;   // 3 - "ViewDist" limited to 0..2
    int32_t GrassDetail;     // 0..4
    int32_t ParticleDetail;  // 0..3
    int32_t CarShadow3D;     // car shadow mode, 0..2
    int32_t WinXres;         // window client width ("WinXres", default the current Xres)
    int32_t WinYres;         // WinXres * 9 / 16 with WideWindow, else WinXres * 3 / 4
    bool Windowed;           // "FullScreen" is 0
    bool WideWindow;         // 16:9 window; only in windowed mode
    int32_t AntiAlias;       // multisample choice of the scene targets, 0..16
    bool MotionBlur;         // "MotionBlur"
    bool MotionBlurActive;   // post-effect switch: a copy of MotionBlur made at every read
    bool DoCenterWindow;     // centre the window
    int32_t ShadowMapSize;   // shadow map edge in texels (default the current value)
    int32_t CubeMapSize;     // environment cube edge (default the current value)

    // [Sound], [Videos], [Debug]
    bool QuadroOut;      // four-speaker output
    int32_t SampleRate;  // requested output rate
    bool SoundEnable;
    bool MusicEnable;
    bool PlayVideos;
    bool KeyEnabled;  // race debug key
    bool NoSteerAid;  // the player's car steers without the steering aid

    // [Replay]
    int32_t Rewind;  // seconds an in-race rewind jumps back ("Rewind", default 10, as written)
    // Seconds the rewind ring holds ("RewMax"; without the key "Rewind", at
    // least 20), limited to kMinRewindSeconds ... kMaxRewindSeconds.
    int32_t RewMax;
    // Megabytes the dent snapshots of a race's vehicles may hold together
    // ("DentMemory", default 12, 0 ... kMaxDentMemoryMegabytes): the same on
    // every machine; a dent past it stays on the mesh but is not replayed.
    int32_t DentMemory;

    // [Projection]: speeds are written in km/h and kept in m/s (x 0.2777778);
    // "CamDown" is written in degrees and kept in radians (x 0.017453292). A
    // missing key, an empty text or one that begins with "?" keeps the
    // current value; any other text is converted as a C float text (no
    // number gives 0).
    float StartProj;
    float StartSpeed;
    float EndProj;
    float EndSpeed;
    float StartProjH;
    float StartSpeedH;
    float EndProjH;
    float EndSpeedH;
    float CamDown;
    // [Debug] "NoVarProj" present with any text: the chase camera's first
    // frame after a mode change estimates its distance without the speed.
    bool NoVarProj = false;

    // The renderer draws on the processor: the detail keys missing from
    // "Config.ini" take the software renderer's defaults (set by
    // ApplyRendererDefaults, honoured by every later ReadConfig).
    bool SoftwareRendererDefaults = false;
};
extern ConfigSettings Config;

// ---- "SampleVolumes.ini" ----------------------------------------------------
// Every key is a percentage stored x 0.01 (so "Curve" 150 is 1.5). A negative
// percentage is read as 0. Start values are the declared defaults.
struct SampleVolumeSettings {  // section "Volumes"
    float Master;
    float KollAutoLandschaft;
    float FahrGeraeusch;
    float LastGeraeusch;
    float ReifenQuietschen;
    float SpielerMotor;
    float GegnerMotor;
    float PyloneKicksound;
    float PyloneBouncing;
    float KollAutoAuto;
    float Explosion;
    float Sirene;
    float Trains;
    float TrMot;
    float TrHonk;
    float Ambient;
    float Heli;
    float Signal;
    float Shatter;
    float Abroll;
    float SpielerHupe;
    float Nitro;
    float Shoot;
};
struct LastGerSettings {  // section "LastGer": engine load sound
    float Threshold1;
    float Threshold2;
    float Curve;
    float LastVol;
    float ApVol;
};
struct SaugSettings {  // section "Saug": intake sound
    float Threshold;
    float Curve;
    float Vol;
};
// Written by ReadSampleVolumes (start-up, options, race loading and restart,
// while nothing plays) and read by the race sound.
struct SampleVolumesSettings {
    SampleVolumesSettings();  // the declared defaults

    SampleVolumeSettings Volumes;
    LastGerSettings LastGer;
    SaugSettings Saug;
};
extern SampleVolumesSettings SampleVolumes;

// ---- Runtime switches made from the front end's options ----------------------
// Written by ApplyOptions (frontend/apply_options.h), on the main thread or on
// the race loading thread while the main thread only shows the loading page;
// read by the race, the HUD and the simulation. Start values follow the
// default option record until the first apply.
struct OptionSwitches {
    bool MirrorEnabled = false;        // rear-view mirror element
    bool MinimapEnabled = true;        // minimap element
    bool ArrowEnabled = true;          // the waypoint arrow and the direction arrow to a car from behind
    bool SpeedInMph = false;           // speeds shown and converted in mph
    int32_t OptionLevel = 0;           // level value read by the simulation step and the AI speed control
    bool DrivingLineShown = true;      // driving-line flag of the race HUD and the waypoint preview
    int32_t DrivingLineMode = 2;       // 2 when the driving line is on, else 0
    bool DamageEnabled = true;         // damage model switch
    bool RaceEffectsEnabled = false;   // the race frame's option flag
    bool ActionReplayEnabled = false;  // automatic action replays
    bool InvertLook = false;           // the race camera's vertical look is inverted
    bool ReverseCamera = true;         // the chase camera looks from the front while reversing
    bool SplitSideBySide = false;      // two split-screen players side by side, not above each other
};
extern OptionSwitches Switches;

// ---- Sound levels ----------------------------------------------------------
// Made by ApplyVolumeOptions and MuteAllSound (frontend/apply_options.h) on
// the main thread; each sound owner (mixer, music thread, HUD, script sounds,
// interface) reads its level from here, hence atomics. Linear levels, 0 to 1
// for options up to 100 (1.0 until the first apply); volumes of sound
// buffers in millibels.
struct SoundLevelSettings {
    std::atomic<float> EffectLevel{1.0f};
    std::atomic<float> MusicLevel{1.0f};
    std::atomic<float> WorldSoundLevel{1.0f};
    std::atomic<int32_t> SpeakerMillibels{0};      // script sounds and speakers, -10000 ... 0
    std::atomic<int32_t> HudSoundMillibels{0};     // the HUD's sounds
    std::atomic<int32_t> StreamMillibels{0};       // the mixed output (0 = full volume)
    std::atomic<float> InterfaceSoundLevel{1.0f};  // the front end's interface sounds
    std::atomic<bool> MusicMuted{false};
    std::atomic<bool> SoundMuted{false};  // every level but the music

    void Reset();  // the start values
};
extern SoundLevelSettings SoundLevels;

// ---- Operations ---------------------------------------------------------------

// Native paths of the two files.
std::string ConfigIniPath();         // data folder + "/Config.ini"
std::string SampleVolumesIniPath();  // "SampleVolumes.ini" in the working folder

// Reads "Config.ini" ([Resolution], [Sound], [Videos], [Debug], [Projection])
// in the order of the setting table, then "SampleVolumes.ini", then derives
// WinYres and, in windowed mode, sets Xres x Yres to WinXres x WinYres.
// Always true.
bool ReadConfig();

// Whether a GL renderer string names a renderer that draws on the
// processor (Mesa's llvmpipe, softpipe or swrast).
bool IsSoftwareRenderer(std::string_view renderer);

// The detail defaults of the renderer in use. On a software renderer the
// keys of kSoftwareRendererDetail (config.cpp) that `ini` lacks take their
// lighter values, so that the race stays playable, and `c` remembers the
// choice for later reads; every key the player's file holds keeps its value.
// Any other renderer changes nothing. The result says what was chosen (for
// the log); empty when nothing was.
class IniFile;
std::string ApplyRendererDefaults(ConfigSettings& c, std::string_view renderer, const IniFile& ini);

// Reads "SampleVolumes.ini" into SampleVolumes.
void ReadSampleVolumes();

// Restores every runtime setting of this file to its start value (tests).
void ResetConfigForTesting();

}  // namespace bm
