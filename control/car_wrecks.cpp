#include "control/car_wrecks.h"

#include <cstdio>

#include "control/race_positions.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

bool IsPlayerCar(const Car& car) {
    return car.Slot == Cars().PlayerCar;
}

const char* DriverName(const Car& car) {
    if (car.Slot < 0 || car.Slot >= kRaceCarCount) return "";
    return RaceInfo.Cars[car.Slot].DriverName;
}

}  // namespace

const char* RaceUiText(const TextDatabase* texts, int32_t number) {
    return texts != nullptr ? texts->GetUiText(number) : "";
}

void SetCarEndState(Car& car, int16_t reason, float delay) {
    if (car.Wrecked != 0) return;
    car.EndReason = reason;
    car.EndReasonShown = 0;
    car.WreckDelay = delay;
}

void UpdateWreck(Car& car, float frameTime, const WreckLinks& links) {
    // 1. and 2.
    if (car.EndReason == kEndNone) return;
    if (car.WreckDelay > 0.0f) {
        car.WreckDelay -= frameTime;
        return;
    }
    // 3.
    if (car.Wrecked == 0) {
        car.Wrecked = 1;
        car.NitroActive = 0;
        if (car.EndReason == kEndWrecked && links.Script != nullptr) {
            if (IsPlayerCar(car)) {
                links.Script->Call("OnWrecked");
                CurrentRaceState().PlayerWrecked = 1;
            } else {
                const ScriptArg arg = ScriptArg::Int(car.Slot);
                links.Script->Call("OnKiWrecked", {&arg, 1});
            }
        } else if (car.EndReason == kEndWrecked && IsPlayerCar(car)) {
            CurrentRaceState().PlayerWrecked = 1;
        }
    }
    // 4.
    RecountParticipants();
    // 5.
    if (RaceInfo.SplitScreen != 0 || car.EndReason == kEndStopped || links.Hud == nullptr) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s %s", DriverName(car), RaceUiText(links.Texts, kTextWrecked));
    CarArray& cars = Cars();
    for (int32_t i = 0; i < cars.NumCars && i < kMaxCars; ++i)
        if (cars[i].Wrecked == 0) links.Hud->AppendCarMessage(i, message);
}

void AddCheckpointTime(int32_t index, Car& car, const WreckLinks& links) {
    float bonus = 0.0f;
    if (index >= 0 && index < kCheckpointRecordCount)
        bonus = RaceInfo.Checkpoints.records[static_cast<size_t>(index)].value;
    // 1.
    const float credited = index == 0 && car.Lap >= 2 ? bonus - 3.5f : bonus;
    // 2. and 3.
    const bool silent = index <= 0 && car.Lap <= 1;
    if (!silent && bonus > 0.0f && IsPlayerCar(car) && links.Hud != nullptr) {
        char message[256];
        std::snprintf(message, sizeof message, "%s +%.2f %s", RaceUiText(links.Texts, kTextCheckpointBonus),
                      static_cast<double>(credited), RaceUiText(links.Texts, kTextSeconds));
        links.Hud->ShowCarEventText(car.Slot, message);
    }
    // 4.
    car.TimeAllowance += credited;
}

void ShowCheckpointTime(Car& car, float seconds, const WreckLinks& links) {
    if (links.Hud == nullptr) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s %.2f %s", RaceUiText(links.Texts, kTextCheckpointTime),
                  static_cast<double>(seconds), RaceUiText(links.Texts, kTextSeconds));
    links.Hud->ShowCarEventText(car.Slot, message);
}

}  // namespace bm
