#pragma once
// The sound system: one output device with one looping stream buffer, into
// which the game's own software mixer writes everything the race plays; a
// bank of 256 samples read from WAV files and shared by name; 48 voices that
// play samples, positioned relative to a main listener and four extra
// listeners; the replay's ring of recorded sound starts; and stand-alone
// buffers made from WAV files for sounds that are not mixed here.
//
// All sound state lives in one record, SoundState, reached through
// SoundSystem::State().
//
// Threads: the main thread runs everything here, with two exceptions. The
// race loading thread fills the sample bank (LoadSample) and empties the
// event ring (ResetSoundEvents) while the main thread only shows the loading
// page; the loader's own flags hand the state over. Script clip loader
// threads call CreateSoundBufferFromWavImage, which only reads the enabled
// flag and the device, both fixed between Init and Shutdown.
//
// Numbers: samples are referred to by ids 0..255 and playing sounds by voice
// numbers 0..47; -1 means none. With sound off every call does nothing and
// returns -1, false or null.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_output.h"

namespace bm {

class ByteSource;

inline constexpr int kSampleSlots = 256;
inline constexpr int kVoiceCount = 48;
inline constexpr int kListenerCount = 5;  // 0 the main listener, 1..4 the extra listeners
// The stream's length: 2.7 s at 48 kHz, so that the whole of a slow frame
// (half a second and more) can be queued ahead of the play cursor.
inline constexpr int32_t kStreamFrames = 131072;
// The largest cursor gap the mixer allows for, and the reach of the
// mix-ahead's slow adaptation; frames between two updates beyond it count as
// a slow frame, whose length the mixer keeps queued ahead at once.
inline constexpr int32_t kMixFrames = 8192;
inline constexpr int32_t kEchoFrames = 8192;
inline constexpr int32_t kMaxSampleFrames = 491520;
inline constexpr int32_t kMinOutputRate = 22050;
inline constexpr int32_t kStartMixAhead = 2048;
inline constexpr int32_t kSoundEventCapacity = 2048;

// Play flags.
inline constexpr uint32_t kPlayLoop = 1;
inline constexpr uint32_t kPlayTrackListener = 2;

// Voice kinds the mixer plays: 0 unity, 1 presets, 2 positioned in 3D.
inline constexpr int32_t kVoiceUnity = 0;
inline constexpr int32_t kVoicePreset = 1;
inline constexpr int32_t kVoice3D = 2;

// Change-mask bits of a recorded sound event.
inline constexpr uint32_t kEventDistance = 1;
inline constexpr uint32_t kEventVolume = 2;
inline constexpr uint32_t kEventPitch = 4;
inline constexpr uint32_t kEventPosition = 8;

// One entry of the sample bank. A looping sample is stored as
// 16384 / frames + 1 back-to-back copies, a one-shot once; one guard sample
// follows (the first frame for a loop, the last for a one-shot), so that the
// interpolating reads may look one frame past the end.
struct SoundSample {
    std::vector<int16_t> pcm16;  // 16-bit data
    std::vector<int8_t> pcm8;    // 8-bit data, stored signed
    int32_t frames = 0;          // frames of one copy
    int32_t rate = 0;            // Hz, from the file
    int32_t eightBit = 0;
    int32_t loop = 0;
    std::string name;  // as passed to the loader
    bool inUse = false;
    int32_t useCount = 0;

