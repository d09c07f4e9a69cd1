#include "control/car_switch.h"

#include "camera/render_view.h"
#include "vehicles/car.h"

namespace bm {

void SwitchPlayerCar(CarArray& cars, RaceInfoBlock& race, RaceState& state) {
    const int32_t count = cars.NumCars < kMaxCars ? cars.NumCars : kMaxCars;
    const int32_t player = cars.PlayerCar;
    if (player < 0 || player >= count) return;

    Car& left = cars[player];
    state.SwitchDamage = left.Damage;
    left.Flags |= kCarComputerDriven;

    const int32_t next = player + 1 < count ? player + 1 : 0;
    const int32_t controller = race.Controller[player];
    race.Controller[player] = -1;
    race.Controller[next] = controller;

    cars.PlayerCar = next;
    race.PlayerCar = next;
    cars.ViewCar = next;
    RaceViews[0].followedCar = next;

    Car& taken = cars[next];
    taken.Flags &= ~kCarComputerDriven;
    taken.ScoringHold = 0;

    CameraCutFlag = true;
    RaceViews[0].cut = true;
    state.CarSwitched = 1;
}

}  // namespace bm
