#pragma once
// The manoeuvres of a player's car: clean overtaking, slides along the road,
// jumps and combos of them, each a record in the car's ring of eight
// (vehicles/car_manoeuvres.h, ManoeuvreRecord). A record is opened when a manoeuvre
// begins (kind 1 overtaking, 2 slide, 4 jump; state 2 running), waits for
// its score (3), ends scored (5) or failed (4, the value negated) and is
// dropped (-1) when its five-second display timer runs out or a combo is
// paid; settling the ring empties dropped slots and keeps the live records
// in their order from the read index on.
//
// Overtaking pays UeberholPunkte of the car's participant record with a car
// message; slides pay SlideScore there and the car's SlidePoints (mission
// goal 8), and a long slide asks for an action replay.
//
// Thread rule: main thread (the simulation step's car pass).

#include <cstdint>

#include "vehicles/car_core.h"
#include "vehicles/car_manoeuvres.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

struct ActionReplayHold;
struct ActionReplayRequest;
class RaceHud;
class TextDatabase;

enum ManoeuvreKind : uint16_t {
    kManoeuvreOvertake = 1,
    kManoeuvreSlide = 2,
    kManoeuvreJump = 4,
};

enum ManoeuvreState : int16_t {
    kManoeuvreDropped = -1,
    kManoeuvreEmpty = 0,
    kManoeuvreRunning = 2,
    kManoeuvreWaiting = 3,
    kManoeuvreFailed = 4,
    kManoeuvreScored = 5,
};

// The UI text that follows the places of a paid overtaking ("2" + text).
inline constexpr int32_t kOvertakeText = 562;

// What the manoeuvres reach beyond the car and the race records: the HUD's
// car messages, the UI texts, the race's action-replay request and what
// holds action replays back (null: nothing). Null links do nothing (no
// message, an empty text, no action replay).
struct ManoeuvreLinks {
    RaceHud* Hud = nullptr;
    const TextDatabase* Texts = nullptr;
    ActionReplayRequest* Replay = nullptr;
    const ActionReplayHold* ReplayHold = nullptr;
};

// The parts of a car the manoeuvres read (its slot and flags, lap, place
// and damage, motion, placement timer, contacts and places) and its ring
// and scores they change.
using ManoeuvreCar = CarParts<const CarCore, const CarScriptFields, const CarMotion, const CarStepState,
                              const CarRaceState, CarManoeuvres>;

// Every record empty, count and read index 0.
void ClearManoeuvreRing(CarManoeuvres& car);
// Drops the finished records (state 4) below their kind's threshold and
// compacts the ring; true when a finished record met its threshold.
bool SettleManoeuvreRing(CarManoeuvres& car);
// The next record of the ring (the oldest one's slot when the ring is full),
// cleared and given its kind, state 2 (running) and the start time.
ManoeuvreRecord& OpenManoeuvre(CarManoeuvres& car, uint16_t kind, float startTime);

// The per-step driver of a car (after the race rules): the car's top speed
// and, for a player's car, the four rules below. Nothing unless scoring is
// on and the car has begun its first lap (or no track is loaded).
void UpdateManoeuvres(ManoeuvreCar car, const ManoeuvreLinks& links);

// Ends every running or waiting manoeuvre without score.
void CancelManoeuvres(CarManoeuvres& car);
void UpdateOvertaking(ManoeuvreCar car, const ManoeuvreLinks& links);
void UpdateSlide(ManoeuvreCar car, const ManoeuvreLinks& links);
// stopped: the car is slower than 2.5 m/s with no hold timer running;
// sides: the number of sides whose two wheels are off the ground.
void UpdateJump(ManoeuvreCar car, bool stopped, int32_t sides);
void UpdateCombos(CarManoeuvres& car);

}  // namespace bm