    // The PCM data; null when the entry holds none.
    const void* Data() const;
    void Free();
};

// One voice. Fixed-point values have 12 fraction bits (4096 = one frame, a
// unity step); gains are 4096 at unity. Index k of the per-speaker arrays:
// 0 front left (left in stereo), 1 front right (right), 2 rear left, 3 rear
// right.
struct SoundVoice {
    uint32_t active = 0;  // 1 playing, 0 free
    uint32_t silent = 0;  // every gain lies below the audible floor: not mixed, not advanced
    uint32_t dirty = 0;   // 1 recompute the gains, 2 recompute and jump without a ramp
    int32_t kind = 0;
    uint32_t loop = 0;
    uint32_t trackListener = 0;  // recompute the gains at every update
    uint32_t eightBit = 0;
    const void* data = nullptr;  // the sample's PCM data; null once the sample is released
    int32_t sampleId = -1;
    int32_t frames = 0;
    int32_t sampleRate = 0;
    int64_t position = 0;  // play position, 12 fraction bits
    int32_t stepTarget = 0;
    int32_t stepCurrent = 0;
    int32_t columnTarget = 0;
    int32_t columnCurrent = 0;
    int32_t gainTarget[4] = {};
    int32_t gainCurrent[4] = {};
    int32_t delayTarget[4] = {};  // per ear or speaker point, 12 fraction bits
    int32_t delayCurrent[4] = {};
    float sourcePosition[3] = {};  // metres
    float volume = 0.0f;
    float step = 0.0f;       // sample rate x pitch / output rate
    float pan = 0.0f;        // -0.66 left ... +0.66 right
    float frontRear = 0.0f;  // +0.66 front ... -0.66 rear (four-speaker output)
    float referenceDistance = 2.0f;
    float previousDistance[4] = {};
    int32_t listener = 0;
};

// A listener: position in metres and a 3x3 orientation stored row by row
// whose columns are the right, up and forward axes.
struct SoundListener {
    float position[3] = {};
    float reserved[3] = {};
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// One recorded start of a positioned one-shot, with the parameters set on
// its voice right after the start.
struct SoundEventRecord {
    float time = 0.0f;  // RaceClock at the start
    uint32_t changeMask = 0;
    int32_t sample = -1;
    int32_t playFlags = 0;
    int32_t kind = kVoice3D;
    float distance = 0.0f;  // as passed to SetVoiceDistance
    float volume = 0.0f;
    float pitch = 0.0f;  // as passed to SetVoicePitch
    float position[3] = {};
};

struct SoundState {
    bool enabled = false;
    std::unique_ptr<AudioOutput> device;  // null while sound is off
    std::unique_ptr<AudioStream> stream;
    int32_t outputRate = 0;
    int32_t streamFrames = 0;
    bool quad = false;                     // four-channel output
    std::unique_ptr<int64_t[]> mixBuffer;  // kStreamFrames x channels accumulators
    int32_t echoRing[kEchoFrames] = {};
    int32_t echoIndex = 0;              // 13 bits
    int32_t lastPlayCursor = -1;        // frames; -1 before the first mix
    int32_t largestGap = 0;             // frames, at most kMixFrames
    int32_t mixAhead = kStartMixAhead;  // frames
    // Frames from the last play cursor to the end of the last block written
    // (where the next block starts): mix-ahead + largest gap, or more while
    // slow frames are being covered.
    int32_t queuedAhead = 0;
    // The longest recent interval between two updates that was a slow frame
    // (more than kMixFrames frames played); it fades while frames are short.
    int32_t slowFrames = 0;
    int32_t lateCounter = 0;      // milliseconds
    uint32_t lastUpdateTime = 0;  // 0 = none
    bool hallEffect = false;
    int32_t echoLevel = 0;  // 0..4096; the echo runs while above 0
    bool streamRestarted = false;
    int32_t streamMillibels = 0;  // the level last given to the stream
    int32_t activeVoices = 0;
    int32_t mixedVoices = 0;
    float masterVolume = 1.0f;
    // The sounds' own variations (a crash's or a shot's pitch, a crash's
    // split-screen listener, an ambient sound's pitch and spread) step this
    // state with the everyday generator's rule, so that
    // whether a voice was free, which the mixer decides in real time, never
    // moves the race's own random sequence.
    uint32_t variationState = 7;
    SoundListener listeners[kListenerCount];

    SoundSample samples[kSampleSlots];
    int32_t sampleCount = 0;  // high-water mark of the entries in use
    SoundVoice voices[kVoiceCount];

    SoundEventRecord events[kSoundEventCapacity];
    int32_t eventStart = 0;
    int32_t eventCount = 0;
    int32_t lastEventIndex = -1;  // record of the last recorded start, -1 none
    int32_t lastEventVoice = -1;  // voice of that start

