#pragma once
// End reasons and wrecks, and the two time messages of the time allowance.
// The rule that takes a car out of the running (time up, knocked out,
// wrecked by damage, exploded, stopped) sets its end reason with a delay;
// when the delay has run out the car is marked Wrecked, the mission script
// hears of it, the participants are recounted and every other car gets a
// message.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>
#include <optional>

#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

class MissionScript;
class RaceHud;
class TextDatabase;

// The end reasons of a car.
enum CarEndReason : int16_t {
    kEndNone = 0,
    kEndTimeUp = 1,
    kEndKnockedOut = 2,
    kEndWrecked = 3,
    kEndExploded = 5,
    kEndStopped = 6,
};

// The UI texts of the wreck and time messages.
inline constexpr int32_t kTextWrecked = 540;
inline constexpr int32_t kTextCheckpointBonus = 529;
inline constexpr int32_t kTextCheckpointTime = 125;
inline constexpr int32_t kTextSeconds = 1074;

// Where the wreck and time rules talk: the mission script, the HUD and the
// UI texts. Each may be null (nothing is called, an empty text).
// The race's cars as the rules read them (which is the player's, which are
// still running) and recount them.
using WreckCars = CarPartsList<const CarCore, CarRaceState>;

struct WreckLinks {
    MissionScript* Script = nullptr;
    RaceHud* Hud = nullptr;
    const TextDatabase* Texts = nullptr;
    // The race's cars; none: no car is the player's, no other car hears of
    // a wreck and nobody is recounted.
    std::optional<WreckCars> Cars;
};

// The parts of a car the wreck rule reads (its slot) and changes (its end
// state and nitro), and those a checkpoint's time bonus reads (its slot and
// lap) and changes (its time allowance).
using WreckCar = CarParts<CarControl, const CarCore, CarRaceState>;
using CheckpointCar = CarParts<const CarCore, CarRaceState, const CarScriptFields>;

// The UI text of a number in the current language; "" when there is none.
const char* RaceUiText(const TextDatabase* texts, int32_t number);

// Sets the car's end reason and its delay; a wrecked car keeps its reason.
void SetCarEndState(CarRaceState& car, int16_t reason, float delay);
// Runs the car's wreck delay down by the frame time and marks it Wrecked
// once the delay is over.
void UpdateWreck(WreckCar car, float frameTime, const WreckLinks& links);
// Credits checkpoint index's time bonus to the car's time allowance, with a
// message for the player's car.
void AddCheckpointTime(int32_t index, CheckpointCar car, const WreckLinks& links);
// Shows the time at a checkpoint of a track race as the car's event text.
void ShowCheckpointTime(const CarCore& car, float seconds, const WreckLinks& links);

}  // namespace bm
