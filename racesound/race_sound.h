#pragma once
// The race sound: once per frame of the race, the in-race menu and the
// replay it steers every car's voices from the car's state (the engine as six
// crossfaded samples or one pitched sample, intake, load, gear changes, tyre
// skid and rolling per surface class, a flat tyre's wobble, the wind, the
// horn and the siren), then lets the traffic, the trains, the helicopters
// and the ambient emitters update theirs, sets the hall effect, places the
// listeners at the cameras and runs the mixer step.
//
// Volumes are products of the "SampleVolumes.ini" categories and the effect
// level; positions are game units x 0.1 (metres). A car counts as own when it
// is the followed car (the car of race view 0) or the race runs in split
// screen: own cars use "SpielerMotor", the others "GegnerMotor".
//
// The race load starts each car's looping engine, wind and load voices
// (control/race_sounds.h); the engine voices then live for the whole
// race and are only muted here, the others come and go with their
// conditions.
//
// Thread rule: main thread only, after the frame's simulation and drawing.

#include <cstdint>

#include <optional>

#include "race/race_info.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_damage_state.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_script_fields.h"
#include "vehicles/car_sound_state.h"

namespace bm {

struct RaceSamples;
struct RenderView;
struct TrafficRecord;
struct TrainTable;
struct HeliTable;
class RoadNet;

// The parts of a car its voices read (its flags, controls, drivetrain,
// motion, box, damage and hall flag) and change (its voices, its horn and
// siren timers).
using SoundCar =
    CarParts<const CarAssets, CarControl, const CarCore, const CarDamageState, const CarDrivetrain,
             const CarHandling, const CarMotion, const CarScriptFields, CarSoundState>;
using SoundCars =
    CarPartsList<const CarAssets, CarControl, const CarCore, const CarDamageState, const CarDrivetrain,
                 const CarHandling, const CarMotion, const CarScriptFields, CarSoundState>;

// The race-wide values of one frame of the race sound, and the records it
// reads and changes besides the cars; race control fills it
// (control/race_sounds.h).
struct RaceSoundFrame {
    RaceSamples* Samples = nullptr;      // the race's sample table; null: none loaded
    TrafficRecord* Traffic = nullptr;    // the traffic cars and their calls; null: no traffic
    TrainTable* Trains = nullptr;        // null: no trains
    HeliTable* Helis = nullptr;          // null: no helicopters
    const RoadNet* Net = nullptr;        // the road network the trains' tracks lie on
    const RenderView* Camera = nullptr;  // the view the ambient emitters are heard from; null: none
    float FrameTime = 0.0f;
    // The race's cars; none: no car sounds.
    std::optional<SoundCars> Cars;
    int32_t CarCount = 0;     // cars 0 ... CarCount - 1 are walked
    int32_t PlayerCar = 0;    // the player's car
    int32_t FollowedCar = 0;  // the car of the main view
    bool SplitScreen = false;
    bool ReplayPlaying = false;
    bool ReplayMoving = false;  // the replay's clock moved in this frame
    bool FreeCamera = false;
    bool RaceIdle = false;
    // Per car, the screen of its split-screen view counted from 1; outside
    // split screen 0 for the player's car and -1 for every other car.
    int32_t ScreenSlot[kRaceCarCount] = {};
    // The camera mode of each screen slot (3: the cockpit).
    int32_t CameraMode[5] = {};
};

// The whole race sound of one frame.
void UpdateRaceSound(const RaceSoundFrame& frame);

// Stops the car's looping voices but the engines and the wind, and mutes its
// engine voices (they stay allocated and sound again once the car is active
// again). The load voice is only started by the race load, so a stopped car
// stays without load sound for the rest of the race.
void StopCarSounds(CarSoundState& car);

// Stops the race's timer voice when one is held; the slot is empty after.
void StopTimerVoice(RaceSamples& samples);

// The countdown's beep of a step 0 ... 3 at the car.
void PlayCountdownBeep(const RaceSamples& samples, int32_t step, const CarMotion& car);

// The horn: sounds while the car's horn timer (Car::Horn, seconds) is above
// 0 and counts it down; tells the traffic when the player's horn starts or
// stops outside split screen.
void UpdateCarHorn(SoundCar car, const RaceSoundFrame& frame);
// The siren: sounds while the car's siren is on and its pitch above 0.
void UpdateCarSiren(SoundCar car, const RaceSoundFrame& frame);

// The engine sound's reference rpm of a car: its value, or 2000 (the rpm at
// which the engine samples play as recorded) when that is not above 0; the
// first replacement per car is logged.
float EngineReferenceRpm(SoundCar car);

// The crossfade of one engine set: for the set's three rpm points (in any
// order, equal points counting once), the volume factor (0 ... 1) and pitch
// of each of its three voices at rpm; k is 2000 / the reference rpm. A voice
// that gets no pitch (hasPitch false) keeps its previous one.
struct EngineCrossfade {
    float volume[3] = {};
    float pitch[3] = {};
    bool hasPitch[3] = {};
};
EngineCrossfade CrossfadeEngineSet(const int32_t points[3], float rpm, float k);

}  // namespace bm
