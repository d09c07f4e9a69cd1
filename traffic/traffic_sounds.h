#pragma once
// The traffic cars' sounds: each car can sound three looping voices (its
// engine, its horn and its siren). With hundreds of cars and 48 voices for
// the whole game only the eight nearest cars loud enough to be heard sound
// at all; a voice starts only while two voices of the pool are free (one
// stays in reserve for the rest of the game), and a voice that found none is
// tried again the next frame. The race sound calls UpdateTrafficSounds once
// per frame, after the cars' own voices; it also counts its calls of the
// trains' and helicopters' sounds in the record (TrafficSoundCalls).
//
// Distances are metres (game units x 0.1); levels are factors from 0 to 1.
//
// Thread rule: main thread only.

#include <cstdint>

namespace bm {

struct TrafficCar;
struct TrafficRecord;

struct TrafficSoundCalls {
    int32_t TrafficUpdates = 0;  // calls of UpdateTrafficSounds
    int32_t TrainUpdates = 0;    // calls of UpdateTrainSounds (traffic/tracks/trains.h)
    int32_t HeliUpdates = 0;     // calls of UpdateHeliSounds (traffic/tracks/helicopters.h)
    int32_t HornChanges = 0;     // calls of SetPlayerHorn
    uint8_t PlayerHorn = 0;      // the state the last call gave
};

// The most traffic cars that sound at once.
inline constexpr int32_t kTrafficSoundingCars = 8;
// A silent car starts sounding above this loudness, a sounding one keeps
// its voices down to the second.
inline constexpr float kTrafficSoundStart = 0.06f;
inline constexpr float kTrafficSoundKeep = 0.05f;
// The loudness of the engine, and of the horn and siren, per unit of
// distance gain and effect level.
inline constexpr float kTrafficEngineAudibility = 0.7f;
inline constexpr float kTrafficHornAudibility = 0.75f;
// The voices' reference distance, metres.
inline constexpr float kTrafficVoiceDistance = 15.0f;
// The engine sample never plays below the pitch of this engine speed.
inline constexpr float kTrafficLowestSoundRpm = 1500.0f;

// What one frame of the traffic's sound hears with.
struct TrafficSoundFrame {
    float listener[3] = {};    // game units: the camera of the view heard
    float effectLevel = 1.0f;  // the effects level of the volume options
    float engineLevel = 0.4f;  // "TrMot" of "SampleVolumes.ini"
    float hornLevel = 0.6f;    // "TrHonk": horns and sirens
};

// The gain of a traffic voice at d metres: (37.5 / (d + 37.5))², at most 1.
[[nodiscard]] float TrafficSoundGain(float metres);

// The engine voice's pitch: the engine speed (at least 1500 rpm) over the
// speed at which the type's sample plays at its own rate. A type without
// that speed (0 or less) plays its sample at its own rate.
[[nodiscard]] float TrafficEnginePitch(float engineRpm, float soundRpm);

// One frame: the eight nearest audible cars among the first
// ActiveTrafficCount are marked Audible and sound (a car already sounding
// counts its distance / 1.1, so that two cars at about the same distance do
// not take the voices from each other every frame); every other car's
// voices stop. Nothing without the record's sound order (no traffic loaded).
void UpdateTrafficSounds(TrafficRecord& record, const TrafficSoundFrame& frame);

// The race start's stop: the three voices of every loaded traffic car.
void StopTrafficSounds(TrafficRecord& record);

// The player's horn started (on) or stopped: the traffic manager makes way
// for it.
void SetPlayerHorn(TrafficRecord& record, bool on);

}  // namespace bm
