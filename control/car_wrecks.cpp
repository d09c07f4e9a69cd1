/*
 * Takes a car out of the running in two stages and handles the time messages at checkpoints.
 * SetCarEndState stores a reason and a delay; UpdateWreck, called with the frame time, counts the
 * delay down, marks the car Wrecked and tells the script, the participant count and the HUD.
 * WreckLinks carries those receivers, and a missing one skips its part without stopping the
 * marking.
 */
#include "control/car_wrecks.h"

#include <cstdio>

#include "control/race_positions.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"

namespace bm {
namespace {

bool IsPlayerCar(const CarCore& car, const WreckLinks& links) {
    return links.Cars && car.Slot == links.Cars->PlayerCar();
}

const char* DriverName(const CarCore& car) {
    // A slot outside the race block's table gives an empty name instead of a read past its end.
    if (car.Slot < 0 || car.Slot >= kRaceCarCount) return "";
    return RaceInfo.Cars[car.Slot].DriverName;
}

}  // namespace

const char* RaceUiText(const TextDatabase* texts, int32_t number) {
    return texts != nullptr ? texts->GetUiText(number) : "";
}

void SetCarEndState(CarRaceState& car, int16_t reason, float delay) {
    // Until the car is marked Wrecked, a new call replaces the reason and starts its delay afresh.
    if (car.Wrecked != 0) return;
    car.EndReason = reason;
    car.EndReasonShown = 0;
    car.WreckDelay = delay;
}

void UpdateWreck(WreckCar car, float frameTime, const WreckLinks& links) {
    CarControl& carControl = car;
    const CarCore& carCore = car;
    CarRaceState& carRaceState = car;
    // 1. and 2.
    if (carRaceState.EndReason == kEndNone) return;
    // The step that uses up the delay still returns. A delay of 0.5 s with steps of 0.25 s takes
    // two calls, and the third marks the car.
    if (carRaceState.WreckDelay > 0.0f) {
        carRaceState.WreckDelay -= frameTime;
        return;
    }
    // 3.
    if (carRaceState.Wrecked == 0) {
        // Set before anything is called, so the script hears of a wreck once and the car is left
        // out of the messages below.
        carRaceState.Wrecked = 1;
        carControl.NitroActive = 0;
        if (carRaceState.EndReason == kEndWrecked && links.Script != nullptr) {
            if (IsPlayerCar(car, links)) {
                links.Script->Call("OnWrecked");
                CurrentRaceState().PlayerWrecked = 1;
            } else {
                const ScriptArg arg = ScriptArg::Int(carCore.Slot);
                links.Script->Call("OnKiWrecked", {&arg, 1});
            }
        } else if (carRaceState.EndReason == kEndWrecked && IsPlayerCar(car, links)) {
            // The player's wreck is noted in the race state even when no script is there to hear
            // of it.
            CurrentRaceState().PlayerWrecked = 1;
        }
    }
    // 4.
    if (links.Cars) RecountParticipants(*links.Cars);
    // 5.
    if (RaceInfo.SplitScreen != 0 || carRaceState.EndReason == kEndStopped || links.Hud == nullptr) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s %s", DriverName(car), RaceUiText(links.Texts, kTextWrecked));
    if (!links.Cars) return;
    const WreckCars& cars = *links.Cars;
    for (int32_t i = 0; i < cars.NumCars() && i < kMaxCars; ++i) {
        const CarRaceState& other = cars[i];
        if (other.Wrecked == 0) links.Hud->AppendCarMessage(i, message);
    }
}

void AddCheckpointTime(int32_t index, CheckpointCar car, const WreckLinks& links) {
    const CarCore& carCore = car;
    CarRaceState& carRaceState = car;
    const CarScriptFields& carScriptFields = car;
    float bonus = 0.0f;
    // An index without a record leaves the bonus at 0, which shows no message.
    if (index >= 0 && index < kCheckpointRecordCount)
        bonus = RaceInfo.Checkpoints.records[static_cast<size_t>(index)].value;
    // 1.
    const float credited = index == 0 && carScriptFields.Lap >= 2 ? bonus - 3.5f : bonus;
    // 2. and 3.
    const bool silent = index <= 0 && carScriptFields.Lap <= 1;
    // The test uses the record's bonus, while the text shows the credited time. At checkpoint 0
    // from lap 2 on, 20 s becomes 16.5 s and reads +16.50. The first pass of checkpoint 0 is
    // credited without a message.
    if (!silent && bonus > 0.0f && IsPlayerCar(car, links) && links.Hud != nullptr) {
        char message[256];
        std::snprintf(message, sizeof message, "%s +%.2f %s", RaceUiText(links.Texts, kTextCheckpointBonus),
                      static_cast<double>(credited), RaceUiText(links.Texts, kTextSeconds));
        links.Hud->ShowCarEventText(carCore.Slot, message);
    }
    // 4.
    carRaceState.TimeAllowance += credited;
}

void ShowCheckpointTime(const CarCore& car, float seconds, const WreckLinks& links) {
    if (links.Hud == nullptr) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s %.2f %s", RaceUiText(links.Texts, kTextCheckpointTime),
                  static_cast<double>(seconds), RaceUiText(links.Texts, kTextSeconds));
    links.Hud->ShowCarEventText(car.Slot, message);
}

}  // namespace bm