    int32_t Channels() const { return quad ? 4 : 2; }
    int32_t BytesPerFrame() const { return quad ? 8 : 4; }
};

namespace SoundSystem {

// The one sound state.
SoundState& State();

// Starts sound on the output (null: no device). With the "SoundEnable"
// setting off it returns true and keeps sound off. Otherwise sound is on only
// when it answers true.
[[nodiscard]] bool Init(std::unique_ptr<AudioOutput> output);
// Clears and (re)starts the stream at race start.
[[nodiscard]] bool RestartStream();
// Releases the mix buffer, the stream and the device; sound is off after it.
void Shutdown();
// The output device; null while sound is off.
AudioOutput* Device();

// The per-frame mixer step.
void Update();
// Gains, delays and step of one voice (part of Update).
void UpdateVoiceGains(int32_t voice);
// The block mix of each output layout; frames written.
int32_t MixStereo();
int32_t MixQuad();
// The followed car's hall effect (the echo), copied every frame.
void SetHallEffect(bool on);

int32_t LoadSample(std::string_view name, bool loop);
void ReleaseSample(int32_t sample);
// Always true: freeing cannot fail.
bool FreeAllSamples();

int32_t PlaySample(int32_t sample, uint32_t flags, int32_t kind);
int32_t PlaySampleIfSpare(int32_t sample, uint32_t flags, int32_t kind);
// One step of the sounds' own variation stream; a 24-bit result like
// SimpleRandom's.
uint32_t VariationRandom();
int32_t PlaySampleAtVolume(int32_t sample, uint32_t flags, int32_t kind, float volume);
void StopVoice(int32_t voice);
void SetVoiceVolume(int32_t voice, float volume);
void SetVoicePitch(int32_t voice, float factor);
void SetVoiceDistance(int32_t voice, float distance);
void SetVoicePosition(int32_t voice, float x, float y, float z);
void SetVoiceListener(int32_t voice, int32_t listener);
void SetVoiceCorner(int32_t voice, int32_t corner);
void SetVoiceSide(int32_t voice, int32_t side);
void SetVoiceKind(int32_t voice, int32_t kind);
void SetListener(float x, float y, float z, const float orientation[9]);
void SetExtraListener(int32_t k, float x, float y, float z, const float orientation[9]);

// Starts the recorded events with fromTime <= time < ReplayTime.
void ReplaySoundEvents(float fromTime);
// Drops the oldest events while they are older than oldestKept (the replay
// recorder's kept history).
void DropSoundEventsBefore(float oldestKept);
// Empties the event ring (race load, restart and unload).
void ResetSoundEvents();

}  // namespace SoundSystem

// Reads a mono 8- or 16-bit PCM WAV file into a bank entry named name (the
// game path of a file, or the name a source is logged and shared under).
[[nodiscard]] bool ReadWavSample(std::string_view name, SoundSample& entry, bool loop);
[[nodiscard]] bool ReadWavSample(ByteSource& source, std::string_view name, SoundSample& entry, bool loop);
// Stand-alone buffers from a WAV file (HUD sounds) and from a file image in
// memory (script clips); null when sound is off or the data cannot be used.
std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavFile(std::string_view name);
std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavFile(ByteSource& source);
std::unique_ptr<SoundBuffer> CreateSoundBufferFromWavImage(std::span<const uint8_t> image);

// Base-10 logarithm of a float.
float Log10Float(float x);
// A level 0..1 in millibels: trunc(1000 x log10(max(v, 0.000001)^2)),
// limited to -10000..0.
int32_t LevelToMillibels(float level);

// The race's own samples, loaded by the race loading in the order of this
// list (every entry -1 until then and after the race unload); the crash
// handlers, the race sound, the HUD and the rules play them by entry.
enum RaceSample : int32_t {
    kRaceRollAsphalt,  // looped; not loaded in dense fog (environment mode 3)
    kRaceRollGrass,
    kRaceRollGravel,
    kRaceSlideAsphalt,
    kRaceSlideGrass,
    kRaceSlideGravel,
    kRaceWind,
    kRaceWheelFlat,
    kRaceWheelWobble,
    kRaceEngineDamage,
    kRaceGearboxDamage,  // the looped samples end here
    kRaceWaypoint,
    kRaceHitStoneLow,
    kRaceHitStoneHigh,
    kRaceHitGlass,
    kRaceHitGlassCrack,
    kRaceHitMetalLow,
    kRaceHitMetalHigh,
    kRaceHitDirtLow,
    kRaceHitDirtHigh,
    kRaceCarCarHigh1,
    kRaceCarCarHigh2,
    kRaceCarCarHigh3,
    kRaceCarCarLow1,
    kRaceCarCarLow2,
    kRaceCarCarLow3,
    kRaceGunLoad,
    kRaceGunShoot,
    kRaceGunHit,
    kRaceExplosion1,
    kRaceExplosion2,
    kRaceExplosion3,
    kRaceExplosionWater,
    kRacePieceHitLow,
    kRacePieceHitHigh,
    kRaceHitWood,
    kRaceHitPylon,
    kRaceHitBarrier1,
    kRaceHitBarrier2,
    kRaceNitroStart,
    kRaceSiren,
    kRaceWaypoint2,
    kRaceWaypoint3,
    kRaceTimerTick,
    kRaceTimerBeep,
    kRaceSampleCount
};
inline constexpr int32_t kWaypointSoundCount = 5;

struct RaceSamples {
    int32_t waypoint = -1;  // "Sounds\waypoint.wav"
    // The waypoint sound table: the one waypoint sample in every entry.
    int32_t waypointSounds[kWaypointSoundCount] = {-1, -1, -1, -1, -1};
    int32_t samples[kRaceSampleCount];
    // The race's one timer voice, -1 while none is held.
    int32_t timerVoice = -1;

    RaceSamples() {
        for (int32_t& sample : samples)
            sample = -1;
    }
};
RaceSamples& CurrentRaceSamples();

// Plays the race's waypoint sample as a one-shot of kind 2.
int32_t PlayWaypointSound();

}  // namespace bm
