/*
 * Moves the player from one car to the next in a single call, changing the car flags, the
 * controller table, the indices, race view 0 and the race state together so that they agree on the
 * driven car.
 */
#include "control/car_switch.h"

#include "camera/render_view.h"

namespace bm {

void SwitchPlayerCar(SwitchCars cars, int32_t& playerCar, int32_t& viewCar, RaceInfoBlock& race,
                     RaceState& state) {
    const int32_t count = cars.NumCars() < kMaxCars ? cars.NumCars() : kMaxCars;
    const int32_t player = playerCar;
    if (player < 0 || player >= count) return;

    const auto left = cars[player];
    CarCore& leftCore = left;
    const CarScriptFields& leftScript = left;
    state.SwitchDamage = leftScript.Damage;
    leftCore.Flags |= kCarComputerDriven;

    // With 3 cars, car 2 is followed by car 0. In a race of one car next equals player, and the
    // flag set above is cleared again below.
    const int32_t next = player + 1 < count ? player + 1 : 0;
    // Read before the old entry is cleared, so the controller survives even when both entries are
    // the same.
    const int32_t controller = race.Controller[player];
    race.Controller[player] = -1;
    race.Controller[next] = controller;

    playerCar = next;
    race.PlayerCar = next;
    viewCar = next;
    RaceViews[0].followedCar = next;

    const auto taken = cars[next];
    CarCore& takenCore = taken;
    CarRaceState& takenRace = taken;
    takenCore.Flags &= ~kCarComputerDriven;
    takenRace.ScoringHold = 0;

    CameraCutFlag = true;
    RaceViews[0].cut = true;
    state.CarSwitched = 1;
}

}  // namespace bm
