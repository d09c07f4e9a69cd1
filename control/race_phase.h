#pragma once
// The race's phases: the start countdown with the release of the cars, the
// running race and the ending, whose length decides when the race is left.
// UpdateRacePhase runs once per simulation step after the race rules and the
// positions; it also advances the two race clocks and keeps each car's
// FarOffTrack flag.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>
#include <span>

#include "drivers/opponent_pace.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "roads/track_position.h"
#include "roads/track_roads.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

// What the phase machine reads and changes of the race's cars: their flags
// and water level, start delays and participation, the release into first
// gear, the set-back timers it clears in the ending, the explosion state
// and the place of the player's car.
using RacePhaseCars = CarPartsList<CarCore, CarScriptFields, CarRaceState, CarRespawnState, CarControl,
                                   CarExplosionState, CarMotion, CarDrivetrain>;

// What the phase machine asks of the computer drivers, the explosions and
// the cameras. Every operation but the explosion does nothing by default.
class RacePhaseServices {
public:
    virtual ~RacePhaseServices() = default;
    // The computer drivers adapt their pace to the player's car (phases 0 to 2).
    virtual void AdjustOpponentPace(RaceState& /*state*/, PaceCars /*cars*/, const RaceInfoBlock& /*race*/,
                                    float /*frameTime*/) {}
    // A car released from a flying start: its driver's speed control starts over.
    virtual void ResetSpeedControl(int32_t /*car*/) {}
    // The car explodes after the delay (seconds): by default its explosion
    // sequence is armed (control/car_explosion.h, which defines it).
    virtual void RequestCarExplosion(int32_t car, float delay);
    // The stunt-camera sequence runs with its blend outside 0 ... 1.
    virtual bool StuntCameraOutsideBlend() const { return false; }
};

// The two career values the location rule reads.
struct CareerLocationRequest {
    int32_t RequestIndex = -1;  // 0 or more: a location was asked for
    int32_t PendingCount = 0;   // locations pending (locations mode)
};

struct RacePhaseInputs {
    float FrameTime = 0.0f;
    // The loaded track; null or without segments: no track.
    const TrackRoads* Track = nullptr;
    // Each car's position on the track, indexed like the cars (may be empty
    // without a track).
    std::span<const TrackPosition> TrackPositions;
    CareerLocationRequest Career;
    RacePhaseServices* Services = nullptr;  // null: nothing is asked
};

// Seconds an ending lasts without an exit delay: 5 in split screen, 10 in
// the modes 1, 3, 4, 7, 8, 9 and 17, else 4.
float EndingLength(int32_t mode, bool splitScreen);

// What a flying start for all cars adds to every car's start delay: the
// run-up at the rolling-start speed, less the lights' lead; 0 without one
// (or without a rolling-start speed, as in mode 17 without a speed limit).
float FlyingStartExtra(const RaceState& state, const RaceInfoBlock& race);

// A script's countdown (RaceInfos:SetCountdown): only before the start, the
// phase timer is set so that the player's car leaves after `seconds`, on a
// staggered grid and with a flying start included, and the flying start's
// own alignment is skipped. False after the start (nothing changes).
[[nodiscard]] bool SetScriptCountdown(RaceState& state, const RaceInfoBlock& race, float seconds);

// A script ends the race (RaceInfos:FinishRace): unless the race is already
// ending, the player's car is finished (out of the race) and the race marked
// as finished by its script; the next phase step enters the ending. False
// when the race was already ending (nothing changes).
[[nodiscard]] bool FinishPlayerByScript(RaceState& state, CarPartsList<CarCore> cars);

// One step of the phase machine; true when the race is to be left now.
bool UpdateRacePhase(RaceState& state, const RacePhaseCars& cars, const RaceInfoBlock& race,
                     const RacePhaseInputs& inputs);

}  // namespace bm
